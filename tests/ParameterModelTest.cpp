// Conversions, displays and snapping of the twelve parameters, on the effect
// object itself so that the engine values can be read back.
#include <gtest/gtest.h>

#include <cmath>
#include <string>

#include "formats/vst2/AutoComp.h"
#include "formats/vst2/ParameterModel.h"

namespace {

vst::IntPtr VST_CALL quietHost(vst::AEffect*, vst::Int32 opcode, vst::Int32, vst::IntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;
}

std::string display(plugin::AutoComp& effect, int index) {
    char text[64] = {};
    effect.getParameterDisplay(index, text);
    return text;
}

TEST(ParameterModel, DisplaysAndEngineValues) {
    plugin::AutoComp effect(quietHost);
    const auto& engine = effect.compressor();
    const struct {
        int index;
        float value;
        const char* shown;
    } cases[] = {
        {2, 0.0833f, "1.2:1"}, {2, 1.0f / 12.0f, "1.5:1"}, {2, 1.0f, "10:1"}, {2, 0.5f, "3:1"},
        {0, 0.2f, "Off"},      {0, 0.25f, "Clear"},        {0, 0.74f, "Clear"}, {0, 0.75f, "Valve"},
        {0, -3.0f, "Off"},     {6, 0.5f, "15.00"},         {6, 1.0f, "30.00"},  {6, 0.0f, "0.00"},
        {5, 0.5f, "5.00"},     {5, 1.0f, "10.00"},         {5, 0.725f, "7.25"}, {4, 0.5f, "5.00"},
        {4, 0.51f, "5.00"},    {4, 0.0f, "0.00"},          {4, 1.0f, "10.00"},  {3, 0.7f, " "},
    };
    for (const auto& c : cases) {
        effect.setParameter(c.index, c.value);
        EXPECT_EQ(display(effect, c.index), c.shown) << "index " << c.index << " value " << c.value;
    }

    effect.setParameter(0, -3.0f);
    EXPECT_EQ(effect.getParameter(0), 0.0f);
    EXPECT_EQ(engine.getProcessMode(), 0);
    effect.setParameter(2, 1.0f / 12.0f);
    EXPECT_EQ(engine.getRatioIndex(), 1);

    effect.setParameter(6, 0.5f);
    EXPECT_DOUBLE_EQ(engine.getOutputGain(), std::pow(10.0, 0.75));
    effect.setParameter(5, 0.5f);
    EXPECT_NEAR(engine.getCompressionGain(), 9.5137, 1e-4);
    EXPECT_EQ(engine.getCompressionGain(), std::pow(1024.0, 25 / 40.0) * 0.125);
    effect.setParameter(5, 1.0f);
    EXPECT_EQ(engine.getCompressionGain(), 128.0);
    effect.setParameter(5, 0.0f);
    EXPECT_EQ(engine.getCompressionGain(), 0.125);
    effect.setParameter(4, 0.5f);
    EXPECT_DOUBLE_EQ(engine.getTimeConstant(), 0.05);
    effect.setParameter(4, 0.51f);
    EXPECT_EQ(engine.getTimeConstant(), std::pow(100.0, static_cast<double>(0.51f)) * 0.005);
}

TEST(ParameterModel, EveryGridPointShowsItsOwnNumber) {
    plugin::AutoComp effect(quietHost);
    const struct {
        int index, steps;
        double scale;
    } knobs[] = {{4, 20, 2.0}, {5, 40, 4.0}, {6, 60, 2.0}};
    for (const auto& knob : knobs)
        for (int k = 0; k <= knob.steps; ++k) {
            effect.setParameter(knob.index, static_cast<float>(k) / static_cast<float>(knob.steps));
            char expected[16];
            std::snprintf(expected, sizeof expected, "%.2f", k / knob.scale);
            EXPECT_EQ(display(effect, knob.index), expected) << knob.index << " step " << k;
        }
    // Compression reaches its 41 gains 1.505 dB apart on the curved grid.
    double previous = 0.0;
    for (int k = 0; k <= 40; ++k) {
        effect.setParameter(5, std::pow(k / 40.0f, 1.0f / 0.7071f));
        const double gain = effect.compressor().getCompressionGain();
        if (k > 0) {
            EXPECT_NEAR(20 * std::log10(gain / previous), 1.505, 0.001) << k;
        }
        previous = gain;
    }
}

TEST(ParameterModel, TwoDecimalsAndSnapping) {
    const struct {
        float number;
        const char* text;
    } numbers[] = {{0.0f, "0.00"}, {7.25f, "7.25"}, {30.0f, "30.00"}, {0.5f, "0.50"}, {10.0f, "10.00"}};
    for (const auto& n : numbers) {
        char text[16];
        plugin::formatTwoDecimals(n.number, text);
        EXPECT_STREQ(text, n.text);
    }
    EXPECT_EQ(plugin::snapToPositions(0.52f, 21), 0.5f);
    EXPECT_EQ(plugin::snapToPositions(1.0f, 61), 1.0f);
    EXPECT_EQ(plugin::snapToPositions(0.0f, 7), 0.0f);
    EXPECT_EQ(plugin::snapToPositions(0.59f, 7), 4.0f / 6.0f);
    EXPECT_EQ(plugin::snapToPositions(0.52f, 41), 21.0f / 40.0f);
}

}  // namespace
