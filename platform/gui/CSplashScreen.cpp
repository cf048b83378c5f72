#include "platform/gui/CSplashScreen.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"

namespace gui {

CSplashScreen::CSplashScreen(const CRect& size, CControlListener* listener, std::int32_t tag, CBitmap* background,
                             const CRect& displayArea, CPoint offset)
    : CControl(size, listener, tag, background), displayArea(displayArea) {
    setOffset(offset);
    setDefaultValue(0.0f);
}

void CSplashScreen::draw(CDrawContext*) { setDirty(false); }

CMouseEventResult CSplashScreen::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton() || !frame) return kMouseEventNotHandled;
    value = 1.0f;
    CView* view = createSplashView();
    if (frame->setModalView(view)) {
        notifyValueChanged();
    } else {
        // Another modal view is up (a menu's list, say): the picture does not open.
        view->forget();
        value = 0.0f;
    }
    invalid();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

CView* CSplashScreen::createSplashView() { return new CSplashScreenView(this, displayArea, background, offset); }

void CSplashScreen::unSplash() {
    value = 0.0f;
    invalid();
    notifyValueChanged();
}

CSplashScreenView::CSplashScreenView(CSplashScreen* splash, const CRect& area, CBitmap* bitmap, CPoint offset)
    : CView(area), splash(splash), offset(offset) {
    setBackground(bitmap);
}

void CSplashScreenView::draw(CDrawContext* context) {
    if (background) background->draw(context, size, offset);
    setDirty(false);
}

CMouseEventResult CSplashScreenView::onMouseDown(CPoint&, const CButtonState& buttons) {
    if (!buttons.isLeftButton()) return kMouseEventNotHandled;
    CFrame* owner = frame;
    if (splash) splash->unSplash();
    if (owner) {
        owner->setDirty(true);
        if (owner->getModalView() == this) owner->setModalView(nullptr);
    }
    forget();  // the frame holds the press's own reference until the handler returns
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace gui
