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
    virtual std::int32_t stringWidth(CFont font, const char* text) = 0;
    /** One line in rect: aligned across, centred vertically, clipped to rect and
     *  clip, drawn over what is there (no background), no prefix characters. */
    virtual void drawString(PixelBuffer& target, const CRect& clip, CFont font, CColor colour, const char* text,
                            const CRect& rect, CHoriTxtAlign align) = 0;
};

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
