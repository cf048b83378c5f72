// An independent, deliberately plain model of the plug-in's audio engine, used
// to check the built binary sample for sample. Everything is 64-bit double and
// every expression is evaluated in the order it is written; nothing here is
// shared with the engine itself, so a slip in either shows up as a mismatch.
#pragma once

#include <array>
#include <cstdint>

namespace reference {

enum class SectionKind { passThrough, highPass, lowPass };

/** Second-order section in direct form I with its own sign-alternating offset. */
struct BiquadSection {
    double sampleRate = 44100.0;  // Hz, the rate the coefficients are designed for
    SectionKind kind = SectionKind::passThrough;
    double frequency = 0.0;  // corner in Hz
    double q = 0.0;          // quality factor as configured
    double denormalOffset = 1e-14;
    double a1 = 1.0, a2 = 1.0, b0 = 1.0, b1 = 1.0, b2 = 1.0;
    double x1 = 0.0, x2 = 0.0, y1 = 0.0, y2 = 0.0;

    void init(double rate, SectionKind sectionKind, double frequencyHz, double quality);
    void setSampleRate(double rate);
    void design();
    void reset();
    double tick(double x);
    double tickHeld4(double x);
    void setLowPassFrequency(double frequencyHz);

private:
    double step(double u, double d);  // one recursion on an input that already carries the offset d
};

/** Three-word shift-register generator that dithers the detector's input. */
struct NoiseGenerator {
    std::uint32_t s1 = 592, s2 = 153768, s3 = 1526;
    std::uint32_t lastWord = 0;  // s1 ^ s2 ^ s3 of the latest draw
    double draw();               // about -1e-10 .. +1e-10
};

class ReferenceModel {
public:
    static constexpr int kCurveCount = 7;
    static constexpr int kCurveSize = 4096;

    /** The plug-in as constructed: program "Current" applied, then suspended. */
    ReferenceModel();

    void setSampleRate(double rate);  // stored only; the engine takes it at the next resume
    void suspend();
    void resume();  // designs for the stored rate, then re-applies the working program
    void setParameter(int index, float value);

    /** The two process entry points, channel routing included. */
    void processReplacing(float** inputs, float** outputs, int frames, bool input1Connected = true,
                          bool output1Connected = true);
    void processDoubleReplacing(double** inputs, double** outputs, int frames, bool input1Connected = true,
                                bool output1Connected = true);

    double meterGain() const { return meter; }
    double optoEnvelope() const { return envelope; }
    float gainCurve(int curve, int entry) const { return gainCurves[curve][entry]; }
    int processMode() const { return mode; }
    int ratioIndex() const { return ratio; }
    double timeConstant() const { return timeConstantSeconds; }
    double compressionGain() const { return compressionTarget; }
    double outputGain() const { return outputTarget; }

    /** Valve constants (b, and a = 1 / b) for a Ratio step. */
    static double valveDrive(int ratioStep);

private:
    template <typename Sample>
    void process(Sample** inputs, Sample** outputs, int frames, bool input1Connected, bool output1Connected);
    template <typename Sample>
    void compressBlock(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames);
    double computeGain(double xL, double xR);
    void buildGainCurves();

    // Parameter model
    std::array<float, 12> normalised{};
    std::array<float, 12> workingProgram{};  // program 0, re-applied by resume
    int mode = 0;
    int ratio = 0;
    double timeConstantSeconds = 0.0;
    double compressionTarget = 0.0;
    double outputTarget = 0.0;
    double hostSampleRate = 44100.0;

    // Engine state
    double compressionGainSmoothed = 0.0;
    double inverseCompressionGain = 0.0;
    double outputGainSmoothed = 0.0;
    double engineOffset = 1e-17;  // flips every sample, added to both smoothers
    bool processedBefore = false;  // the first block with samples settles the smoothers
    NoiseGenerator noise;
    double envelope = 0.0001;  // detector power envelope
    double meter = 1.0;        // smoothed linear gain
    std::array<std::array<float, kCurveSize>, kCurveCount> gainCurves{};

    BiquadSection sidechainHighPassLeft, sidechainHighPassRight;
    BiquadSection fastPowerLowPass, slowPowerLowPass, optoLowPass, meterLowPass;
};

}  // namespace reference
