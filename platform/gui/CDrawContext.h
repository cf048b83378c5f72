// Drawing state over a pixel buffer: clip, pen, colours and font, with the
// operations the views draw with. All coordinates are window units; the
// context maps them to the device pixels of its scale (1x: one to one).
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/PixelBuffer.h"
#include "platform/gui/TextRenderer.h"

namespace gui {

class CDrawContext {
public:
    explicit CDrawContext(PixelBuffer& target, TextRenderer* textRenderer = nullptr, double scale = 1.0);
    virtual ~CDrawContext() = default;
    CDrawContext(const CDrawContext&) = delete;
    CDrawContext& operator=(const CDrawContext&) = delete;

    /** The device pixels drawn into. */
    PixelBuffer& getTarget() { return target; }
    TextRenderer& getTextRenderer() { return *textRenderer; }
    /** Device pixels per window unit. */
    double getScale() const { return scale; }

    /** Limits drawing to rect (always within the target). */
    void setClipRect(const CRect& rect);
    const CRect& getClipRect() const { return clip; }
    /** The clip in device pixels. */
    const CRect& getDeviceClip() const { return deviceClip; }
    void resetClipRect();

    void setFrameColor(CColor colour) { frameColor = colour; }
    CColor getFrameColor() const { return frameColor; }
    void setFillColor(CColor colour) { fillColor = colour; }
    CColor getFillColor() const { return fillColor; }
    void setFontColor(CColor colour) { fontColor = colour; }
    CColor getFontColor() const { return fontColor; }
    void setFont(CFont newFont) { font = newFont; }
    CFont getFont() const { return font; }

    /** Pen lines are one pixel wide, in the frame colour. */
    void moveTo(CPoint point) { pen = point; }
    /** From the pen to point, point itself left out; the pen moves to point. */
    void lineTo(CPoint point);
    void drawLine(CPoint from, CPoint to) {
        moveTo(from);
        lineTo(to);
    }
    CPoint getPenPosition() const { return pen; }

    /** Stroked: the border pixels of rect in the frame colour; filled: its inside
     *  pixels in the fill colour (all of rect when not stroked). */
    void drawRect(const CRect& rect, CDrawStyle style = kDrawStroked);
    void fillRect(const CRect& rect) { fillRect(rect, fillColor); }
    /** Replaces the pixels of rect, or mixes colour over them when its alpha is below 255. */
    void fillRect(const CRect& rect, CColor colour);
    /** The one-unit outline of rect. */
    void frameRect(const CRect& rect, CColor colour);
    /** A line between two points given in device pixels (drawn as moveTo/lineTo
     *  draw it, one device pixel wide), for shapes that a view works out at the
     *  window's own resolution. */
    void drawDeviceLine(CPoint from, CPoint to);

    /** One line of text in the font colour; opaque fills rect with the fill colour first. */
    void drawString(const char* text, const CRect& rect, CHoriTxtAlign align = CHoriTxtAlign::kCenterText,
                    bool opaque = false);
    /** In window units (at another scale than 1x the text's own width over the scale, rounded up). */
    std::int32_t getStringWidth(const char* text);

private:
    PixelBuffer& target;
    TextRenderer* textRenderer;
    double scale;
    CRect clip;        // window units
    CRect deviceClip;  // the same in device pixels, within the target
    CPoint pen;
    CColor frameColor = kBlackCColor;
    CColor fillColor = kWhiteCColor;
    CColor fontColor = kWhiteCColor;
    CFont font = kSystemFont;
};

namespace detail {
struct OffscreenPixels {
    PixelBuffer pixels;
};
}  // namespace detail

/** A surface of its own, drawn to and then copied into another context. */
class COffscreenContext : private detail::OffscreenPixels, public CDrawContext {
public:
    /** Takes the parent's text and scale; parent may be null (1x). The size is in window units. */
    COffscreenContext(CDrawContext* parent, std::int32_t width, std::int32_t height, CColor background = kBlackCColor);

    /** Copies destinationRect's size of pixels from sourceOffset on into destination at destinationRect
     *  (both contexts at the same scale). */
    void copyFrom(CDrawContext* destination, const CRect& destinationRect, CPoint sourceOffset = {});
    const PixelBuffer& getPixels() const { return pixels; }
};

}  // namespace gui
