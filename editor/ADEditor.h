// The product's editor object. It exists for the whole life of the effect and
// follows parameter changes; the window with its controls and meter is built
// on open by the editor toolkit, which this build does not have yet, so open
// refuses and every call that needs the window does nothing.
#pragma once

#include "editor/CPresetSystemEditor.h"

namespace editor {

constexpr short kEditorWidth = 400;
constexpr short kEditorHeight = 309;

class ADEditor : public CPresetSystemEditor {
public:
    explicit ADEditor(presets::CPresetSystemEffect* effect, os::Dialogs* dialogs = nullptr)
        : CPresetSystemEditor(effect, dialogs) {
        rect = {0, 0, kEditorHeight, kEditorWidth};
    }

    bool open(void* /*parentWindow*/) override { return false; }
    void close() override {}
    void setParameter(vst::Int32 /*index*/, float /*value*/) override {}
    void resetMeter() override {}
};

}  // namespace editor
