#include "engine/CompressorEngine.h"

#include <algorithm>
#include <cmath>

namespace engine {

namespace {

constexpr double kSmootherCoefficient = 0.001;  // per sample, at every rate: ~1000 samples to 63 %
constexpr double kEnvelopeAfterSuspend = 0.0001;
constexpr double kEnvelopeFloor = 0.001;   // keeps the level, and so the curve index, above 0
constexpr double kPowerFloor = 1e-6;       // keeps the fast/slow ratio defined in silence
constexpr double kMeterCornerHz = 0.7 * 1000.0 / 300.0;

// The Valve shaper's drive b by Ratio step, and its reciprocal: gentle steps
// shape only extreme levels, strong ones shape earlier.
struct ValvePair {
    double drive;
    double inverseDrive;
};
constexpr double kValveDrive[kRatioSteps] = {32.0 * 0.7, 22.6272 * 0.7, 8.0, 5.6568, 4.0, 2.82, 2.8};

ValvePair valvePairFor(std::int32_t ratio) {
    const double b = kValveDrive[ratio];
    return {b, 1.0 / b};
}

std::int32_t limitRatio(std::int32_t ratio) { return std::clamp<std::int32_t>(ratio, 0, kRatioSteps - 1); }

}  // namespace

double valveShape(double y, double a, double b) {
    if (y >= 0.0) return b * std::atan(a * y);
    return b * std::tanh(-0.64 * a * y) / -0.64;
}

CompressorEngine::CompressorEngine() {
    filters.meterLowPass.init(44100.0, SectionKind::lowPass, 2.0, 0.583);
    buildGainCurves(curves);
    filters.sidechainHighPassLeft.init(44100.0, SectionKind::highPass, 40.0, 0.3);
    filters.sidechainHighPassRight.init(44100.0, SectionKind::highPass, 40.0, 0.3);
    filters.fastPowerLowPass.init(44100.0, SectionKind::lowPass, 5.0, 0.5);
    filters.slowPowerLowPass.init(44100.0, SectionKind::lowPass, 20.0, 0.5);
    filters.optoLowPass.init(44100.0, SectionKind::lowPass, 1.0, 0.1);
    suspend();
}

void CompressorEngine::suspend() {
    filters.meterLowPass.reset();
    filters.meterLowPass.design();
    for (BiquadSection* section : {&filters.sidechainHighPassLeft, &filters.sidechainHighPassRight,
                                   &filters.optoLowPass, &filters.fastPowerLowPass, &filters.slowPowerLowPass}) {
        section->design();
        section->reset();
    }
    publishedMeterGain.store(1.0, std::memory_order_relaxed);
    envelope = kEnvelopeAfterSuspend;
}

void CompressorEngine::resume(double hostSampleRate) {
    // The meter smoothing runs at the host's rate as reported; the detector
    // falls back to 44100 Hz outside the range it was tuned for.
    BiquadSection& meter = filters.meterLowPass;
    meter.setSampleRate(hostSampleRate);
    meter.frequency = kMeterCornerHz;
    meter.design();
    meter.reset();

    smootherOffset = 1e-17;

    // Written so that a rate that is not a number falls back as well: designed
    // for it, the detector would give no gain reduction at all.
    double rate = hostSampleRate;
    if (!(rate >= 20000.0 && rate <= 200000.0)) rate = 44100.0;

    filters.optoLowPass.setSampleRate(rate);
    filters.optoLowPass.reset();
    for (auto [section, cornerHz] : {std::pair{&filters.fastPowerLowPass, 5.0}, std::pair{&filters.slowPowerLowPass, 2.0}}) {
        section->setSampleRate(rate);
        section->frequency = cornerHz;
        section->q = 0.5;
        section->design();
        section->reset();
    }
    for (BiquadSection* section : {&filters.sidechainHighPassLeft, &filters.sidechainHighPassRight}) {
        section->setSampleRate(rate);
        section->reset();
    }
}

void CompressorEngine::settleGainSmoothers() {
    driveSmoothed = compressionGain.load(std::memory_order_relaxed);
    inverseDrive = 1.0 / driveSmoothed;
    outputSmoothed = outputGain.load(std::memory_order_relaxed);
}

void CompressorEngine::restDetector() {
    for (BiquadSection* section : {&filters.sidechainHighPassLeft, &filters.sidechainHighPassRight,
                                   &filters.fastPowerLowPass, &filters.slowPowerLowPass, &filters.optoLowPass})
        section->reset();
    envelope = kEnvelopeAfterSuspend;
}

double CompressorEngine::computeGain(double xL, double xR, std::int32_t ratio, double timeConstant) {
    const double hL = filters.sidechainHighPassLeft.tick(xL);
    const double hR = filters.sidechainHighPassRight.tick(xR);
    const double power = (hR * hR + hL * hL) * 0.7071;

    const double fastRaw = filters.fastPowerLowPass.tick(power);
    const double slowRaw = filters.slowPowerLowPass.tick(power);
    const double fast = fastRaw < kPowerFloor ? kPowerFloor : fastRaw;
    const double slow = slowRaw < kPowerFloor ? kPowerFloor : slowRaw;

    // The release follows the material: after a sudden rise the cutoff climbs
    // towards 2.87 / timeConstant, after long loud passages it sinks towards
    // 0.07 / timeConstant, so the release slows down and the cell "remembers".
    const double r = 0.2 * fast / slow;
    const double q = 4.0 * r / (r + 1.0) + 0.1;
    const double cutoffHz = q * 0.7 / timeConstant;
    filters.optoLowPass.setLowPassFrequency(cutoffHz);

    // A rising power drives the cell ten filter steps per sample, a falling one one step.
    if (envelope < power) {
        envelope = filters.optoLowPass.tickHeld4(power);
        envelope = filters.optoLowPass.tickHeld4(power);
        envelope = filters.optoLowPass.tick(power);
    }
    envelope = filters.optoLowPass.tick(power);

    // A NaN or infinite input would otherwise stay in the recursive state for
    // ever; finite material never takes this branch.
    if (!std::isfinite(envelope) || !std::isfinite(fastRaw) || !std::isfinite(slowRaw)) restDetector();

    if (envelope < kEnvelopeFloor) envelope = kEnvelopeFloor;

    // The position is limited before it becomes an integer: a level beyond the
    // int range (inputs near 1e30) would otherwise convert to garbage and read
    // the table's first entry, no gain reduction at all.
    const double level = std::sqrt(envelope);
    const double position = std::min(level * 16.0 + 0.5, static_cast<double>(kCurveEntries - 1));
    const int index = std::max(static_cast<int>(position), 0);
    return curves[ratio][index];
}

template <typename Sample>
void CompressorEngine::process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR,
                               std::int32_t frames) {
    if (frames <= 0) return;
    // Whatever the host set before the first samples is where the instance
    // starts: no glide from the values it was constructed with. Later resumes
    // keep gliding, as a running instance does.
    if (!startedProcessing) {
        settleGainSmoothers();
        startedProcessing = true;
    }
    double meter = 1.0;

    if (processMode.load(std::memory_order_relaxed) == kProcessOff) {
        // A bit-exact copy; only the meter moves, gliding back to no reduction.
        for (std::int32_t k = 0; k < frames; ++k) {
            const Sample left = inL[k];
            const Sample right = inR[k];
            outL[k] = left;
            outR[k] = right;
            meter = filters.meterLowPass.tick(1.0);
        }
        publishedMeterGain.store(meter, std::memory_order_relaxed);
        return;
    }

    std::int32_t blockRatio = ratioIndex.load(std::memory_order_relaxed);
    if (blockRatio != limitRatio(blockRatio)) {
        blockRatio = limitRatio(blockRatio);
        ratioIndex.store(blockRatio, std::memory_order_relaxed);
    }
    const ValvePair valve = valvePairFor(blockRatio);

    for (std::int32_t k = 0; k < frames; ++k) {
        smootherOffset = -smootherOffset;
        const double d = smootherOffset;
        driveSmoothed = driveSmoothed + (compressionGain.load(std::memory_order_relaxed) - driveSmoothed) *
                                            kSmootherCoefficient + d;
        inverseDrive = 1.0 / driveSmoothed;
        outputSmoothed = outputSmoothed + (outputGain.load(std::memory_order_relaxed) - outputSmoothed) *
                                              kSmootherCoefficient + d;

        const double left = inL[k];
        const double right = inR[k];
        const double noiseL = noiseSource.draw();
        const double noiseR = noiseSource.draw();
        const double xL = driveSmoothed * left + noiseL;
        const double xR = driveSmoothed * right + noiseR;

        const std::int32_t ratio = limitRatio(ratioIndex.load(std::memory_order_relaxed));
        const double gain = computeGain(xL, xR, ratio, timeConstantSeconds.load(std::memory_order_relaxed));
        meter = filters.meterLowPass.tick(gain);

        double yL = xL * gain;
        double yR = xR * gain;
        if (processMode.load(std::memory_order_relaxed) == kProcessValve) {
            yL = valveShape(yL, valve.inverseDrive, valve.drive);
            yR = valveShape(yR, valve.inverseDrive, valve.drive);
        }
        outL[k] = static_cast<Sample>(outputSmoothed * (inverseDrive * yL));
        outR[k] = static_cast<Sample>(outputSmoothed * (inverseDrive * yR));
    }
    publishedMeterGain.store(meter, std::memory_order_relaxed);
}

void CompressorEngine::processFloat(const float* inL, const float* inR, float* outL, float* outR,
                                    std::int32_t frames) {
    process(inL, inR, outL, outR, frames);
}

void CompressorEngine::processDouble(const double* inL, const double* inR, double* outL, double* outR,
                                     std::int32_t frames) {
    process(inL, inR, outL, outR, frames);
}

}  // namespace engine
