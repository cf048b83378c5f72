// The editor object an effect registers: the host reaches it through the
// effEdit* opcodes. Window-system work belongs to the derived editor.
#pragma once

#include "platform/vst/VstInterface.h"

namespace vst {

class AudioEffect;

class AEffEditor {
public:
    explicit AEffEditor(AudioEffect* effect) : effect(effect) {}
    virtual ~AEffEditor() = default;

    virtual AudioEffect* getEffect() { return effect; }
    virtual bool getRect(ERect** rect) {
        *rect = nullptr;
        return false;
    }
    virtual bool open(void* parentWindow) {  // [ui thread]
        systemWindow = parentWindow;
        return false;
    }
    virtual void close() { systemWindow = nullptr; }  // [ui thread]
    virtual bool isOpen() { return systemWindow != nullptr; }
    virtual void idle() {}  // [ui thread]
    /** Keys the host passes on; true when the editor used the key. [ui thread] */
    virtual bool onKeyDown(VstKeyCode& /*key*/) { return false; }
    virtual bool onKeyUp(VstKeyCode& /*key*/) { return false; }
    virtual bool onWheel(float /*distance*/) { return false; }
    virtual bool setKnobMode(Int32 /*mode*/) { return false; }

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;  // the host's window while open
};

}  // namespace vst
