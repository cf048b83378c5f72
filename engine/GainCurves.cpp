#include "engine/GainCurves.h"

#include <cmath>

namespace engine {

double gainCurveValue(int ratioStep, double x) {
    // Each curve is 1 for small levels; the output level x * T(x) then grows ever
    // slower, with a final slope of 0.4, 0.2, ~0.09, 0.05, 0.03, 0.018 and 0.01.
    switch (ratioStep) {
    case 0:
        return 0.6 / (0.4 * x + 1.0) + 0.4;
    case 1:
        return 0.8 / (1.0 + 0.4 * x) + 0.2;
    case 2:
        return ((std::atan(1.2 * x) * 0.92 / 1.2 + 0.08 * x) * 0.3 + (0.9 * x / (0.35 * x + 1.0) + 0.1 * x) * 0.7) / x;
    case 3:
        return (0.35 * (0.05 * x + 0.95 * x / (0.35 * x + 1.0)) + (0.05 * x + std::atan(1.2 * x) * 0.95 / 1.2) * 0.65) /
               x;
    case 4:
        return (std::atan(1.2 * x) * 0.97 / 1.2 + 0.03 * x) / x;
    case 5:
        return ((std::tanh(x) * 0.982 + 0.018 * x) * 0.5 + (std::atan(1.2 * x) * 0.982 / 1.2 + 0.018 * x) * 0.5) / x;
    default:
        return (std::tanh(x) * 0.99 + 0.01 * x) / x;
    }
}

void buildGainCurves(GainCurveSet& curves) {
    for (int k = 0; k < kRatioSteps; ++k) {
        // At level 0 most curves read 0/0; their limit there is 1. Finite signals
        // never reach this entry because the detector envelope has a floor.
        curves[k][0] = 1.0f;
        for (int i = 1; i < kCurveEntries; ++i) {
            const double x = i * kCurveLevelSpan / kCurveEntries;
            curves[k][i] = static_cast<float>(gainCurveValue(k, x));
        }
    }
}

const GainCurveSet& sharedGainCurves() {
    // The same 112 kB in every instance, so it is made once: the first call
    // fills it, concurrent first calls wait for that one.
    static const GainCurveSet curves = [] {
        GainCurveSet filled;
        buildGainCurves(filled);
        return filled;
    }();
    return curves;
}

}  // namespace engine
