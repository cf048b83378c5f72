/*
 * Runs the view tree of one window: platform events come in as device pixels, are turned into
 * units and go to the captured view, the modal view or the view under the mouse. Handlers change
 * views and mark them dirty; idle then draws the dirty ones into the frame's pixel buffer and
 * presents the changed area. Because a handler may remove its view or close the frame, event entry
 * points hold an EventScope and targets are referenced during the call. The event depth also
 * decides whether idle may fetch more events and whether close may destroy the window.
 */
#include "platform/gui/CFrame.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/Scale.h"

namespace gui {

namespace {
// Compared with positions already converted to units, separately across and down.
constexpr std::int32_t kDoubleClickSlopPixels = 2;
}

// Keeps the frame alive and marks it busy while an event handler runs, so that
// an editor closing from inside a handler does not pull the frame away under it.
class CFrame::EventScope {
public:
    explicit EventScope(CFrame& frame) : frame(frame) {
        frame.remember();
        ++frame.eventDepth;
    }
    ~EventScope() {
        // The count goes down first, since forget() may release the last reference and destroy the
        // frame.
        --frame.eventDepth;
        frame.forget();
    }
    EventScope(const EventScope&) = delete;
    EventScope& operator=(const EventScope&) = delete;

private:
    CFrame& frame;
};

CFrame::CFrame(const CRect& size, void* systemWindow, FrameOwner* owner, double scale)
    : CView(size),
      owner(owner),
      scale(nearestScale(scale)),
      pixels(toDevice(size.getWidth(), this->scale), toDevice(size.getHeight(), this->scale)) {
    // The size uses this->scale, the supported step nearest to the requested one, so that the
    // window and the pixel buffer agree.
    window = createPlatformWindow(*this, systemWindow, toDevice(size, this->scale));
    frame = this;
    dirty = true;
}

CFrame::~CFrame() {
    // Drops the reference taken at the press; the view gets no onMouseUp here.
    if (capturedView) capturedView->forget();
    capturedView = nullptr;
    focusView = nullptr;
    if (modalView) {
        modalView->removed();
        modalView->forget();
        modalView = nullptr;
    }
    removeAll(true);
    // The window goes last, so that removed() handlers above can still reach it through the frame.
    window.reset();
}

void CFrame::close() {
    // Cleared before the focus, so that a view ending an edit in looseFocus() no longer reaches
    // the owner.
    owner = nullptr;
    setFocusView(nullptr);
    closing = true;
    // The window system may be inside this very window's event; the window then
    // goes with the frame, when the handler has returned.
    if (eventDepth == 0) window.reset();
    // This may destroy the frame, so no member can be used after it. Inside a handler the
    // EventScope still holds a reference and its destructor releases the last one.
    forget();
}

TextRenderer& CFrame::getTextRenderer() const { return window ? window->textRenderer() : glyphTableTextRenderer(); }

bool CFrame::addView(CView* view) {
    // When this returns false the frame has not taken over the reference, and the caller still has
    // to release it.
    if (!view || isChild(view)) return false;
    views.push_back(view);
    view->attached(this);
    view->setDirty(true);
    return true;
}

bool CFrame::removeView(CView* view, bool withForget) {
    auto it = std::find(views.begin(), views.end(), view);
    if (it == views.end()) return false;
    views.erase(it);
    // Focus is dropped without looseFocus(), unlike in setFocusView. A view that holds the mouse
    // stays captured, and the reference from the press keeps it alive until the release.
    if (focusView == view) focusView = nullptr;
    view->removed();
    if (withForget) view->forget();
    return true;
}

void CFrame::removeAll(bool withForget) {
    focusView = nullptr;
    std::vector<CView*> leaving;
    // The list is emptied before any removed() runs, so a handler that adds or removes views
    // cannot disturb the loop.
    leaving.swap(views);
    for (CView* view : leaving) {
        view->removed();
        if (withForget) view->forget();
    }
}

CView* CFrame::getView(std::int32_t index) const {
    return index >= 0 && index < getNbViews() ? views[static_cast<std::size_t>(index)] : nullptr;
}

bool CFrame::isChild(const CView* view) const { return std::find(views.begin(), views.end(), view) != views.end(); }

CView* CFrame::viewUnder(CPoint where) const {
    if (!CRect{0, 0, size.getWidth(), size.getHeight()}.pointInside(where)) return nullptr;
    // Searched from the last view added, which is drawn on top. Views with the mouse disabled are
    // found too, so they shield what lies under them; callers test getMouseEnabled() afterwards.
    for (auto it = views.rbegin(); it != views.rend(); ++it)
        if ((*it)->isVisible() && (*it)->getMouseableArea().pointInside(where)) return *it;
    return nullptr;
}

CView* CFrame::getViewAt(CPoint where) const { return modalView ? modalView : viewUnder(where); }

bool CFrame::setModalView(CView* view) {
    if (view && modalView) return false;
    if (!view) {
        // The reference goes back to the caller here; only the destructor releases a modal view.
        if (modalView) modalView->removed();
        modalView = nullptr;
        return true;
    }
    modalView = view;
    view->attached(this);
    view->setDirty(true);
    return true;
}

void CFrame::setFocusView(CView* view) {
    if (view == focusView) return;
    CView* previous = focusView;
    // Set before looseFocus() runs, so that a handler asking for the focus sees the new state. The
    // handler may move the focus again, which is why focusView is read afresh below.
    focusView = view;
    if (previous) previous->looseFocus();
    if (!window) return;
    if (focusView)
        window->takeKeyboardFocus();
    else
        window->releaseKeyboardFocus();
}

bool CFrame::getCurrentMouseLocation(CPoint& where) const {
    if (window && window->mouseLocation(where)) {
        where = toUnits(where, scale);
        return true;
    }
    where = lastMouse;
    // False means that where holds the position of the last mouse event instead of a current one.
    return false;
}

std::uint32_t CFrame::getDoubleClickTime() const { return window ? window->doubleClickTimeMs() : 500; }

void CFrame::beginEdit(std::int32_t tag) {
    if (owner) owner->beginEdit(tag);
}

void CFrame::endEdit(std::int32_t tag) {
    if (owner) owner->endEdit(tag);
}

void CFrame::doIdleStuff() {
    if (owner)
        owner->doIdleStuff();
    else
        redrawDirtyViews();
}

void CFrame::idle() {
    // A nested call, for example from a drag handler through doIdleStuff, must not fetch events,
    // or a second handler would start inside the first.
    if (eventDepth > 0) {
        redrawDirtyViews();
        return;
    }
    EventScope scope(*this);
    if (window) window->processEvents();
    followModifierKeys();
    redrawDirtyViews();
}

// A drag reacts to Shift or Control pressed or released with the mouse held
// still, so the keys are read each idle and handed over as a move.
void CFrame::followModifierKeys() {
    if (!capturedView || !window) return;
    const std::int32_t modifiers = window->modifierState();
    if (modifiers == capturedButtons.getModifierState()) return;
    // Goes to mouseMoved directly because lastMouse is already in units. That call stores the new
    // buttons, so one key change produces one move.
    mouseMoved(lastMouse, CButtonState(capturedButtons.getButtonState() | modifiers), eventTime);
}

void CFrame::drawView(CDrawContext& context, CView* view) {
    context.setClipRect(view->getViewSize());
    // A transparent view leaves pixels uncovered, so the background under it is restored first.
    // The source offset is the view's own corner: a view at (40, 30) gets the bitmap from (40, 30)
    // on.
    if (view->getTransparency() && background)
        background->draw(&context, view->getViewSize(), view->getViewSize().topLeft());
    view->draw(&context);
    context.resetClipRect();
}

void CFrame::draw(CDrawContext* context) {
    const CRect all{0, 0, size.getWidth(), size.getHeight()};
    context->fillRect(all, kBlackCColor);
    if (background) background->draw(context, all);
    for (std::size_t i = 0; i < views.size(); ++i)
        if (views[i]->isVisible()) drawView(*context, views[i]);
    if (modalView) drawView(*context, modalView);
    dirty = false;
}

void CFrame::redrawDirtyViews() {
    // The drawing flag stops a view's draw from starting a second redraw through idle.
    if (!window || drawing || closing) return;
    drawing = true;
    CDrawContext context(pixels, &window->textRenderer(), scale);
    const CRect all{0, 0, size.getWidth(), size.getHeight()};
    CRect changed;
    if (dirty) {
        draw(&context);
        changed = all;
    } else {
        for (std::size_t i = 0; i < views.size(); ++i) {
            CView* view = views[i];
            // A hidden view keeps its dirty mark and is drawn once it is visible again.
            if (!view->isVisible() || !view->isDirty()) continue;
            drawView(context, view);
            // The views' areas grow into one bounding box, which may also cover unchanged pixels
            // between them.
            changed = changed.unite(view->getViewSize().intersect(all));
        }
        // Nothing may show through the modal view: it goes over whatever was drawn.
        if (modalView) {
            const CRect area = modalView->getViewSize().intersect(all);
            if (modalView->isDirty()) {
                drawView(context, modalView);
                changed = changed.unite(area);
            } else if (changed.overlaps(area)) {
                // Only the overlap is repaired: with a modal view from x 100 to 200 and a change
                // from 150 to 250, the clip runs from 150 to 200.
                context.setClipRect(changed.intersect(area));
                modalView->draw(&context);
                context.resetClipRect();
            }
        }
    }
    if (!changed.isEmpty()) window->present(pixels, toDevice(changed, scale).intersect(pixels.bounds()));
    drawing = false;
}

CButtonState CFrame::markDoubleClick(CPoint where, CButtonState buttons, std::uint32_t timeMs) {
    const std::int32_t button = buttons.getButtonState();
    const bool paired = lastPressButton != 0 && lastPressButton == button &&
                        timeMs - lastPressTime < getDoubleClickTime() &&
                        std::abs(where.x - lastPressPoint.x) <= kDoubleClickSlopPixels &&
                        std::abs(where.y - lastPressPoint.y) <= kDoubleClickSlopPixels;
    if (paired) {
        lastPressButton = 0;  // a third press starts over
        return CButtonState(buttons.state | kDoubleClick);
    }
    lastPressButton = button;
    lastPressTime = timeMs;
    lastPressPoint = where;
    // Any mark from the window system is removed, so the pairing above alone decides what counts
    // as a double-click.
    return CButtonState(buttons.state & ~kDoubleClick);
}

void CFrame::endCapture(CPoint where, CButtonState buttons) {
    CView* view = capturedView;
    // Cleared before the view hears of the release, so isTrackingMouse() is already false in its
    // handler. The capture's reference is released only after the handler returns.
    capturedView = nullptr;
    if (!view) return;
    CPoint point = where;
    view->onMouseUp(point, buttons);
    view->forget();
}

void CFrame::onPlatformMouseDown(CPoint where, CButtonState buttons, std::uint32_t timeMs) {
    where = toUnits(where, scale);
    EventScope scope(*this);
    eventTime = timeMs;
    lastMouse = where;
    buttons = markDoubleClick(where, buttons, timeMs);
    // A release we never saw (it went to a dialog or another window) ends the old gesture.
    if (capturedView) endCapture(where, CButtonState(capturedButtons.getModifierState()));

    CView* target = nullptr;
    if (modalView) {
        if (modalView->getMouseableArea().pointInside(where)) target = modalView;
    } else {
        target = viewUnder(where);
    }
    // A press outside the focused view takes its focus away, even if it hits nothing or a disabled
    // view, and before the press is delivered.
    if (focusView && focusView != target) setFocusView(nullptr);
    if (!target || !target->getMouseEnabled()) return;

    target->remember();
    CPoint point = where;
    const CMouseEventResult result = target->onMouseDown(point, buttons);
    // The handler may have removed the view, so it is captured only if it still belongs to this
    // frame. Other results, such as the one needing no moves or release, give the reference back
    // at once.
    if (result == kMouseEventHandled && target->getFrame() == this) {
        capturedView = target;  // keeps the reference
        capturedButtons = buttons;
    } else {
        target->forget();
    }
}

void CFrame::onPlatformMouseMoved(CPoint where, CButtonState buttons, std::uint32_t timeMs) {
    mouseMoved(toUnits(where, scale), buttons, timeMs);
}

void CFrame::mouseMoved(CPoint where, CButtonState buttons, std::uint32_t timeMs) {
    EventScope scope(*this);
    eventTime = timeMs;
    lastMouse = where;
    if (capturedView) {
        // A move without the left button means its release went elsewhere, so the gesture ends
        // here as if it had arrived.
        if ((capturedButtons & kLButton) && !(buttons & kLButton)) {
            endCapture(where, buttons);
            return;
        }
        capturedButtons = buttons;
        CPoint point = where;
        capturedView->onMouseMoved(point, buttons);
        return;
    }
    // Without a capture only the modal view hears moves, and unlike presses they are not limited
    // to its area.
    if (CView* modal = modalView) {
        modal->remember();
        CPoint point = where;
        modal->onMouseMoved(point, buttons);
        modal->forget();
    }
}

void CFrame::onPlatformMouseUp(CPoint where, CButtonState buttons, std::uint32_t timeMs) {
    where = toUnits(where, scale);
    EventScope scope(*this);
    eventTime = timeMs;
    lastMouse = where;
    if (capturedView) {
        // The captured view gets the release wherever the mouse is, and whichever button was let
        // go.
        endCapture(where, buttons);
        return;
    }
    // With no capture, a view made modal during the press can still receive the release.
    if (CView* modal = modalView; modal && modal->getMouseableArea().pointInside(where)) {
        modal->remember();
        CPoint point = where;
        modal->onMouseUp(point, buttons);
        modal->forget();
    }
}

void CFrame::onPlatformWheel(CPoint where, float distance, CButtonState buttons, std::uint32_t timeMs) {
    where = toUnits(where, scale);
    EventScope scope(*this);
    eventTime = timeMs;
    lastMouse = where;
    // The wheel ignores a capture and leaves the focus alone; it goes by the mouse position.
    CView* target =
        modalView ? (modalView->getMouseableArea().pointInside(where) ? modalView : nullptr) : viewUnder(where);
    if (!target || !target->getMouseEnabled()) return;
    target->remember();
    target->onWheel(where, distance, buttons);
    target->forget();
}

std::int32_t CFrame::onPlatformKeyDown(const CKeyCode& key) {
    EventScope scope(*this);
    // The modal view comes before the focused view; -1 reports that there was no view to take the
    // key.
    CView* target = modalView ? modalView : focusView;
    if (!target) return -1;
    target->remember();
    const std::int32_t result = target->onKeyDown(key);
    target->forget();
    return result;
}

std::int32_t CFrame::onPlatformKeyUp(const CKeyCode& key) {
    EventScope scope(*this);
    CView* target = modalView ? modalView : focusView;
    if (!target) return -1;
    target->remember();
    const std::int32_t result = target->onKeyUp(key);
    target->forget();
    return result;
}

void CFrame::onPlatformExpose(const CRect& area) {
    if (!window) return;
    redrawDirtyViews();
    // The redraw presents only what changed, so the uncovered area is shown separately. It is
    // already in device pixels and needs no conversion.
    window->present(pixels, area.intersect(pixels.bounds()));
}

void CFrame::onPlatformScaleChanged() {
    // The frame keeps the scale given at construction, so it cannot adapt by itself.
    if (owner) owner->desktopScaleChanged();
}

void CFrame::onPlatformFocusLost() {
    EventScope scope(*this);
    setFocusView(nullptr);
}

}  // namespace gui
