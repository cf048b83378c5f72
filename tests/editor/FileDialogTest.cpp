// The preset bar while a file dialog is open: the host's idle keeps running,
// the arrow that opened the dialog stays down, the rest of the bar waits, and
// closing the editor or the instance takes the dialog away with its answer.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>

#include "editor/PresetBarControls.h"
#include "platform/os/Files.h"
#include "presets/PresetCodec.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/os/TempFolder.h"

#ifndef _WIN32
#include <time.h>

#include "tests/os/DialogStandIn.h"
#endif

namespace {

namespace fs = std::filesystem;
using editortest::EditorWindowTest;
using editortest::hostCalls;

// Window coordinates inside the preset bar. They have to follow its layout: the save and load
// columns sit at x 60 and 125, with presets at y 285 and banks at y 301.
constexpr gui::CPoint kSavePreset{60, 285};
constexpr gui::CPoint kLoadPreset{125, 285};
constexpr gui::CPoint kSaveBank{60, 301};
constexpr gui::CPoint kNextProgram{295, 292};
constexpr gui::CPoint kRecallA{333, 285};
constexpr gui::CPoint kNameField{190, 293};

// Adds a temporary folder of its own to each test, named after the running test so that tests do
// not share files.
class FileDialogs : public EditorWindowTest {
protected:
    fs::path folder;
    void SetUp() override {
        EditorWindowTest::SetUp();
        folder = testfolder::uniqueTempFolder(std::string("dialogs-") +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Clears whatever an earlier run left under the same name, since the tests check that
        // files do not exist yet.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // The effect and its editor go first, so the folder is removed only once nothing of theirs
        // can still use it.
        EditorWindowTest::TearDown();
        fs::remove_all(folder);
    }
    gui::CRect rectOf(std::int32_t tag) const { return control(tag)->getViewSize(); }
};

TEST_F(FileDialogs, WhileADialogIsOpenTheRestOfTheBarWaits) {
    // Held dialogs keep their queued answer until closeHeldDialogs, which gives the test time to
    // act while one is open.
    dialogs.holdOpen = true;
    openAndShow();
    const std::string path = (folder / "kick.ovp").string();
    dialogs.answers.push_back(path);
    effect->selectProgram(5);
    window().click(kSavePreset);
    idle();
    ASSERT_TRUE(editor->dialogOpen());
    // Frame 2 of the arrow's strip is the pressed picture; the checks further down expect 0 at
    // rest and 1 when lit.
    EXPECT_TRUE(showsFrame(rectOf(editor::kSavePresetTag), resources::kSavePresetBitmap, 2))
        << "the arrow stays down after the release";

    // Drops the calls made by opening and by selectProgram, so that the emptiness check covers
    // only the clicks below.
    hostCalls().clear();
    for (const gui::CPoint where : {kNextProgram, kSavePreset, kLoadPreset, kSaveBank, kRecallA, kNameField})
        window().click(where);
    // The mouse stays over the load arrow from here on. That is why the arrow must be unlit now,
    // yet lit after the dialog closes without another mouse move.
    window().moveMouse(kLoadPreset);
    idle(2);
    EXPECT_EQ(dialogs.requests.size(), 1u) << "a second click opens no second dialog";
    EXPECT_EQ(effect->getSelectedProgram(), 5);
    EXPECT_TRUE(hostCalls().empty()) << "nothing of the bar acted";
    EXPECT_FALSE(control<editor::CSaveLoadButton>(editor::kLoadPresetTag)->isHighlighted());
    EXPECT_FALSE(fs::exists(path));

    dialogs.closeHeldDialogs();
    // The answer is acted on during idle, so the file and the redrawn arrows are checked only
    // after it.
    idle(2);
    EXPECT_FALSE(editor->dialogOpen());
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(os::readWholeFile(path, saved));
    EXPECT_EQ(saved, presets::encodePreset(effect->program(5)));
    EXPECT_TRUE(showsFrame(rectOf(editor::kSavePresetTag), resources::kSavePresetBitmap, 0));
    EXPECT_TRUE(showsFrame(rectOf(editor::kLoadPresetTag), resources::kLoadPresetBitmap, 1)) << "lit again";
    window().click(kNextProgram);
    EXPECT_EQ(effect->getSelectedProgram(), 6) << "the bar takes clicks again";
}

// Goes through both ways a dialog can lose its owner: the window closing while the effect lives
// on, and the whole instance being closed.
TEST_F(FileDialogs, ClosingTheEditorOrTheInstanceDropsAnOpenDialog) {
    dialogs.holdOpen = true;
    const std::string path = (folder / "bank.ovb").string();
    openAndShow();
    dialogs.answers.push_back(path);
    window().click(kSaveBank);
    closeWindow();
    EXPECT_EQ(dialogs.droppedDialogs(), 1);
    EXPECT_FALSE(editor->dialogOpen());
    // With the dialog already dropped, this and the idle after it must not bring the answer back
    // and write the file.
    dialogs.closeHeldDialogs();
    idle();
    EXPECT_FALSE(fs::exists(path)) << "the answer went with the dialog";

    openAndShow();
    dialogs.answers.push_back(path);
    window().click(kSaveBank);
    EXPECT_EQ(dialogs.requests.size(), 2u) << "the reopened editor opens dialogs again";
    EXPECT_EQ(dialogs.openDialogs(), 1);
    effect->dispatcher(vst::effClose, 0, 0, nullptr, 0.0f);  // the host deletes the instance
    // The count runs on through the test: one from closing the window, one from closing the
    // instance.
    EXPECT_EQ(dialogs.droppedDialogs(), 2);
    EXPECT_FALSE(fs::exists(path));

    // effClose has already destroyed the first effect together with its editor, so both pointers
    // are stale. TearDown dispatches effClose once more and needs a live instance for it.
    effect = new plugin::AutoComp(editortest::recordingHost);  // for TearDown
    editor = new editor::ADEditor(effect->pluginCore(), effect, &dialogs);
}

// Two dialogs follow each other here, the file chooser and then the error message, and each needs
// its own closeHeldDialogs.
TEST_F(FileDialogs, TheMessageAfterARefusedLoadAlsoHoldsTheBar) {
    std::ofstream(folder / "bank.ovb", std::ios::binary) << "VRDW7 far too short";
    dialogs.holdOpen = true;
    openAndShow();
    dialogs.answers.push_back((folder / "bank.ovb").string());
    window().click({125, 301});  // load bank
    dialogs.closeHeldDialogs();  // the file is chosen
    // Idle hands the chosen file to the loader, which refuses it and puts up the message.
    idle(2);
    EXPECT_EQ(dialogs.errors, std::vector<std::string>{"Error...: Error #03: The file is incomplete or damaged!"});
    ASSERT_TRUE(editor->dialogOpen()) << "the message is on screen";
    EXPECT_TRUE(showsFrame(rectOf(editor::kLoadBankTag), resources::kLoadBankBitmap, 0)) << "no arrow held for it";
    window().click(kNextProgram);
    // Still program 0, because the click fell while the message was open. The same click after it
    // closes moves on to 1.
    EXPECT_EQ(effect->getSelectedProgram(), 0);
    dialogs.closeHeldDialogs();
    idle();
    window().click(kNextProgram);
    EXPECT_EQ(effect->getSelectedProgram(), 1);
}

#ifndef _WIN32

// The desktop's own dialogs, with a stand-in helper that stays open until
// the test lets it go.
class DesktopFileDialog : public FileDialogs {
protected:
    // Does not call the inherited SetUp, since that would build an editor bound to the scripted
    // dialogs. The null passed here selects the desktop's own; the inherited TearDown still cleans
    // up both effect and folder.
    void SetUp() override {
        gui::selectWindowSystem(gui::WindowSystem::headless);
        editortest::hostCalls().clear();
        effect = new plugin::AutoComp(editortest::recordingHost);
        editor = new editor::ADEditor(effect->pluginCore(), effect, nullptr);  // owned by the effect
        folder = testfolder::uniqueTempFolder("desktop-dialog");
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    static void pause(long milliseconds) {
        // nanosleep accepts a nanosecond part below one billion, so the argument must stay under
        // 1000; the tests pass 10 and 20.
        timespec interval{0, milliseconds * 1000000L};
        nanosleep(&interval, nullptr);
    }
};

TEST_F(DesktopFileDialog, IdleKeepsReturningWhileTheHelperIsOpen) {
    standin::DialogStandIn standIn("editor");
    const fs::path kick = folder / "kick.ovp";
    // The existing file is what provokes the replace question. Its three bytes also serve below to
    // show that nothing was written while the helper was open.
    std::ofstream(kick) << "old";
    // Answers are scripted by call number: the first call is the file chooser, the second the
    // question about replacing.
    standIn.script(1, (folder / "kick").string());  // typed without the extension
    standIn.script(2, "", 0);                       // "replace it?" yes
    openAndShow();
    effect->selectProgram(7);
    window().click(kSavePreset);
    // About a second of the host's idle while the helper stays open.
    for (int i = 0; i < 50; ++i) {
        idle();
        pause(20);
    }
    ASSERT_TRUE(editor->dialogOpen());
    EXPECT_TRUE(showsFrame(rectOf(editor::kSavePresetTag), resources::kSavePresetBitmap, 2));
    EXPECT_EQ(fs::file_size(kick), 3u);
    // A loaded machine may take longer than that second to start the helper.
    for (int i = 0; i < 6000 && (standIn.calls() < 1 || standIn.pid(1) <= 0); ++i) {
        idle();
        pause(10);
    }
    const auto arguments = standIn.arguments(1);
    // The address of hostWindow was passed to effEditOpen as the parent window, so the helper must
    // receive that number in decimal.
    EXPECT_NE(std::find(arguments.begin(), arguments.end(),
                        "--attach=" + std::to_string(reinterpret_cast<std::uintptr_t>(&hostWindow))),
              arguments.end())
        << "the dialog stays above the host's window";

    standIn.releaseAll();
    // Idle has to keep running here, as it carries the editor from the chooser through the replace
    // question to the saved file.
    for (int i = 0; i < 6000 && editor->dialogOpen(); ++i) {  // up to a minute
        idle();
        pause(10);
    }
    ASSERT_FALSE(editor->dialogOpen());
    EXPECT_EQ(standIn.calls(), 2) << "asked whether to replace kick.ovp";
    std::vector<std::uint8_t> saved;
    ASSERT_TRUE(os::readWholeFile(kick.string(), saved));
    EXPECT_EQ(saved, presets::encodePreset(effect->program(7)));
    // The name was typed as "kick", so this also shows that the extension was added before the
    // file was remembered.
    EXPECT_EQ(editor->rememberedPresetFile(), "kick.ovp");
}

#endif

}  // namespace
