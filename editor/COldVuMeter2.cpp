/*
 * Draws a swinging needle meter in layers on an off-screen surface, face first, then needle, then
 * cover, and copies the finished picture to the window. The value becomes an angle, and the points
 * at the inner and outer radius on that angle become a bundle of parallel lines that gives the
 * needle its thickness. At a scale of exactly 1 the bundle is worked out in window units,
 * otherwise in device pixels.
 */
#include "editor/COldVuMeter2.h"

#include <cmath>
#include <numbers>

#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

namespace editor {

namespace {

// The needle is drawn on a surface of its own with the window's coordinates,
// large enough for the glass, the whole needle and the cover piece.
constexpr std::int32_t kSurfaceWidth = 400;
constexpr std::int32_t kSurfaceHeight = 340;

}  // namespace

COldVuMeter2::COldVuMeter2(const gui::CRect& size, gui::CControlListener* listener, std::int32_t tag,
                           gui::CBitmap* faceBitmap, gui::CBitmap* coverBitmap, gui::CPoint coverOrigin,
                           gui::CPoint pivot, float innerRadius, float outerRadius)
    : CControl(size, listener, tag),
      faceBitmap(faceBitmap),
      coverBitmap(coverBitmap),
      coverOrigin(coverOrigin),
      pivot(pivot),
      innerRadius(innerRadius),
      outerRadius(outerRadius) {
    // Either bitmap may be null; draw then leaves that layer out. Each reference taken here is
    // given back once in the destructor.
    if (faceBitmap) faceBitmap->remember();
    if (coverBitmap) coverBitmap->remember();
}

COldVuMeter2::~COldVuMeter2() {
    if (faceBitmap) faceBitmap->forget();
    if (coverBitmap) coverBitmap->forget();
}

void COldVuMeter2::needleSegments(float needleValue, Segment (&segments)[5]) const {
    // 120° at rest (value 0), 90° at 0.5, 60° at full reduction (value 1).
    constexpr double pi = std::numbers::pi;
    // The angle is not clamped, so a value outside 0 to 1 swings the needle past its stops. A
    // value of 0.25 gives 120° - 15° = 105°.
    const double theta = 2.0 * pi / 3.0 - static_cast<double>(needleValue) * pi / 3.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    // A point at radius r, shifted by d pixels right and down, truncated to the pixel grid.
    auto at = [&](float radius, double dx, double dy) {
        // The sine is subtracted because y grows downward. With pivot.x 100 and radius 50 at 120°,
        // an unshifted x is 100 - 25 = 75.
        return gui::CPoint{static_cast<std::int32_t>(pivot.x + dx + radius * cosine),
                           static_cast<std::int32_t>(pivot.y + dy - radius * sine)};
    };
    // The first four shifts cover a 2 by 2 block; the fifth is added before truncation, so each of
    // its ends falls on a pixel of that block.
    const double shifts[5][2] = {{1.0, 0.0}, {0.0, 0.0}, {1.0, 1.0}, {0.0, 1.0}, {0.5, 0.5}};
    for (int i = 0; i < 5; ++i)
        segments[i] = {at(innerRadius, shifts[i][0], shifts[i][1]), at(outerRadius, shifts[i][0], shifts[i][1])};
}

std::vector<COldVuMeter2::Segment> COldVuMeter2::deviceNeedleSegments(float needleValue, double scale) const {
    constexpr double pi = std::numbers::pi;
    const double theta = 2.0 * pi / 3.0 - static_cast<double>(needleValue) * pi / 3.0;
    const double cosine = std::cos(theta);
    const double sine = std::sin(theta);
    auto at = [&](float radius, double dx, double dy) {
        // The shifts are added after scaling, so they count device pixels, not units.
        return gui::CPoint{static_cast<std::int32_t>(scale * (pivot.x + radius * cosine) + dx),
                           static_cast<std::int32_t>(scale * (pivot.y - radius * sine) + dy)};
    };
    // As at 1x: every whole-pixel shift across the needle's width, and its centre line.
    const auto width = static_cast<std::int32_t>(2 * scale);
    std::vector<Segment> segments;
    for (std::int32_t dy = 0; dy < width; ++dy)
        for (std::int32_t dx = 0; dx < width; ++dx)
            segments.push_back({at(innerRadius, dx, dy), at(outerRadius, dx, dy)});
    // At scale 1.5 the width is 3, so 9 lines precede a centre line shifted by 1.0; at scale 2 it
    // is 4, so 16 lines precede one shifted by 1.5.
    const double centre = scale - 0.5;
    segments.push_back({at(innerRadius, centre, centre), at(outerRadius, centre, centre)});
    return segments;
}

void COldVuMeter2::draw(gui::CDrawContext* context) {
    gui::COffscreenContext surface(context, kSurfaceWidth, kSurfaceHeight, gui::kBlackCColor);
    if (faceBitmap)
        faceBitmap->draw(&surface,
                         gui::CRect::fromSize(size.left, size.top, faceBitmap->getWidth(), faceBitmap->getHeight()));
    surface.setFrameColor(kNeedleColour);
    if (surface.getScale() == 1.0) {
        Segment segments[5];
        needleSegments(value, segments);
        for (const Segment& segment : segments) surface.drawLine(segment.from, segment.to);
    } else {
        for (const Segment& segment : deviceNeedleSegments(value, surface.getScale()))
            surface.drawDeviceLine(segment.from, segment.to);
    }
    if (coverBitmap)
        coverBitmap->draw(&surface, gui::CRect::fromSize(coverOrigin.x, coverOrigin.y, coverBitmap->getWidth(),
                                                         coverBitmap->getHeight()));
    // The surface shares the window's coordinates, so the control's rectangle is read from the
    // same place it is written to.
    surface.copyFrom(context, size, size.topLeft());
    setDirty(false);
}

gui::CMouseEventResult COldVuMeter2::onMouseDown(gui::CPoint&, const gui::CButtonState& buttons) {
    if (!buttons.isLeftButton() || !getMouseEnabled()) return gui::kMouseEventNotHandled;
    notifyValueChanged();
    return gui::kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

}  // namespace editor
