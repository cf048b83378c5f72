#include "editor/CAbout.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"

namespace editor {

namespace {

// The version line, right of the product name on the plate (window pixels).
constexpr gui::CRect kVersionRect{299, 70, 340, 81};
constexpr gui::CColor kVersionColour{200, 200, 200, 255};

}  // namespace

CAbout::CAbout(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag, gui::CBitmap* background,
               const gui::CRect& displayArea, gui::CPoint offset)
    : CSplashScreen(size, listener, tag, background, displayArea, offset) {}

gui::CMouseEventResult CAbout::onMouseDown(gui::CPoint& where, const gui::CButtonState& buttons) {
    if (!getMouseEnabled()) return gui::kMouseEventNotHandled;
    if (listener && buttons.getModifierState() != 0 && listener->controlModifierClicked(this, buttons) != 0)
        return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    return CSplashScreen::onMouseDown(where, buttons);
}

gui::CView* CAbout::createSplashView() { return new CSplashScreenMyView(this, displayArea, background); }

CSplashScreenMyView::CSplashScreenMyView(CAbout* about, const gui::CRect& area, gui::CBitmap* bitmap)
    : CView(area), about(about) {
    setBackground(bitmap);
}

void CSplashScreenMyView::draw(gui::CDrawContext* context) {
    if (background) background->draw(context, size, {0, 0});
    context->setFont(gui::kNormalFont);
    context->setFontColor(kVersionColour);
    context->drawString(kVersionText, kVersionRect, gui::CHoriTxtAlign::kLeftText, false);
    setDirty(false);
}

gui::CMouseEventResult CSplashScreenMyView::onMouseDown(gui::CPoint&, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton()) return gui::kMouseEventNotHandled;
    gui::CFrame* owner = frame;
    if (about) about->unSplash();
    if (owner) {
        owner->setDirty(true);
        if (owner->getModalView() == this) owner->setModalView(nullptr);
    }
    forget();  // the frame's own reference; the press keeps the view alive until it returns
    return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace editor
