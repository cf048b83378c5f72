#include "presets/CPresetSystemEffect.h"

#include <cstring>

namespace presets {

CPresetSystemEffect::CPresetSystemEffect(vst::HostCallback host)
    : vst::AudioEffectX(host, 1, kNumParameters), programs(new CProgram[kNumPrograms]) {
    loadFactoryPrograms();
}

// The editor object outlives the store (the base deletes it last); it must
// not be called from here on.
CPresetSystemEffect::~CPresetSystemEffect() { editorLink = nullptr; }

void CPresetSystemEffect::loadFactoryPrograms() {
    for (int i = 0; i < kNumPrograms; ++i) {
        const FactoryProgram& factory = kFactoryPrograms[static_cast<std::size_t>(i)];
        CProgram& target = programs[static_cast<std::size_t>(i)];
        target.setValue(0, factory.process);
        target.setValue(2, factory.ratio);
        target.setValue(4, factory.time);
        target.setValue(5, factory.compression);
        target.setValue(6, factory.output);
        target.setName(factory.name);
    }
}

void CPresetSystemEffect::setParameter(vst::Int32 index, float value) {
    const auto slot = static_cast<std::uint32_t>(index);
    if (!programs || slot >= kNumParameters || applyingProgram.load(std::memory_order_relaxed)) return;
    program(getSelectedProgram()).setValue(slot, value);
    program(0).setValue(slot, value);
    // Process is one switch for the whole plug-in, not part of a sound.
    if (slot == 0)
        for (int i = 0; i < kNumPrograms; ++i) program(i).setValue(0, value);
}

void CPresetSystemEffect::setProgram(vst::Int32 index) {
    if (index < 0 || index >= kNumPrograms) return;
    for (int i = 0; i < kNumParameters; ++i) setParameter(i, program(index).getValue(static_cast<std::uint32_t>(i)));
}

void CPresetSystemEffect::setProgramName(char* name) { setSelectedProgramName(name); }

void CPresetSystemEffect::getProgramName(char* name) { program(0).getName(name); }

bool CPresetSystemEffect::getProgramNameIndexed(vst::Int32 /*category*/, vst::Int32 index, char* text) {
    if (index != 0) return false;
    program(0).getName(text);
    return true;
}

void CPresetSystemEffect::setSelectedProgramName(const char* name) {
    char cut[kProgramNameBytes] = {};
    std::strncpy(cut, name, kMaxProgramNameLength);
    program(getSelectedProgram()).setName(cut);
    program(0).setName(cut);
    if (editorLink) editorLink->programNameChanged(cut);
}

void CPresetSystemEffect::renameSelectedProgram(const char* name) {
    program(getSelectedProgram()).setName(name);
    program(0).setName(name);
    updateDisplay();
}

void CPresetSystemEffect::selectProgram(vst::Int32 index) {
    if (index < 0 || index >= kNumPrograms) return;
    applyingProgram.store(true, std::memory_order_relaxed);
    selectedProgram.store(index, std::memory_order_relaxed);
    const CProgram& chosen = program(index);
    for (std::uint32_t i = 0; i < kNumParameters; ++i) {
        setParameterAndNotify(static_cast<vst::Int32>(i), chosen.getValue(i));
        program(0).setValue(i, chosen.getValue(i));
    }
    char name[kProgramNameBytes];
    chosen.getName(name);
    program(0).setName(name);
    applyingProgram.store(false, std::memory_order_relaxed);
    updateDisplay();
}

void CPresetSystemEffect::setParameterAndNotify(vst::Int32 index, float value) {
    setParameter(index, value);
    if (!audioMaster) return;
    callHost(vst::audioMasterBeginEdit, index);
    callHost(vst::audioMasterAutomate, index, 0, nullptr, getParameter(index));
    callHost(vst::audioMasterAutomate, index, 0, nullptr, value);
    callHost(vst::audioMasterEndEdit, index);
}

}  // namespace presets
