/*
 * Turns mouse drags and wheel movement into a control value and draws that value as a filmstrip
 * frame. A press opens an edit gesture and records an anchor, each move computes the value afresh
 * from that anchor, and the release closes the gesture. The wheel has no such state and wraps each
 * change in a gesture of its own.
 */
#include "platform/gui/CAnimKnob.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"

namespace gui {

CKnob::CKnob(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background, CPoint offset)
    : CControl(size, listener, tag, background) {
    setOffset(offset);
}

// With a range of 0..1 and the default 200 pixels this is 0.005 per pixel, or 0.0005 with Shift.
float CKnob::unitsPerPixel(const CButtonState& buttons) const {
    const float range = (buttons & kShift) ? dragRange * 10.0f : dragRange;
    return (vmax - vmin) / range;
}

CMouseEventResult CKnob::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    // checkDefaultValue opens and closes its own gesture, so this must return before beginEdit and
    // without starting a drag.
    if (checkDefaultValue(buttons)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    beginEdit();
    dragging = true;
    dragStart = where;
    dragStartValue = value;
    dragButtons = buttons;
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!dragging) return kMouseEventNotHandled;
    const float distance = static_cast<float>(dragStart.y - where.y);
    // Example: 40 pixels up from 0.2 gives 0.4. Pressing Shift there moves the anchor value to 0.2
    // + 40 * 0.0045 = 0.38, and 0.38 + 40 * 0.0005 is still 0.4.
    if (buttons.getModifierState() != dragButtons.getModifierState()) {
        // A new scale from here on, anchored so that the value does not jump.
        dragStartValue += distance * (unitsPerPixel(dragButtons) - unitsPerPixel(buttons));
        dragButtons = buttons;
    }
    const float previous = value;
    // Only the result is limited, not the anchor, so a drag beyond the end must come back the same
    // distance before the value moves again.
    value = dragStartValue + distance * unitsPerPixel(dragButtons);
    bounceValue();
    if (value != previous) {
        notifyValueChanged();
        invalid();
    }
    return kMouseEventHandled;
}

CMouseEventResult CKnob::onMouseUp(CPoint&, const CButtonState&) {
    if (!dragging) return kMouseEventNotHandled;
    dragging = false;
    endEdit();
    return kMouseEventHandled;
}

bool CKnob::onWheel(const CPoint&, float distance, const CButtonState& buttons) {
    const float previous = value;
    value += distance * wheelInc * ((buttons & kShift) ? 0.1f : 1.0f);
    bounceValue();
    // Compared after limiting: a wheel turn against the end opens no gesture but still counts as
    // handled.
    if (value == previous) return true;
    beginEdit();
    notifyValueChanged();
    endEdit();
    invalid();
    return true;
}

CAnimKnob::CAnimKnob(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t subPixmaps,
                     std::int32_t heightOfOneImage, CBitmap* background, CPoint offset)
    : CKnob(size, listener, tag, background, offset),
      subPixmaps(std::max(subPixmaps, 1)),
      heightOfOneImage(heightOfOneImage) {}

// With 31 frames, a normalised 0.5 gives 15.5, truncated to frame 15. An empty range shows frame
// 0, and a value above the maximum stays on the last frame.
std::int32_t CAnimKnob::frameForValue() const {
    const float span = vmax - vmin;
    const float normalised = span > 0.0f ? (value - vmin) / span : 0.0f;
    if (normalised <= 0.0f) return 0;
    return std::min(static_cast<std::int32_t>(normalised * static_cast<float>(subPixmaps - 1) + 0.5f), subPixmaps - 1);
}

void CAnimKnob::draw(CDrawContext* context) {
    if (background) background->draw(context, size, offset.offset(0, frameForValue() * heightOfOneImage));
    // Also records the value as drawn, which is what isDirty compares against.
    setDirty(false);
}

}  // namespace gui
