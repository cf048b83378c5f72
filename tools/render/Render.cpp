#include "tools/render/Render.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <vector>

namespace render {

namespace {

/**
 * Gain reduction as the host can see it: the level change from input to output
 * on short windows, less the Output gain the plug-in adds on purpose.
 */
class GainReductionMeter {
public:
    GainReductionMeter(int sampleRate, double outputGainDb)
        : windowFrames(std::max<std::int64_t>(1, std::llround(sampleRate * kMeterWindowSeconds))),
          makeUpDb(outputGainDb),
          silenceMeanSquare(std::pow(10.0, kSilenceDbfs / 10.0)) {}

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
        if (inputMeanSquare > silenceMeanSquare) {
            // A window the plug-in silenced completely is as much reduction as we can express.
            const double changeDb = 10.0 * std::log10(std::max(outputMeanSquare, 1e-30) / inputMeanSquare);
            const double reductionDb = std::max(0.0, -(changeDb - makeUpDb));
            maxReductionDb = std::max(maxReductionDb, reductionDb);
            reductionSumDb += reductionDb;
            ++windows;
        }
        inputSum = outputSum = 0.0;
        framesInWindow = 0;
    }

    const std::int64_t windowFrames;
    const double makeUpDb;
    const double silenceMeanSquare;
    double inputSum = 0.0;  // sums of squares over the open window
    double outputSum = 0.0;
    std::int64_t framesInWindow = 0;
    double maxReductionDb = 0.0;
    double reductionSumDb = 0.0;
    std::int64_t windows = 0;
};

/** A bar on the terminal for long files; silent when stderr is not a terminal. */
class ProgressBar {
public:
    ProgressBar(bool enabled, std::int64_t totalFrames) : shown(enabled && totalFrames > 0), total(totalFrames) {}
    ~ProgressBar() {
        if (drawn) std::fputs("\r\033[K", stderr);  // leave the terminal line clean
    }

    void update(std::int64_t done) {
        if (!shown) return;
        const int percent = static_cast<int>(std::min<std::int64_t>(100, done * 100 / total));
        if (percent == lastPercent) return;
        lastPercent = percent;
        constexpr int kWidth = 40;
        char bar[kWidth + 1];
        const int filled = percent * kWidth / 100;
        for (int i = 0; i < kWidth; ++i) bar[i] = i < filled ? '#' : '.';
        bar[kWidth] = 0;
        std::fprintf(stderr, "\rwarmdial-render: [%s] %3d%%", bar, percent);
        std::fflush(stderr);
        drawn = true;
    }

private:
    const bool shown;
    const std::int64_t total;
    int lastPercent = -1;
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
         LevelSummary* summary, std::string* error) {
    const int channels = input.channels();
    const int block = settings.blockFrames;
    std::vector<Sample> interleavedIn(static_cast<size_t>(block) * channels);
    std::vector<Sample> interleavedOut(interleavedIn.size());
    std::vector<Sample> inLeft(block), inRight(block), outLeft(block), outRight(block);

    // A mono file goes in as one channel: the plug-in has been told that pin 1
    // is not connected, and both entries point at the same buffer should it
    // look there all the same.
    Sample* inputs[2] = {inLeft.data(), channels == 2 ? inRight.data() : inLeft.data()};
    Sample* outputs[2] = {outLeft.data(), channels == 2 ? outRight.data() : outLeft.data()};

    GainReductionMeter meter(input.sampleRate(), settings.outputGainDb);
    ProgressBar progress(settings.showProgress, input.frames());
    const bool clips = output.storesIntegers();
    *summary = LevelSummary();

    for (;;) {
        const sf_count_t frames = input.read(interleavedIn.data(), block);
        if (frames <= 0) break;
        for (sf_count_t i = 0; i < frames; ++i) {
            inLeft[i] = interleavedIn[i * channels];
            if (channels == 2) inRight[i] = interleavedIn[i * channels + 1];
        }
        process(plugin, inputs, outputs, static_cast<int>(frames));
        for (sf_count_t i = 0; i < frames; ++i) {
            double inputSquares = 0.0, outputSquares = 0.0;
            for (int c = 0; c < channels; ++c) {
                const Sample out = outputs[c][i];
                interleavedOut[i * channels + c] = out;
                const double x = interleavedIn[i * channels + c];
                const double y = out;
                summary->inputPeak = std::max(summary->inputPeak, std::fabs(x));
                summary->outputPeak = std::max(summary->outputPeak, std::fabs(y));
                if (clips && std::fabs(y) > 1.0) ++summary->clippedSamples;
                inputSquares += x * x;
                outputSquares += y * y;
            }
            meter.addFrame(inputSquares, outputSquares, channels);
        }
        if (output.write(interleavedOut.data(), frames) != frames) {
            *error = "cannot write the output: " + output.lastError();
            return false;
        }
        summary->frames += frames;
        progress.update(summary->frames);
    }
    meter.finish();
    meter.fill(summary);
    return true;
}

}  // namespace

bool renderFile(const host::HostedPlugin& plugin, SoundFile& input, SoundFile& output, const RenderSettings& settings,
                LevelSummary* summary, std::string* error) {
    return settings.doublePrecision ? run<double>(plugin, input, output, settings, summary, error)
                                    : run<float>(plugin, input, output, settings, summary, error);
}

std::string dbfsText(double linear) {
    if (!(linear > 0.0)) return "-inf";
    char text[32];
    std::snprintf(text, sizeof text, "%.2f", 20.0 * std::log10(linear));
    return text;
}

}  // namespace render
