// The static gain curves of the seven Ratio steps, tabulated once so that no
// arc tangent or hyperbolic tangent is evaluated per sample.
#pragma once

#include <array>
#include <cstddef>

namespace engine {

constexpr int kRatioSteps = 7;
constexpr int kCurveEntries = 4096;
constexpr double kCurveLevelSpan = 256.0;  // entry i holds the gain at level i x 256 / 4096

using GainCurve = std::array<float, kCurveEntries>;
using GainCurveSet = std::array<GainCurve, kRatioSteps>;
static_assert(sizeof(GainCurve) == kCurveEntries * sizeof(float));

/** Output level over input level at detector level x for Ratio step k (0 = 1.2:1 .. 6 = 10:1), x > 0. */
double gainCurveValue(int ratioStep, double x);

void buildGainCurves(GainCurveSet& curves);

/** One table for every instance in the process, filled by the first caller; safe from any thread. */
const GainCurveSet& sharedGainCurves();

}  // namespace engine
