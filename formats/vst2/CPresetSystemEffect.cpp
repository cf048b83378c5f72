#include "formats/vst2/CPresetSystemEffect.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "presets/SettingsKeys.h"

namespace presets {

CPresetSystemEffect::CPresetSystemEffect(vst::HostCallback host, os::Registry* settingsStore)
    : vst::AudioEffectX(host, 1, kNumParameters),
      settingsStore(settingsStore ? settingsStore : &os::systemRegistry()),
      programs(new CProgram[kNumPrograms]) {
    loadFactoryPrograms();
}

// The editor object outlives the store (the base deletes it last); it must
// not be called from here on.
CPresetSystemEffect::~CPresetSystemEffect() { editorLink = nullptr; }

void CPresetSystemEffect::loadFactoryPrograms() {
    for (int i = 0; i < kNumPrograms; ++i)
        core::loadFactoryProgram(core::kFactoryPrograms[static_cast<std::size_t>(i)], program(i));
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

namespace {

constexpr std::size_t kMemoNameBuffer = 64;

std::string memoValueName(int index) {
    char name[16];
    std::snprintf(name, sizeof name, "param%3d", index);
    return name;
}

}  // namespace

long CPresetSystemEffect::storeMemoA() { return storeMemo(kMemoAKey); }
long CPresetSystemEffect::storeMemoB() { return storeMemo(kMemoBKey); }
long CPresetSystemEffect::recallMemoA() { return recallMemo(kMemoAKey); }
long CPresetSystemEffect::recallMemoB() { return recallMemo(kMemoBKey); }

long CPresetSystemEffect::storeMemo(const char* key) {
    std::vector<os::RegistryValue> values;
    for (int i = 0; i < kNumParameters; ++i) {
        const float value = getParameter(i);
        os::RegistryValue stored{memoValueName(i), os::ValueType::binary, std::vector<std::uint8_t>(sizeof value)};
        std::memcpy(stored.data.data(), &value, sizeof value);
        values.push_back(std::move(stored));
    }
    char name[kProgramNameBytes];
    program(getSelectedProgram()).getName(name);
    values.push_back({"name", os::ValueType::string,
                      std::vector<std::uint8_t>(name, name + std::strlen(name) + 1)});
    return settings().setValues(key, values);
}

long CPresetSystemEffect::recallMemo(const char* key) {
    std::vector<os::RegistryValue> values;
    if (const long result = settings().getValues(key, values); result != 0) return result;

    // Only what was really read is applied: a value missing, of another size
    // or not a number leaves its parameter as it is.
    for (int i = 0; i < kNumParameters; ++i) {
        const os::RegistryValue* stored = os::findValue(values, memoValueName(i));
        if (!stored || stored->data.size() != sizeof(float)) continue;
        float value;
        std::memcpy(&value, stored->data.data(), sizeof value);
        if (std::isfinite(value)) setParameterAutomated(i, value);
    }
    if (const os::RegistryValue* stored = os::findValue(values, "name");
        stored && stored->type == os::ValueType::string && stored->data.size() <= kMemoNameBuffer) {
        const std::string name(stored->data.begin(), stored->data.end());
        setSelectedProgramName(name.c_str());  // stops at the terminator, cuts to 24
    }
    updateDisplay();
    return 0;
}

}  // namespace presets
