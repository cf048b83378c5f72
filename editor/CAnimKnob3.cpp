#include "editor/CAnimKnob3.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace editor {

namespace {

constexpr double kTravelUnits = 1000.0;  // distance that crosses the range at sensitivity 1
constexpr double kFineFactor = 4.0;      // Shift: four times the travel
constexpr std::uint32_t kShortestDoubleClickMs = 250;
// A press carries the double-click mark, later moves do not; it must not read as a change of keys.
constexpr std::int32_t kStateMask = ~gui::kDoubleClick;

}  // namespace

CAnimKnob3::CAnimKnob3(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag,
                       std::int32_t positions, std::int32_t /*bitmapWidth*/, std::int32_t frameHeight,
                       gui::CBitmap* background, gui::CPoint offset)
    : CAnimKnob(size, listener, tag, positions, frameHeight, background, offset) {}

void CAnimKnob3::draw(gui::CDrawContext* context) {
    std::int32_t frameIndex = 0;
    if (value > 0.0f) frameIndex = static_cast<std::int32_t>(static_cast<float>(subPixmaps - 1) * value + 0.5f);
    frameIndex = std::min(frameIndex, subPixmaps - 1);
    if (background) background->draw(context, size, offset.offset(0, frameIndex * heightOfOneImage));
    setDirty(false);
}

double CAnimKnob3::unitsPerStep(const gui::CButtonState& buttons) const {
    const double range = kTravelUnits * sensitivity * ((buttons & gui::kShift) ? kFineFactor : 1.0);
    return (static_cast<double>(vmax) - static_cast<double>(vmin)) / range;
}

void CAnimKnob3::restoreDefault() {
    beginEdit();
    const float previous = value;
    value = defaultValue;
    if (value != previous) notifyValueChanged();
    endEdit();
}

gui::CMouseEventResult CAnimKnob3::onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton() || !getMouseEnabled()) return gui::kMouseEventNotHandled;
    notifyValueChanged();

    const std::int32_t state = buttons.state & kStateMask;
    if (state == (gui::kLButton | gui::kControl)) {
        restoreDefault();  // not remembered as a press
        return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }

    const std::uint32_t now = frame ? frame->getEventTime() : 0;
    const std::uint32_t doubleClickMs =
        std::max(frame ? frame->getDoubleClickTime() : kShortestDoubleClickMs, kShortestDoubleClickMs);
    if (havePreviousPress && now - previousPressTime < doubleClickMs) {
        havePreviousPress = false;  // a third quick press starts over
        restoreDefault();
        return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    havePreviousPress = true;
    previousPressTime = now;

    dragStart = value;
    dragScale = unitsPerStep(buttons);
    dragDistance = 0.0;
    lastComputed = value;
    lastButtons = state;
    lastPoint = where;
    dragging = true;
    notifyValueChanged();
    doIdleStuff();
    beginEdit();
    return gui::kMouseEventHandled;
}

gui::CMouseEventResult CAnimKnob3::onMouseMoved(gui::CPoint& where, const gui::CButtonState& buttons) {
    if (!dragging) return gui::kMouseEventNotHandled;
    const double dy = lastPoint.y - where.y;  // upward is positive
    const double dx = where.x - lastPoint.x;  // rightward is positive
    lastPoint = where;
    dragDistance += 2.0 * dy + dx;

    const std::int32_t state = buttons.state & kStateMask;
    if (state != lastButtons) {
        // Shift pressed or released: a new scale, anchored where the value is now.
        const double newScale = unitsPerStep(buttons);
        dragStart += dragDistance * (dragScale - newScale);
        dragScale = newScale;
        lastButtons = state;
    }
    const double unbounded = dragStart + dragDistance * dragScale;
    value = static_cast<float>(std::clamp(unbounded, static_cast<double>(vmin), static_cast<double>(vmax)));
    if (value != lastComputed) {
        lastComputed = value;
        notifyValueChanged();
    }
    doIdleStuff();
    return gui::kMouseEventHandled;
}

gui::CMouseEventResult CAnimKnob3::onMouseUp(gui::CPoint&, const gui::CButtonState&) {
    if (!dragging) return gui::kMouseEventNotHandled;
    dragging = false;
    notifyValueChanged();
    endEdit();
    return gui::kMouseEventHandled;
}

}  // namespace editor
