// The needle meter in the window: where the needle is drawn for a value, what
// the cover hides, and how idle feeds it from the engine.
#include <cmath>
#include <numbers>
#include <set>
#include <utility>

#include "editor/COldVuMeter2.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

using editortest::EditorWindowTest;
using editortest::hostCalls;
using Pixel = std::pair<int, int>;

constexpr gui::CRect kMeterArea{150, 66, 250, 152};
constexpr int kCoverTop = 110;  // first window row of the panel piece

class NeedleMeter : public EditorWindowTest {
protected:
    /** The meter's area with the needle at value, drawn by the window as at any idle. */
    void showNeedle(float value) {
        control(editor::kMeterTag)->setValue(value);
        frame()->redrawDirtyViews();
    }
    /** What the area shows without a needle: the glass, the panel piece below row 110. */
    std::uint32_t withoutNeedle(int x, int y) const {
        if (y < kCoverTop) return resources::loadBitmap(resources::kMeterFaceBitmap)->pixel(x - 150, y - 66);
        return resources::loadBitmap(resources::kMeterCoverBitmap)->pixel(x - 143, y - kCoverTop);
    }
    /** The pixels where the window differs from the bare glass and cover. */
    std::set<Pixel> needlePixels() const {
        std::set<Pixel> pixels;
        for (int y = kMeterArea.top; y < kMeterArea.bottom; ++y)
            for (int x = kMeterArea.left; x < kMeterArea.right; ++x)
                if (shown(x, y) != withoutNeedle(x, y)) pixels.insert({x, y});
        return pixels;
    }
};

TEST_F(NeedleMeter, TheNeedleEndsWhereItsAngleAndRadiiPutIt) {
    openAndShow();
    const std::uint32_t needleColour = editor::COldVuMeter2::kNeedleColour.toPixel();
    struct Case {
        float value;
        std::set<Pixel> tip;  // the needle's highest pixels
    } cases[] = {
        {0.0f, {{158, 81}, {159, 81}}},  // the outer end (157, 80), at 120°
        {0.5f, {{200, 70}, {201, 70}}},  // upright in columns 200 and 201, towards row 69
        {1.0f, {{242, 81}, {243, 81}}},  // (243, 80), at 60°
    };
    for (const Case& c : cases) {
        showNeedle(c.value);
        const std::set<Pixel> needle = needlePixels();
        ASSERT_FALSE(needle.empty()) << c.value;
        int highest = kMeterArea.bottom;
        for (const Pixel& p : needle) highest = std::min(highest, p.second);
        std::set<Pixel> tip;
        for (const Pixel& p : needle)
            if (p.second == highest) tip.insert(p);
        EXPECT_EQ(tip, c.tip) << "value " << c.value;

        // Every pixel of it is needle-coloured, lies on the line from the pivot at
        // 120° − 60° · value within a pixel, and above the cover's edge.
        const double theta = 2.0 * std::numbers::pi / 3.0 - c.value * std::numbers::pi / 3.0;
        for (const auto& [x, y] : needle) {
            EXPECT_EQ(shown(x, y), needleColour) << x << ", " << y;
            EXPECT_LT(y, kCoverTop);
            const double along = (x + 0.5 - 200.5) * std::cos(theta) - (y + 0.5 - 155.5) * std::sin(theta);
            const double across = (x + 0.5 - 200.5) * std::sin(theta) + (y + 0.5 - 155.5) * std::cos(theta);
            EXPECT_LE(std::abs(across), 1.5) << "value " << c.value << " at " << x << ", " << y;
            EXPECT_LE(along, 86.5);
        }
        // Two pixels wide along its whole visible length.
        for (int y = highest + 1; y < kCoverTop; ++y) {
            int inRow = 0;
            for (const Pixel& p : needle) inRow += p.second == y;
            EXPECT_GE(inRow, 2) << "value " << c.value << ", row " << y;
        }
    }
}

TEST_F(NeedleMeter, IdleFeedsItFromTheEngineAndSuspendDropsItToRest) {
    ASSERT_TRUE(openWindow());
    auto* meter = control(editor::kMeterTag);
    EXPECT_EQ(meter->getValue(), 1.0f) << "at the right end stop when the window opens";
    EXPECT_EQ(meter->getDefaultValue(), 1.0f);

    // Loud audio through the effect: the engine's smoothed gain drops.
    effect->setSampleRate(44100.0f);
    effect->resume();
    std::vector<float> left(512), right(512);
    float* ins[2] = {left.data(), right.data()};
    float* outs[2] = {left.data(), right.data()};
    for (int block = 0; block < 200; ++block) {
        for (std::size_t i = 0; i < left.size(); ++i)
            left[i] = right[i] = 0.9f * static_cast<float>(std::sin(0.05 * static_cast<double>(i + 512 * block)));
        effect->processReplacing(ins, outs, 512);
    }
    const float reading = static_cast<float>(1.0 - effect->compressor().meterGain());
    ASSERT_GT(reading, 0.1f);
    idle();
    EXPECT_EQ(meter->getValue(), reading);
    EXPECT_TRUE(needlePixels().count({243, 81})) << "the first idle still draws the end stop";
    idle();
    EXPECT_FALSE(needlePixels().count({243, 81})) << "the second shows the engine's reading";

    effect->suspend();
    idle();
    EXPECT_EQ(meter->getValue(), 0.0f) << "rest after the engine's meter was cleared";
    EXPECT_TRUE(needlePixels().count({158, 81}));
}

}  // namespace
