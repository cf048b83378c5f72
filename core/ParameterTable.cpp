#include "core/ParameterTable.h"

#include <cmath>
#include <cstring>

namespace core {

namespace {

constexpr double kCompressionCurve = 0.7071;  // the decimal constant, not 1/sqrt(2)
constexpr double kThirtyDbGain = 31.622776601683793;

std::int32_t roundHalfUp(double x) { return static_cast<std::int32_t>(x + 0.5); }

void copyText(const char* source, char* text) { std::memcpy(text, source, std::strlen(source) + 1); }

}  // namespace

std::int32_t processModeFor(float value) { return roundHalfUp(2.0 * value); }

std::int32_t ratioIndexFor(float value) { return roundHalfUp(6.0 * value); }

double timeConstantFor(float value) { return std::pow(100.0, static_cast<double>(value)) * 0.005; }

double compressionGainFor(float value) {
    const double x = std::pow(static_cast<double>(value), kCompressionCurve);
    const std::int32_t k = roundHalfUp(40.0 * x);
    return std::pow(1024.0, k / 40.0) * 0.125;
}

double outputGainFor(float value) {
    const std::int32_t k = roundHalfUp(60.0 * value);
    return std::pow(kThirtyDbGain, k / 60.0);
}

const char* parameterName(std::int32_t index) {
    const Parameter* parameter = parameterAt(index);
    return parameter ? parameter->name : " ";
}

void formatParameterDisplay(std::int32_t index, float value, std::int32_t engineChoice, char* text) {
    const Parameter* parameter = parameterAt(index);
    if (!parameter) return copyText(" ", text);
    switch (parameter->display) {
        case DisplayKind::choice:
            if (engineChoice < 0 || static_cast<std::size_t>(engineChoice) >= parameter->texts.size())
                return copyText(" ", text);
            return copyText(parameter->texts[static_cast<std::size_t>(engineChoice)], text);
        case DisplayKind::number: {
            // The grid position, counted on the display's scale; steps / maximum
            // is 2 or 4, exact in float.
            const auto position = static_cast<float>(roundHalfUp(parameter->steps * static_cast<double>(value)));
            return formatTwoDecimals(position / (static_cast<float>(parameter->steps) / parameter->maximum), text);
        }
        case DisplayKind::reserved: break;
    }
    copyText(" ", text);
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
    const float steps = static_cast<float>(positions - 1);
    return static_cast<float>(static_cast<std::int32_t>(steps * value + 0.5f)) / steps;
}

float normalisedFromScale(const Parameter& parameter, double shown) {
    if (parameter.isReserved() || !(shown > 0.0)) return 0.0f;  // also catches NaN
    if (shown >= parameter.maximum) return 1.0f;
    // A choice takes the nearest of its positions, on the same grid as the
    // factory programs and the editor.
    if (parameter.display == DisplayKind::choice) return gridValue(parameter.steps, roundHalfUp(shown));
    return static_cast<float>(shown / parameter.maximum);
}

float scaleFromNormalised(const Parameter& parameter, float value) {
    if (parameter.display == DisplayKind::choice)
        return static_cast<float>(roundHalfUp(parameter.steps * static_cast<double>(value)));
    return static_cast<float>(static_cast<double>(value) * parameter.maximum);
}

}  // namespace core
