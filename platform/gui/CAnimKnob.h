// Knobs. CKnob turns vertical drags and the wheel into a value; CAnimKnob
// shows it as one frame of a filmstrip (frames stacked vertically, frame 0 on
// top).
#pragma once

#include <cstdint>

#include "platform/gui/CControl.h"

namespace gui {

class CKnob : public CControl {
public:
    CKnob(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background, CPoint offset = {});

    /** Upward movement in pixels that crosses the whole range; Shift makes it ten times longer. */
    void setDragRange(float pixels) { dragRange = pixels; }
    float getDragRange() const { return dragRange; }

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    /** One notch moves the value by the wheel increment, a tenth of it with Shift. */
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

private:
    float unitsPerPixel(const CButtonState& buttons) const;

    float dragRange = 200.0f;
    bool dragging = false;
    float dragStartValue = 0.0f;  // where the value would be at the start point with the current scale
    CPoint dragStart;
    CButtonState dragButtons;
};

class CAnimKnob : public CKnob {
public:
    CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
              std::int32_t heightOfOneImage, CBitmap* background, CPoint offset = {});

    std::int32_t getNumSubPixmaps() const { return subPixmaps; }
    std::int32_t getHeightOfOneImage() const { return heightOfOneImage; }
    /** The frame nearest to the value. */
    std::int32_t frameForValue() const;
    void draw(CDrawContext* context) override;

protected:
    std::int32_t subPixmaps;
    std::int32_t heightOfOneImage;
};

}  // namespace gui
