// Text for the draw contexts: one face, so that Windows can draw with its own
// Arial while Linux and the headless tests use the built-in glyph tables.
#pragma once

#include <cstdint>

#include "platform/gui/GuiTypes.h"
#include "platform/gui/PixelBuffer.h"

namespace gui {

class TextRenderer {
public:
    virtual ~TextRenderer() = default;
    /** Device pixels of a text in a font made for scale. */
    virtual std::int32_t stringWidth(CFont font, const char* text, double scale = 1.0) = 0;
    /** One line in rect: aligned across, centred vertically, clipped to rect and
     *  clip, drawn over what is there (no background), no prefix characters.
     *  rect and clip are device pixels; the font is made for scale. */
    virtual void drawString(PixelBuffer& target, const CRect& clip, CFont font, CColor colour, const char* text,
                            const CRect& rect, CHoriTxtAlign align, double scale = 1.0) = 0;
};

/** A font's pixel size at a scale. */
constexpr std::int32_t scaledFontPixelSize(CFont font, double scale) {
    return static_cast<std::int32_t>(fontPixelSize(font) * scale + 0.5);
}
/** The built-in face a font is drawn with at a scale: the 1x face's size times the scale. */
inline const GlyphFace& builtinGlyphFace(CFont font, double scale) {
    const GlyphFace& face = builtinGlyphFace(fontPixelSize(font));
    return scale == 1.0 ? face : builtinGlyphFace(static_cast<std::int32_t>(face.pixelSize * scale + 0.5));
}

/** Text from the built-in glyph tables; the same pixels on every platform. */
TextRenderer& glyphTableTextRenderer();

/** Left edge of a text of textWidth pixels aligned in rect, as GDI places it. */
constexpr std::int32_t alignedTextLeft(const CRect& rect, std::int32_t textWidth, CHoriTxtAlign align) {
    switch (align) {
        case CHoriTxtAlign::kLeftText: return rect.left;
        case CHoriTxtAlign::kRightText: return rect.right - textWidth;
        case CHoriTxtAlign::kCenterText: break;
    }
    return rect.left + (rect.getWidth() - textWidth) / 2;
}

}  // namespace gui
