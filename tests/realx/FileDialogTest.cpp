// The preset bar's file dialogs in the built plug-in, on a real X server under
// a window manager, with real clicks and a stand-in for zenity that stays open
// until the test lets it go: the host's idle keeps coming back, the dialog is
// tied to the host's window, the bar waits for the answer, and closing the
// editor or the instance ends the helper.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>

#include "tests/os/DialogStandIn.h"
#include "tests/realx/RealX.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSavePresetX = 61, kSavePresetY = 285;
constexpr int kNextX = 295, kNextY = 292;

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class DesktopDialog : public realx::EditorInHost {
protected:
    void SetUp() override {
        EditorInHost::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        files = standIn.folder() / "files";
        fs::create_directories(files);
    }

    using EditorInHost::click;
    /** A click in the host's window, and the host idling a moment after it. */
    void click(int x, int y) {
        click(*host, x, y);
        pump(30);
    }
    /** Clicks the save-preset arrow and waits for the stand-in to be asked. */
    void openSaveDialog(int call) {
        click(kSavePresetX, kSavePresetY);
        ASSERT_TRUE(pumpUntil([&] { return standIn.calls() >= call && standIn.pid(call) > 0; }));
    }

    standin::DialogStandIn standIn{"realx"};
    fs::path files;
};

TEST_F(DesktopDialog, TheHostKeepsRunningWhileTheDialogIsOpen) {
    const fs::path saved = files / "kick.ovp";
    standIn.script(1, (files / "kick").string());
    openSaveDialog(1);
    const auto arguments = standIn.arguments(1);
    EXPECT_NE(std::find(arguments.begin(), arguments.end(), "--attach=" + std::to_string(host->id())), arguments.end())
        << "tied to the host's window";

    // A second of the host's idle loop with the dialog open: each idle comes
    // back (or pump would not), and the rest of the bar takes no clicks.
    const std::string before = programName();
    click(kNextX, kNextY);
    click(kSavePresetX, kSavePresetY);
    pump(1000);
    EXPECT_EQ(programName(), before);
    EXPECT_EQ(standIn.calls(), 1) << "no second dialog";
    EXPECT_FALSE(gone(standIn.pid(1)));
    EXPECT_FALSE(fs::exists(saved));

    standIn.release(1);
    EXPECT_TRUE(pumpUntil([&] { return fs::exists(saved); }));
    EXPECT_EQ(fs::file_size(saved), 77u);
    EXPECT_TRUE(gone(standIn.pid(1))) << "the helper was reaped";
    click(kNextX, kNextY);
    EXPECT_TRUE(pumpUntil([&] { return programName() != before; })) << "the bar takes clicks again";
}

TEST_F(DesktopDialog, ClosingTheEditorOrTheInstanceEndsTheHelper) {
    standIn.script(1, (files / "one").string());
    openSaveDialog(1);
    plugin->dispatch(vst::effEditClose);
    EXPECT_TRUE(gone(standIn.pid(1)));

    ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host->id())), 1);
    pump(200);
    standIn.script(2, (files / "two").string());
    openSaveDialog(2);
    plugin.reset();  // the host deletes the instance with its editor open
    EXPECT_TRUE(gone(standIn.pid(2)));
    standIn.releaseAll();
    EXPECT_FALSE(fs::exists(files / "one.ovp"));
    EXPECT_FALSE(fs::exists(files / "two.ovp"));
}

}  // namespace
