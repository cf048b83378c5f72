// The preset bar's file dialogs in the built plug-in, on a real X server under
// a window manager, with real clicks and a stand-in for zenity that stays open
// until the test lets it go: the host's idle keeps coming back, the dialog is
// tied to the host's window, the bar waits for the answer, and closing the
// editor or the instance ends the helper.
#include <signal.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <thread>

#include "tests/os/DialogStandIn.h"
#include "tests/realx/RealX.h"

namespace {

namespace fs = std::filesystem;
using realx::HostWindow;

constexpr int kSavePresetX = 61, kSavePresetY = 285;
constexpr int kNextX = 295, kNextY = 292;

bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

class DesktopDialog : public ::testing::Test {
protected:
    void SetUp() override {
        if (!realx::windowManagerRunning()) GTEST_SKIP() << "no X server with openbox here";
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr);
        host = std::make_unique<HostWindow>(display, 40, 40, 400, 349, "host");
        ASSERT_TRUE(host->waitForFrame());
        plugin = host::HostedPlugin::create(realx::plugInLibrary(), {});
        ASSERT_NE(plugin, nullptr);
        ASSERT_EQ(plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(host->id())), 1);
        pump(200);
        files = standIn.folder() / "files";
        fs::create_directories(files);
    }
    void TearDown() override {
        if (plugin) plugin->dispatch(vst::effEditClose);
        plugin.reset();
        host.reset();
        if (display) XCloseDisplay(display);
    }
    void pump(int milliseconds) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(milliseconds);
        do {
            plugin->dispatch(vst::effEditIdle);
            host->handleEvents();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        } while (std::chrono::steady_clock::now() < end);
    }
    template <typename Condition>
    bool pumpUntil(Condition condition) {
        const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
        while (std::chrono::steady_clock::now() < giveUp) {
            if (condition()) return true;
            pump(10);
        }
        return condition();
    }
    void click(int x, int y) {
        realx::movePointer(display, *host, x, y);
        pump(30);
        realx::leftButton(display, true);
        pump(80);
        realx::leftButton(display, false);
        pump(30);
    }
    std::string programName() const {
        char name[64] = {};
        plugin->dispatch(vst::effGetProgramName, 0, 0, name);
        return name;
    }
    /** Clicks the save-preset arrow and waits for the stand-in to be asked. */
    void openSaveDialog(int call) {
        click(kSavePresetX, kSavePresetY);
        ASSERT_TRUE(pumpUntil([&] { return standIn.calls() >= call && standIn.pid(call) > 0; }));
    }

    standin::DialogStandIn standIn{"realx"};
    fs::path files;
    Display* display = nullptr;
    std::unique_ptr<HostWindow> host;
    std::unique_ptr<host::HostedPlugin> plugin;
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
