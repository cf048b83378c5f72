#include "platform/gui/CRockerSwitch.h"

#include "platform/gui/CBitmap.h"

namespace gui {

CRockerSwitch::CRockerSwitch(const CRect& size, CControlListener* listener, std::int32_t tag,
                             std::int32_t heightOfOneImage, CBitmap* background, CPoint offset, std::int32_t style)
    : CControl(size, listener, tag, background), heightOfOneImage(heightOfOneImage), style(style) {
    setOffset(offset);
    setMin(-1.0f);
    setMax(1.0f);
    setDefaultValue(0.0f);
}

void CRockerSwitch::draw(CDrawContext* context) {
    const std::int32_t frameIndex = value < 0.0f ? 0 : value > 0.0f ? 2 : 1;
    if (background) background->draw(context, size, offset.offset(0, frameIndex * heightOfOneImage));
    setDirty(false);
}

CMouseEventResult CRockerSwitch::onMouseDown(CPoint& where, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    const bool firstHalf =
        (style & kVertical) ? where.y < (size.top + size.bottom) / 2 : where.x < (size.left + size.right) / 2;
    beginEdit();
    held = true;
    value = firstHalf ? vmin : vmax;
    invalid();
    notifyValueChanged();
    return kMouseEventHandled;
}

CMouseEventResult CRockerSwitch::onMouseUp(CPoint&, const CButtonState&) {
    if (!held) return kMouseEventNotHandled;
    held = false;
    value = 0.0f;
    invalid();
    notifyValueChanged();
    endEdit();
    return kMouseEventHandled;
}

}  // namespace gui
