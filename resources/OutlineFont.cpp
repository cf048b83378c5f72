/*
 * Binary searches over a font's glyph and kerning tables, which must stay sorted by code point and
 * by (left, right) or entries will be missed. An absent glyph gives null, an absent pair 0.
 */
#include "resources/OutlineFont.h"

#include <algorithm>

namespace resources {

const OutlineGlyph* OutlineFont::find(std::uint32_t codepoint) const {
    const OutlineGlyph* end = glyphs + glyphCount;
    const OutlineGlyph* it = std::lower_bound(glyphs, end, codepoint,
                                              [](const OutlineGlyph& g, std::uint32_t c) { return g.codepoint < c; });
    return it != end && it->codepoint == codepoint ? it : nullptr;
}

std::int32_t OutlineFont::kern(std::uint32_t left, std::uint32_t right) const {
    const KerningPair* end = kerning + kerningCount;
    const KerningPair* it =
        std::lower_bound(kerning, end, KerningPair{left, right, 0}, [](const KerningPair& a, const KerningPair& b) {
            return a.left != b.left ? a.left < b.left : a.right < b.right;
        });
    // lower_bound stops at the first entry not below the key, which may be another pair.
    return it != end && it->left == left && it->right == right ? it->adjust : 0;
}

}  // namespace resources
