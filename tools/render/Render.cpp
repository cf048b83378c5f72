#include "tools/render/Render.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <vector>

namespace render {

namespace {

double dbOfMeanSquare(double meanSquare) { return 10.0 * std::log10(std::max(meanSquare, 1e-30)); }

/**
 * Gain reduction as the host can see it: the level change from input to output
 * on short windows, less the Output gain the plug-in adds on purpose.
 */
class GainReductionMeter {
public:
    GainReductionMeter(int sampleRate, double outputGainDb, std::vector<WindowLevels>* windowsKept)
        : windowFrames(std::max<std::int64_t>(1, std::llround(sampleRate * kMeterWindowSeconds))),
          makeUpDb(outputGainDb),
          silenceMeanSquare(std::pow(10.0, kSilenceDbfs / 10.0)),
          kept(windowsKept) {}

    void addFrame(double inputSquares, double outputSquares, int channels) {
        inputSum += inputSquares / channels;
        outputSum += outputSquares / channels;
        if (++framesInWindow == windowFrames) closeWindow();
    }

    void finish() {
        if (framesInWindow > 0) closeWindow();
    }

    void fill(LevelSummary* summary) const {
        summary->maxGainReductionDb = maxReductionDb;
        summary->averageGainReductionDb = windows > 0 ? reductionSumDb / static_cast<double>(windows) : 0.0;
        summary->measuredWindows = windows;
    }

private:
    void closeWindow() {
        const double inputMeanSquare = inputSum / static_cast<double>(framesInWindow);
        const double outputMeanSquare = outputSum / static_cast<double>(framesInWindow);
        double reductionDb = -1.0;
        if (inputMeanSquare > silenceMeanSquare) {
            // A window the plug-in silenced completely is as much reduction as we can express.
            const double changeDb = dbOfMeanSquare(outputMeanSquare) - dbOfMeanSquare(inputMeanSquare);
            reductionDb = std::max(0.0, -(changeDb - makeUpDb));
            maxReductionDb = std::max(maxReductionDb, reductionDb);
            reductionSumDb += reductionDb;
            ++windows;
        }
        if (kept) {
            kept->push_back({static_cast<float>(dbOfMeanSquare(inputMeanSquare)),
                             static_cast<float>(dbOfMeanSquare(outputMeanSquare)), static_cast<float>(reductionDb)});
        }
        inputSum = outputSum = 0.0;
        framesInWindow = 0;
    }

    const std::int64_t windowFrames;
    const double makeUpDb;
    const double silenceMeanSquare;
    std::vector<WindowLevels>* const kept;
    double inputSum = 0.0;  // sums of squares over the open window
    double outputSum = 0.0;
    std::int64_t framesInWindow = 0;
    double maxReductionDb = 0.0;
    double reductionSumDb = 0.0;
    std::int64_t windows = 0;
};

std::string clockText(double seconds) {
    const long long whole = std::llround(std::max(0.0, seconds));
    char text[32];
    if (whole >= 3600) {
        std::snprintf(text, sizeof text, "%lld:%02lld:%02lld", whole / 3600, whole / 60 % 60, whole % 60);
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", whole / 60, whole % 60);
    }
    return text;
}

/** A bar on the terminal with the speed and the time left; draws nothing when not enabled. */
class ProgressBar {
public:
    using Clock = std::chrono::steady_clock;
    ProgressBar(bool enabled, std::int64_t totalFrames, int sampleRate)
        : shown(enabled && totalFrames > 0), total(totalFrames), rate(sampleRate), started(Clock::now()) {}
    ~ProgressBar() {
        if (drawn) std::fputs("\r\033[K", stderr);  // leave the terminal line clean
    }

