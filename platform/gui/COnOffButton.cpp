#include "platform/gui/COnOffButton.h"

#include "platform/gui/CBitmap.h"

namespace gui {

COnOffButton::COnOffButton(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                           std::int32_t style)
    : CControl(size, listener, tag, background), style(style) {
    setDefaultValue(0.0f);
}

void COnOffButton::draw(CDrawContext* context) {
    if (background) {
        const std::int32_t frameHeight = background->getHeight() / 2;
        background->draw(context, size, offset.offset(0, value > 0.5f ? frameHeight : 0));
    }
    setDirty(false);
}

CMouseEventResult COnOffButton::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    beginEdit();
    value = value > 0.5f ? vmin : vmax;
    invalid();
    if (style & kPreListenerUpdate) doIdleStuff();
    notifyValueChanged();
    endEdit();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace gui
