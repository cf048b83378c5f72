// The desktop's scale: the views are laid out in window units (the editor's
// 400 x 309), and a window on a high-density screen has more device pixels
// per unit. Everything that touches pixels maps through here, so that views,
// bitmaps and the window agree to the pixel where units fall between pixels.
#pragma once

#include <cmath>
#include <cstdint>

#include "platform/gui/GuiTypes.h"

namespace gui {

/** The scales the toolkit paints at: 1x, 1.5x and 2x. */
constexpr double kScales[] = {1.0, 1.5, 2.0};
constexpr std::int32_t kScaleCount = 3;

/** The nearest scale we paint at (halfway goes down: a 1.25x desktop gets 1x). */
inline double nearestScale(double wanted) {
    if (!(wanted > 1.25)) return 1.0;
    if (wanted <= 1.75) return 1.5;
    return 2.0;
}
inline std::int32_t scaleIndex(double scale) { return scale >= 2.0 ? 2 : scale >= 1.5 ? 1 : 0; }

/** The device pixel where a unit coordinate begins (half pixels round up). */
inline std::int32_t toDevice(std::int32_t units, double scale) {
    return static_cast<std::int32_t>(std::floor(units * scale + 0.5));
}
inline CRect toDevice(const CRect& r, double scale) {
    return {toDevice(r.left, scale), toDevice(r.top, scale), toDevice(r.right, scale), toDevice(r.bottom, scale)};
}
/** The unit a device pixel lies in. */
inline std::int32_t toUnits(std::int32_t device, double scale) {
    return static_cast<std::int32_t>(std::floor(device / scale));
}
inline CPoint toUnits(CPoint p, double scale) { return {toUnits(p.x, scale), toUnits(p.y, scale)}; }
/** The smallest unit rectangle that covers a device rectangle. */
inline CRect coveringUnits(const CRect& r, double scale) {
    return {toUnits(r.left, scale), toUnits(r.top, scale), static_cast<std::int32_t>(std::ceil(r.right / scale)),
            static_cast<std::int32_t>(std::ceil(r.bottom / scale))};
}

}  // namespace gui
