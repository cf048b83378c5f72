/*
 * Maps drawing calls made in window units onto the device pixels of a buffer. The clip is held
 * twice, in units for callers and in device pixels for the buffer, and both change together in
 * setClipRect and resetClipRect. Lines, fills, frames and text convert their coordinates, then
 * hand the device clip to the buffer or the text renderer. An offscreen context owns its buffer
 * and reaches another context through copyFrom.
 */
#include "platform/gui/CDrawContext.h"

#include <cmath>

#include "platform/gui/Scale.h"

namespace gui {

CDrawContext::CDrawContext(PixelBuffer& target, TextRenderer* textRenderer, double scale)
    : target(target), textRenderer(textRenderer ? textRenderer : &glyphTableTextRenderer()), scale(scale) {
    resetClipRect();
}

void CDrawContext::setClipRect(const CRect& rect) {
    clip = rect.intersect(coveringUnits(target.bounds(), scale));
    // The second intersection keeps the device clip inside the buffer, whatever the conversion
    // from units rounds to.
    deviceClip = toDevice(clip, scale).intersect(target.bounds());
}

void CDrawContext::resetClipRect() {
    clip = coveringUnits(target.bounds(), scale);
    deviceClip = target.bounds();
}

void CDrawContext::lineTo(CPoint point) {
    if (scale == 1.0) {
        target.line(pen, point, frameColor, deviceClip);
    } else {
        // A line one unit wide: the device line repeated across the unit's pixels.
        const CPoint from{toDevice(pen.x, scale), toDevice(pen.y, scale)};
        const CPoint to{toDevice(point.x, scale), toDevice(point.y, scale)};
        // At 1.5x the width is 2, so the line is drawn four times, shifted by 0 or 1 pixel each
        // way.
        const std::int32_t width = static_cast<std::int32_t>(std::ceil(scale));
        for (std::int32_t dy = 0; dy < width; ++dy)
            for (std::int32_t dx = 0; dx < width; ++dx)
                target.line(from.offset(dx, dy), to.offset(dx, dy), frameColor, deviceClip);
    }
    pen = point;
}

void CDrawContext::drawDeviceLine(CPoint from, CPoint to) { target.line(from, to, frameColor, deviceClip); }

void CDrawContext::fillRect(const CRect& rect, CColor colour) {
    target.fillRect(toDevice(rect, scale), colour, deviceClip);
}

void CDrawContext::frameRect(const CRect& rect, CColor colour) {
    if (scale == 1.0) {
        target.frameRect(rect, colour, deviceClip);
        return;
    }
    if (rect.isEmpty()) return;
    // Top and bottom take the full width and the sides leave out the corner units, because a
    // translucent colour would mix twice where edges overlap. A rect one unit high or wide skips
    // its second edge for the same reason.
    fillRect({rect.left, rect.top, rect.right, rect.top + 1}, colour);
    if (rect.getHeight() > 1) fillRect({rect.left, rect.bottom - 1, rect.right, rect.bottom}, colour);
    fillRect({rect.left, rect.top + 1, rect.left + 1, rect.bottom - 1}, colour);
    if (rect.getWidth() > 1) fillRect({rect.right - 1, rect.top + 1, rect.right, rect.bottom - 1}, colour);
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
    const bool stroked = (style & kDrawStroked) != 0;
    if (style & kDrawFilled) {
        // With a stroke the fill leaves the border to frameRect: a 10 by 10 rect gets an 8 by 8
        // inside.
        CRect inside = stroked ? CRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1} : rect;
        fillRect(inside, fillColor);
    }
    if (stroked) frameRect(rect, frameColor);
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align, bool opaque) {
    if (opaque) fillRect(rect, fillColor);
    if (text) textRenderer->drawString(target, deviceClip, font, fontColor, text, toDevice(rect, scale), align, scale);
}

std::int32_t CDrawContext::getStringWidth(const char* text) {
    const std::int32_t width = textRenderer->stringWidth(font, text ? text : "", scale);
    // Rounded up so that a rect of this width holds the text: 31 pixels at 1.5x give 21 units, not
    // 20.
    return scale == 1.0 ? width : static_cast<std::int32_t>(std::ceil(width / scale));
}

// The pixels sit in a base class listed before CDrawContext, so the buffer exists when the context
// binds its reference to it and computes the clip.
COffscreenContext::COffscreenContext(CDrawContext* parent, std::int32_t width, std::int32_t height, CColor background)
    : detail::OffscreenPixels{PixelBuffer(toDevice(width, parent ? parent->getScale() : 1.0),
                                          toDevice(height, parent ? parent->getScale() : 1.0), background.toPixel())},
      CDrawContext(pixels, parent ? &parent->getTextRenderer() : nullptr, parent ? parent->getScale() : 1.0) {}

void COffscreenContext::copyFrom(CDrawContext* destination, const CRect& destinationRect, CPoint sourceOffset) {
    if (!destination) return;
    const double s = destination->getScale();
    destination->getTarget().blit(pixels, {toDevice(sourceOffset.x, s), toDevice(sourceOffset.y, s)},
                                  toDevice(destinationRect, s), destination->getDeviceClip());
}

}  // namespace gui
