// The editor base through the effect's dispatcher, as a host drives it: the
// window opens and closes, idle draws, keys reach the focused field, edit
// gestures of a control reach the host, and doIdleStuff from inside a handler
// redraws and runs the editor's idle work once.
#include <gtest/gtest.h>

#include <vector>

#include "platform/gui/CAnimKnob.h"
#include "platform/gui/COnOffButton.h"
#include "platform/gui/CTextEdit.h"
#include "platform/vst/AEffGUIEditor.h"
#include "platform/vst/AudioEffect.h"
#include "tests/gui/GuiTestSupport.h"

namespace {

// Builds an effect with a three-control editor on the headless window system and plays the host by
// calling the effect's dispatcher. Mouse input goes straight to the window behind the editor's
// frame; a control's edit gestures travel through the editor and the effect to the recording
// callback, which logs them here. That callback is a plain function with no state of its own, so
// the log is global and SetUp empties it before each test. Closing the effect ends a test and
// frees the editor as well.
std::vector<std::pair<vst::Int32, vst::Int32>> hostCalls;  // opcode, index

vst::IntPtr VST_CALL recordingHost(vst::AEffect*, vst::Int32 opcode, vst::Int32 index, vst::IntPtr, void*, float) {
    hostCalls.push_back({opcode, index});
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

class PlainEffect : public vst::AudioEffect {
public:
    PlainEffect() : AudioEffect(recordingHost, 1, 8) {}
    void processReplacing(float**, float**, vst::Int32) override {}
    void processDoubleReplacing(double**, double**, vst::Int32) override {}
    void setParameter(vst::Int32, float) override {}
    float getParameter(vst::Int32) override { return 0; }
};

class SmallEditor : public vst::AEffGUIEditor {
public:
    // ERect puts bottom before right, so {0, 0, 100, 200} is 200 wide and 100 high, the same size
    // as the frame's CRect {0, 0, 200, 100}.
    explicit SmallEditor(vst::AudioEffect* effect) : AEffGUIEditor(effect) { rect = {0, 0, 100, 200}; }

    bool open(void* parent) override {
        if (!AEffGUIEditor::open(parent)) return false;
        frame = new gui::CFrame({0, 0, 200, 100}, parent, this);
        field = new gui::CTextEdit({10, 10, 110, 24}, &listener, 43, "Init");
        // The frame takes over the reference made by new, so the editor does not release its
        // controls itself.
        frame->addView(field);
        gui::CBitmap* strip = guitest::makeStrip(20, 20, 2);
        knob = new gui::CAnimKnob({150, 10, 170, 30}, &listener, 5, 2, 20, strip);
        frame->addView(knob);
        button = new gui::COnOffButton({150, 50, 170, 70}, &listener, 50, strip);
        frame->addView(button);
        // Both controls hold their own reference to the strip by now; dropping the creator's
        // leaves it alive until they are gone.
        strip->forget();
        return true;
    }
    void close() override {
        // The controls belong to the frame, which is gone after the base close, so the pointers
        // are cleared first and none is left dangling.
        field = nullptr;
        knob = nullptr;
        button = nullptr;
        AEffGUIEditor::close();
    }
    void idle() override {
        ++idleRuns;
        AEffGUIEditor::idle();  // skips the frame's pass when called from doIdleStuff
    }

    guitest::RecordingListener listener;
    gui::CTextEdit* field = nullptr;
    gui::CAnimKnob* knob = nullptr;
    gui::COnOffButton* button = nullptr;
    int idleRuns = 0;
};

class EditorBase : public ::testing::Test {
protected:
    void SetUp() override {
        gui::selectWindowSystem(gui::WindowSystem::headless);
        // Emptied before the effect exists, so a callback made during its construction stays in
        // the log.
        hostCalls.clear();
        effect = new PlainEffect;
        // The constructor attaches the editor to the effect; nothing else here connects the two.
        editor = new SmallEditor(effect);
    }
    void TearDown() override {
        effect->dispatcher(vst::effClose, 0, 0, nullptr, 0);  // deletes the effect and its editor
        gui::selectWindowSystem(gui::WindowSystem::native);
    }
    vst::IntPtr dispatch(vst::Int32 opcode, vst::Int32 index = 0, vst::IntPtr value = 0, void* ptr = nullptr,
                         float opt = 0) {
        return effect->dispatcher(opcode, index, value, ptr, opt);
    }
    gui::HeadlessWindow* window() { return gui::HeadlessWindow::of(editor->getFrame()); }

    int parentWindow = 0;  // stands for the host's window
    PlainEffect* effect = nullptr;
    SmallEditor* editor = nullptr;
};

TEST_F(EditorBase, OpensDrawsAndClosesThroughTheDispatcher) {
    vst::ERect* rect = nullptr;
    EXPECT_EQ(dispatch(vst::effEditGetRect, 0, 0, &rect), 1);
    ASSERT_NE(rect, nullptr);
    EXPECT_EQ(rect->right, 200);
    EXPECT_EQ(dispatch(vst::effEditOpen, 0, 0, &parentWindow), 1);
    ASSERT_NE(window(), nullptr);
    dispatch(vst::effEditIdle);
    EXPECT_GT(window()->presentCount(), 0);
    EXPECT_EQ(dispatch(vst::effSetEditKnob, 0, 2), 1);
    EXPECT_EQ(editor->getKnobMode(), 2);
    dispatch(vst::effEditClose);
    EXPECT_EQ(editor->getFrame(), nullptr);
    dispatch(vst::effEditIdle);                                     // closed: nothing to do, nothing breaks
    EXPECT_EQ(dispatch(vst::effEditOpen, 0, 0, &parentWindow), 1);  // and again
}

TEST_F(EditorBase, TheHostsKeysReachTheFieldBeingEdited) {
    dispatch(vst::effEditOpen, 0, 0, &parentWindow);
    // The character travels in index and a virtual key code in value, as the Return below shows.
    EXPECT_EQ(dispatch(vst::effEditKeyDown, 'x'), 0);  // nobody is typing: the host keeps the key
    editor->field->takeFocus();
    EXPECT_EQ(dispatch(vst::effEditKeyDown, 'O'), 1);
    dispatch(vst::effEditKeyDown, 'k');
    dispatch(vst::effEditKeyDown, 0, gui::kVirtReturn);
    EXPECT_STREQ(editor->field->getText(), "Ok");
    ASSERT_EQ(editor->listener.reports.size(), 1u);
}

TEST_F(EditorBase, EditGesturesOfAControlReachTheHost) {
    dispatch(vst::effEditOpen, 0, 0, &parentWindow);
    // The drag starts at the knob's centre, and its tag 5 comes back as the index of both calls.
    // The whole log is compared, so a stray callback during opening would fail the test too.
    window()->drag({160, 20}, {160, 0});
    const std::vector<std::pair<vst::Int32, vst::Int32>> gestures = {{vst::audioMasterBeginEdit, 5},
                                                                     {vst::audioMasterEndEdit, 5}};
    EXPECT_EQ(hostCalls, gestures);
}

TEST_F(EditorBase, DoIdleStuffRunsTheEditorsIdleOnceFromInsideAHandler) {
    dispatch(vst::effEditOpen, 0, 0, &parentWindow);
    dispatch(vst::effEditIdle);
    EXPECT_EQ(editor->idleRuns, 1);
    window()->click({160, 60});  // the on/off button redraws through doIdleStuff before it reports
    EXPECT_EQ(editor->idleRuns, 2);
    EXPECT_EQ(editor->button->getValue(), 1.0f);
    // Only the button's rectangle was presented, so the redraw from inside the handler did not
    // repaint the whole frame.
    EXPECT_EQ(window()->lastPresented(), editor->button->getViewSize());
}

}  // namespace
