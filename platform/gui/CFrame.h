// The root of the window: it owns the views, keeps the window's pixels, routes
// the mouse and the keyboard, and redraws what is dirty when idle runs. The
// frame sits in the host's window through the platform window; its coordinates
// are the child window's, so views are placed in window units. At a desktop
// scale above 1x the window and the frame's pixels are larger by the scale and
// the frame maps the window system's pixels to units and back.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "platform/gui/CView.h"
#include "platform/gui/FrameOwner.h"
#include "platform/gui/PixelBuffer.h"
#include "platform/gui/PlatformWindow.h"

namespace gui {

class CDrawContext;

class CFrame : public CView {
public:
    /** Opens a child window of size (in units; the window has size times scale
     *  pixels) inside systemWindow; isValid() tells whether it worked. */
    CFrame(const CRect& size, void* systemWindow, FrameOwner* owner, double scale = 1.0);

    bool isValid() const { return window != nullptr; }

    /** Takes over the caller's reference; later views lie on top and are hit first. */
    bool addView(CView* view);
    /** Takes the view out; withForget releases the frame's reference. */
    bool removeView(CView* view, bool withForget = true);
    void removeAll(bool withForget = true);
    std::int32_t getNbViews() const { return static_cast<std::int32_t>(views.size()); }
    CView* getView(std::int32_t index) const;
    bool isChild(const CView* view) const;

    /** The modal view if one is shown; otherwise the topmost visible view whose mouse
     *  area holds where; null outside the window. */
    CView* getViewAt(CPoint where) const;

    /** Shows view over everything: it alone gets the mouse (inside its area) and the
     *  keys. The frame adopts the caller's reference and releases it only if the
     *  frame is destroyed first; null takes the view away without releasing it.
     *  False while another modal view is shown. */
    bool setModalView(CView* view);
    CView* getModalView() const { return modalView; }

    /** The view that gets typed keys; null gives the keyboard back. */
    void setFocusView(CView* view);
    CView* getFocusView() const { return focusView; }

    /** Where the mouse is now, in window units. */
    bool getCurrentMouseLocation(CPoint& where) const;
    /** Device pixels per unit: 1, 1.5 or 2. */
    double getScale() const { return scale; }
    /** Time of the event being handled, and the system's double-click time. */
    std::uint32_t getEventTime() const { return eventTime; }
    std::uint32_t getDoubleClickTime() const;

    /** Handles the window's events, then redraws what is dirty. Inside an event
     *  handler it only redraws. [ui thread] */
    void idle();
    /** Draws the dirty views (everything if the frame is dirty) and shows them. */
    void redrawDirtyViews();
    /** The whole window: black, the background bitmap, every view, the modal view. */
    void draw(CDrawContext* context) override;

    FrameOwner* getOwner() const { return owner; }
    void beginEdit(std::int32_t tag);
    void endEdit(std::int32_t tag);
    void doIdleStuff();

    /** The editor is done with the frame: the window goes at once, the object with
     *  its last reference (an event handler still running keeps one). */
    void close();

    /** A view keeps the mouse until the release. */
    bool isTrackingMouse() const { return capturedView != nullptr; }
    /** The editor has closed the frame while an event was being handled. */
    bool isClosing() const { return closing; }

    /** The window's device pixels. */
    const PixelBuffer& getPixels() const { return pixels; }
    PlatformWindow* getPlatformWindow() const { return window.get(); }
    TextRenderer& getTextRenderer() const;

    // Events from the window system, in its pixels (device pixels), with the event's time.
    void onPlatformMouseDown(CPoint where, CButtonState buttons, std::uint32_t timeMs);
    void onPlatformMouseMoved(CPoint where, CButtonState buttons, std::uint32_t timeMs);
    void onPlatformMouseUp(CPoint where, CButtonState buttons, std::uint32_t timeMs);
    void onPlatformWheel(CPoint where, float distance, CButtonState buttons, std::uint32_t timeMs);
    std::int32_t onPlatformKeyDown(const CKeyCode& key);
    std::int32_t onPlatformKeyUp(const CKeyCode& key);
    /** Part of the window (device pixels) must be shown again (uncovered). */
    void onPlatformExpose(const CRect& area);
    /** The window lost the keyboard. */
    void onPlatformFocusLost();
    /** The window's monitor or its DPI changed; the owner decides what to do. */
    void onPlatformScaleChanged();

protected:
    ~CFrame() override;

private:
    class EventScope;

    CView* viewUnder(CPoint where) const;
    void mouseMoved(CPoint where, CButtonState buttons, std::uint32_t timeMs);
    void drawView(CDrawContext& context, CView* view);
    CButtonState markDoubleClick(CPoint where, CButtonState buttons, std::uint32_t timeMs);
    void endCapture(CPoint where, CButtonState buttons);
    void followModifierKeys();

    FrameOwner* owner;
    double scale;
    std::unique_ptr<PlatformWindow> window;
    PixelBuffer pixels;
    std::vector<CView*> views;
    CView* modalView = nullptr;
    CView* focusView = nullptr;
    CView* capturedView = nullptr;  // holds a reference while it keeps the mouse
    CButtonState capturedButtons;
    CPoint lastMouse;  // units
    std::uint32_t eventTime = 0;
    std::uint32_t lastPressTime = 0;
    CPoint lastPressPoint;
    std::int32_t lastPressButton = 0;  // 0: no press to pair with
    std::int32_t eventDepth = 0;       // event handlers running now
    bool drawing = false;
    bool closing = false;
};

}  // namespace gui
