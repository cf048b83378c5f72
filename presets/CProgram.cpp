#include "presets/CProgram.h"

#include <cstring>

namespace presets {

CProgram::CProgram() {
    for (auto& value : values) value.store(0.0f, std::memory_order_relaxed);
    values[0].store(1.0f, std::memory_order_relaxed);
    values[4].store(0.5f, std::memory_order_relaxed);
    values[5].store(0.5f, std::memory_order_relaxed);
    setName("init");
}

void CProgram::setName(const char* text) {
    nameField.fill(0);
    if (!text) return;
    for (int i = 0; i < kMaxProgramNameLength && text[i] != 0; ++i) nameField[i] = text[i];
}

void CProgram::getName(char* text) const {
    std::memcpy(text, nameField.data(), std::strlen(nameField.data()) + 1);
}

void CProgram::setValue(std::uint32_t index, float value) {
    if (index >= kNumParameters) return;
    values[index].store(clampNormalised(value), std::memory_order_relaxed);
}

float CProgram::getValue(std::uint32_t index) const {
    if (index >= kNumParameters) return -1.0f;
    return values[index].load(std::memory_order_relaxed);
}

}  // namespace presets
