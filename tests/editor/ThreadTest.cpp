// The host's automation thread sets parameters while the user-interface
// thread idles, opens and closes the window: nothing but the lock-free
// change marks crosses between the two (the ThreadSanitizer build checks
// that), and when the automation stops the window shows exactly the
// effect's values.
#include <atomic>
#include <random>
#include <thread>

#include "editor/CAnimKnob3.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

using editortest::EditorWindowTest;
using editortest::hostCalls;

class Automation : public EditorWindowTest {};

TEST_F(Automation, FromAnotherThreadWhileTheWindowIdles) {
    openAndShow();
    std::atomic<bool> stop{false};
    std::atomic<int> changes{0};
    std::thread automation([&] {
        std::mt19937 random(7);
        std::uniform_real_distribution<float> value(0.0f, 1.0f);
        const vst::Int32 indices[] = {core::kProcess,     core::kRatio,  core::kTime,
                                      core::kCompression, core::kOutput, 9};
        while (!stop.load()) {
            effect->setParameter(indices[changes.load() % 6], value(random));
            changes.fetch_add(1);
        }
    });
    for (int round = 0; round < 400 || changes.load() < 2000; ++round) {
        idle();
        if (round % 100 == 99) {
            closeWindow();
            idle();
            ASSERT_TRUE(openWindow());
        }
    }
    stop.store(true);
    automation.join();

    idle(2);
    EXPECT_EQ(control(core::kProcess)->getValue(), 1.0f - effect->getParameter(core::kProcess));
    const struct {
        vst::Int32 index;
        std::int32_t bitmap;
        int positions;
    } knobs[] = {{core::kRatio, resources::kRatioKnobBitmap, 7},
                 {core::kTime, resources::kTimeKnobBitmap, 21},
                 {core::kCompression, resources::kCompressionKnobBitmap, 41},
                 {core::kOutput, resources::kOutputKnobBitmap, 61}};
    for (const auto& knob : knobs) {
        const float value = effect->getParameter(knob.index);
        EXPECT_EQ(control(knob.index)->getValue(), value) << knob.index;
        const int frame = value > 0.0f ? static_cast<int>(static_cast<float>(knob.positions - 1) * value + 0.5f) : 0;
        EXPECT_EQ(frameShownBy(knob.index, knob.bitmap), frame) << knob.index;
    }
}

}  // namespace
