// What the toolkit tests share: a headless frame with a recording editor
// behind it, a listener that records what controls report, and filmstrip
// bitmaps whose frames are told apart by colour; a swatch that counts
// presses.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/HeadlessWindow.h"

namespace guitest {

struct RecordingOwner : gui::FrameOwner {
    std::vector<std::string> calls;  // "begin 4", "end 4", "idle"
    void beginEdit(std::int32_t tag) override { calls.push_back("begin " + std::to_string(tag)); }
    void endEdit(std::int32_t tag) override { calls.push_back("end " + std::to_string(tag)); }
    void doIdleStuff() override { calls.push_back("idle"); }
};

/** One flat colour, and the presses that reached it in window units. */
struct Swatch : gui::CView {
    using CView::CView;
    gui::CMouseEventResult onMouseDown(gui::CPoint& where, const gui::CButtonState&) override {
        lastPress = where;
        ++presses;
        return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    void draw(gui::CDrawContext* context) override {
        context->fillRect(size, {250, 100, 20, 255});
        setDirty(false);
    }
    int presses = 0;
    gui::CPoint lastPress;
};

struct Report {
    std::int32_t tag;
    float value;
};

struct RecordingListener : gui::CControlListener {
    std::vector<Report> reports;
    void valueChanged(gui::CControl* control) override { reports.push_back({control->getTag(), control->getValue()}); }
};

/** Frame k of the strip is filled with colour frameColour(k). */
inline gui::CColor frameColour(std::int32_t k) {
    return {static_cast<std::uint8_t>(10 + 20 * k), static_cast<std::uint8_t>(200 - 10 * k), 77, 255};
}

inline gui::CBitmap* makeStrip(std::int32_t width, std::int32_t frameHeight, std::int32_t frames) {
    auto* bitmap = new gui::CBitmap(width, frameHeight * frames);
    for (std::int32_t k = 0; k < frames; ++k)
        bitmap->editPixels().fillRect(gui::CRect::fromSize(0, k * frameHeight, width, frameHeight), frameColour(k),
                                      bitmap->getPixels().bounds());
    return bitmap;
}

/** A frame on the headless window system; the frame is closed with the fixture. */
class HeadlessFrameTest : public ::testing::Test {
protected:
    void SetUp() override {
        gui::selectWindowSystem(gui::WindowSystem::headless);
        frame = new gui::CFrame({0, 0, 400, 309}, nullptr, &owner);
        window = gui::HeadlessWindow::of(frame);
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        if (frame) frame->close();
        gui::selectWindowSystem(gui::WindowSystem::native);
    }

    /** Takes over the caller's reference, as the editor hands views to the frame. */
    template <typename View>
    View* add(View* view) {
        frame->addView(view);
        return view;
    }

    gui::CColor shownAt(std::int32_t x, std::int32_t y) const {
        return gui::CColor::fromPixel(window->screen().pixel(x, y));
    }

    RecordingOwner owner;
    RecordingListener listener;
    gui::CFrame* frame = nullptr;
    gui::HeadlessWindow* window = nullptr;
};

}  // namespace guitest
