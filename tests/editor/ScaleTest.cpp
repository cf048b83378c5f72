// The editor on a high-density desktop: the host is told the scaled size, the
// window is painted at the scale from the shapes themselves (not the 1x
// picture enlarged), and the mouse, which moves in the window's pixels, works
// the controls as it does at 1x.
#include <cstdlib>

#include "core/ParameterTable.h"
#include "platform/gui/Scale.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

using core::kTime;
using editortest::EditorWindowTest;
using editortest::HostCall;
using editortest::hostCalls;

class ScaledEditor : public EditorWindowTest {
protected:
    void TearDown() override {
        EditorWindowTest::TearDown();
        gui::setHeadlessDesktopScale(1.0);
    }

    vst::ERect hostRect() {
        vst::ERect* rect = nullptr;
        EXPECT_EQ(effect->dispatcher(vst::effEditGetRect, 0, 0, &rect, 0.0f), 1);
        return rect ? *rect : vst::ERect{};
    }

    /** The whole window as the desktop shows it at a scale, in a fresh editor. */
    gui::PixelBuffer screenshotAt(double scale) {
        closeWindow();
        gui::setHeadlessDesktopScale(scale);
        EXPECT_TRUE(openWindow());
        idle();
        return window().screen();
    }

    gui::CPoint device(gui::CPoint units) const {
        const double scale = frame()->getScale();
        return {gui::toDevice(units.x, scale), gui::toDevice(units.y, scale)};
    }
};

TEST_F(ScaledEditor, TheHostIsToldTheScaledSizeAndTheWindowHasIt) {
    struct Case {
        double desktop;  // what the desktop says
        short width, height;
    };
    const Case cases[] = {{1.0, 400, 309}, {1.25, 400, 309}, {1.5, 600, 464}, {2.0, 800, 618}, {3.0, 800, 618}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.desktop);
        closeWindow();
        gui::setHeadlessDesktopScale(c.desktop);
        // A fresh editor object asks the desktop when the host first asks for the size.
        effect->dispatcher(vst::effClose, 0, 0, nullptr, 0.0f);
        effect = new plugin::AutoComp(editortest::recordingHost);
        editor = new editor::ADEditor(effect->pluginCore(), effect, &dialogs);
        const vst::ERect before = hostRect();
        EXPECT_EQ(before.right - before.left, c.width);
        EXPECT_EQ(before.bottom - before.top, c.height);

        ASSERT_TRUE(openWindow());
        idle();
        EXPECT_EQ(window().screen().getWidth(), c.width);
        EXPECT_EQ(window().screen().getHeight(), c.height);
        const vst::ERect after = hostRect();
        EXPECT_EQ(after.right, c.width);
        EXPECT_EQ(after.bottom, c.height);
        // The views keep the layout's units.
        EXPECT_EQ(frame()->getViewSize(), gui::CRect::fromSize(0, 0, 400, 309));
        // The last pixel row and column are the panel's, not left black.
        EXPECT_NE(window().screen().pixel(c.width - 1, c.height - 1) & 0xffffffu, 0u);
    }
}

