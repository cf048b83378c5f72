// The program store: 24 programs, of which program 0 is the working program
// and the only one the host sees; the others are reached from the editor.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>

#include "platform/os/Registry.h"
#include "platform/vst/AudioEffectX.h"
#include "presets/CProgram.h"
#include "presets/EditorLink.h"
#include "core/FactoryPrograms.h"

namespace presets {

class CPresetSystemEffect : public vst::AudioEffectX {
public:
    /** The settings store keeps the memories; null means the system's own. */
    explicit CPresetSystemEffect(vst::HostCallback host, os::Registry* settingsStore = nullptr);
    ~CPresetSystemEffect() override;

    /** The store's part of a parameter change: records it in the selected program and program 0. */
    void setParameter(vst::Int32 index, float value) override;

    // The host sees one program, program 0. [ui thread]
    vst::Int32 getProgram() override { return 0; }
    void setProgram(vst::Int32 program) override;
    void setProgramName(char* name) override;
    void getProgramName(char* name) override;
    bool getProgramNameIndexed(vst::Int32 category, vst::Int32 index, char* text) override;

    // The editor's side of the store. [ui thread]
    virtual vst::Int32 getSelectedProgram() { return selectedProgram.load(std::memory_order_relaxed); }
    virtual void setSelectedProgramName(const char* name);
    virtual void renameSelectedProgram(const char* name);
    virtual void selectProgram(vst::Int32 program);
    virtual void setParameterAndNotify(vst::Int32 index, float value);
    virtual void loadFactoryPrograms();

    // The A and B memories: the twelve current values and the selected
    // program's name, kept in the settings store across instances and
    // restarts. Each answers 0, or the store's error code. [ui thread]
    virtual long storeMemoA();
    virtual long storeMemoB();
    virtual long recallMemoA();
    virtual long recallMemoB();

    CProgram& program(int index) { return programs[static_cast<std::size_t>(index)]; }
    const CProgram& program(int index) const { return programs[static_cast<std::size_t>(index)]; }

    /** The editor object announces itself here; null when it goes. */
    void attachEditorLink(EditorLink* link) { editorLink = link; }

protected:
    os::Registry& settings() { return *settingsStore; }

    EditorLink* editorLink = nullptr;

private:
    long storeMemo(const char* key);
    long recallMemo(const char* key);

    os::Registry* settingsStore;
    std::unique_ptr<CProgram[]> programs;
    std::atomic<vst::Int32> selectedProgram{0};
    // Set while selectProgram applies a program, so that the values it applies
    // are not written back into the store half-way. Read on the automation thread.
    std::atomic<bool> applyingProgram{false};
};

}  // namespace presets
