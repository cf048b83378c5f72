// The editor base for toolkit-drawn editors: a fixed rectangle, parameter
// changes from the effect, and edit gestures forwarded to the host.
#pragma once

#include "platform/vst/AEffEditor.h"
#include "platform/vst/AudioEffect.h"

namespace vst {

class AEffGUIEditor : public AEffEditor {
public:
    explicit AEffGUIEditor(AudioEffect* effect) : AEffEditor(effect) { effect->setEditor(this); }
    ~AEffGUIEditor() override {
        if (effect->getEditor() == this) effect->setEditor(nullptr);
    }

    bool getRect(ERect** rectangle) override {
        *rectangle = &rect;
        return true;
    }
    virtual void setParameter(Int32 /*index*/, float /*value*/) {}  // [any thread]
    virtual void beginEdit(Int32 index) { effect->beginEdit(index); }
    virtual void endEdit(Int32 index) { effect->endEdit(index); }

protected:
    ERect rect{0, 0, 0, 0};
};

}  // namespace vst
