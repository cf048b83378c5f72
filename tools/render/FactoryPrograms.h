// The 24 programs the plug-in ships with. The host only ever sees program 0,
// so a host that wants "Kick Fattener" has to know its values and set them
// parameter by parameter, which is what the renderer does with the plug-in's
// own factory table.
#pragma once

#include <array>
#include <optional>
#include <string_view>

#include "presets/FactoryPrograms.h"

namespace render {

// Parameter indices of the five controls; the other seven slots are reserved.
constexpr int kProcessIndex = 0;
constexpr int kRatioIndex = 2;
constexpr int kTimeIndex = 4;
constexpr int kCompressionIndex = 5;
constexpr int kOutputIndex = 6;

using presets::FactoryProgram;
using presets::kFactoryPrograms;
constexpr int kFactoryProgramCount = presets::kNumPrograms;

/** The program's value for a parameter index; the reserved slots are 0. */
constexpr float factoryValue(const FactoryProgram& program, int parameterIndex) {
    switch (parameterIndex) {
        case kProcessIndex: return program.process;
        case kRatioIndex: return program.ratio;
        case kTimeIndex: return program.time;
        case kCompressionIndex: return program.compression;
        case kOutputIndex: return program.output;
        default: return 0.0f;
    }
}

/** Compares names the way users type them: case does not matter. */
bool equalIgnoringCase(std::string_view a, std::string_view b);

/** A program number 0..23 or a name (case does not matter); nothing when neither matches. */
std::optional<int> findFactoryProgram(std::string_view numberOrName);

}  // namespace render
