// The compressor engine as first written: one sample through the whole chain
// before the next one starts, every expression in the order of the design.
// Kept apart from engine/ and frozen, so that the engine's faster structure can
// be checked against it sample for sample, in the tests and in the benchmark.
#pragma once

#include <array>
#include <cstdint>

namespace straightforward {

enum class SectionKind { passThrough, highPass, lowPass };

struct Section {
    double sampleRate = 44100.0;
    SectionKind kind = SectionKind::passThrough;
    double frequency = 1000.0;
    double q = 0.7071;
    double denormalOffset = 1e-14;
    double a1 = 1.0, a2 = 1.0, b0 = 1.0, b1 = 1.0, b2 = 1.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void init(double rate, SectionKind sectionKind, double cornerHz, double quality);
    void setSampleRate(double rate);
    void design();
    void reset() { x1 = x2 = y1 = y2 = 0.0; }
    void setLowPassFrequency(double cornerHz);
    double tick(double x);
    double tickHeld4(double x);

private:
    double step(double u, double d);
};

class StraightforwardEngine {
public:
    StraightforwardEngine();

    void suspend();
    void resume(double hostSampleRate);

    // Engine values, as the effect's parameter model gives them.
    void setProcessMode(std::int32_t mode) { processMode = mode; }
    void setRatioIndex(std::int32_t index) { ratioIndex = index; }
    void setTimeConstant(double seconds) { timeConstantSeconds = seconds; }
    void setCompressionGain(double gain) { compressionGain = gain; }
    void setOutputGain(double gain) { outputGain = gain; }

    void processFloat(const float* inL, const float* inR, float* outL, float* outR, std::int32_t frames);
    void processDouble(const double* inL, const double* inR, double* outL, double* outR, std::int32_t frames);

    double meterGain() const { return publishedMeterGain; }
    double optoEnvelope() const { return envelope; }

private:
    template <typename Sample>
    void process(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, std::int32_t frames);
    double computeGain(double xL, double xR, std::int32_t ratio, double timeConstant);
    void restDetector();
    double drawNoise();

    std::int32_t processMode = 0;
    std::int32_t ratioIndex = 0;
    double timeConstantSeconds = 0.05;
    double compressionGain = 1.0;
    double outputGain = 1.0;
    double publishedMeterGain = 1.0;

    Section sidechainHighPassLeft, sidechainHighPassRight, fastPowerLowPass, slowPowerLowPass, optoLowPass,
        meterLowPass;
    std::array<std::array<float, 4096>, 7> curves{};
    std::uint32_t s1 = 592, s2 = 153768, s3 = 1526;
    double envelope = 0.0001;
    double driveSmoothed = 1.0;
    double inverseDrive = 1.0;
    double outputSmoothed = 1.0;
    double smootherOffset = 1e-17;
    bool startedProcessing = false;
};

}  // namespace straightforward
