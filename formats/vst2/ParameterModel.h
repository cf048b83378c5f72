// The twelve parameters: names, display texts, and the conversions from a
// normalised value to what the engine uses, with their quantisation.
#pragma once

#include <cstdint>

namespace plugin {

constexpr int kNumParameters = 12;

enum ParameterIndex : std::int32_t {
    kProcess = 0,
    kRatio = 2,
    kTime = 4,
    kCompression = 5,
    kOutput = 6,
};

// Every rounding here adds 0.5 and truncates; the arguments are never negative.
std::int32_t processModeFor(float value);   // 0 Off, 1 Clear, 2 Valve
std::int32_t ratioIndexFor(float value);    // 0..6, 1.2:1 .. 10:1
double timeConstantFor(float value);        // seconds, 0.005 .. 0.5, not quantised
double compressionGainFor(float value);     // linear, 0.125 .. 128 in 41 steps
double outputGainFor(float value);          // linear, 0 .. +30 dB in 0.5 dB steps

/** " " for the reserved indices. */
const char* parameterName(std::int32_t index);

/** Writes the display text; Process and Ratio show their engine values, the others their grid. */
void formatParameterDisplay(std::int32_t index, float value, std::int32_t processMode, std::int32_t ratioIndex,
                            char* text);

/** Integer part, a point and exactly two decimals, independent of the C locale. */
void formatTwoDecimals(float number, char* text);

/** The value on an n-position control's grid: ⌊(n − 1)·c + 0.5⌋ / (n − 1), in float. */
float snapToPositions(float value, int positions);

}  // namespace plugin
