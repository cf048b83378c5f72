#include "editor/CPresetSystemEditor.h"

#include <vector>

#include "platform/os/Files.h"
#include "presets/PresetCodec.h"

namespace editor {

namespace {

constexpr const char* kSaveFailedMessage = "Error #04: The file could not be saved!";

}  // namespace

CPresetSystemEditor::CPresetSystemEditor(presets::CPresetSystemEffect* effect, os::Dialogs* dialogs)
    : AEffGUIEditor(effect),
      store(effect),
      dialogs(dialogs ? dialogs : &os::systemDialogs()),
      folder(os::currentFolder()) {
    store->attachEditorLink(this);
}

void CPresetSystemEditor::programNameChanged(const char* name) {
    setNameFieldText(name);
    const int selected = store->getSelectedProgram();
    setMenuEntryText(selected == 0 ? 0 : selected + 1, name);
    setMenuEntryText(0, name);
}

std::string CPresetSystemEditor::askForFile(FileKind kind, bool save) {
    const bool bank = kind == FileKind::bank;
    os::FileDialogRequest request;
    request.mode = save ? os::FileDialogRequest::Mode::save : os::FileDialogRequest::Mode::open;
    if (bank) request.title = save ? "Save bank as..." : "Select bank to load...";
    else request.title = save ? "Save preset as..." : "Select preset to load...";
    request.filters = {{"All Files", "*.*"}, bank ? os::FileFilter{"Orvo Banks", "*.ovb"}
                                                  : os::FileFilter{"Orvo Presets", "*.ovp"}};
    request.initialFilter = 1;
    request.defaultExtension = bank ? "ovb" : "ovp";
    request.startFolder = folder;
    request.fileName = bank ? bankFile : presetFile;
    request.ownerWindow = systemWindow;

    const std::string path = dialogs->chooseFile(request);
    if (path.empty()) return {};
    // The folder is remembered for the next dialog; the process's current
    // directory is never changed, since the host and every other plug-in share it.
    const os::SplitPath parts = os::splitPath(path);
    if (parts.folder.empty() || parts.name.empty()) return {};
    folder = parts.folder;
    (bank ? bankFile : presetFile) = parts.name;
    return path;
}

void CPresetSystemEditor::reportSaveFailure() { dialogs->showError(presets::kFileErrorCaption, kSaveFailedMessage); }

void CPresetSystemEditor::loadBank() {
    if (!store) return;
    const std::string path = askForFile(FileKind::bank, false);
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !os::readWholeFile(path, bytes)) return;

    // The whole file is checked before anything of it is used: a refused bank
    // changes no program, no menu entry and nothing the engine hears.
    const presets::DecodedBank bank = presets::decodeBank(bytes.data(), bytes.size());
    if (bank.problem != presets::FileProblem::none) {
        dialogs->showError(presets::kFileErrorCaption, presets::messageFor(bank.problem));
        return;
    }
    for (std::size_t j = 0; j < bank.programs.size(); ++j) {
        const presets::ProgramRecord& record = bank.programs[j];
        presets::CProgram& target = store->program(static_cast<int>(j));
        target.setName(record.name);
        setMenuEntryText(j == 0 ? 0 : static_cast<int>(j) + 1, record.name);
        if (record.hasValues)
            for (std::uint32_t k = 0; k < presets::kNumParameters; ++k) target.setValue(k, record.values[k]);
    }
    chooseMenuEntry(0);
    setNameFieldText(store->program(0).name());
    store->selectProgram(0);
}

void CPresetSystemEditor::loadPreset() {
    if (!store) return;
    const int selected = store->getSelectedProgram();
    const std::string path = askForFile(FileKind::preset, false);
    std::vector<std::uint8_t> bytes;
    if (path.empty() || !os::readWholeFile(path, bytes)) return;

    const presets::DecodedPreset preset = presets::decodePreset(bytes.data(), bytes.size());
    if (preset.problem != presets::FileProblem::none) {
        dialogs->showError(presets::kFileErrorCaption, presets::messageFor(preset.problem));
        return;
    }
    presets::CProgram& target = store->program(selected);
    target.setName(preset.program.name);
    if (preset.program.hasValues)
        for (std::uint32_t k = 0; k < presets::kNumParameters; ++k) target.setValue(k, preset.program.values[k]);
    programNameChanged(preset.program.name);
    store->selectProgram(selected);
}

void CPresetSystemEditor::saveBank() {
    if (!store) return;
    const std::string path = askForFile(FileKind::bank, true);
    if (path.empty()) return;
    if (!os::writeFileAtomically(path, presets::encodeBank(&store->program(0)))) reportSaveFailure();
}

void CPresetSystemEditor::savePreset() {
    if (!store) return;
    const int selected = store->getSelectedProgram();
    const std::string path = askForFile(FileKind::preset, true);
    if (path.empty()) return;
    if (!os::writeFileAtomically(path, presets::encodePreset(store->program(selected)))) reportSaveFailure();
}

}  // namespace editor