TEST_F(ScaledEditor, AKnobDragAtTwiceTheScaleMovesItAsFarAsAt1x) {
    gui::setHeadlessDesktopScale(2.0);
    effect->setParameter(kTime, 0.2f);
    openAndShow();
    hostCalls().clear();
    // 200 of the window's pixels are 100 units: 2 x 100 over 500 at sensitivity 0.5.
    const gui::CPoint start = device(centreOf(kTime));
    window().drag(start, start.offset(0, -200));
    EXPECT_EQ(effect->getParameter(kTime), 0.6f);
    EXPECT_EQ(callsOf(vst::audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(hostCalls().back(), (HostCall{vst::audioMasterEndEdit, kTime, 0.0f}));

    // The knob shows the 2x picture of frame 12 at its place, pixel for pixel.
    idle();
    const auto strip = resources::loadBitmap(resources::kTimeKnobBitmap, 2.0);
    const gui::CRect place = gui::toDevice(control(kTime)->getViewSize(), 2.0);
    const std::int32_t frameHeight = place.getHeight();
    std::int32_t differing = 0;
    for (std::int32_t y = place.top; y < place.bottom; ++y)
        for (std::int32_t x = place.left; x < place.right; ++x)
            if (shown(x, y) != strip->pixel(x - place.left, 12 * frameHeight + y - place.top)) ++differing;
    EXPECT_EQ(differing, 0);
}

TEST_F(ScaledEditor, ClicksAreMappedBackToTheUnitTheyFallIn) {
    // At 1.5x a unit is one or two pixels: the about area begins at unit 96 =
    // pixel 144 and ends with unit 304, the last pixel of which is 456.
    gui::setHeadlessDesktopScale(1.5);
    openAndShow();
    auto* about = control(editor::kAboutTag);
    ASSERT_NE(about, nullptr);
    window().click({143, 40});
    EXPECT_EQ(about->getValue(), 0.0f) << "pixel 143 lies in unit 95, left of the area";
    window().click({144, 40});
    EXPECT_EQ(about->getValue(), 1.0f);
    idle();
    window().click({300, 300});  // on the picture: closes it
    idle();
    EXPECT_EQ(about->getValue(), 0.0f);
}

TEST_F(ScaledEditor, MovedToAMonitorOfAnotherScaleTheWindowIsBuiltAgainAndTheHostAskedForTheSize) {
    effect->setParameter(kTime, 0.2f);
    openAndShow();
    hostCalls().clear();
    window().moveToDesktopOfScale(1.0);  // the same scale: nothing to do
    idle();
    EXPECT_TRUE(callsOf(vst::audioMasterSizeWindow).empty());

    window().moveToDesktopOfScale(2.0);
    idle(2);
    const auto sizes = callsOf(vst::audioMasterSizeWindow);
    ASSERT_EQ(sizes.size(), 1u);
    EXPECT_EQ(sizes[0].index, 800) << "the width; the height travels in value";
    const vst::ERect rect = hostRect();
    EXPECT_EQ(rect.right, 800);
    EXPECT_EQ(rect.bottom, 618);
    ASSERT_NE(frame(), nullptr);
    EXPECT_EQ(frame()->getScale(), 2.0);
    EXPECT_EQ(window().screen().getWidth(), 800);
    EXPECT_EQ(control(kTime)->getValue(), 0.2f) << "the controls show the current values";

    // Closed there and opened on the 1x monitor again: the host, told 800 x 618, hears of the change.
    closeWindow();
    gui::setHeadlessDesktopScale(1.0);
    hostCalls().clear();
    ASSERT_TRUE(openWindow());
    ASSERT_EQ(callsOf(vst::audioMasterSizeWindow).size(), 1u);
    EXPECT_EQ(callsOf(vst::audioMasterSizeWindow)[0].index, 400);
    closeWindow();
    hostCalls().clear();
    ASSERT_TRUE(openWindow());
    EXPECT_TRUE(callsOf(vst::audioMasterSizeWindow).empty()) << "nothing changed since the host was told";
}

// A picture enlarged from 1x has every 2 x 2 block of one colour; one painted at
// 2x has detail inside the blocks, and averaged back down it is the 1x picture.
TEST_F(ScaledEditor, TheTwoTimesWindowIsPaintedAtItsResolutionNotEnlarged) {
    const gui::PixelBuffer single = screenshotAt(1.0);
    const gui::PixelBuffer twice = screenshotAt(2.0);
    ASSERT_EQ(twice.getWidth(), 2 * single.getWidth());
    ASSERT_EQ(twice.getHeight(), 2 * single.getHeight());

    auto channel = [](std::uint32_t p, int shift) { return static_cast<int>((p >> shift) & 0xff); };
    std::int64_t blocks = 0, detailed = 0, difference = 0;
    for (std::int32_t y = 0; y < single.getHeight(); ++y)
        for (std::int32_t x = 0; x < single.getWidth(); ++x) {
            const std::uint32_t block[4] = {twice.pixel(2 * x, 2 * y), twice.pixel(2 * x + 1, 2 * y),
                                            twice.pixel(2 * x, 2 * y + 1), twice.pixel(2 * x + 1, 2 * y + 1)};
            ++blocks;
            if (block[0] != block[1] || block[0] != block[2] || block[0] != block[3]) ++detailed;
            for (int shift : {0, 8, 16}) {
                const int mean = (channel(block[0], shift) + channel(block[1], shift) + channel(block[2], shift) +
                                  channel(block[3], shift) + 2) /
                                 4;
                difference += std::abs(mean - channel(single.pixel(x, y), shift));
            }
        }
    EXPECT_GT(detailed * 2, blocks) << "most blocks carry detail of their own";
    const double meanDifference = static_cast<double>(difference) / (3.0 * blocks);
    EXPECT_LT(meanDifference, 6.0) << "averaged down, it is the same picture";
}

}  // namespace
