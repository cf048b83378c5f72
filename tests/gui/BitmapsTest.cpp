// The editor's bitmaps: the sizes and frames the editor lays out, and the
// rules that keep the window seamless: every control's resting frame is the
// background at its place, the meter's cover is the background, and the
// meter's redraw over the Compression knob's top rows matches every frame.
#include <gtest/gtest.h>

#include "platform/gui/CBitmap.h"
#include "platform/gui/Scale.h"
#include "resources/Bitmaps.h"

namespace {

using gui::PixelBuffer;
using resources::BitmapLayout;
using resources::kBitmapLayouts;

bool samePixels(const PixelBuffer& a, std::int32_t ax, std::int32_t ay, const PixelBuffer& b, std::int32_t bx,
                std::int32_t by, std::int32_t width, std::int32_t height) {
    for (std::int32_t y = 0; y < height; ++y)
        for (std::int32_t x = 0; x < width; ++x)
            if (a.pixel(ax + x, ay + y) != b.pixel(bx + x, by + y)) return false;
    return true;
}

TEST(Bitmaps, EachHasItsSizeAndWholeFrames) {
    for (const BitmapLayout& layout : kBitmapLayouts) {
        const auto image = resources::loadBitmap(layout.id);
        ASSERT_NE(image, nullptr) << layout.id;
        EXPECT_EQ(image->getWidth(), layout.width) << layout.id;
        EXPECT_EQ(image->getHeight(), layout.height) << layout.id;
        EXPECT_EQ(layout.height % layout.frames, 0) << layout.id;
        EXPECT_EQ(resources::loadBitmap(layout.id), image) << "painted once, then shared";
    }
    EXPECT_EQ(resources::loadBitmap(12345), nullptr);
}

TEST(Bitmaps, RestingFramesAreTheBackgroundAtTheirPlace) {
    const auto background = resources::loadBitmap(resources::kBackgroundBitmap);
    for (const BitmapLayout& layout : kBitmapLayouts) {
        if (layout.frames == 1 || layout.id == resources::kProcessSwitchBitmap)
            continue;  // the switch always covers its place
        const auto strip = resources::loadBitmap(layout.id);
        const std::int32_t frameHeight = layout.height / layout.frames;
        EXPECT_TRUE(samePixels(*strip, 0, 0, *background, layout.left, layout.top, layout.width, frameHeight))
            << layout.name;
        // The other frames really move.
        EXPECT_FALSE(samePixels(*strip, 0, frameHeight, *strip, 0, 0, layout.width, frameHeight)) << layout.name;
    }
}

TEST(Bitmaps, TheMeterGlassRepeatsAndItsCoverIsThePanel) {
    const auto background = resources::loadBitmap(resources::kBackgroundBitmap);
    const auto face = resources::loadBitmap(resources::kMeterFaceBitmap);
    const auto cover = resources::loadBitmap(resources::kMeterCoverBitmap);
    EXPECT_TRUE(samePixels(*face, 0, 43, *face, 0, 0, 100, 43));
    EXPECT_TRUE(samePixels(*cover, 0, 0, *background, 143, 110, 113, 46));
    EXPECT_TRUE(samePixels(*face, 0, 0, *background, 150, 66, 100, 44));

    // The meter redraws window rows 110-151 of columns 150-249 from the cover;
    // rows 143-151 belong to the Compression knob, so no frame may differ there.
    const auto knob = resources::loadBitmap(resources::kCompressionKnobBitmap);
    for (std::int32_t frame = 0; frame < 41; ++frame)
        EXPECT_TRUE(samePixels(*knob, 150 - 143, frame * 114, *cover, 150 - 143, 143 - 110, 100, 152 - 143))
            << "frame " << frame;
}

// At 1.5x and 2x the same rules hold in device pixels: a strip's frame is as
// large as the window's pixels at its place, and still the background there.
TEST(Bitmaps, AtEveryScaleTheFramesFitTheirPlaceAndRestOnTheBackground) {
    for (double scale : gui::kScales) {
        SCOPED_TRACE(scale);
        const auto background = resources::loadBitmap(resources::kBackgroundBitmap, scale);
        EXPECT_EQ(background->getWidth(), gui::toDevice(400, scale));
        EXPECT_EQ(background->getHeight(), gui::toDevice(309, scale));
        for (const BitmapLayout& layout : kBitmapLayouts) {
            const std::int32_t frameHeight = layout.height / layout.frames;
            const gui::CRect place =
                gui::toDevice(gui::CRect::fromSize(layout.left, layout.top, layout.width, frameHeight), scale);
            const auto frame = resources::bitmapResource(layout.id)->frame(0, scale);
            ASSERT_NE(frame, nullptr) << layout.name;
            if (layout.id == resources::kBackgroundBitmap || layout.id == resources::kAboutBitmap) continue;
            EXPECT_EQ(frame->getWidth(), place.getWidth()) << layout.name;
            EXPECT_EQ(frame->getHeight(), place.getHeight()) << layout.name;
            if (layout.frames == 1 || layout.id == resources::kProcessSwitchBitmap) continue;
            EXPECT_TRUE(samePixels(*frame, 0, 0, *background, place.left, place.top, place.getWidth(),
                                   place.getHeight()))
                << layout.name;
        }
        const auto cover = resources::bitmapResource(resources::kMeterCoverBitmap)->frame(0, scale);
        const gui::CRect coverPlace = gui::toDevice(gui::CRect::fromSize(143, 110, 113, 92), scale);
        EXPECT_TRUE(samePixels(*cover, 0, 0, *background, coverPlace.left, coverPlace.top, cover->getWidth(),
                               cover->getHeight()));
    }
}

TEST(Bitmaps, TheToolkitFindsThemByNumber) {
    resources::installBitmaps();
    auto* background = new gui::CBitmap(resources::kBackgroundBitmap);
    EXPECT_TRUE(background->isLoaded());
    EXPECT_EQ(background->getWidth(), 400);
    EXPECT_EQ(background->getHeight(), 309);
    background->forget();
    auto* unknown = new gui::CBitmap(1);
    EXPECT_FALSE(unknown->isLoaded());
    unknown->forget();
}

}  // namespace
