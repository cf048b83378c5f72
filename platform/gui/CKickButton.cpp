#include "platform/gui/CKickButton.h"

#include "platform/gui/CBitmap.h"

namespace gui {

CKickButton::CKickButton(const CRect& size, CControlListener* listener, std::int32_t tag, std::int32_t heightOfOneImage,
                         CBitmap* background, CPoint offset)
    : CControl(size, listener, tag, background), heightOfOneImage(heightOfOneImage) {
    setOffset(offset);
    setDefaultValue(0.0f);
}

void CKickButton::draw(CDrawContext* context) {
    if (background) background->draw(context, size, offset.offset(0, value > 0.5f ? heightOfOneImage : 0));
    setDirty(false);
}

void CKickButton::show(float newValue) {
    if (value == newValue) return;
    value = newValue;
    invalid();
    notifyValueChanged();
}

CMouseEventResult CKickButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    held = true;
    show(vmax);
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseMoved(CPoint& where, const CButtonState&) {
    if (!held) return kMouseEventNotHandled;
    show(size.pointInside(where) ? vmax : vmin);
    return kMouseEventHandled;
}

CMouseEventResult CKickButton::onMouseUp(CPoint&, const CButtonState&) {
    if (!held) return kMouseEventNotHandled;
    held = false;
    show(vmin);
    endEdit();
    return kMouseEventHandled;
}

}  // namespace gui
