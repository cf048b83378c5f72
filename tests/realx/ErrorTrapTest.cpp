// Editors of two instances driven from two threads at once, each thread a
// host with a connection of its own that opens, idles and closes its editor
// round after round, and now and then destroys its window before closing the
// editor. Xlib's error handler is one for the whole process: afterwards it
// is the host's own again, and every error of the hosts' connections reached
// it (none of the editors' own did), while the editors were open and after.
#include <atomic>
#include <cstdio>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "tests/realx/RealX.h"

namespace {

std::atomic<int> hostErrors{0};
std::atomic<int> strayErrors{0};  // errors of connections that are not a host's
std::mutex hostDisplaysLock;
std::set<Display*> hostDisplays;

int hostHandler(Display* display, XErrorEvent*) {
    std::lock_guard<std::mutex> guard(hostDisplaysLock);
    ++(hostDisplays.count(display) ? hostErrors : strayErrors);
    return 0;
}

// A request the server refuses: a window that does not exist.
void provokeError(Display* display) {
    XMapWindow(display, 0x1fffffff);
    XSync(display, False);
}

constexpr int kRounds = 24;
constexpr int kIdles = 4;

void driveEditors(std::atomic<bool>& failed) {
    Display* display = XOpenDisplay(nullptr);
    if (!display) {
        failed = true;
        return;
    }
    {
        std::lock_guard<std::mutex> guard(hostDisplaysLock);
        hostDisplays.insert(display);
    }
    auto plugin = host::HostedPlugin::create(realx::plugInLibrary(), {});
    if (!plugin) failed = true;
    for (int round = 0; plugin && round < kRounds; ++round) {
        const Window parent =
            XCreateSimpleWindow(display, DefaultRootWindow(display), 0, 0, 400, 309, 0, 0, 0x202020);
        XMapWindow(display, parent);
        XSync(display, False);
        if (plugin->dispatch(vst::effEditOpen, 0, 0, reinterpret_cast<void*>(parent)) != 1) failed = true;
        for (int i = 0; i < kIdles; ++i) {
            plugin->dispatch(vst::effEditIdle);
            provokeError(display);
        }
        const bool parentFirst = round % 3 == 2;  // the host tears its window down before closing the editor
        if (parentFirst) {
            XDestroyWindow(display, parent);
            XSync(display, False);
            plugin->dispatch(vst::effEditIdle);
        }
        plugin->dispatch(vst::effEditClose);
        if (!parentFirst) XDestroyWindow(display, parent);
        XSync(display, False);
    }
    plugin.reset();
    XCloseDisplay(display);
    std::lock_guard<std::mutex> guard(hostDisplaysLock);
    hostDisplays.erase(display);
}

TEST(ErrorTrap, EditorsOnTwoThreadsLeaveTheHostsHandlerInPlace) {
    Display* probe = XOpenDisplay(nullptr);
    if (!probe) GTEST_SKIP() << "no X server here";
    {
        std::lock_guard<std::mutex> guard(hostDisplaysLock);
        hostDisplays.insert(probe);
    }
    XSetErrorHandler(hostHandler);

    // A hang (an error handler calling itself, a wait on a window long gone)
    // ends the run with a word, instead of at the test's time limit.
    std::atomic<bool> done{false};
    std::thread watchdog([&] {
        for (int i = 0; i < 600 && !done; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        if (!done) {
            std::printf("the editors' threads hung\n");
            std::fflush(stdout);
            std::_Exit(1);
        }
    });

    std::atomic<bool> failed{false};
    std::vector<std::thread> hosts;
    for (int i = 0; i < 2; ++i) hosts.emplace_back(driveEditors, std::ref(failed));
    for (std::thread& t : hosts) t.join();
    EXPECT_FALSE(failed) << "a host could not connect, create an instance or open its editor";

    const XErrorHandler now = XSetErrorHandler(hostHandler);
    EXPECT_EQ(now, hostHandler) << "the process's handler is not the host's any more";
    EXPECT_EQ(hostErrors, 2 * kRounds * kIdles) << "errors of the hosts' connections went astray";
    EXPECT_EQ(strayErrors, 0) << "errors of the editors' connections reached the host";

    // Later errors of the host still reach its handler, once each.
    provokeError(probe);
    EXPECT_EQ(hostErrors, 2 * kRounds * kIdles + 1);

    done = true;
    watchdog.join();
    XSetErrorHandler(nullptr);
    XCloseDisplay(probe);
}

}  // namespace
