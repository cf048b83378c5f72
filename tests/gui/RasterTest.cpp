// The software raster: lines stepped pixel for pixel as the Windows GDI line
// primitive steps them (the needle of the meter depends on it), blits with
// source offsets and transparency, rectangles and text from the glyph tables.
#include <gtest/gtest.h>

#include <set>
#include <utility>
#include <vector>

#include "platform/gui/GlyphFace.h"
#include "platform/gui/PixelBuffer.h"
#include "platform/gui/TextRenderer.h"

namespace {

using gui::CColor;
using gui::CPoint;
using gui::CRect;
using gui::PixelBuffer;
using PixelSet = std::set<std::pair<int, int>>;

// Draws into small in-memory images and compares the result with pixels worked out beforehand.
// This helper collects the coordinates of all pixels that differ from the background, so a
// comparison of sets catches stray pixels as well as absent ones. It works only when the drawing
// colour differs from the background, which is why the shape and text tests draw white on opaque
// black. The blit tests read single pixels instead, because there the exact value matters. The
// glyph tests check the font tables first and then the text drawn from them.
PixelSet litPixels(const PixelBuffer& image, std::uint32_t background) {
    PixelSet lit;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.pixel(x, y) != background) lit.insert({x, y});
    return lit;
}

// Direction matters: from (32,32) to (44,26) the start is lit and (44,26) is not, while the
// reversed line lights (44,26) and leaves (32,32) dark. At x = 33 the exact height is 31.5, and
// both directions choose 31.
struct LineCase {
    CPoint from, to;
    PixelSet pixels;  // as GDI's LineTo lights them, read back from a GDI device context
};

// Lines with exact half-way points in several directions: a tie goes to the
// smaller coordinate whichever way the line runs, and the end point stays dark.
const std::vector<LineCase> kGdiLines = {
    {{32, 32},
     {44, 26},
     {{32, 32},
      {33, 31},
      {34, 31},
      {35, 30},
      {36, 30},
      {37, 29},
      {38, 29},
      {39, 28},
      {40, 28},
      {41, 27},
      {42, 27},
      {43, 26}}},
    {{44, 26},
     {32, 32},
     {{44, 26},
      {43, 26},
      {42, 27},
      {41, 27},
      {40, 28},
      {39, 28},
      {38, 29},
      {37, 29},
      {36, 30},
      {35, 30},
      {34, 31},
      {33, 31}}},
    {{32, 32},
     {20, 38},
     {{32, 32},
      {31, 32},
      {30, 33},
      {29, 33},
      {28, 34},
      {27, 34},
      {26, 35},
      {25, 35},
      {24, 36},
      {23, 36},
      {22, 37},
      {21, 37}}},
    {{20, 26},
     {32, 32},
     {{20, 26},
      {21, 26},
      {22, 27},
      {23, 27},
      {24, 28},
      {25, 28},
      {26, 29},
      {27, 29},
      {28, 30},
      {29, 30},
      {30, 31},
      {31, 31}}},
    {{32, 32},
     {26, 44},
     {{32, 32},
      {31, 33},
      {31, 34},
      {30, 35},
      {30, 36},
      {29, 37},
      {29, 38},
      {28, 39},
      {28, 40},
      {27, 41},
      {27, 42},
      {26, 43}}},
    {{32, 32},
     {38, 20},
     {{32, 32},
      {32, 31},
      {33, 30},
      {33, 29},
      {34, 28},
      {34, 27},
      {35, 26},
      {35, 25},
      {36, 24},
      {36, 23},
      {37, 22},
      {37, 21}}},
    {{32, 32},
     {28, 44},
     {{32, 32},
      {32, 33},
      {31, 34},
      {31, 35},
      {31, 36},
      {30, 37},
      {30, 38},
      {30, 39},
      {29, 40},
      {29, 41},
      {29, 42},
      {28, 43}}},
    {{32, 32},
     {44, 32},
     {{32, 32},
      {33, 32},
      {34, 32},
      {35, 32},
      {36, 32},
      {37, 32},
      {38, 32},
      {39, 32},
      {40, 32},
      {41, 32},
      {42, 32},
      {43, 32}}},
    {{32, 32}, {32, 32}, {}},  // a line of no length lights nothing
};

