// The editor base for toolkit-drawn editors: a fixed rectangle, the frame that
// lives between open and close, the idle loop, keys and wheel passed to the
// frame, parameter changes from the effect and edit gestures to the host.
#pragma once

#include "platform/gui/CFrame.h"
#include "platform/gui/FrameOwner.h"
#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffect.h"

namespace vst {

class AEffGUIEditor : public AEffEditor, public gui::FrameOwner {
public:
    /** Registers with the effect, if there is one, and readies the platform (OLE on Windows). */
    explicit AEffGUIEditor(AudioEffect* effect);
    /** Closes a window still open, unregisters, releases the platform. */
    ~AEffGUIEditor() override;

    bool getRect(ERect** rectangle) override;
    /** Keeps the host's window; the derived editor builds its frame inside it. [ui thread] */
    bool open(void* parentWindow) override;
    /** Destroys the frame with all its views. [ui thread] */
    void close() override;
    /** Handles the window's events and redraws what changed, unless it is called
     *  from inside doIdleStuff. [ui thread] */
    void idle() override;
    bool onKeyDown(VstKeyCode& key) override;
    bool onKeyUp(VstKeyCode& key) override;
    /** The host's wheel: goes to the view under the mouse. */
    bool onWheel(float distance) override;
    /** Stored only; the toolkit's knobs drag linearly whatever the mode. */
    bool setKnobMode(Int32 mode) override;
    Int32 getKnobMode() const { return knobMode; }

    virtual void setParameter(Int32 /*index*/, float /*value*/) {}  // [any thread]
    void beginEdit(Int32 index) override {
        if (effect) effect->beginEdit(index);
    }
    void endEdit(Int32 index) override {
        if (effect) effect->endEdit(index);
    }
    /** From inside a control's mouse handling: redraws what changed and runs the
     *  editor's idle work, once (nested calls return at once). [ui thread] */
    void doIdleStuff() override;
    /** Noted; the derived editor follows it in its idle. */
    void desktopScaleChanged() override { scaleChangePending = true; }

    gui::CFrame* getFrame() const { return frame; }

protected:
    ERect rect{0, 0, 0, 0};
    gui::CFrame* frame = nullptr;  // exists only while the window is open
    bool inIdleStuff = false;
    bool scaleChangePending = false;  // the window's desktop scale may have changed
    Int32 knobMode = 0;

private:
    bool platformStarted;
};

}  // namespace vst
