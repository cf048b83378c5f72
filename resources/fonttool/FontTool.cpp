// Writes the font tables the plug-in draws its text with, so that it needs no
// font library when it runs:
//  - hinted 8-bit coverage masks of the regular face at 11 and 12 pixels, and
//    at the same sizes for 1.5x and 2x windows, for every Windows-1252 character (the characters a program name can hold);
//  - outlines of the faces used for the labels painted into the bitmaps.
// Usage: warmdial_fonttool SansRegular.ttf SansBold.ttf SerifBoldItalic.ttf output.cpp
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_OUTLINE_H
#include FT_TRUETYPE_TABLES_H

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

namespace {

// Windows-1252 codes 0x80..0x9f; 0 where the code page has no character.
constexpr std::uint32_t kWindows1252High[32] = {0x20ac, 0,      0x201a, 0x0192, 0x201e, 0x2026, 0x2020, 0x2021,
                                                0x02c6, 0x2030, 0x0160, 0x2039, 0x0152, 0,      0x017d, 0,
                                                0,      0x2018, 0x2019, 0x201c, 0x201d, 0x2022, 0x2013, 0x2014,
                                                0x02dc, 0x2122, 0x0161, 0x203a, 0x0153, 0,      0x017e, 0x0178};

std::uint32_t unicodeOf(int code) {
    if (code < 0x20 || code == 0x7f) return 0;
    if (code >= 0x80 && code < 0xa0) return kWindows1252High[code - 0x80];
    return static_cast<std::uint32_t>(code);
}

struct Fail {
    std::string what;
};

FT_Face openFace(FT_Library library, const char* path) {
    FT_Face face = nullptr;
    if (FT_New_Face(library, path, 0, &face) != 0) throw Fail{std::string("cannot read the font ") + path};
    return face;
}

void writeGlyphFace(std::ostream& out, FT_Face face, int pixelSize) {
    if (FT_Set_Pixel_Sizes(face, 0, static_cast<FT_UInt>(pixelSize)) != 0) throw Fail{"cannot size the font"};
    // The line box as Windows measures it: the font's Windows ascent and descent.
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const double scale = static_cast<double>(pixelSize) / face->units_per_EM;
    const int ascent = os2 ? static_cast<int>(os2->usWinAscent * scale + 0.5) : pixelSize;
    const int descent = os2 ? static_cast<int>(os2->usWinDescent * scale + 0.5) : pixelSize / 4;

    std::ostringstream glyphs;
    std::vector<unsigned char> coverage;
    for (int code = 0; code < 256; ++code) {
        const std::uint32_t unicode = unicodeOf(code);
        int advance = 0, left = 0, top = 0, width = 0, height = 0;
        const std::size_t offset = coverage.size();
        const FT_UInt index = unicode ? FT_Get_Char_Index(face, unicode) : 0;
        if (index != 0 && FT_Load_Glyph(face, index, FT_LOAD_DEFAULT | FT_LOAD_TARGET_NORMAL) == 0 &&
            FT_Render_Glyph(face->glyph, FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& bitmap = face->glyph->bitmap;
            advance = static_cast<int>((face->glyph->advance.x + 32) >> 6);
            left = face->glyph->bitmap_left;
            top = face->glyph->bitmap_top;
            width = static_cast<int>(bitmap.width);
            height = static_cast<int>(bitmap.rows);
            if (width > 255 || height > 255) throw Fail{"glyph too large"};
            for (int y = 0; y < height; ++y)
                for (int x = 0; x < width; ++x) coverage.push_back(bitmap.buffer[y * bitmap.pitch + x]);
        }
        glyphs << "    {" << advance << ", " << left << ", " << top << ", " << width << ", " << height << ", " << offset
               << "},\n";
    }
    out << "const gui::Glyph kGlyphs" << pixelSize << "[256] = {\n" << glyphs.str() << "};\n";
    out << "const std::uint8_t kCoverage" << pixelSize << "[] = {";
    for (std::size_t i = 0; i < coverage.size(); ++i) out << (i % 32 == 0 ? "\n    " : "") << int(coverage[i]) << ",";
    out << "0};\n";
    out << "const gui::GlyphFace kFace" << pixelSize << "{" << pixelSize << ", " << ascent << ", " << descent
        << ", kGlyphs" << pixelSize << ", kCoverage" << pixelSize << "};\n\n";
}

struct OutlineWriter {
    std::vector<std::int16_t>* commands;
    static int moveTo(const FT_Vector* to, void* user) { return self(user).put(0, {to}); }
    static int lineTo(const FT_Vector* to, void* user) { return self(user).put(1, {to}); }
    static int conicTo(const FT_Vector* control, const FT_Vector* to, void* user) {
        return self(user).put(2, {control, to});
    }
    static int cubicTo(const FT_Vector*, const FT_Vector*, const FT_Vector*, void*) { return 1; }  // TrueType has none
    static OutlineWriter& self(void* user) { return *static_cast<OutlineWriter*>(user); }
    int put(std::int16_t command, std::initializer_list<const FT_Vector*> points) {
        commands->push_back(command);
        for (const FT_Vector* p : points) {
            commands->push_back(static_cast<std::int16_t>(p->x));
            commands->push_back(static_cast<std::int16_t>(p->y));
        }
        return 0;
    }
};

void writeOutlineFont(std::ostream& out, FT_Face face, const std::string& name) {
    std::vector<std::uint32_t> codepoints;
    for (std::uint32_t c = 0x20; c < 0x7f; ++c) codepoints.push_back(c);
    for (std::uint32_t c : {0xa9u, 0xaeu, 0xb7u, 0xb0u, 0x2013u, 0x2122u, 0x2212u}) codepoints.push_back(c);
    std::sort(codepoints.begin(), codepoints.end());

    std::vector<std::int16_t> commands;
    std::ostringstream glyphs;
    int count = 0;
    for (std::uint32_t c : codepoints) {
        const FT_UInt index = FT_Get_Char_Index(face, c);
        if (index == 0 || FT_Load_Glyph(face, index, FT_LOAD_NO_SCALE | FT_LOAD_NO_HINTING) != 0) continue;
        if (face->glyph->format != FT_GLYPH_FORMAT_OUTLINE) continue;
        const std::size_t first = commands.size();
        FT_Outline_Funcs funcs{};
        funcs.move_to = OutlineWriter::moveTo;
        funcs.line_to = OutlineWriter::lineTo;
        funcs.conic_to = OutlineWriter::conicTo;
        funcs.cubic_to = OutlineWriter::cubicTo;
        OutlineWriter writer{&commands};
        if (FT_Outline_Decompose(&face->glyph->outline, &funcs, &writer) != 0) throw Fail{"odd outline"};
        glyphs << "    {" << c << "u, " << face->glyph->advance.x << ", " << first << "u, " << commands.size() - first
               << "u},\n";
        ++count;
    }

    std::ostringstream kerning;
    int pairs = 0;
    if (FT_HAS_KERNING(face)) {
        for (std::uint32_t a : codepoints)
            for (std::uint32_t b : codepoints) {
                FT_Vector delta{};
                if (FT_Get_Kerning(face, FT_Get_Char_Index(face, a), FT_Get_Char_Index(face, b), FT_KERNING_UNSCALED,
                                   &delta) == 0 &&
                    delta.x != 0) {
                    kerning << "    {" << a << "u, " << b << "u, " << delta.x << "},\n";
                    ++pairs;
                }
            }
    }
    auto* os2 = static_cast<TT_OS2*>(FT_Get_Sfnt_Table(face, FT_SFNT_OS2));
    const int capHeight =
        os2 && os2->version >= 2 && os2->sCapHeight > 0 ? os2->sCapHeight : face->units_per_EM * 7 / 10;

    out << "const OutlineGlyph k" << name << "Glyphs[] = {\n" << glyphs.str() << "};\n";
    out << "const std::int16_t k" << name << "Commands[] = {";
    for (std::size_t i = 0; i < commands.size(); ++i) out << (i % 24 == 0 ? "\n    " : "") << commands[i] << ",";
    out << "0};\n";
    out << "const KerningPair k" << name << "Kerning[] = {\n"
        << kerning.str() << "    {0xffffffffu, 0xffffffffu, 0},\n};\n";
    out << "const OutlineFont k" << name << "{" << face->units_per_EM << ", " << face->ascender << ", "
        << face->descender << ", " << capHeight << ", k" << name << "Glyphs, " << count << ", k" << name
        << "Commands, k" << name << "Kerning, " << pairs << "};\n\n";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: warmdial_fonttool SansRegular.ttf SansBold.ttf SerifBoldItalic.ttf output.cpp\n";
        return 2;
    }
    try {
        FT_Library library = nullptr;
        if (FT_Init_FreeType(&library) != 0) throw Fail{"FreeType does not start"};
        FT_Face regular = openFace(library, argv[1]);
        FT_Face bold = openFace(library, argv[2]);
        FT_Face serif = openFace(library, argv[3]);

        std::ostringstream out;
        out << "// Generated by warmdial_fonttool from the fonts of the build machine. Do not edit.\n"
               "#include <cstdint>\n\n#include \"platform/gui/GlyphFace.h\"\n#include \"resources/OutlineFont.h\"\n\n"
               "namespace {\n\n";
        // The two sizes the editor draws text at, at 1x, 1.5x and 2x.
        constexpr int kSizes[] = {11, 12, 17, 18, 22, 24};
        for (int size : kSizes) writeGlyphFace(out, regular, size);
        out << "using resources::KerningPair;\nusing resources::OutlineFont;\nusing resources::OutlineGlyph;\n\n";
        writeOutlineFont(out, regular, "SansRegular");
        writeOutlineFont(out, bold, "SansBold");
        writeOutlineFont(out, serif, "SerifBoldItalic");
        out << "}  // namespace\n\n"
               "const gui::GlyphFace& gui::builtinGlyphFace(std::int32_t pixelSize) {\n"
               "    switch (pixelSize) {\n"
               "    case 17: return kFace17;\n"
               "    case 18: return kFace18;\n"
               "    case 22: return kFace22;\n"
               "    case 24: return kFace24;\n"
               "    default: return pixelSize <= 11 ? kFace11 : kFace12;\n"
               "    }\n}\n\n"
               "const resources::OutlineFont& resources::outlineFont(resources::FontStyle style) {\n"
               "    switch (style) {\n"
               "    case FontStyle::sansRegular: return kSansRegular;\n"
               "    case FontStyle::sansBold: return kSansBold;\n"
               "    case FontStyle::serifBoldItalic: break;\n"
               "    }\n    return kSerifBoldItalic;\n}\n";

        // Written only when changed, so that an unchanged font rebuilds nothing.
        const std::string text = out.str();
        std::ifstream existing(argv[4], std::ios::binary);
        std::string previous((std::istreambuf_iterator<char>(existing)), std::istreambuf_iterator<char>());
        if (previous != text) {
            std::ofstream file(argv[4], std::ios::binary);
            file << text;
            if (!file) throw Fail{std::string("cannot write ") + argv[4]};
        }
        FT_Done_Face(serif);
        FT_Done_Face(bold);
        FT_Done_Face(regular);
        FT_Done_FreeType(library);
    } catch (const Fail& failure) {
        std::cerr << "warmdial_fonttool: " << failure.what << "\n";
        return 1;
    }
    return 0;
}
