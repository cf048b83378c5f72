// A rectangle of the window that draws itself and may take the mouse and the
// keyboard. Views live in a frame, which owns them; all of this runs on the
// user-interface thread.
#pragma once

#include <cstdint>

#include "platform/gui/CReferenceCounter.h"
#include "platform/gui/GuiTypes.h"

namespace gui {

class CBitmap;
class CDrawContext;
class CFrame;

class CView : public CReferenceCounter {
public:
    explicit CView(const CRect& size);

    /** Draws the background bitmap (if any) over the view, then is clean. */
    virtual void draw(CDrawContext* context);

    /** A press; kMouseEventHandled keeps the mouse: the moves and the release go
     *  to this view until the left button is up. */
    virtual CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons);
    /** While the view keeps the mouse; also when only a modifier key changed. */
    virtual CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons);
    virtual CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons);
    /** distance: notches of the wheel, positive away from the user. */
    virtual bool onWheel(const CPoint& where, float distance, const CButtonState& buttons);
    /** 1 when the key was used, -1 otherwise (the host may then use it). */
    virtual std::int32_t onKeyDown(const CKeyCode& key);
    virtual std::int32_t onKeyUp(const CKeyCode& key);
    /** The keyboard went elsewhere (another view was pressed, the window lost it). */
    virtual void looseFocus() {}

    virtual void setDirty(bool state = true) { dirty = state; }
    virtual bool isDirty() const { return dirty; }
    void invalid() { setDirty(true); }

    const CRect& getViewSize() const { return size; }
    virtual void setViewSize(const CRect& rect);
    const CRect& getMouseableArea() const { return mouseableArea; }
    void setMouseableArea(const CRect& rect) { mouseableArea = rect; }
    std::int32_t getWidth() const { return size.getWidth(); }
    std::int32_t getHeight() const { return size.getHeight(); }

    void setMouseEnabled(bool state) { mouseEnabled = state; }
    bool getMouseEnabled() const { return mouseEnabled; }
    void setVisible(bool state);
    bool isVisible() const { return visible; }
    /** A transparent view has the frame's background drawn under it before each draw. */
    void setTransparency(bool state) { transparent = state; }
    bool getTransparency() const { return transparent; }

    /** Takes its own reference to the bitmap. */
    void setBackground(CBitmap* bitmap);
    CBitmap* getBackground() const { return background; }

    CFrame* getFrame() const { return frame; }
    bool isAttached() const { return frame != nullptr; }
    /** Called by the frame that takes the view in, and when it lets it go. */
    virtual void attached(CFrame* owner) { frame = owner; }
    virtual void removed() { frame = nullptr; }

protected:
    ~CView() override;

    CRect size;
    CRect mouseableArea;
    CFrame* frame = nullptr;
    CBitmap* background = nullptr;
    bool dirty = false;
    bool mouseEnabled = true;
    bool visible = true;
    bool transparent = false;
};

}  // namespace gui
