// What the preset bar's controls ask of the editor besides a value change:
// the four file operations and the step to the previous or next program.
#pragma once

#include "platform/gui/CControlListener.h"

namespace editor {

class CPresetSystemListener : public gui::CControlListener {
public:
    // [ui thread], from inside the pressed control's mouse handler
    virtual void loadBank() = 0;
    virtual void saveBank() = 0;
    virtual void loadPreset() = 0;
    virtual void savePreset() = 0;
    virtual void stepProgram(bool next) = 0;
};

}  // namespace editor
