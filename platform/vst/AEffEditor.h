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

protected:
    AudioEffect* effect;
    void* systemWindow = nullptr;  // the host's window while open
};

}  // namespace vst
