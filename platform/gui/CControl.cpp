/*
 * Keeps a control's value within its limits, tracks whether it needs redrawing, and passes edit
 * gestures to the frame under the control's tag. Without a frame, gestures are dropped.
 */
#include "platform/gui/CControl.h"

#include "platform/gui/CFrame.h"

namespace gui {

CControl::CControl(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background)
    : CView(size), listener(listener), tag(tag) {
    setBackground(background);
    dirty = false;
}

void CControl::bounceValue() {
    if (value > vmax)
        value = vmax;
    else if (value < vmin)
        value = vmin;
}

// Comparing values means a plain setValue is enough to make the control dirty.
bool CControl::isDirty() const { return dirty || value != drawnValue; }

void CControl::setDirty(bool state) {
    dirty = state;
    if (!state) drawnValue = value;
}

bool CControl::checkDefaultValue(const CButtonState& buttons) {
    // Exact match after masking the double-click bit, so adding Shift makes it an ordinary press.
    if ((buttons.state & ~kDoubleClick) != (kLButton | kControl)) return false;
    beginEdit();
    const float previous = value;
    value = defaultValue;
    if (value != previous) notifyValueChanged();
    endEdit();
    return true;
}

void CControl::beginEdit() {
    if (frame) frame->beginEdit(tag);
}

void CControl::endEdit() {
    if (frame) frame->endEdit(tag);
}

void CControl::doIdleStuff() {
    if (frame) frame->doIdleStuff();
}

}  // namespace gui
