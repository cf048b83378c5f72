// The preset bar driven from the mouse and the keyboard: the name field, the
// program menu, previous and next, the file and memory arrows, and the
// highlight of the arrow under the mouse.
#include <filesystem>
#include <string>

#include "editor/PresetBarControls.h"
#include "platform/gui/COptionMenu.h"
#include "platform/gui/CTextEdit.h"
#include "platform/os/Registry.h"
#include "presets/SettingsKeys.h"
#include "tests/editor/EditorTestSupport.h"
#include "tests/os/TempFolder.h"

namespace {

using editortest::EditorWindowTest;
using editortest::HostCall;
using editortest::hostCalls;
namespace tags = editor;

class PresetBar : public EditorWindowTest {
protected:
    gui::COptionMenu* menu() const { return control<gui::COptionMenu>(tags::kProgramMenuTag); }
    gui::CTextEdit* nameField() const { return control<gui::CTextEdit>(tags::kNameFieldTag); }
    std::string programName(int index) const { return effect->program(index).name(); }
    /** Program 0 carries program p's values and name. */
    void expectWorkingProgramIs(int p) const {
        EXPECT_EQ(programName(0), programName(p));
        for (std::uint32_t i = 0; i < 12; ++i)
            EXPECT_EQ(effect->program(0).getValue(i), effect->program(p).getValue(i)) << "value " << i;
        EXPECT_EQ(effect->getParameter(core::kOutput), effect->program(p).getValue(core::kOutput));
    }
    void expectBarShows(const std::string& name, int selected) const {
        EXPECT_STREQ(nameField()->getText(), name.c_str());
        EXPECT_STREQ(menu()->getEntry(0), name.c_str());
        EXPECT_EQ(menu()->getCurrent(nullptr, false), selected);
    }
};

TEST_F(PresetBar, OpensWithTheStoreAndTheSelectedProgram) {
    effect->selectProgram(5);
    openAndShow();
    ASSERT_EQ(menu()->getNbEntries(), 25);
    EXPECT_STREQ(menu()->getEntry(0), "CompressMed2") << "program 0, which took program 5's name";
    EXPECT_TRUE(menu()->isSeparator(1));
    for (int program = 1; program < 24; ++program) EXPECT_EQ(menu()->getEntry(program + 1), programName(program));
    EXPECT_EQ(menu()->getCurrent(), 6) << "the seventh line carries the check mark";
    EXPECT_EQ(menu()->getNbItemsPerColumn(), 16);
    EXPECT_STREQ(nameField()->getText(), "CompressMed2");
}

TEST_F(PresetBar, ChoosingFromTheMenuSelectsTheProgram) {
    openAndShow();
    window().click(centreOf(tags::kProgramMenuTag));
    ASSERT_TRUE(menu()->isPopupOpen());
    idle();
    const gui::CRect entry = menu()->getEntryRect(8);  // program 7, after program 0 and the separator
    ASSERT_FALSE(entry.isEmpty());
    EXPECT_GT(menu()->getEntryRect(17).left, entry.left) << "programs 15 to 23 form the second column";
    window().click({entry.left + 20, entry.top + 5});
    EXPECT_FALSE(menu()->isPopupOpen());
    EXPECT_EQ(effect->getSelectedProgram(), 7);
    expectWorkingProgramIs(7);
    expectBarShows("CompressHeavy2", 7);
    EXPECT_EQ(callsOf(vst::audioMasterBeginEdit).size(), 12u) << "every value applied as a user edit";
    EXPECT_EQ(callsOf(vst::audioMasterUpdateDisplay).size(), 1u);
}

// Programs may be called anything, a lone dash included: only the second line
// of the menu separates program 0 from the store's list.
TEST_F(PresetBar, ProgramsNamedLikeASeparatorAreChosenByTheirLine) {
    effect->program(5).setName("-");
    effect->program(6).setName("-");
    effect->selectProgram(6);
    openAndShow();
    EXPECT_TRUE(menu()->isSeparator(1));
    for (int entry : {0, 6, 7}) EXPECT_FALSE(menu()->isSeparator(entry)) << entry;
    EXPECT_EQ(menu()->getCurrent(), 7) << "program 6 is on the eighth line";

    // Program 0 took program 6's name "-"; choose by the lines below it.
    struct Case {
        int program;
        std::string name;
    };
    const Case cases[] = {{7, programName(7)}, {5, "-"}, {0, "-"}, {12, programName(12)}};
    for (const Case& c : cases) {
        window().click(centreOf(tags::kProgramMenuTag));
        ASSERT_TRUE(menu()->isPopupOpen());
        idle();
        const gui::CRect line = menu()->getEntryRect(c.program == 0 ? 0 : c.program + 1);
        ASSERT_FALSE(line.isEmpty()) << c.program;
        window().click({line.left + 20, line.top + 5});
        EXPECT_EQ(effect->getSelectedProgram(), c.program);
        expectBarShows(c.name, c.program);
    }

    // Renamed to "-" from the name field while the window is open.
    window().click(centreOf(tags::kNameFieldTag));
    window().typeText("-");
    window().pressKey({0, gui::kVirtReturn, 0});
    EXPECT_EQ(programName(12), "-");
    EXPECT_FALSE(menu()->isSeparator(13));
    window().click(centreOf(tags::kProgramMenuTag));
    window().click(gui::CPoint{menu()->getEntryRect(13).left + 20, menu()->getEntryRect(13).top + 5});
    EXPECT_EQ(effect->getSelectedProgram(), 12);
    window().click(centreOf(tags::kProgramMenuTag));
    window().click(gui::CPoint{menu()->getEntryRect(8).left + 20, menu()->getEntryRect(8).top + 5});
    EXPECT_EQ(effect->getSelectedProgram(), 7);
}

TEST_F(PresetBar, ATypedNameIsCutTo24Characters) {
    effect->selectProgram(16);
    openAndShow();
    hostCalls().clear();
    window().click(centreOf(tags::kNameFieldTag));
    ASSERT_TRUE(nameField()->isEditing());
    const std::string typed = "Thirty characters of a name!!!";
    ASSERT_EQ(typed.size(), 30u);
    window().typeText(typed);  // replaces the whole name, which the press selected
    window().pressKey({0, gui::kVirtReturn, 0});
    const std::string kept = typed.substr(0, 24);
    EXPECT_EQ(programName(16), kept);
    EXPECT_EQ(programName(0), kept);
    EXPECT_STREQ(nameField()->getText(), kept.c_str());
    EXPECT_STREQ(menu()->getEntry(0), kept.c_str());
    EXPECT_STREQ(menu()->getEntry(17), kept.c_str()) << "the current entry";
    EXPECT_EQ(callsOf(vst::audioMasterUpdateDisplay).size(), 1u);

    // Closing the window while a name is typed keeps what was typed.
    window().click(centreOf(tags::kNameFieldTag));
    window().typeText("Kick Deep");
    closeWindow();
    EXPECT_EQ(programName(16), "Kick Deep");
    openAndShow();
    expectBarShows("Kick Deep", 16);
}

TEST_F(PresetBar, TheArrowsStepThroughTheListAndStopAtItsEnds) {
    effect->selectProgram(5);
    openAndShow();
    const gui::CRect stepper = control(tags::kProgramStepperTag)->getViewSize();
    ASSERT_EQ(stepper, (gui::CRect{269, 286, 300, 300}));
    const gui::CPoint next{295, 292};
    const gui::CPoint middle{284, 292};      // the first column of the next half
    const gui::CPoint lastPrevious{283, 292};
    window().click(next);
    EXPECT_EQ(effect->getSelectedProgram(), 6);
    expectWorkingProgramIs(6);
    expectBarShows(programName(6), 6);
    window().click(lastPrevious);
    EXPECT_EQ(effect->getSelectedProgram(), 5);
    window().click(middle);
    EXPECT_EQ(effect->getSelectedProgram(), 6);
    window().click(lastPrevious);
    EXPECT_EQ(effect->getSelectedProgram(), 5);

    effect->selectProgram(23);
    hostCalls().clear();
    window().click(next);
    EXPECT_EQ(effect->getSelectedProgram(), 23);
    EXPECT_EQ(callsOf(vst::audioMasterBeginEdit).size(), 12u) << "program 23 applied again";
    EXPECT_TRUE(showsFrame(stepper, resources::kProgramStepperBitmap, 4)) << "the press showed the next half down";
    idle();
    EXPECT_TRUE(showsFrame(stepper, resources::kProgramStepperBitmap, 2)) << "and then the hover of that half";

    effect->selectProgram(0);
    window().click({270, 292});
    EXPECT_EQ(effect->getSelectedProgram(), 0);
    EXPECT_TRUE(showsFrame(stepper, resources::kProgramStepperBitmap, 3));
}

TEST_F(PresetBar, AFileArrowShowsItsPressedFrameWhileItsDialogIsOpen) {
    openAndShow();
    const auto folder = testfolder::uniqueTempFolder("editor");
    std::filesystem::create_directories(folder);
    const std::string path = (folder / "kick.ovp").string();

    bool pressedDuringDialog = false;
    const gui::CRect save = control(tags::kSavePresetTag)->getViewSize();
    ASSERT_EQ(save, (gui::CRect{55, 278, 67, 292}));
    dialogs.whileOpen = [&] { pressedDuringDialog = showsFrame(save, resources::kSavePresetBitmap, 2); };
    dialogs.answers.push_back(path);
    window().pressMouse({60, 285});
    EXPECT_TRUE(pressedDuringDialog);
    ASSERT_EQ(dialogs.requests.size(), 1u);
    EXPECT_NE(dialogs.requests[0].ownerWindow, nullptr) << "the dialog belongs to the open editor";
    EXPECT_TRUE(std::filesystem::exists(path));
    idle();
    EXPECT_TRUE(showsFrame(save, resources::kSavePresetBitmap, 2)) << "held until the release";
    window().releaseMouse({60, 285});
    idle();
    EXPECT_TRUE(showsFrame(save, resources::kSavePresetBitmap, 1)) << "the mouse is still over it";

    // Loading it back over another program renames that one.
    for (int step = 0; step < 3; ++step) window().click({295, 292});
    ASSERT_EQ(effect->getSelectedProgram(), 3);
    dialogs.whileOpen = nullptr;
    dialogs.answers.push_back(path);
    window().click({125, 285});
    EXPECT_EQ(programName(3), "Current");
    expectBarShows("Current", 3);
    std::filesystem::remove_all(folder);
}

TEST_F(PresetBar, TheMemoryArrowsStoreAndRecall) {
    for (const char* key : {presets::kMemoAKey, presets::kMemoBKey}) os::systemRegistry().removeKey(key);
    openAndShow();
    effect->setParameter(core::kCompression, 0.9f);
    const gui::CRect storeA = control(tags::kStoreATag)->getViewSize();
    window().pressMouse({308, 285});
    idle();
    EXPECT_TRUE(showsFrame(storeA, resources::kStoreABitmap, 2)) << "pressed while held";
    window().releaseMouse({308, 285});

    effect->setParameter(core::kCompression, 0.1f);
    hostCalls().clear();
    window().click({333, 301});  // recall B: never stored, nothing changes
    EXPECT_EQ(effect->getParameter(core::kCompression), 0.1f);
    EXPECT_TRUE(hostCalls().empty());
    window().click({333, 285});  // recall A
    EXPECT_EQ(effect->getParameter(core::kCompression), 0.9f);
    EXPECT_EQ(callsOf(vst::audioMasterAutomate).size(), 12u);
    idle();
    EXPECT_EQ(frameShownBy(core::kCompression, resources::kCompressionKnobBitmap), 36);
}

TEST_F(PresetBar, TheArrowUnderTheMouseLightsUpAtIdle) {
    // Each idle draws first and then lights the arrow under the mouse, so the
    // light shows from the second idle after a move.
    openAndShow();
    struct Arrow {
        std::int32_t tag;
        std::int32_t bitmap;
    } arrows[] = {
        {tags::kStoreATag, resources::kStoreABitmap},         {tags::kRecallATag, resources::kRecallABitmap},
        {tags::kStoreBTag, resources::kStoreBBitmap},         {tags::kRecallBTag, resources::kRecallBBitmap},
        {tags::kLoadBankTag, resources::kLoadBankBitmap},     {tags::kSaveBankTag, resources::kSaveBankBitmap},
        {tags::kLoadPresetTag, resources::kLoadPresetBitmap}, {tags::kSavePresetTag, resources::kSavePresetBitmap},
    };
    for (const Arrow& lit : arrows) {
        window().moveMouse(centreOf(lit.tag));
        idle();
        EXPECT_TRUE(control<editor::CPSOnOffButton>(lit.tag)
                        ? control<editor::CPSOnOffButton>(lit.tag)->isLit()
                        : control<editor::CSaveLoadButton>(lit.tag)->isHighlighted());
        idle();
        for (const Arrow& arrow : arrows)
            EXPECT_EQ(frameShownBy(arrow.tag, arrow.bitmap), arrow.tag == lit.tag ? 1 : 0)
                << "mouse over " << lit.tag << ", arrow " << arrow.tag;
        EXPECT_EQ(frameShownBy(tags::kProgramStepperTag, resources::kProgramStepperBitmap), 0);
    }
    window().moveMouse({272, 290});
    idle(2);
    EXPECT_EQ(frameShownBy(tags::kProgramStepperTag, resources::kProgramStepperBitmap), 1);
    window().moveMouse({290, 290});
    idle(2);
    EXPECT_EQ(frameShownBy(tags::kProgramStepperTag, resources::kProgramStepperBitmap), 2);
    EXPECT_EQ(frameShownBy(tags::kStoreATag, resources::kStoreABitmap), 0);
    window().leave();
    idle(2);
    EXPECT_EQ(frameShownBy(tags::kProgramStepperTag, resources::kProgramStepperBitmap), 0);
}

}  // namespace
