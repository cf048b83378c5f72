// Pictures drawn with cairo: the levels of a render over time, and the
// static curves of the seven Ratio steps.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "tools/render/Render.h"

namespace render {

/** True for the file names --plot writes: .png and .svg. */
bool plotFormatKnown(const std::string& path);

struct PlotData {
    double windowSeconds = 0.01;
    const std::vector<WindowLevels>* windows = nullptr;
    std::string title;     // "in.wav -> out.wav"
    std::string settings;  // the controls, as the summary shows them
};

/**
 * Two panels over the same time axis: input and output level (RMS on the
 * meter windows, dBFS), and below it the gain reduction (dB). False with a
 * reason when the file cannot be written.
 */
bool writePlot(const std::string& path, const PlotData& data, std::string* error);

struct Curve {
    std::string name;                              // "4:1"
    std::vector<std::pair<double, double>> points;  // input dB, output dB
};

/** Output level over input level for each curve, on equal dB axes. */
bool writeCurvePlot(const std::string& path, const std::string& title, const std::string& axisName,
                    const std::vector<Curve>& curves, std::string* error);

}  // namespace render
