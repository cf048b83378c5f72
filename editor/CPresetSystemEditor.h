// The editor object's program side: the preset and bank files and what the
// program store tells the preset bar. The file operations work whether or not
// the window is open; the menu and the name field exist only while it is.
#pragma once

#include <string>

#include "platform/os/Dialogs.h"
#include "platform/vst/AEffGUIEditor.h"
#include "presets/CPresetSystemEffect.h"
#include "presets/EditorLink.h"

namespace editor {

class CPresetSystemEditor : public vst::AEffGUIEditor, public presets::EditorLink {
public:
    /** A null dialogs face means the desktop's own dialogs. */
    explicit CPresetSystemEditor(presets::CPresetSystemEffect* effect, os::Dialogs* dialogs = nullptr);
    ~CPresetSystemEditor() override = default;

    void setParameter(vst::Int32 index, float value) override { AEffGUIEditor::setParameter(index, value); }
    void programNameChanged(const char* name) override;

    // The four file operations of the preset bar. [ui thread]
    virtual void loadBank();
    virtual void saveBank();
    virtual void loadPreset();
    virtual void savePreset();

    const std::string& rememberedFolder() const { return folder; }
    const std::string& rememberedBankFile() const { return bankFile; }
    const std::string& rememberedPresetFile() const { return presetFile; }

protected:
    // The preset bar's side, filled in while the window is open: the program
    // menu (entry 0 shows program 0, entry 1 is the separator, entry j + 1
    // shows program j) and the name field.
    virtual void setMenuEntryText(int /*entry*/, const char* /*text*/) {}
    virtual void chooseMenuEntry(int /*index*/) {}
    virtual void setNameFieldText(const char* /*text*/) {}

    presets::CPresetSystemEffect* store;

private:
    enum class FileKind { bank, preset };
    std::string askForFile(FileKind kind, bool save);
    void reportSaveFailure();

    os::Dialogs* dialogs;
    std::string folder;      // of the last file chosen in any of the four dialogs, with its separator
    std::string bankFile;    // name of the last bank loaded or saved, without folder
    std::string presetFile;  // name of the last preset loaded or saved
};

}  // namespace editor
