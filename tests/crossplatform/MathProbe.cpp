// warmdial-math-probe: evaluates the double-precision maths functions the
// plug-in calls, over the arguments it calls them with, and the engine's own
// gain tables built from them, and writes every result to a series file.
// Laid beside another platform's file it shows which function gives a
// different last bit where, and whether that reaches the tabulated gains.
//
//   warmdial-math-probe OUTPUT
#include <cmath>
#include <cstdio>
#include <functional>
#include <string>
#include <vector>

#include "engine/GainCurves.h"
#include "tests/crossplatform/SeriesFile.h"

namespace {

using crossplatform::Series;

// Arguments spaced evenly on a logarithmic scale from low to high, made by
// repeated multiplication so that they are the same bits everywhere.
std::vector<double> logSweep(double low, double high, int count) {
    std::vector<double> x;
    x.reserve(static_cast<std::size_t>(count));
    // ratio^(count-1) = high/low, found by bisection in plain arithmetic.
    double lowRatio = 1.0, highRatio = high / low;
    for (int i = 0; i < 200; ++i) {
        const double mid = 0.5 * (lowRatio + highRatio);
        double reach = low;
        for (int k = 1; k < count; ++k) reach *= mid;
        (reach < high ? lowRatio : highRatio) = mid;
    }
    double value = low;
    for (int k = 0; k < count; ++k, value *= lowRatio) x.push_back(value);
    return x;
}

Series probe(const char* name, const std::vector<double>& arguments, const std::function<double(double)>& f) {
    Series s;
    s.name = name;
    for (double x : arguments) s.add(f(x));
    return s;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: warmdial-math-probe OUTPUT\n");
        return 2;
    }
    constexpr int kCount = 200000;
    std::vector<Series> series;

    // Filter design: the angle 2 pi f / rate, from the slowest opto cutoff to
    // just below half the rate.
    // The engine takes sine and cosine of one angle together, which the
    // compiler turns into one sincos call; so does this.
    const std::vector<double> angles = logSweep(1e-7, 3.14, kCount);
    Series sine, cosine;
    sine.name = "sin(filter angle)";
    cosine.name = "cos(filter angle)";
    for (double w : angles) {
        const double s = std::sin(w);
        const double c = std::cos(w);
        sine.add(s);
        cosine.add(c);
    }
    series.push_back(std::move(sine));
    series.push_back(std::move(cosine));

    // Gain curves (atan(1.2 x), tanh(x) for levels up to 256) and the Valve
    // shaper (atan(a y) and tanh(0.64 a y) for driven levels far beyond).
    const std::vector<double> levels = logSweep(1e-6, 1e4, kCount);
    series.push_back(probe("atan(level)", levels, [](double x) { return std::atan(x); }));
    series.push_back(probe("tanh(level)", levels, [](double x) { return std::tanh(x); }));

    // Parameter conversions: 100^v and v^0.7071 on the float grid of a knob,
    // 1024^(k/40) and the 30 dB gain to the k/60; the corner limits of the
    // filter design, (f / half rate) to the 6th and 8th.
    std::vector<double> knob;
    for (int i = 0; i <= 65536; ++i) knob.push_back(static_cast<double>(static_cast<float>(i / 65536.0)));
    series.push_back(probe("pow(100, knob)", knob, [](double v) { return std::pow(100.0, v); }));
    series.push_back(probe("pow(knob, 0.7071)", knob, [](double v) { return std::pow(v, 0.7071); }));
    std::vector<double> steps40, steps60;
    for (int k = 0; k <= 40; ++k) steps40.push_back(k / 40.0);
    for (int k = 0; k <= 60; ++k) steps60.push_back(k / 60.0);
    series.push_back(probe("pow(1024, k/40)", steps40, [](double e) { return std::pow(1024.0, e); }));
    series.push_back(probe("pow(30 dB, k/60)", steps60, [](double e) { return std::pow(31.622776601683793, e); }));
    const std::vector<double> cornerRatios = logSweep(1e-9, 0.998, kCount / 4);
    series.push_back(probe("pow(corner, 6)", cornerRatios, [](double r) { return std::pow(r, 6.0); }));
    series.push_back(probe("pow(corner, 8)", cornerRatios, [](double r) { return std::pow(r, 8.0); }));
    series.push_back(probe("sqrt(envelope)", levels, [](double x) { return std::sqrt(x); }));

    // What the engine tabulates from atan and tanh, stored as float.
    engine::GainCurveSet curves;
    engine::buildGainCurves(curves);
    for (int k = 0; k < engine::kRatioSteps; ++k) {
        Series s;
        s.name = "gain table ";
        s.name += std::to_string(k);
        for (float g : curves[k]) s.add(g);
        series.push_back(std::move(s));
    }

    std::string error;
    if (!crossplatform::writeSeriesFile(argv[1], series, &error)) {
        std::fprintf(stderr, "warmdial-math-probe: %s\n", error.c_str());
        return 1;
    }
    std::printf("warmdial-math-probe: %zu series written to %s\n", series.size(), argv[1]);
    return 0;
}
