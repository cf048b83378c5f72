// Times the engine's block loop per mode and signal, and reports how many
// times faster than real time it runs at 44.1 kHz.
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

#include "engine/CompressorEngine.h"

namespace {

constexpr double kRate = 44100.0;
constexpr int kSeconds = 10;
constexpr int kBlock = 512;

// Builds a new engine for each measurement, so no envelope or filter state passes from one signal
// to the next. Set-up and buffer allocation happen before the clock starts.
double secondsFor(engine::ProcessMode mode, const std::vector<float>& left, const std::vector<float>& right) {
    engine::CompressorEngine compressor;
    compressor.setProcessMode(mode);
    compressor.setRatioIndex(3);
    compressor.setTimeConstant(0.05);
    compressor.setCompressionGain(9.5);
    compressor.setOutputGain(1.0);
    compressor.settleGainSmoothers();
    compressor.resume(kRate);
    std::vector<float> outL(kBlock), outR(kBlock);
    const auto start = std::chrono::steady_clock::now();
    // Only whole blocks are processed: of 441000 frames, 861 blocks cover 440832 and the last 168
    // are left out.
    for (std::size_t k = 0; k + kBlock <= left.size(); k += kBlock)
        compressor.processFloat(&left[k], &right[k], outL.data(), outR.data(), kBlock);
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main() {
    const std::size_t frames = static_cast<std::size_t>(kRate) * kSeconds;
    std::vector<float> noiseL(frames), noiseR(frames), silence(frames, 0.0f), tailL(frames), denormal(frames);
    unsigned state = 12345;
    for (std::size_t k = 0; k < frames; ++k) {
        state = state * 1664525u + 1013904223u;
        // The upper 24 bits fit a float exactly; dividing by 2^24 and subtracting 0.5 gives values
        // from -0.5 up to just below 0.5.
        noiseL[k] = static_cast<float>(state >> 8) / 16777216.0f - 0.5f;
        noiseR[k] = -noiseL[k];
        // The envelope falls by a factor of e every 0.1 s, and after about 8.7 s it is below the
        // smallest normal float.
        tailL[k] = static_cast<float>(0.5 * std::exp(-static_cast<double>(k) / 4410.0)) * noiseL[k];
        // 1e-39 is below the smallest normal float, about 1.18e-38, so every sample is subnormal.
        denormal[k] = (k & 1 ? 1.0f : -1.0f) * 1e-39f;
    }
    const struct { const char* name; engine::ProcessMode mode; } modes[] = {
        {"Off", engine::kProcessOff}, {"Clear", engine::kProcessClear}, {"Valve", engine::kProcessValve}};
    std::printf("%-6s %-10s %10s %12s %10s\n", "mode", "signal", "seconds", "x realtime", "/ noise");
    for (const auto& m : modes) {
        const double reference = secondsFor(m.mode, noiseL, noiseR);
        const struct { const char* name; const std::vector<float>* l; const std::vector<float>* r; } signals[] = {
            {"noise", &noiseL, &noiseR}, {"tail", &tailL, &tailL}, {"silence", &silence, &silence},
            {"subnormal", &denormal, &denormal}};
        for (const auto& s : signals) {
            // The noise row reuses the reference run, recognised by its address, so its ratio is
            // exactly 1.
            const double t = s.l == &noiseL ? reference : secondsFor(m.mode, *s.l, *s.r);
            std::printf("%-6s %-10s %10.4f %12.1f %10.3f\n", m.name, s.name, t, kSeconds / t, t / reference);
        }
    }
    return 0;
}