TEST(Raster, LinesAreSteppedAsTheGdiLinePrimitiveStepsThem) {
    for (const LineCase& c : kGdiLines) {
        // A fresh image for each case, since pixels left by an earlier line would count as lit in
        // the next.
        PixelBuffer image(64, 64, 0xff000000u);
        image.line(c.from, c.to, gui::kWhiteCColor, image.bounds());
        EXPECT_EQ(litPixels(image, 0xff000000u), c.pixels)
            << "from " << c.from.x << "," << c.from.y << " to " << c.to.x << "," << c.to.y;
    }
}

TEST(Raster, LinesStayInsideTheClipAndTheImage) {
    PixelBuffer image(20, 20, 0xff000000u);
    // Both ends lie outside the image. The clip's right edge is exclusive, so columns 5 to 9 are
    // lit and column 10 is not.
    image.line({-30, 5}, {50, 5}, gui::kWhiteCColor, {5, 0, 10, 20});
    EXPECT_EQ(litPixels(image, 0xff000000u), (PixelSet{{5, 5}, {6, 5}, {7, 5}, {8, 5}, {9, 5}}));
    image.line({0, -100}, {0, 100}, gui::kWhiteCColor, {-50, -50, 70, 70});
    // This clip is larger than the image, so the image's own edges have to stop the line: column 0
    // gets rows 0 to 19. The five pixels of the first line are still there and do not overlap it,
    // which gives 25.
    EXPECT_EQ(litPixels(image, 0xff000000u).size(), 5u + 20u);
}

TEST(Raster, BlitTakesItsPixelsFromTheSourceOffsetAndHonoursTheClip) {
    PixelBuffer source(10, 30);
    // Each source pixel holds its own position as y * 16 + x. With x below 16 no two are equal, so
    // a value read back from the target tells exactly where it came from.
    for (int y = 0; y < 30; ++y)
        for (int x = 0; x < 10; ++x) source.setPixel(x, y, 0xff000000u | static_cast<std::uint32_t>(y * 16 + x));
    PixelBuffer target(40, 40, 0xff112233u);
    // The third 10-row frame of the strip, shown at (5, 7); the clip cuts its last column.
    target.blit(source, {0, 20}, CRect::fromSize(5, 7, 10, 10), {0, 0, 14, 40});
    EXPECT_EQ(target.pixel(5, 7), 0xff000000u | (20 * 16 + 0));
    // Target (13, 16) is 8 columns and 9 rows into the destination, so it shows source (8, 20 + 9)
    // = (8, 29).
    EXPECT_EQ(target.pixel(13, 16), 0xff000000u | (29 * 16 + 8));
    EXPECT_EQ(target.pixel(14, 16), 0xff112233u);  // clipped
    EXPECT_EQ(target.pixel(4, 7), 0xff112233u);
    EXPECT_EQ(target.pixel(5, 17), 0xff112233u);

    // An offset that runs past the source's end leaves the rest of the destination alone.
    PixelBuffer partial(10, 10, 0xff112233u);
    // From (6, 25) the 10 by 30 source has only 4 columns and 5 rows left, so (3, 4) is the last
    // pixel written; one step right or down keeps the old colour.
    partial.blit(source, {6, 25}, partial.bounds(), partial.bounds());
    EXPECT_EQ(partial.pixel(3, 4), 0xff000000u | (29 * 16 + 9));
    EXPECT_EQ(partial.pixel(4, 4), 0xff112233u);
    EXPECT_EQ(partial.pixel(3, 5), 0xff112233u);
}

TEST(Raster, TransparentAndBlendedBlits) {
    PixelBuffer source(2, 1, 0);
    source.setPixel(0, 0, 0x00ff0000u);  // alpha 0: a hole
    source.setPixel(1, 0, 0x80ffffffu);  // half-covering white
    PixelBuffer target(2, 1, 0xff000000u);
    target.blit(source, {0, 0}, target.bounds(), target.bounds(), gui::BlitMode::transparent);
    EXPECT_EQ(target.pixel(0, 0), 0xff000000u);
    // Transparent mode only skips pixels with alpha 0. Others are copied as they are, alpha
    // included, without mixing.
    EXPECT_EQ(target.pixel(1, 0), 0x80ffffffu);
    PixelBuffer blended(2, 1, 0xff000000u);
    blended.blit(source, {0, 0}, blended.bounds(), blended.bounds(), gui::BlitMode::alphaBlend);
    EXPECT_EQ(blended.pixel(0, 0), 0xff000000u);
    // White at alpha 0x80 over black gives 0x80 in each colour channel, and the target stays
    // opaque.
    EXPECT_EQ(blended.pixel(1, 0), 0xff808080u);
}

