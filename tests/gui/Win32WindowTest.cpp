// The Win32 window for real: a frame inside a "host" window. Messages reach
// the view, the pixels reach the window, GDI draws the text, and the host may
// destroy its window before the editor closes.
#include <gtest/gtest.h>

#include "platform/gui/CDrawContext.h"
#include "tests/gui/GuiTestSupport.h"

#ifndef WIN32_LEAN_AND_MEAN
#define WIN32_LEAN_AND_MEAN
#endif
#include <windows.h>

namespace {

// Counts presses and releases instead of setting flags, so a message delivered twice fails the
// test as surely as one that is lost.
struct PressCounter : gui::CView {
    using CView::CView;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) override {
        lastPress = where;
        lastButtons = buttons;
        ++presses;
        return gui::kMouseEventHandled;
    }
    gui::CMouseEventResult onMouseUp(gui::CPoint&, const gui::CButtonState&) override {
        ++releases;
        return gui::kMouseEventHandled;
    }
    void draw(gui::CDrawContext* context) override {
        // Red is 250 here and 0 in the text below; the ink count in the first test tells the two
        // apart by red alone.
        context->getTarget().fillRect(size, {250, 100, 20, 255}, context->getClipRect());
        context->setFont(gui::kNormalFont);
        context->setFontColor({0, 0, 0, 255});
        context->drawString("Arial", size);
        setDirty(false);
    }
    int presses = 0, releases = 0;
    gui::CPoint lastPress;
    gui::CButtonState lastButtons;
};

class Win32Window : public ::testing::Test {
protected:
    void SetUp() override {
        host = CreateWindowExA(0, "STATIC", "host", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 500, 400, nullptr, nullptr,
                               GetModuleHandleA(nullptr), nullptr);
        if (!host) GTEST_SKIP() << "no desktop to make windows on (wine without a display)";
        frame = new gui::CFrame({0, 0, 400, 309}, host, &owner);
        ASSERT_TRUE(frame->isValid());
        view = new PressCounter({100, 100, 200, 150});
        frame->addView(view);
        child = GetWindow(host, GW_CHILD);
        ASSERT_NE(child, nullptr);
    }
    // Runs after a skipped or failed SetUp too, hence the null checks. The frame closes first
    // because destroying the host takes its child windows with it.
    void TearDown() override {
        if (frame) frame->close();
        if (host) DestroyWindow(host);
    }
    // Empties the thread's queue without blocking, then gives the frame its idle turn; needs a
    // live frame.
    void pump() {
        MSG message;
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) DispatchMessageA(&message);
        frame->idle();
    }

    guitest::RecordingOwner owner;
    HWND host = nullptr;
    HWND child = nullptr;
    gui::CFrame* frame = nullptr;
    PressCounter* view = nullptr;
};

TEST_F(Win32Window, ShowsTheFramesPixelsAndDeliversPresses) {
    pump();
    HDC dc = GetDC(child);
    EXPECT_EQ(GetPixel(dc, 105, 103), RGB(250, 100, 20));
    ReleaseDC(child, dc);
    // GDI drew the text into the frame's own pixels.
    int ink = 0;
    // Red sits in bits 16 to 23: the fill gives 0xfa0000, above the threshold, while black text
    // gives 0 and counts as ink.
    for (int y = 100; y < 150; ++y)
        for (int x = 100; x < 200; ++x)
            if ((frame->getPixels().pixel(x, y) & 0xff0000u) < 0x800000u) ++ink;
    EXPECT_GT(ink, 10);

    // SendMessageA returns only once the window procedure has handled the message, so no pump is
    // needed before the checks.
    SendMessageA(child, WM_LBUTTONDOWN, MK_LBUTTON | MK_SHIFT, MAKELPARAM(120, 130));
    SendMessageA(child, WM_LBUTTONUP, 0, MAKELPARAM(120, 130));
    ASSERT_EQ(view->presses, 1);
    EXPECT_EQ(view->releases, 1);
    EXPECT_EQ(view->lastPress, (gui::CPoint{120, 130}));
    EXPECT_TRUE(view->lastButtons & gui::kShift);
}

TEST_F(Win32Window, TheHostMayDestroyItsWindowFirst) {
    pump();
    // Destroys the frame's child window as well. Nulling host keeps TearDown from destroying it
    // again.
    DestroyWindow(host);
    host = nullptr;
    // Asks for a repaint, so the next pump runs with something to draw and no window left.
    view->invalid();
    pump();
    frame->close();
    // Keeps TearDown from closing the frame a second time.
    frame = nullptr;
}

}  // namespace
