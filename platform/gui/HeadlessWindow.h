// A window that exists only in memory: what the frame shows lands in screen(),
// and tests hand the frame mouse and keyboard events with a clock they set.
#pragma once

#include <cstdint>
#include <string>

#include "platform/gui/PlatformWindow.h"

namespace gui {

class HeadlessWindow final : public PlatformWindow {
public:
    HeadlessWindow(CFrame& frame, const CRect& size);

    /** The headless window of a frame made while headless windows were selected, else null. */
    static HeadlessWindow* of(CFrame* frame);

    bool isValid() const override { return true; }
    void present(const PixelBuffer& image, const CRect& area) override;
    bool mouseLocation(CPoint& where) override;
    std::int32_t modifierState() override { return modifiers; }
    std::uint32_t doubleClickTimeMs() const override { return doubleClickTime; }
    void takeKeyboardFocus() override { keyboardFocus = true; }
    void releaseKeyboardFocus() override { keyboardFocus = false; }

    /** What the window shows: the parts of the frame's pixels presented so far. */
    const PixelBuffer& screen() const { return shown; }
    std::int32_t presentCount() const { return presents; }
    const CRect& lastPresented() const { return lastArea; }
    bool hasKeyboardFocus() const { return keyboardFocus; }

    // The user. Buttons are ButtonFlags; the mouse stays where the last event put it.
    void moveMouse(CPoint where, std::int32_t buttons = 0);
    void pressMouse(CPoint where, std::int32_t buttons = kLButton);
    void releaseMouse(CPoint where, std::int32_t buttons = 0);
    void click(CPoint where, std::int32_t buttons = kLButton);
    /** Drags from `from` to `to` in steps of one pixel along the longer axis. */
    void drag(CPoint from, CPoint to, std::int32_t buttons = kLButton);
    void turnWheel(CPoint where, float distance, std::int32_t buttons = 0);
    /** Holds or lets go of modifier keys; the frame notices at its next idle. */
    void holdModifiers(std::int32_t newModifiers) { modifiers = newModifiers; }
    std::int32_t pressKey(const CKeyCode& key);
    /** One key event per character of an 8-bit text. */
    void typeText(const std::string& text);
    /** The mouse leaves the window. */
    void leave();
    /** The window is moved to a desktop of another scale. */
    void moveToDesktopOfScale(double scale);

    void advanceTime(std::uint32_t milliseconds) { now += milliseconds; }
    std::uint32_t currentTime() const { return now; }
    void setDoubleClickTime(std::uint32_t milliseconds) { doubleClickTime = milliseconds; }

private:
    CFrame& frame;
    PixelBuffer shown;
    CRect lastArea;
    CPoint mouse{-1, -1};
    std::int32_t modifiers = 0;
    std::int32_t presents = 0;
    std::uint32_t now = 100000;
    std::uint32_t doubleClickTime = 500;
    bool keyboardFocus = false;
};

}  // namespace gui
