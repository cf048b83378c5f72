#include "platform/gui/CDrawContext.h"

namespace gui {

CDrawContext::CDrawContext(PixelBuffer& target, TextRenderer* textRenderer)
    : target(target), textRenderer(textRenderer ? textRenderer : &glyphTableTextRenderer()), clip(target.bounds()) {}

void CDrawContext::lineTo(CPoint point) {
    target.line(pen, point, frameColor, clip);
    pen = point;
}

void CDrawContext::drawRect(const CRect& rect, CDrawStyle style) {
    const bool stroked = (style & kDrawStroked) != 0;
    if (style & kDrawFilled) {
        CRect inside = stroked ? CRect{rect.left + 1, rect.top + 1, rect.right - 1, rect.bottom - 1} : rect;
        target.fillRect(inside, fillColor, clip);
    }
    if (stroked) target.frameRect(rect, frameColor, clip);
}

void CDrawContext::drawString(const char* text, const CRect& rect, CHoriTxtAlign align, bool opaque) {
    if (opaque) target.fillRect(rect, fillColor, clip);
    if (text) textRenderer->drawString(target, clip, font, fontColor, text, rect, align);
}

COffscreenContext::COffscreenContext(CDrawContext* parent, std::int32_t width, std::int32_t height, CColor background)
    : detail::OffscreenPixels{PixelBuffer(width, height, background.toPixel())},
      CDrawContext(pixels, parent ? &parent->getTextRenderer() : nullptr) {}

void COffscreenContext::copyFrom(CDrawContext* destination, const CRect& destinationRect, CPoint sourceOffset) {
    if (!destination) return;
    destination->getTarget().blit(pixels, sourceOffset, destinationRect, destination->getClipRect());
}

}  // namespace gui
