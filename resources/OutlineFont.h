// Glyph outlines taken from the fonts at build time, in font units, for
// drawing the labels of the bitmaps at any size and position.
#pragma once

#include <cstdint>

namespace resources {

enum class OutlineCommand : std::int16_t { move = 0, line = 1, quad = 2 };

struct OutlineGlyph {
    std::uint32_t codepoint;
    std::int16_t advance;         // font units
    std::uint32_t firstCommand;   // index into commands
    std::uint32_t commandLength;  // int16 values: a command, then x, y (move, line) or cx, cy, x, y (quad)
};

struct KerningPair {
    std::uint32_t left;
    std::uint32_t right;
    std::int16_t adjust;  // font units
};

struct OutlineFont {
    std::int32_t unitsPerEm;
    std::int32_t ascender;
    std::int32_t descender;  // negative
    std::int32_t capHeight;
    const OutlineGlyph* glyphs;  // sorted by codepoint
    std::int32_t glyphCount;
    const std::int16_t* commands;
    const KerningPair* kerning;  // sorted by (left, right)
    std::int32_t kerningCount;

    const OutlineGlyph* find(std::uint32_t codepoint) const;
    std::int32_t kern(std::uint32_t left, std::uint32_t right) const;
};

enum class FontStyle { sansRegular, sansBold, serifBoldItalic };
const OutlineFont& outlineFont(FontStyle style);

}  // namespace resources