    void update(std::int64_t done) {
        if (!shown) return;
        const Clock::time_point now = Clock::now();
        // Short renders finish before a bar would help; long ones redraw a few times a second.
        if (now - started < std::chrono::milliseconds(300) || now - lastDrawn < std::chrono::milliseconds(200)) return;
        lastDrawn = now;
        const double elapsed = std::chrono::duration<double>(now - started).count();
        const double fraction = std::min(1.0, static_cast<double>(done) / static_cast<double>(total));
        const double speed = static_cast<double>(done) / rate / elapsed;  // seconds of audio per second
        const double left = speed > 0.0 ? static_cast<double>(total - done) / rate / speed : 0.0;
        constexpr int kWidth = 30;
        char bar[kWidth + 1];
        const int filled = static_cast<int>(fraction * kWidth);
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = 0;
        std::fprintf(stderr, "\r\033[Kwarmdial-render: [%s] %3d%%  %.0fx real time, %s left", bar,
                     static_cast<int>(fraction * 100.0), speed, clockText(left).c_str());
        std::fflush(stderr);
        drawn = true;
    }

private:
    const bool shown;
    const std::int64_t total;
    const int rate;
    const Clock::time_point started;
    Clock::time_point lastDrawn{};
    bool drawn = false;
};

void process(const host::HostedPlugin& plugin, float** in, float** out, int frames) {
    plugin.processReplacing(in, out, frames);
}
void process(const host::HostedPlugin& plugin, double** in, double** out, int frames) {
    plugin.processDoubleReplacing(in, out, frames);
}

template <typename Sample>
bool run(const host::HostedPlugin& plugin, SoundFile& input, SoundFile& output, const RenderSettings& settings,
         bool keepWindows, LevelSummary* summary, std::string* error) {
    const int channels = input.channels();
    const int block = settings.blockFrames;
    std::vector<Sample> interleavedIn(static_cast<size_t>(block) * channels);
    std::vector<Sample> interleavedOut(interleavedIn.size());
    std::vector<int> integersOut(interleavedIn.size());
    std::vector<Sample> inLeft(block), inRight(block), outLeft(block), outRight(block);

    // A mono file goes in as one channel: the plug-in has been told that pin 1
    // is not connected, and both entries point at the same buffer should it
    // look there all the same.
    Sample* inputs[2] = {inLeft.data(), channels == 2 ? inRight.data() : inLeft.data()};
    Sample* outputs[2] = {outLeft.data(), channels == 2 ? outRight.data() : outLeft.data()};

    *summary = LevelSummary();
    GainReductionMeter meter(input.sampleRate(), settings.outputGainDb, keepWindows ? &summary->windows : nullptr);
    ProgressBar progress(settings.showProgress, input.frames(), input.sampleRate());
    const int bits = output.integerBits();
    const bool integers = output.storesIntegers();
    Quantizer quantizer(bits > 0 ? bits : 24, settings.dither && bits > 0 && bits <= 16, channels);

    for (;;) {
        if (settings.stopRequested && settings.stopRequested()) {
            *error = "stopped before the end";
            return false;
        }
        const sf_count_t frames = input.read(interleavedIn.data(), block);
        if (frames <= 0) break;
        for (sf_count_t i = 0; i < frames * channels; ++i) {
            // A NaN or an infinity would stay in the detector for good: it goes in as silence, counted.
            if (!std::isfinite(interleavedIn[i])) {
                interleavedIn[i] = 0;
                ++summary->nonFiniteInput;
            }
        }
        for (sf_count_t i = 0; i < frames; ++i) {
            inLeft[i] = interleavedIn[i * channels];
            if (channels == 2) inRight[i] = interleavedIn[i * channels + 1];
        }
        process(plugin, inputs, outputs, static_cast<int>(frames));
        for (sf_count_t i = 0; i < frames; ++i) {
            double inputSquares = 0.0, outputSquares = 0.0;
            for (int c = 0; c < channels; ++c) {
                Sample out = outputs[c][i];
                if (!std::isfinite(out)) {
                    out = 0;
                    ++summary->nonFiniteOutput;
                }
                const sf_count_t at = i * channels + c;
                interleavedOut[at] = out;
                const double x = interleavedIn[at];
                const double y = out;
                summary->inputPeak = std::max(summary->inputPeak, std::fabs(x));
                summary->outputPeak = std::max(summary->outputPeak, std::fabs(y));
                if (integers) {
                    integersOut[at] = quantizer.quantize(y, c);
                } else if (std::fabs(y) > 1.0) {
                    ++summary->aboveFullScale;
                }
                inputSquares += x * x;
                outputSquares += y * y;
            }
            meter.addFrame(inputSquares, outputSquares, channels);
        }
        const sf_count_t written =
            integers ? output.write(integersOut.data(), frames) : output.write(interleavedOut.data(), frames);
        if (written != frames) {
            *error = "cannot write the output: " + output.lastError();
            return false;
        }
        summary->frames += frames;
        progress.update(summary->frames);
    }
    summary->clippedSamples = quantizer.clipped();
    meter.finish();
    meter.fill(summary);
    return true;
}

}  // namespace

bool renderFile(const host::HostedPlugin& plugin, SoundFile& input, SoundFile& output, const RenderSettings& settings,
                bool keepWindows, LevelSummary* summary, std::string* error) {
    return settings.doublePrecision ? run<double>(plugin, input, output, settings, keepWindows, summary, error)
                                    : run<float>(plugin, input, output, settings, keepWindows, summary, error);
}

std::string dbfsText(double linear) {
    if (!(linear > 0.0)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(linear));
    return text;
}

Quantizer::Quantizer(int bits, bool dither, int channels)
    : bits(bits), dither(dither), scale(std::ldexp(1.0, bits - 1)), state(static_cast<size_t>(channels)) {
    for (size_t c = 0; c < state.size(); ++c) state[c] = 0x9E3779B97F4A7C15ull * (c + 1);
}

double Quantizer::nextUniform(int channel) {
    // xorshift64*: plenty for noise, and the same sequence on every platform.
    std::uint64_t& x = state[static_cast<size_t>(channel)];
    x ^= x >> 12;
    x ^= x << 25;
    x ^= x >> 27;
    return static_cast<double>((x * 0x2545F4914F6CDD1Dull) >> 11) * 0x1.0p-53;
}

int Quantizer::quantize(double sample, int channel) {
    const double largest = scale - 1.0;
    double scaled = sample * scale;
    if (scaled >= largest + 0.5 || scaled < -scale - 0.5) {  // no step of the format is that far out
        ++clippedCount;
        scaled = std::clamp(scaled, -scale, largest);
    } else if (dither && scaled != std::floor(scaled)) {
        scaled = std::clamp(std::floor(scaled + nextUniform(channel) - nextUniform(channel) + 0.5), -scale, largest);
    } else {
        scaled = std::floor(scaled + 0.5);
        if (scaled > largest) scaled = largest;
    }
    return static_cast<int>(static_cast<std::int64_t>(scaled) * (std::int64_t{1} << (32 - bits)));
}

}  // namespace render
