// The panel: the window's size and lifecycle, the Process switch and the four
// knobs in both directions, and the knob's own drag, fine mode and resets as
// the host sees them through its callback.
#include <algorithm>

#include "editor/CAnimKnob3.h"
#include "platform/gui/CHorizontalSwitch.h"
#include "tests/editor/EditorTestSupport.h"

namespace {

using editortest::EditorWindowTest;
using editortest::HostCall;
using editortest::hostCalls;

constexpr std::int32_t kTime = core::kTime;
constexpr std::int32_t kOutput = core::kOutput;

class Panel : public EditorWindowTest {};

TEST_F(Panel, OpensAtItsSizeAndEveryOpenRebuildsFromTheCurrentValues) {
    vst::ERect* rect = nullptr;
    ASSERT_EQ(effect->dispatcher(vst::effEditGetRect, 0, 0, &rect, 0.0f), 1);
    EXPECT_EQ(rect->top, 0);
    EXPECT_EQ(rect->left, 0);
    EXPECT_EQ(rect->bottom, 309);
    EXPECT_EQ(rect->right, 400);
    EXPECT_EQ(effect->dispatcher(vst::effEditOpen, 0, 0, nullptr, 0.0f), 0) << "no host window, no editor";

    openAndShow();
    // Frame 0 of every knob is the panel itself at the defaults of program 0
    // except where a value moves it.
    EXPECT_EQ(frameShownBy(kTime, resources::kTimeKnobBitmap), 10);  // 0.5 of 21 positions
    EXPECT_EQ(frameShownBy(kOutput, resources::kOutputKnobBitmap), 0);
    EXPECT_EQ(frameShownBy(core::kRatio, resources::kRatioKnobBitmap), 3);
    closeWindow();
    EXPECT_EQ(frame(), nullptr);
    idle();  // closed: nothing happens

    // Changes while the window is closed show when it opens again.
    effect->setParameter(kOutput, 0.5f);
    effect->setParameter(core::kProcess, 0.0f);
    openAndShow();
    EXPECT_EQ(frameShownBy(kOutput, resources::kOutputKnobBitmap), 30);
    EXPECT_EQ(frameShownBy(core::kProcess, resources::kProcessSwitchBitmap), 2);
    EXPECT_TRUE(hostCalls().empty()) << "opening and drawing tell the host nothing";
}

TEST_F(Panel, TheSwitchShowsProcessInvertedAndKnobsTheirNearestFrame) {
    openAndShow();
    struct Case {
        std::int32_t index;
        float value;
        std::int32_t bitmap;
        std::int32_t frame;
    } cases[] = {
        {core::kProcess, 1.0f, resources::kProcessSwitchBitmap, 0},  // Valve: lever left
        {core::kProcess, 0.5f, resources::kProcessSwitchBitmap, 1},  // Clear: up
        {core::kProcess, 0.0f, resources::kProcessSwitchBitmap, 2},  // Off: right
        {kTime, 0.0f, resources::kTimeKnobBitmap, 0},
        {kTime, 0.0249f, resources::kTimeKnobBitmap, 0},
        {kTime, 0.025f, resources::kTimeKnobBitmap, 1},  // from 1/40 on
        {kTime, 1.0f, resources::kTimeKnobBitmap, 20},
        {core::kCompression, 0.6f, resources::kCompressionKnobBitmap, 24},
        {core::kRatio, 5 / 6.0f, resources::kRatioKnobBitmap, 5},
    };
    for (const Case& c : cases) {
        effect->setParameter(c.index, c.value);
        idle();
        EXPECT_EQ(frameShownBy(c.index, c.bitmap), c.frame) << "parameter " << c.index << " = " << c.value;
    }
    // A reserved slot has no control, yet the whole window is drawn again.
    const std::int32_t presents = window().presentCount();
    effect->setParameter(3, 0.7f);
    idle();
    EXPECT_EQ(window().presentCount(), presents + 1);
    EXPECT_EQ(window().lastPresented(), (gui::CRect{0, 0, 400, 309}));
}

TEST_F(Panel, MovingTheSwitchSetsProcessInverted) {
    openAndShow();
    const gui::CRect lever = control(core::kProcess)->getViewSize();
    window().click({lever.left + 5, lever.top + 40});  // left third
    EXPECT_EQ(effect->getParameter(core::kProcess), 1.0f);
    window().click({lever.right - 5, lever.top + 40});  // right third
    EXPECT_EQ(effect->getParameter(core::kProcess), 0.0f);
    window().click({lever.left + 53, lever.top + 40}, gui::kLButton | gui::kControl);  // back to its default, Valve
    EXPECT_EQ(effect->getParameter(core::kProcess), 1.0f);
    idle();
    EXPECT_EQ(frameShownBy(core::kProcess, resources::kProcessSwitchBitmap), 0);
    for (const HostCall& call : callsOf(vst::audioMasterAutomate)) EXPECT_EQ(call.index, core::kProcess);
}

TEST_F(Panel, ADragUpReachesTheHostAsOneEditOfSnappedValues) {
    effect->setParameter(kTime, 0.2f);
    openAndShow();
    hostCalls().clear();
    const gui::CPoint start = centreOf(kTime);
    window().drag(start, start.offset(0, -100));  // 2 × 100 units over 500 at sensitivity 0.5
    EXPECT_EQ(effect->getParameter(kTime), 0.6f);

    // Two reports before the edit begins, one per changing step, one after the release.
    const std::vector<HostCall>& calls = hostCalls();
    ASSERT_GE(calls.size(), 5u);
    EXPECT_EQ(calls[0], (HostCall{vst::audioMasterAutomate, kTime, 0.2f}));
    EXPECT_EQ(calls[1], (HostCall{vst::audioMasterAutomate, kTime, 0.2f}));
    EXPECT_EQ(calls[2].opcode, vst::audioMasterBeginEdit);
    EXPECT_EQ(calls.back(), (HostCall{vst::audioMasterEndEdit, kTime, 0.0f}));
    EXPECT_EQ(calls[calls.size() - 2], (HostCall{vst::audioMasterAutomate, kTime, 0.6f}));
    EXPECT_EQ(callsOf(vst::audioMasterBeginEdit).size(), 1u);
    float previous = 0.2f;
    for (std::size_t i = 3; i + 1 < calls.size(); ++i) {
        ASSERT_EQ(calls[i].opcode, vst::audioMasterAutomate);
        EXPECT_EQ(core::snapToPositions(calls[i].value, 21), calls[i].value) << "on the knob's grid";
        EXPECT_GE(calls[i].value, previous);
        previous = calls[i].value;
    }
    idle();
    EXPECT_EQ(frameShownBy(kTime, resources::kTimeKnobBitmap), 12);
}

TEST_F(Panel, ShiftHalfwayMakesTheRestFineWithoutAJump) {
    // The knob takes the effect's snapped value back at each step, so the
    // effect's value shows where the drag is.
    effect->setParameter(kTime, 0.2f);
    openAndShow();
    const gui::CPoint start = centreOf(kTime);
    auto dragTo = [&](int from, int to, int across = 0) {
        for (int i = from; i != to;) {
            i += to > from ? 1 : -1;
            window().moveMouse(start.offset(across, -i), gui::kLButton);
        }
    };
    window().pressMouse(start);
    dragTo(0, 50);
    EXPECT_EQ(effect->getParameter(kTime), 0.4f);
    window().holdModifiers(gui::kShift);
    idle();  // the frame notices the key with the mouse held still
    dragTo(50, 52);
    EXPECT_EQ(effect->getParameter(kTime), 0.4f) << "no jump when Shift goes down (0.3 without the hand-over)";
    dragTo(52, 100);
    EXPECT_EQ(effect->getParameter(kTime), 0.45f) << "the second half at a quarter of the speed";
    window().holdModifiers(0);
    idle();
    window().moveMouse(start.offset(10, -100), gui::kLButton);  // rightward counts half as much as upward
    EXPECT_EQ(effect->getParameter(kTime), 0.45f) << "0.47 on the grid; 0.75 without the hand-over";
    window().releaseMouse(start.offset(10, -100));
    EXPECT_EQ(callsOf(vst::audioMasterBeginEdit).size(), 1u);
    EXPECT_EQ(callsOf(vst::audioMasterEndEdit).size(), 1u);

    // Beyond the end the distance still counts: the way back starts only when it is in range again.
    effect->setParameter(kTime, 0.9f);
    idle();
    window().advanceTime(1000);  // not a double-click
    window().pressMouse(start);
    dragTo(0, 100);
    EXPECT_EQ(effect->getParameter(kTime), 1.0f);
    dragTo(100, 26);
    EXPECT_EQ(effect->getParameter(kTime), 1.0f) << "26 pixels up is still beyond the end: 0.9 + 52 / 500";
    dragTo(26, 10);
    EXPECT_EQ(effect->getParameter(kTime), 0.95f) << "0.94 on the grid";
    window().releaseMouse(start.offset(0, -10));
}

TEST_F(Panel, ControlClickAndDoubleClickRestoreTheDefault) {
    effect->setParameter(kOutput, 0.5f);
    effect->setParameter(kTime, 0.8f);
    openAndShow();
    hostCalls().clear();
    window().click(centreOf(kOutput), gui::kLButton | gui::kControl);
    EXPECT_EQ(effect->getParameter(kOutput), 0.0f);
    const std::vector<HostCall> reset = {{vst::audioMasterAutomate, kOutput, 0.5f},
                                         {vst::audioMasterBeginEdit, kOutput, 0.0f},
                                         {vst::audioMasterAutomate, kOutput, 0.0f},
                                         {vst::audioMasterEndEdit, kOutput, 0.0f}};
    EXPECT_EQ(hostCalls(), reset) << "the press's report, then one edit with the default";

    // Control with Shift is a fine drag, not a reset.
    window().advanceTime(1000);
    window().drag(centreOf(kTime), centreOf(kTime).offset(0, -40), gui::kLButton | gui::kControl | gui::kShift);
    EXPECT_EQ(effect->getParameter(kTime), 0.85f) << "0.8 + 80 / 2000, on the grid";

    struct Case {
        std::uint32_t systemDoubleClickMs;
        std::uint32_t gapMs;
        bool resets;
    } cases[] = {{500, 400, true}, {200, 240, true}, {200, 300, false}, {500, 600, false}};
    for (const Case& c : cases) {
        window().setDoubleClickTime(c.systemDoubleClickMs);
        effect->setParameter(kTime, 0.8f);
        idle();
        window().advanceTime(5000);
        window().click(centreOf(kTime));
        window().advanceTime(c.gapMs);
        window().click(centreOf(kTime).offset(10, 0));  // the knob's own rule ignores where
        EXPECT_EQ(effect->getParameter(kTime), c.resets ? 0.5f : 0.8f)
            << "double-click time " << c.systemDoubleClickMs << " ms, presses " << c.gapMs << " ms apart";
    }

    // A third quick press starts over: it drags.
    window().setDoubleClickTime(500);
    effect->setParameter(kTime, 0.8f);
    idle();
    window().advanceTime(5000);
    window().click(centreOf(kTime));
    window().advanceTime(100);
    window().click(centreOf(kTime));
    ASSERT_EQ(effect->getParameter(kTime), 0.5f);
    window().advanceTime(100);
    window().drag(centreOf(kTime), centreOf(kTime).offset(0, -25));
    EXPECT_EQ(effect->getParameter(kTime), 0.6f);
}

TEST_F(Panel, ClicksOnTheMeterSendNothingAndSnappingMeetsTheGrid) {
    openAndShow();
    hostCalls().clear();
    window().click(centreOf(editor::kMeterTag));
    EXPECT_TRUE(hostCalls().empty());

    // A knob value between the grid's points reaches the effect on the grid, and the knob shows it.
    auto* time = control<editor::CAnimKnob3>(kTime);
    time->setValue(0.52f);
    editor->valueChanged(time);
    EXPECT_EQ(effect->getParameter(kTime), 0.5f);
    idle();
    EXPECT_EQ(time->getValue(), 0.5f);
    auto* ratio = control<editor::CAnimKnob3>(core::kRatio);
    ratio->setValue(0.6f);
    editor->valueChanged(ratio);
    EXPECT_EQ(effect->getParameter(core::kRatio), 4 / 6.0f);
}

// A control's rectangle holds its left column and top row but not its right
// column or bottom row, which belong to the neighbour: the about area ends
// above the Process switch, the stepper's halves meet without sharing a column.
TEST_F(Panel, EachPixelBelongsToOneControlAtMost) {
    openAndShow();
    constexpr std::int32_t kNothing = -1;
    struct Case {
        gui::CPoint where;
        std::int32_t tag;
    } cases[] = {
        {{96, 22}, editor::kAboutTag},   {{303, 45}, editor::kAboutTag},    {{304, 30}, kNothing},
        {{200, 46}, kNothing},           {{270, 46}, core::kProcess},     {{367, 123}, core::kProcess},
        {{368, 100}, kNothing},          {{300, 124}, kNothing},            {{141, 256}, kTime},
        {{142, 200}, kNothing},          {{141, 257}, kNothing},            {{143, 143}, core::kCompression},
        {{257, 200}, kNothing},          {{258, 200}, kOutput},             {{249, 142}, editor::kMeterTag},
        {{250, 100}, kNothing},          {{313, 291}, editor::kStoreATag},  {{314, 285}, kNothing},
        {{302, 292}, kNothing},          {{302, 294}, editor::kStoreBTag},  {{299, 299}, editor::kProgramStepperTag},
        {{300, 292}, kNothing},          {{284, 300}, kNothing},
    };
    for (const Case& c : cases) {
        const auto* under = dynamic_cast<const gui::CControl*>(frame()->getViewAt(c.where));
        EXPECT_EQ(under ? under->getTag() : kNothing, c.tag) << "at " << c.where.x << ", " << c.where.y;
    }

    // The switch's top row moves the switch and leaves the about screen closed.
    effect->setParameter(core::kProcess, 0.0f);
    idle();
    window().click({270, 46});
    EXPECT_EQ(frame()->getModalView(), nullptr);
    EXPECT_EQ(control(editor::kAboutTag)->getValue(), 0.0f);
    EXPECT_EQ(effect->getParameter(core::kProcess), 1.0f) << "the lever's left position, Valve";

    // The arrow beside the mouse does not light up.
    window().moveMouse({314, 285});
    idle(2);
    EXPECT_EQ(frameShownBy(editor::kStoreATag, resources::kStoreABitmap), 0);
    window().moveMouse({313, 285});
    idle(2);
    EXPECT_EQ(frameShownBy(editor::kStoreATag, resources::kStoreABitmap), 1);
}

}  // namespace
