#include "editor/PresetBarControls.h"

#include "platform/gui/CBitmap.h"

namespace editor {

namespace {

void drawArrowFrame(gui::CDrawContext* context, const gui::CBitmap* bitmap, const gui::CRect& size, gui::CPoint offset,
                    std::int32_t frameIndex) {
    if (bitmap) bitmap->draw(context, size, offset.offset(0, frameIndex * kArrowFrameHeight));
}

}  // namespace

// --- CPSOnOffButton

CPSOnOffButton::CPSOnOffButton(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag,
                               gui::CBitmap* background)
    : COnOffButton(size, listener, tag, background) {}

void CPSOnOffButton::setLit(bool on) {
    if (on == lit) return;
    lit = on;
    invalid();
}

void CPSOnOffButton::draw(gui::CDrawContext* context) {
    drawArrowFrame(context, background, size, offset, pressed ? 2 : lit ? 1 : 0);
    setDirty(false);
}

gui::CMouseEventResult CPSOnOffButton::onMouseDown(gui::CPoint&, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton() || !getMouseEnabled()) return gui::kMouseEventNotHandled;
    notifyValueChanged();  // the memory is stored or recalled here
    pressed = true;
    invalid();
    return gui::kMouseEventHandled;
}

gui::CMouseEventResult CPSOnOffButton::onMouseMoved(gui::CPoint&, const gui::CButtonState&) {
    return pressed ? gui::kMouseEventHandled : gui::kMouseEventNotHandled;
}

gui::CMouseEventResult CPSOnOffButton::onMouseUp(gui::CPoint&, const gui::CButtonState&) {
    if (!pressed) return gui::kMouseEventNotHandled;
    pressed = false;
    invalid();
    return gui::kMouseEventHandled;
}

// --- CPSRockerSwitch

CPSRockerSwitch::CPSRockerSwitch(const gui::CRect& size, CPresetSystemListener* listener, std::int32_t tag,
                                 gui::CBitmap* background, gui::CPoint offset)
    : CRockerSwitch(size, listener, tag, kArrowFrameHeight, background, offset, kHorizontal),
      presetListener(listener) {}

gui::CRect CPSRockerSwitch::previousHalf() const {
    return {size.left, size.top, (size.left + size.right) / 2, size.bottom};
}

gui::CRect CPSRockerSwitch::nextHalf() const {
    return {(size.left + size.right) / 2, size.top, size.right, size.bottom};
}

void CPSRockerSwitch::updateHover(bool inside, std::int32_t x, std::int32_t y) {
    std::int32_t zone = kNoZone;
    if (inside) {
        zone = hoverZone;
        if (previousHalf().pointInside({x, y}))
            zone = kPreviousZone;
        else if (nextHalf().pointInside({x, y}))
            zone = kNextZone;
    }
    if (zone == hoverZone) return;
    hoverZone = zone;
    invalid();
}

void CPSRockerSwitch::draw(gui::CDrawContext* context) {
    std::int32_t frameIndex = 0;
    if (value == 1.0f)
        frameIndex = 4;
    else if (value == -1.0f)
        frameIndex = 3;
    else if (hoverZone == kPreviousZone)
        frameIndex = 1;
    else if (hoverZone == kNextZone)
        frameIndex = 2;
    drawArrowFrame(context, background, size, offset, frameIndex);
    setDirty(false);
}

gui::CMouseEventResult CPSRockerSwitch::onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton() || !getMouseEnabled() || !presetListener) return gui::kMouseEventNotHandled;
    const bool previous = previousHalf().pointInside(where);
    const bool next = nextHalf().pointInside(where);
    if (previous || next) {
        value = previous ? -1.0f : 1.0f;
        doIdleStuff();  // shows the pressed half before the program changes
        presetListener->stepProgram(next);
        invalid();
    }
    value = 0.0f;
    return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

// --- CSaveLoadButton

CSaveLoadButton::CSaveLoadButton(const gui::CRect& size, CPresetSystemListener* listener, std::int32_t tag,
                                 gui::CBitmap* background, gui::CPoint offset, std::int32_t action)
    : CKickButton(size, listener, tag, kArrowFrameHeight, background, offset),
      action(action),
      presetListener(listener) {}

void CSaveLoadButton::setHighlight(bool on) {
    if (on == highlight) return;
    highlight = on;
    invalid();
}

void CSaveLoadButton::setHeldByDialog(bool held) {
    if (held == heldByDialog) return;
    heldByDialog = held;
    invalid();
}

void CSaveLoadButton::draw(gui::CDrawContext* context) {
    std::int32_t frameIndex = 0;
    if (value > 0.5f || heldByDialog)
        frameIndex = 2;
    else if (value < 0.5f && highlight)
        frameIndex = 1;
    drawArrowFrame(context, background, size, offset, frameIndex);
    setDirty(false);
}

gui::CMouseEventResult CSaveLoadButton::onMouseDown(gui::CPoint&, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton() || !getMouseEnabled() || !frame || !presetListener) return gui::kMouseEventNotHandled;
    held = true;
    value = 1.0f;
    doIdleStuff();  // the pressed frame is on screen before the dialog opens
    switch (action) {
        case kLoadBank: presetListener->loadBank(); break;
        case kSaveBank: presetListener->saveBank(); break;
        case kLoadPreset: presetListener->loadPreset(); break;
        case kSavePreset: presetListener->savePreset(); break;
        default: break;
    }
    return gui::kMouseEventHandled;
}

gui::CMouseEventResult CSaveLoadButton::onMouseMoved(gui::CPoint&, const gui::CButtonState&) {
    return held ? gui::kMouseEventHandled : gui::kMouseEventNotHandled;
}

gui::CMouseEventResult CSaveLoadButton::onMouseUp(gui::CPoint&, const gui::CButtonState&) {
    if (!held) return gui::kMouseEventNotHandled;
    held = false;
    value = 0.0f;
    invalid();
    return gui::kMouseEventHandled;
}

}  // namespace editor
