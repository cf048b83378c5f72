// The editor object's program side: what the program store tells the preset
// bar. The preset bar itself is drawn once the editor has its window.
#pragma once

#include "platform/vst/AEffGUIEditor.h"
#include "presets/CPresetSystemEffect.h"
#include "presets/EditorLink.h"

namespace editor {

class CPresetSystemEditor : public vst::AEffGUIEditor, public presets::EditorLink {
public:
    explicit CPresetSystemEditor(presets::CPresetSystemEffect* effect) : AEffGUIEditor(effect), store(effect) {
        store->attachEditorLink(this);
    }
    ~CPresetSystemEditor() override = default;

    void setParameter(vst::Int32 index, float value) override { AEffGUIEditor::setParameter(index, value); }
    /** Without a window there is no name field to update. */
    void programNameChanged(const char* /*name*/) override {}

protected:
    presets::CPresetSystemEffect* store;
};

}  // namespace editor
