#include "platform/gui/CView.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace gui {

CView::CView(const CRect& size) : size(size), mouseableArea(size) {}

CView::~CView() {
    if (background) background->forget();
}

void CView::draw(CDrawContext* context) {
    if (background) background->draw(context, size);
    setDirty(false);
}

CMouseEventResult CView::onMouseDown(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseMoved(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
CMouseEventResult CView::onMouseUp(CPoint&, const CButtonState&) { return kMouseEventNotHandled; }
bool CView::onWheel(const CPoint&, float, const CButtonState&) { return false; }
std::int32_t CView::onKeyDown(const CKeyCode&) { return -1; }
std::int32_t CView::onKeyUp(const CKeyCode&) { return -1; }

void CView::setViewSize(const CRect& rect) {
    size = rect;
    mouseableArea = rect;
    setDirty(true);
}

void CView::setVisible(bool state) {
    if (visible == state) return;
    visible = state;
    setDirty(true);
}

void CView::setBackground(CBitmap* bitmap) {
    if (bitmap == background) return;
    if (bitmap) bitmap->remember();
    if (background) background->forget();
    background = bitmap;
    setDirty(true);
}

}  // namespace gui
