// A font rasterised ahead of time: one coverage mask per 8-bit character
// (Windows-1252), hinted at one pixel size, so that text needs no font library
// when the plug-in runs. The tables are generated at build time (resources/).
#pragma once

#include <cstdint>

namespace gui {

struct Glyph {
    std::int16_t advance;   // pen movement in whole pixels
    std::int16_t bearingX;  // mask's left edge relative to the pen
    std::int16_t top;       // rows of the mask above the baseline
    std::uint8_t width;
    std::uint8_t height;
    std::uint32_t offset;  // first coverage byte of the mask, rows top to bottom
};

struct GlyphFace {
    std::int32_t pixelSize;  // em size in pixels
    std::int32_t ascent;     // pixels above the baseline of the line box
    std::int32_t descent;    // pixels below it
    const Glyph* glyphs;     // 256 entries, by character code
    const std::uint8_t* coverage;
};

/** A built-in face for a pixel size: 17, 18, 22 and 24 (11 and 12 at 1.5x and
 *  2x) exactly; any other size gets 11 (up to 11) or 12. */
const GlyphFace& builtinGlyphFace(std::int32_t pixelSize);

}  // namespace gui
