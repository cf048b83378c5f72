// The programs the plug-in ships with.
#pragma once

#include <array>

namespace presets {

constexpr int kNumPrograms = 24;

struct FactoryProgram {
    const char* name;
    float process;      // index 0
    float ratio;        // index 2
    float time;         // index 4
    float compression;  // index 5
    float output;       // index 6
};

extern const std::array<FactoryProgram, kNumPrograms> kFactoryPrograms;

}  // namespace presets