TEST(Raster, RectanglesCoverLeftAndTopButNotRightAndBottom) {
    PixelBuffer image(10, 10, 0xff000000u);
    image.fillRect({2, 3, 5, 6}, gui::kWhiteCColor, image.bounds());
    // Columns 2 to 4 and rows 3 to 5 make 3 * 3 = 9 pixels.
    EXPECT_EQ(litPixels(image, 0xff000000u).size(), 9u);
    EXPECT_EQ(image.pixel(2, 3), 0xffffffffu);
    EXPECT_EQ(image.pixel(5, 3), 0xff000000u);
    PixelBuffer framed(10, 10, 0xff000000u);
    framed.frameRect({1, 1, 5, 4}, gui::kWhiteCColor, framed.bounds());
    // The outline lies inside the rectangle: its right side is column 4 and its bottom row 3. Of
    // the 4 * 3 pixels only (2, 2) and (3, 2) stay dark.
    EXPECT_EQ(litPixels(framed, 0xff000000u),
              (PixelSet{{1, 1}, {2, 1}, {3, 1}, {4, 1}, {1, 2}, {4, 2}, {1, 3}, {2, 3}, {3, 3}, {4, 3}}));
}

TEST(GlyphTables, EveryCharacterOfAProgramNameHasAGlyph) {
    for (int size : {11, 12}) {
        const gui::GlyphFace& face = gui::builtinGlyphFace(size);
        EXPECT_EQ(face.pixelSize, size);
        EXPECT_GT(face.ascent, face.descent);
        for (int code = 0x20; code < 0x100; ++code) {
            // Delete and the five codes that Windows-1252 leaves unassigned need no glyph. The
            // advance is tested rather than the ink because a space has width but no pixels.
            const bool unassigned =
                code == 0x7f || code == 0x81 || code == 0x8d || code == 0x8f || code == 0x90 || code == 0x9d;
            if (unassigned) continue;
            EXPECT_GT(face.glyphs[code].advance, 0) << "size " << size << " code " << code;
        }
        EXPECT_GT(face.glyphs['W'].advance, face.glyphs['i'].advance);
        EXPECT_EQ(face.glyphs['M'].height, face.glyphs['H'].height);  // hinted to the same cap height
    }
}

TEST(GlyphTables, TextIsAlignedInItsRectangleAndClippedToIt) {
    gui::TextRenderer& text = gui::glyphTableTextRenderer();
    const std::int32_t width = text.stringWidth(gui::kNormalFontSmall, "Mellow Vox");
    // The last check needs text wider than its 20-pixel box; otherwise nothing would be cut off
    // and it would pass without testing the clip.
    ASSERT_GT(width, 30);
    struct Case {
        gui::CHoriTxtAlign align;
        std::int32_t expectedLeft;
    };
    const CRect box{10, 5, 110, 19};
    for (const Case& c :
         {Case{gui::CHoriTxtAlign::kLeftText, 10}, Case{gui::CHoriTxtAlign::kCenterText, 10 + (100 - width) / 2},
          Case{gui::CHoriTxtAlign::kRightText, 110 - width}}) {
        PixelBuffer image(120, 24, 0xff000000u);
        text.drawString(image, image.bounds(), gui::kNormalFontSmall, gui::kWhiteCColor, "Mellow Vox", box, c.align);
        const PixelSet ink = litPixels(image, 0xff000000u);
        ASSERT_FALSE(ink.empty());
        // Start values beyond the image on the opposite side, so the first lit pixel replaces all
        // four.
        int left = 1000, right = -1, top = 1000, bottom = -1;
        for (auto [x, y] : ink) {
            left = std::min(left, x);
            right = std::max(right, x);
            top = std::min(top, y);
            bottom = std::max(bottom, y);
        }
        EXPECT_NEAR(left, c.expectedLeft, 1);  // the glyph's own side bearing
        EXPECT_LE(right, c.expectedLeft + width);
        EXPECT_GE(top, box.top);
        EXPECT_LT(bottom, box.bottom);
    }
    PixelBuffer clipped(120, 24, 0xff000000u);
    text.drawString(clipped, clipped.bounds(), gui::kNormalFontSmall, gui::kWhiteCColor, "Mellow Vox", {10, 5, 30, 19},
                    gui::CHoriTxtAlign::kLeftText);
    for (auto [x, y] : litPixels(clipped, 0xff000000u)) EXPECT_LT(x, 30);
}

}  // namespace
