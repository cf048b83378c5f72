// Windows' DPI for real: a host that is aware of each monitor's DPI (as
// current hosts are) gets the desktop's scale from its window, and a frame at
// that scale has a child window of the scaled size whose presses reach the
// views in units. The scale the desktop is set to comes in
// WARMDIAL_EXPECT_SCALE (1 when unset); scripts/test-windows.sh runs this
// under wine at 96 and at 192 DPI.
#include <gtest/gtest.h>

#include <cstdlib>
#include <type_traits>

#include "platform/gui/CDrawContext.h"
#include "platform/gui/PlatformWindow.h"
#include "platform/gui/Scale.h"
#include "tests/gui/GuiTestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

using guitest::Swatch;

// What a per-monitor-aware host does first; false where Windows (or wine) has no such call.
bool becomePerMonitorAware() {
    HMODULE user = GetModuleHandleA("user32.dll");
    if (!user) return false;
    using SetContext = BOOL(WINAPI*)(void*);
    auto set = reinterpret_cast<SetContext>(
        reinterpret_cast<void*>(GetProcAddress(user, "SetProcessDpiAwarenessContext")));
    if (!set) return false;
    set(reinterpret_cast<void*>(static_cast<std::intptr_t>(-4)));  // DPI_AWARENESS_CONTEXT_PER_MONITOR_AWARE_V2
    return true;
}

TEST(Win32Scale, AnAwareHostGetsTheDesktopsScaleAndAFrameOfThatSize) {
    if (!becomePerMonitorAware()) GTEST_SKIP() << "no per-monitor DPI awareness here";
    const char* expected = std::getenv("WARMDIAL_EXPECT_SCALE");
    const double want = expected && *expected ? std::atof(expected) : 1.0;

    HWND host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 1000, 800, nullptr,
                                nullptr, GetModuleHandleA(nullptr), nullptr);
    if (!host) GTEST_SKIP() << "no desktop to make windows on (wine without a display)";
    const double scale = gui::desktopScale(host);
    EXPECT_EQ(scale, want);
    EXPECT_EQ(gui::desktopScale(nullptr), want) << "before there is a window";

    guitest::RecordingOwner owner;
    auto* frame = new gui::CFrame({0, 0, 400, 309}, host, &owner, scale);
    ASSERT_TRUE(frame->isValid());
    auto* swatch = new Swatch({100, 100, 200, 150});
    frame->addView(swatch);
    HWND child = GetWindow(host, GW_CHILD);
    ASSERT_NE(child, nullptr);
    RECT client{};
    GetClientRect(child, &client);
    EXPECT_EQ(client.right - client.left, gui::toDevice(400, scale));
    EXPECT_EQ(client.bottom - client.top, gui::toDevice(309, scale));

    // A press one pixel inside the swatch's first device column, three rows down.
    const int x = gui::toDevice(150, scale) + 1, y = gui::toDevice(101, scale);
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON, MAKELPARAM(x, y));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(x, y));
    EXPECT_EQ(swatch->presses, 1);
    EXPECT_EQ(swatch->lastPress, (gui::CPoint{gui::toUnits(x, scale), gui::toUnits(y, scale)}));
    frame->close();
    DestroyWindow(host);
}

}  // namespace
