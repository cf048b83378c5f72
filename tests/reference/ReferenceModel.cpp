/*
 * Computes a stereo compressor's output sample by sample in double precision. setParameter turns
 * normalised values into step numbers and targets, resume designs the filters for the stored rate,
 * and process routes the channels, then copies them in mode 0 or hands them to compressBlock.
 * There each pair of samples is driven, dithered, measured by computeGain, scaled by the gain,
 * shaped in mode 2 and brought back to level. Filter histories, envelope, noise words and
 * smoothers carry over between blocks, so a comparison needs the same calls in the same order on
 * both sides.
 */
#include "tests/reference/ReferenceModel.h"

#include <cmath>

namespace reference {

namespace {
constexpr double kTwoPi = 6.283185307179586;

// Detector sections outside this range of host rates are designed for 44100 Hz.
double detectorRate(double rate) { return rate < 20000.0 || rate > 200000.0 ? 44100.0 : rate; }

// Add 0.5 and truncate toward zero; the argument is never negative.
int roundHalfUp(double x) { return static_cast<int>(x + 0.5); }
}  // namespace

// ---------------------------------------------------------------- BiquadSection

void BiquadSection::init(double rate, SectionKind sectionKind, double frequencyHz, double quality) {
    sampleRate = rate;
    kind = sectionKind;
    frequency = frequencyHz;
    q = quality;
    reset();
    // Must come before design(), which raises the offset to 1e-12 for a low-pass; set afterwards,
    // 1e-14 would overwrite that.
    denormalOffset = 1e-14;
    design();
}

void BiquadSection::setSampleRate(double rate) {
    sampleRate = rate;
    const double limitRate = detectorRate(rate);
    // The lowered corner is stored, so a later, higher rate does not bring the configured one
    // back. At 300000 Hz the limit is taken from 44100 Hz and is 22005.9 Hz.
    if (frequency > 0.499 * limitRate) frequency = 0.499 * limitRate;
    design();
}

void BiquadSection::design() {
    a1 = a2 = b0 = b1 = b2 = 1.0;
    if (frequency > 0.499 * sampleRate) frequency = 0.499 * sampleRate;
    // A pass-through keeps its coefficients at 1.0; tick and tickHeld4 return their input before
    // using them.
    if (kind == SectionKind::passThrough) return;
    double correctedQ = 0.0;
    if (kind == SectionKind::highPass) {
        // Q shrinks as the corner nears half the rate. At 40 Hz and 44100 Hz k is practically
        // zero; at the 0.499 limit it is about 0.987, so correctedQ stays above zero and alpha
        // finite.
        const double k = std::pow(frequency / (0.5001 * sampleRate), 6.0);
        correctedQ = (1.0 - k) * q;
    } else {
        const double k = std::pow(frequency / (0.50001 * sampleRate), 8.0);
        correctedQ = (1.0 - k) * q;
        // Each design of a low-pass also restarts the offset's sign at plus, while a high-pass
        // keeps the sign it had reached. This affects the lowest bits of what follows.
        denormalOffset = 1e-12;
    }
    const double w = kTwoPi * frequency / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / (2.0 * correctedQ);
    const double a0 = 1.0 + alpha;
    a1 = -2.0 * c / a0;
    a2 = (1.0 - alpha) / a0;
    if (kind == SectionKind::highPass) {
        b0 = b2 = (1.0 + c) * 0.5 / a0;
        b1 = -(1.0 + c) / a0;
    } else {
        b0 = b2 = (1.0 - c) * 0.5 / a0;
        b1 = (1.0 - c) / a0;
    }
}

void BiquadSection::reset() { x1 = x2 = y1 = y2 = 0.0; }

// The output is remembered with the offset d but returned without it, so the feedback path never
// settles into denormal numbers and the caller sees the plain result.
double BiquadSection::step(double u, double d) {
    const double y = b0 * u + b1 * x1 + b2 * x2 - a1 * y1 - a2 * y2;
    x2 = x1;
    x1 = u;
    y2 = y1;
    y1 = y + d;
    return y;
}

double BiquadSection::tick(double x) {
    if (kind == SectionKind::passThrough) return x;
    denormalOffset = -denormalOffset;
    const double d = denormalOffset;
    return step(x + d, d);
}

// Holds one input for four recursions: the sign flips once, the first three results only advance
// the history, and the fourth is returned. Four calls of tick would alternate the offset and give
// other low bits.
double BiquadSection::tickHeld4(double x) {
    if (kind == SectionKind::passThrough) return x;
    denormalOffset = -denormalOffset;
    const double d = denormalOffset;
    const double u = x + d;
    step(u, d);
    step(u, d);
    step(u, d);
    return step(u, d);
}

// Retunes without touching the history, so it can run for every sample. It uses q uncorrected,
// unlike design(), and clamps only a local copy: the frequency field keeps the value as asked.
void BiquadSection::setLowPassFrequency(double frequencyHz) {
    frequency = frequencyHz;
    double f = frequencyHz;
    if (f < 0.001) f = 0.001;
    if (f > 0.499 * sampleRate) f = 0.499 * sampleRate;
    const double w = kTwoPi * f / sampleRate;
    const double s = std::sin(w);
    const double c = std::cos(w);
    const double alpha = s / (2.0 * q);
    const double g = 1.0 / (1.0 + alpha);
    a1 = -2.0 * c * g;
    a2 = (1.0 - alpha) * g;
    b0 = b2 = (1.0 - c) * 0.5 * g;
    b1 = (1.0 - c) * g;
}

// --------------------------------------------------------------- NoiseGenerator

double NoiseGenerator::draw() {
    // The mask keeps the low 13 bits and the left shift clears the same 13, so the two halves join
    // without overlapping. The next two lines do the same with 20 and 17 bits.
    s1 = ((((s1 >> 9) ^ s1) >> 6) & 0x1FFFu) ^ (s1 << 13);
    s2 = ((((s2 >> 2) ^ s2) >> 7) & 0xFFFFFu) ^ (s2 << 20);
    s3 = ((((s3 >> 6) ^ s3) >> 8) & 0x1FFFFu) ^ (s3 << 17);
    lastWord = s1 ^ s2 ^ s3;
    // The factor is about 1 / 2^32: a word of 0 gives -1e-10, and 0x80000000 lands close to zero.
    return ((static_cast<double>(lastWord) * 2.3283064365e-10) * 2.0 - 1.0) * 1e-10;
}

// --------------------------------------------------------------- ReferenceModel

ReferenceModel::ReferenceModel() {
    meterLowPass.init(44100.0, SectionKind::lowPass, 2.0, 0.583);
    buildGainCurves();
    sidechainHighPassLeft.init(44100.0, SectionKind::highPass, 40.0, 0.3);
    sidechainHighPassRight.init(44100.0, SectionKind::highPass, 40.0, 0.3);
    fastPowerLowPass.init(44100.0, SectionKind::lowPass, 5.0, 0.5);
    slowPowerLowPass.init(44100.0, SectionKind::lowPass, 20.0, 0.5);
    optoLowPass.init(44100.0, SectionKind::lowPass, 1.0, 0.1);
    noise = NoiseGenerator{};
    meter = 1.0;

    // Program "Current": Valve, 3:1, Time 5, Compression 5, Output 0.
    workingProgram = {};
    workingProgram[0] = 1.0f;
    workingProgram[2] = static_cast<float>(3.0 / 6.0);
    workingProgram[4] = 0.5f;
    workingProgram[5] = 0.5f;
    workingProgram[6] = 0.0f;
    const std::array<float, 12> start = workingProgram;
    // These values give mode 2, ratio step 3, 0.05 s, a compression target of about 9.51 (step 25
    // of 40) and an output target of 1.
    for (int i = 0; i < 12; ++i) setParameter(i, start[i]);

    engineOffset = 1e-17;
    suspend();
}

void ReferenceModel::buildGainCurves() {
    for (int i = 0; i < kCurveSize; ++i) {
        // The table's input is i / 16, so entry 16 stands for a level of 1.0 and the last entry
        // for 255.9375.
        const double x = i * 256.0 / 4096.0;
        std::array<double, kCurveCount> t{};
        t[0] = 0.6 / (0.4 * x + 1.0) + 0.4;
        t[1] = 0.8 / (1.0 + 0.4 * x) + 0.2;
        t[2] = ((std::atan(1.2 * x) * 0.92 / 1.2 + 0.08 * x) * 0.3 + (0.9 * x / (0.35 * x + 1.0) + 0.1 * x) * 0.7) / x;
        t[3] =
            (0.35 * (0.05 * x + 0.95 * x / (0.35 * x + 1.0)) + (0.05 * x + std::atan(1.2 * x) * 0.95 / 1.2) * 0.65) / x;
        t[4] = (std::atan(1.2 * x) * 0.97 / 1.2 + 0.03 * x) / x;
        t[5] = ((std::tanh(x) * 0.982 + 0.018 * x) * 0.5 + (std::atan(1.2 * x) * 0.982 / 1.2 + 0.018 * x) * 0.5) / x;
        t[6] = (std::tanh(x) * 0.99 + 0.01 * x) / x;
        // Entry 0 is set by hand because curves 2 to 6 divide by x, which is zero there.
        for (int k = 0; k < kCurveCount; ++k) gainCurves[k][i] = i == 0 ? 1.0f : static_cast<float>(t[k]);
    }
}

void ReferenceModel::setSampleRate(double rate) { hostSampleRate = rate; }

// Smoothers, noise words and processedBefore are left alone, so a suspended model goes on with its
// gains where they were.
void ReferenceModel::suspend() {
    meterLowPass.reset();
    meterLowPass.design();
    for (BiquadSection* section :
         {&sidechainHighPassLeft, &sidechainHighPassRight, &optoLowPass, &fastPowerLowPass, &slowPowerLowPass}) {
        section->design();
        section->reset();
    }
    meter = 1.0;
    envelope = 0.0001;
}

void ReferenceModel::resume() {
    meterLowPass.setSampleRate(hostSampleRate);
    // Set after setSampleRate, which has just designed for the old corner; the design() that
    // follows is what puts 2.33 Hz into effect. This filter runs at the host's rate itself, the
    // detector's at detectorRate.
    meterLowPass.frequency = 0.7 * 1000.0 / 300.0;
    meterLowPass.design();
    meterLowPass.reset();

    engineOffset = 1e-17;
    const double rate = detectorRate(hostSampleRate);

    optoLowPass.setSampleRate(rate);
    optoLowPass.reset();

    fastPowerLowPass.setSampleRate(rate);
    fastPowerLowPass.frequency = 5.0;
    fastPowerLowPass.q = 0.5;
    fastPowerLowPass.design();
    fastPowerLowPass.reset();

    slowPowerLowPass.setSampleRate(rate);
    // The constructor configures 20 Hz here, so a model that has never been resumed detects
    // differently from one that has.
    slowPowerLowPass.frequency = 2.0;
    slowPowerLowPass.q = 0.5;
    slowPowerLowPass.design();
    slowPowerLowPass.reset();

    sidechainHighPassLeft.setSampleRate(rate);
    sidechainHighPassLeft.reset();
    sidechainHighPassRight.setSampleRate(rate);
    sidechainHighPassRight.reset();

    // Re-applying the program recomputes the targets only; once a block has been processed, the
    // smoothers glide on from their present values.
    const std::array<float, 12> program = workingProgram;
    for (int i = 0; i < 12; ++i) setParameter(i, program[i]);
}

// Out-of-range values are clamped before they are stored. Indices without a case are kept in the
// program but change nothing in the sound.
void ReferenceModel::setParameter(int index, float value) {
    if (index < 0 || index >= 12) return;
    if (value < 0.0f) value = 0.0f;
    if (value > 1.0f) value = 1.0f;
    normalised[index] = value;
    const double v = value;
    switch (index) {
        case 0: mode = roundHalfUp(2.0 * v); break;
        case 2: ratio = roundHalfUp(6.0 * v); break;
        case 4: timeConstantSeconds = std::pow(100.0, v) * 0.005; break;
        case 5: {
            const double x = std::pow(v, 0.7071);
            const int k = roundHalfUp(40.0 * x);
            // The 41 steps are a quarter of an octave apart in gain, from 0.125 at k = 0 to 128 at
            // k = 40.
            compressionTarget = std::pow(1024.0, k / 40.0) * 0.125;
            break;
        }
        case 6: {
            const int k = roundHalfUp(60.0 * v);
            // The base is 30 dB as a factor, so each of the 60 steps adds 0.5 dB: k = 15 gives 7.5
            // dB, or about 2.37.
            outputTarget = std::pow(31.622776601683793, k / 60.0);
            break;
        }
        default: break;
    }
    // The host only ever sees program 0, which is also the selected one here.
    workingProgram[index] = value;
}

double ReferenceModel::valveDrive(int ratioStep) {
    static constexpr std::array<double, 7> drive = {32.0 * 0.7, 22.6272 * 0.7, 8.0, 5.6568, 4.0, 2.82, 2.8};
    return drive[ratioStep];
}

double ReferenceModel::computeGain(double xL, double xR) {
    const double hL = sidechainHighPassLeft.tick(xL);
    const double hR = sidechainHighPassRight.tick(xR);
    const double power = (hR * hR + hL * hL) * 0.7071;
    double fast = fastPowerLowPass.tick(power);
    double slow = slowPowerLowPass.tick(power);
    // The floors keep the quotient below defined in silence. Equal fast and slow power gives r =
    // 0.2 and releaseQ of about 0.77; a sudden rise pushes releaseQ towards 4.1.
    if (fast < 1e-6) fast = 1e-6;
    if (slow < 1e-6) slow = 1e-6;
    const double r = 0.2 * fast / slow;
    const double releaseQ = 4.0 * r / (r + 1.0) + 0.1;
    const double cutoff = releaseQ * 0.7 / timeConstantSeconds;
    optoLowPass.setLowPassFrequency(cutoff);
    // A rising signal gets ten recursions in this sample (4 + 4 + 1 and the one below), a falling
    // one a single recursion, which makes the attack faster than the release at the same cutoff.
    if (envelope < power) {
        envelope = optoLowPass.tickHeld4(power);
        envelope = optoLowPass.tickHeld4(power);
        envelope = optoLowPass.tick(power);
    }
    envelope = optoLowPass.tick(power);
    if (envelope < 0.001) envelope = 0.001;
    const double level = std::sqrt(envelope);
    // Adding 0.5 picks the nearest entry: level 1.0 gives 16.5 and entry 16. With the envelope's
    // floor of 0.001 the smallest position is about 1.006, so entry 0 is not reached.
    const double position = level * 16.0 + 0.5;
    int entry = position >= kCurveSize - 1 ? kCurveSize - 1 : static_cast<int>(position);
    if (entry < 0) entry = 0;
    return static_cast<double>(gainCurves[ratio][entry]);
}

template <typename Sample>
void ReferenceModel::compressBlock(const Sample* inL, const Sample* inR, Sample* outL, Sample* outR, int frames) {
    if (ratio < 0) ratio = 0;
    if (ratio > 6) ratio = 6;
    const double b = valveDrive(ratio);
    const double a = 1.0 / b;
    auto shape = [a, b](double y) {
        if (y >= 0.0) return b * std::atan(a * y);
        // Both branches have slope 1 at zero, so they join smoothly; they level off at about 1.571
        // b above and -1.5625 b below.
        return b * std::tanh(-0.64 * a * y) / -0.64;
    };
    for (int k = 0; k < frames; ++k) {
        engineOffset = -engineOffset;
        const double d = engineOffset;
        // Moves 0.1 % of the remaining way per sample, whatever the sample rate.
        compressionGainSmoothed = compressionGainSmoothed + (compressionTarget - compressionGainSmoothed) * 0.001 + d;
        inverseCompressionGain = 1.0 / compressionGainSmoothed;
        outputGainSmoothed = outputGainSmoothed + (outputTarget - outputGainSmoothed) * 0.001 + d;
        // Both inputs are read before either output is written, so a block may be processed in
        // place.
        const double left = inL[k];
        const double right = inR[k];
        // Left draws first; swapping the two draws would give each channel the other's noise.
        const double noiseL = noise.draw();
        const double noiseR = noise.draw();
        const double xL = compressionGainSmoothed * left + noiseL;
        const double xR = compressionGainSmoothed * right + noiseR;
        const double gain = computeGain(xL, xR);
        meter = meterLowPass.tick(gain);
        double yL = xL * gain;
        double yR = xR * gain;
        if (mode == 2) {
            yL = shape(yL);
            yR = shape(yR);
        }
        outL[k] = static_cast<Sample>(outputGainSmoothed * (inverseCompressionGain * yL));
        outR[k] = static_cast<Sample>(outputGainSmoothed * (inverseCompressionGain * yR));
    }
}

template <typename Sample>
void ReferenceModel::process(Sample** inputs, Sample** outputs, int frames, bool input1Connected,
                             bool output1Connected) {
    const Sample* inL = inputs[0];
    const Sample* inR = input1Connected ? inputs[1] : inputs[0];
    Sample* outL = outputs[0];
    Sample* outR = output1Connected ? outputs[1] : outputs[0];
    // An empty block returns before the smoothers are settled, so it does not use up that one
    // chance.
    if (frames <= 0) return;
    // The first block with samples puts both smoothers on their targets of the
    // moment, whichever mode it runs in; nothing later does.
    if (!processedBefore) {
        compressionGainSmoothed = compressionTarget;
        outputGainSmoothed = outputTarget;
        inverseCompressionGain = 1.0 / compressionGainSmoothed;
        processedBefore = true;
    }
    if (mode == 0) {
        for (int k = 0; k < frames; ++k) {
            const Sample left = inL[k];
            const Sample right = inR[k];
            outL[k] = left;
            outR[k] = right;
            // Off mode lets the meter glide back to 1 while detector, noise and smoothers stand
            // still.
            meter = meterLowPass.tick(1.0);
        }
        return;
    }
    compressBlock(inL, inR, outL, outR, frames);
}

void ReferenceModel::processReplacing(float** inputs, float** outputs, int frames, bool input1Connected,
                                      bool output1Connected) {
    process(inputs, outputs, frames, input1Connected, output1Connected);
}

void ReferenceModel::processDoubleReplacing(double** inputs, double** outputs, int frames, bool input1Connected,
                                            bool output1Connected) {
    process(inputs, outputs, frames, input1Connected, output1Connected);
}

}  // namespace reference
