#include "platform/gui/HeadlessWindow.h"

#include <algorithm>
#include <cstdlib>

#include "platform/gui/CFrame.h"
#include "platform/gui/Scale.h"

namespace gui {

namespace {
WindowSystem windowSystem = WindowSystem::native;
double headlessScale = 1.0;
}  // namespace

void selectWindowSystem(WindowSystem system) { windowSystem = system; }
WindowSystem selectedWindowSystem() { return windowSystem; }

void setHeadlessDesktopScale(double scale) { headlessScale = scale; }

double desktopScale(void* systemWindow) {
    return nearestScale(windowSystem == WindowSystem::headless ? headlessScale : nativeDesktopScale(systemWindow));
}

std::unique_ptr<PlatformWindow> createPlatformWindow(CFrame& frame, void* systemWindow, const CRect& size) {
    if (windowSystem == WindowSystem::headless) return std::make_unique<HeadlessWindow>(frame, size);
    if (!systemWindow) return nullptr;
    return createNativeWindow(frame, systemWindow, size);
}

HeadlessWindow::HeadlessWindow(CFrame& frame, const CRect& size)
    : frame(frame), shown(size.getWidth(), size.getHeight()) {}

HeadlessWindow* HeadlessWindow::of(CFrame* frame) {
    return frame ? dynamic_cast<HeadlessWindow*>(frame->getPlatformWindow()) : nullptr;
}

void HeadlessWindow::present(const PixelBuffer& image, const CRect& area) {
    shown.blit(image, area.topLeft(), area, shown.bounds());
    lastArea = area;
    ++presents;
}

bool HeadlessWindow::mouseLocation(CPoint& where) {
    where = mouse;
    return true;
}

void HeadlessWindow::moveMouse(CPoint where, std::int32_t buttons) {
    mouse = where;
    frame.onPlatformMouseMoved(where, CButtonState(buttons | modifiers), now);
}

void HeadlessWindow::pressMouse(CPoint where, std::int32_t buttons) {
    mouse = where;
    frame.onPlatformMouseDown(where, CButtonState(buttons | modifiers), now);
}

void HeadlessWindow::releaseMouse(CPoint where, std::int32_t buttons) {
    mouse = where;
    frame.onPlatformMouseUp(where, CButtonState(buttons | modifiers), now);
}

void HeadlessWindow::click(CPoint where, std::int32_t buttons) {
    pressMouse(where, buttons);
    releaseMouse(where, buttons & ~kMouseButtonMask);
}

void HeadlessWindow::drag(CPoint from, CPoint to, std::int32_t buttons) {
    pressMouse(from, buttons);
    const std::int32_t steps = std::max(std::abs(to.x - from.x), std::abs(to.y - from.y));
    for (std::int32_t i = 1; i <= steps; ++i)
        moveMouse({from.x + (to.x - from.x) * i / steps, from.y + (to.y - from.y) * i / steps}, buttons);
    releaseMouse(to, buttons & ~kMouseButtonMask);
}

void HeadlessWindow::turnWheel(CPoint where, float distance, std::int32_t buttons) {
    mouse = where;
    frame.onPlatformWheel(where, distance, CButtonState(buttons | modifiers), now);
}

std::int32_t HeadlessWindow::pressKey(const CKeyCode& key) {
    const std::int32_t used = frame.onPlatformKeyDown(key);
    frame.onPlatformKeyUp(key);
    return used;
}

void HeadlessWindow::typeText(const std::string& text) {
    for (unsigned char c : text) pressKey(CKeyCode{c, kVirtNone, 0});
}

void HeadlessWindow::moveToDesktopOfScale(double scale) {
    setHeadlessDesktopScale(scale);
    frame.onPlatformScaleChanged();
}

void HeadlessWindow::leave() {
    mouse = {-1000, -1000};
    frame.onPlatformMouseMoved(mouse, CButtonState(modifiers), now);
}

}  // namespace gui
