/*
 * Converts normalised 0..1 parameter values into the numbers the engine uses and into display
 * text. Nothing here keeps state: each conversion works from its arguments and the constant tables
 * alone. The texts of Process and Ratio come from engine indices handed in by the caller, while
 * Time, Compression and Output are worked out again from the normalised value on a grid of their
 * own.
 */
#include "formats/vst2/ParameterModel.h"

#include <cmath>
#include <cstring>

namespace plugin {

namespace {

constexpr const char* kProcessTexts[] = {"Off", "Clear", "Valve"};
constexpr const char* kRatioTexts[] = {"1.2:1", "1.5:1", "2:1", "3:1", "4:1", "6:1", "10:1"};
constexpr double kCompressionCurve = 0.7071;  // the decimal constant, not 1/sqrt(2)
constexpr double kThirtyDbGain = 31.622776601683793;

std::int32_t roundHalfUp(double x) { return static_cast<std::int32_t>(x + 0.5); }

// Displays are computed from the normalised value on the grid of each knob.
float gridValue(float value, double steps, float scale) {
    // Output at 0.33 gives 60 * 0.33 = 19.8, rounded to 20, then divided by 2 to show 10.00.
    return static_cast<float>(roundHalfUp(steps * value)) / scale;
}

// The + 1 takes the terminator along. The longest table entries have five characters, so the
// caller's buffer needs at least six bytes for them.
void copyText(const char* source, char* text) { std::memcpy(text, source, std::strlen(source) + 1); }

}  // namespace

std::int32_t processModeFor(float value) { return roundHalfUp(2.0 * value); }

std::int32_t ratioIndexFor(float value) { return roundHalfUp(6.0 * value); }

// Exponential, so the middle of the range is the geometric mean: 0.5 gives 10 * 0.005 = 0.05 s.
double timeConstantFor(float value) { return std::pow(100.0, static_cast<double>(value)) * 0.005; }

double compressionGainFor(float value) {
    // The curve bends the value before it is rounded, so the steps have equal gain ratios but
    // unequal widths along the control. At 0.25, x is about 0.375 and k is 15, for a gain of about
    // 1.68; four steps double the gain.
    const double x = std::pow(static_cast<double>(value), kCompressionCurve);
    const std::int32_t k = roundHalfUp(40.0 * x);
    return std::pow(1024.0, k / 40.0) * 0.125;
}

double outputGainFor(float value) {
    const std::int32_t k = roundHalfUp(60.0 * value);
    return std::pow(kThirtyDbGain, k / 60.0);
}

const char* parameterName(std::int32_t index) {
    switch (index) {
    case kProcess: return "Process";
    case kRatio: return "Ratio";
    case kTime: return "Time";
    case kCompression: return "Compression";
    case kOutput: return "Output";
    default: return " ";
    }
}

void formatParameterDisplay(std::int32_t index, float value, std::int32_t processMode, std::int32_t ratioIndex,
                            char* text) {
    switch (index) {
    case kProcess:
        copyText(processMode >= 0 && processMode <= 2 ? kProcessTexts[processMode] : " ", text);
        return;
    case kRatio:
        copyText(ratioIndex >= 0 && ratioIndex <= 6 ? kRatioTexts[ratioIndex] : " ", text);
        return;
    case kTime:
        // Shown in half units from 0 to 10, although timeConstantFor uses the unrounded value.
        formatTwoDecimals(gridValue(value, 20.0, 2.0f), text);
        return;
    case kCompression:
        // The grid is linear, without the curve of compressionGainFor: 0.25 shows 2.50, yet its
        // gain uses step 15, not 10.
        formatTwoDecimals(gridValue(value, 40.0, 4.0f), text);
        return;
    case kOutput:
        formatTwoDecimals(gridValue(value, 60.0, 2.0f), text);
        return;
    default:
        copyText(" ", text);
        return;
    }
}

void formatTwoDecimals(float number, char* text) {
    // The numbers are multiples of 0.25 up to 30, exact in float, so the
    // hundredths are an exact integer.
    const auto hundredths = static_cast<long>(std::lround(static_cast<double>(number) * 100.0));
    const long whole = hundredths / 100;
    const long fraction = hundredths % 100;
    char digits[24];
    int length = 0;
    long rest = whole;
    // Digits come out last first and are reversed below; do-while makes a whole part of 0 still
    // yield one digit.
    do {
        digits[length++] = static_cast<char>('0' + rest % 10);
        rest /= 10;
    } while (rest > 0);
    int out = 0;
    while (length > 0) text[out++] = digits[--length];
    text[out++] = '.';
    text[out++] = static_cast<char>('0' + fraction / 10);
    text[out++] = static_cast<char>('0' + fraction % 10);
    text[out] = 0;
}

float snapToPositions(float value, int positions) {
    // Needs at least two positions, as steps is the divisor. With three, 0.3 gives 2 * 0.3 + 0.5 =
    // 1.1, truncated to 1, and so 0.5.
    const float steps = static_cast<float>(positions - 1);
    return static_cast<float>(static_cast<std::int32_t>(steps * value + 0.5f)) / steps;
}

}  // namespace plugin
