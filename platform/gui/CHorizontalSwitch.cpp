/*
 * Lets the mouse pick one of several positions lying side by side and shows the matching image
 * from a vertical strip. A press opens an edit gesture, follow() turns the mouse position into a
 * value and reports changes, and a release or a change of buttons or keys closes the gesture
 * through stopTracking().
 */
#include "platform/gui/CHorizontalSwitch.h"

#include <algorithm>

#include "platform/gui/CBitmap.h"

namespace gui {

CHorizontalSwitch::CHorizontalSwitch(const CRect& size, CControlListener* listener, std::int32_t tag,
                                     std::int32_t subPixmaps, std::int32_t heightOfOneImage, std::int32_t maxPositions,
                                     CBitmap* background, CPoint offset)
    : CControl(size, listener, tag, background),
      subPixmaps(std::max(subPixmaps, 1)),
      heightOfOneImage(heightOfOneImage),
      maxPositions(std::max(maxPositions, 2)) {
    setOffset(offset);
    setDefaultValue(0.0f);
}

void CHorizontalSwitch::draw(CDrawContext* context) {
    if (background) {
        // Rounds to the nearest image: with 4 images, 0.5 gives 1.5 + 0.5 and so image 2.
        std::int32_t frameIndex = static_cast<std::int32_t>(value * static_cast<float>(subPixmaps - 1) + 0.5f);
        frameIndex = std::clamp(frameIndex, 0, subPixmaps - 1);
        background->draw(context, size, offset.offset(0, frameIndex * heightOfOneImage));
    }
    setDirty(false);
}

void CHorizontalSwitch::follow(const CPoint& where) {
    // Each position owns an equal share of the width; left of the control is position 0.
    const double share = static_cast<double>(size.getWidth()) / maxPositions;
    // With a width of 90 and 3 positions a share is 30, so 65 from the left gives position 2 and
    // value 1.0.
    const std::int32_t position = static_cast<std::int32_t>((where.x - size.left) / share);
    const float previous = value;
    value = static_cast<float>(position) / static_cast<float>(maxPositions - 1);
    // Past the right edge the position exceeds the last one, and far to the left it turns
    // negative; both are limited here, before the comparison.
    bounceValue();
    if (value != previous) {
        notifyValueChanged();
        invalid();
    }
}

CMouseEventResult CHorizontalSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    if (checkDefaultValue(buttons)) {
        invalid();
        return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    }
    // Opened before follow(), so that the first change already lies inside the gesture.
    beginEdit();
    tracking = true;
    trackedButtons = buttons;
    follow(where);
    return kMouseEventHandled;
}

void CHorizontalSwitch::stopTracking() {
    // The release still arrives after a move has ended the gesture; this keeps endEdit() to one
    // call per beginEdit().
    if (!tracking) return;
    tracking = false;
    endEdit();
}

CMouseEventResult CHorizontalSwitch::onMouseMoved(CPoint& where, const CButtonState& buttons) {
    if (!tracking) return kMouseEventNotHandled;
    // Any change of buttons or keys ends the gesture, the value stays where it is.
    if (CButtonState(buttons.state & ~kDoubleClick) != CButtonState(trackedButtons.state & ~kDoubleClick)) {
        stopTracking();
        return kMouseEventNotHandled;
    }
    follow(where);
    return kMouseEventHandled;
}

CMouseEventResult CHorizontalSwitch::onMouseUp(CPoint&, const CButtonState&) {
    stopTracking();
    return kMouseEventHandled;
}

}  // namespace gui
