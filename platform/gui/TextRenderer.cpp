/*
 * Measures and draws text from the built-in glyph tables: a face is picked for the font and scale,
 * the line is placed in its rectangle, and the pixel buffer draws it. One renderer without state,
 * made on first use, is shared.
 */
#include "platform/gui/TextRenderer.h"

namespace gui {

namespace {

class GlyphTableTextRenderer final : public TextRenderer {
public:
    std::int32_t stringWidth(CFont font, const char* text, double scale) override {
        return text ? textWidth(builtinGlyphFace(font, scale), text) : 0;
    }

    void drawString(PixelBuffer& target, const CRect& clip, CFont font, CColor colour, const char* text,
                    const CRect& rect, CHoriTxtAlign align, double scale) override {
        if (!text || !*text) return;
        const GlyphFace& face = builtinGlyphFace(font, scale);
        const std::int32_t lineHeight = face.ascent + face.descent;
        const std::int32_t left = alignedTextLeft(rect, textWidth(face, text), align);
        // A 13-pixel line in a 20-pixel rectangle starts 3 pixels down.
        const std::int32_t baseline = rect.top + (rect.getHeight() - lineHeight) / 2 + face.ascent;
        target.drawText(face, left, baseline, text, colour, clip.intersect(rect));
    }
};

}  // namespace

TextRenderer& glyphTableTextRenderer() {
    static GlyphTableTextRenderer renderer;
    return renderer;
}

}  // namespace gui
