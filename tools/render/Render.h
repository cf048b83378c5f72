// The audio run: a sound file through one plug-in instance, block by block,
// as a host's audio thread would feed it, with the levels measured on the way.
#pragma once

#include <cstdint>

#include "tools/host/HostedPlugin.h"
#include "tools/render/SoundFile.h"

namespace render {

struct RenderSettings {
    int blockFrames = 512;
    bool doublePrecision = false;  // processDoubleReplacing instead of processReplacing
    bool showProgress = false;
    double outputGainDb = 0.0;  // make-up gain the plug-in adds after compressing, taken out of the reduction
};

struct LevelSummary {
    std::int64_t frames = 0;
    double inputPeak = 0.0;  // linear, largest absolute sample of any channel
    double outputPeak = 0.0;
    double maxGainReductionDb = 0.0;
    double averageGainReductionDb = 0.0;  // over the windows that carry signal
    std::int64_t measuredWindows = 0;
    std::int64_t clippedSamples = 0;  // beyond full scale, in an output that stores integers
};

/** Length of the windows the gain reduction is measured on. */
constexpr double kMeterWindowSeconds = 0.010;
/** Windows whose input RMS is below this count as silence and are left out of the average. */
constexpr double kSilenceDbfs = -60.0;

/**
 * Runs the whole input through the plug-in, which must be resumed at the
 * file's rate with its parameters set, and writes every block to output.
 * Mono files need the instance's host to report pin 1 as not connected.
 * Returns false with a reason in error when a file operation fails.
 */
bool renderFile(const host::HostedPlugin& plugin, SoundFile& input, SoundFile& output, const RenderSettings& settings,
                LevelSummary* summary, std::string* error);

/** A level in dBFS, "-inf" for digital silence. */
std::string dbfsText(double linear);

}  // namespace render
