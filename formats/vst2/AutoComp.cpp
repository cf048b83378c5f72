#include "formats/vst2/AutoComp.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "formats/vst2/Identity.h"
#include "presets/MeterPreferences.h"

namespace plugin {

namespace {

constexpr const char* kCapabilities[] = {"offline", "plugAsChannelInsert", "mixDryWet",
                                         "1in1out", "1in2out",             "2in2out"};

bool copyIdentity(const char* source, char* text) {
    std::memcpy(text, source, std::strlen(source) + 1);
    return true;
}

}  // namespace

AutoComp::AutoComp(vst::HostCallback host, EditorFactory makeEditor, os::Registry* settingsStore)
    : CPresetSystemEffect(host, settingsStore) {
    canProcessReplacing();
    canDoubleReplacing();
    setNumInputs(2);
    setNumOutputs(2);
    setUniqueID(kUniqueId);

    for (auto& value : parameterValues) value.store(0.0f, std::memory_order_relaxed);
    for (int i = 0; i < core::kNumParameters; ++i) setParameter(i, program(0).getValue(static_cast<std::uint32_t>(i)));
    engine.settleGainSmoothers();

    if (makeEditor) makeEditor(*this);
    suspend();

    vuReferenceGain = std::pow(10.0, getVUreference() / 20.0);
    vuTimeConstant = getVUtimeConst();
    ppmRelease = getPPMrelease();
    ppmHold = getPPMhold();
}

double AutoComp::getVUreference() { return presets::readOrRestorePreference(settings(), presets::kVUreference); }
double AutoComp::getVUtimeConst() { return presets::readOrRestorePreference(settings(), presets::kVUtimeConst); }
double AutoComp::getPPMrelease() { return presets::readOrRestorePreference(settings(), presets::kPPMrelease); }
double AutoComp::getPPMhold() { return presets::readOrRestorePreference(settings(), presets::kPPMhold); }

void AutoComp::setVUreference(double value) {
    presets::writePreference(settings(), presets::kVUreference.name, static_cast<float>(value));
}
void AutoComp::setVUtimeConst(double value) {
    presets::writePreference(settings(), presets::kVUtimeConst.name, static_cast<float>(value));
}
void AutoComp::setPPMrelease(double value) {
    presets::writePreference(settings(), presets::kPPMrelease.name, static_cast<float>(value));
}
void AutoComp::setPPMhold(double value) {
    presets::writePreference(settings(), presets::kPPMhold.name, static_cast<float>(value));
}

AutoComp::~AutoComp() = default;

void AutoComp::suspend() {
    engine.suspend();
    if (editorLink) editorLink->resetMeter();
}

void AutoComp::resume() {
    engine.resume(getSampleRate());
    setProgram(curProgram);
}

void AutoComp::setSampleRate(float rate) {
    CPresetSystemEffect::setSampleRate(rate);
    setInitialDelay(0);
}

void AutoComp::setParameter(vst::Int32 index, float value) {
    const core::Parameter* parameter = core::parameterAt(index);
    if (!parameter) return;
    const float v = presets::clampNormalised(value);
    // The normalised value goes first, so that a reader of both never sees an
    // engine value newer than the parameter it came from.
    parameterValues[static_cast<std::size_t>(index)].store(v, std::memory_order_relaxed);
    switch (parameter->engine) {
    case core::EngineValue::processMode: engine.setProcessMode(core::processModeFor(v)); break;
    case core::EngineValue::ratioIndex: engine.setRatioIndex(core::ratioIndexFor(v)); break;
    case core::EngineValue::timeConstant: engine.setTimeConstant(parameter->toEngine(v)); break;
    case core::EngineValue::compressionGain: engine.setCompressionGain(parameter->toEngine(v)); break;
    case core::EngineValue::outputGain: engine.setOutputGain(parameter->toEngine(v)); break;
    case core::EngineValue::none: break;  // reserved slots are stored and saved, nothing more
    }
    CPresetSystemEffect::setParameter(index, v);
    if (editorLink) editorLink->setParameter(index, v);
}

float AutoComp::getParameter(vst::Int32 index) {
    if (!core::parameterAt(index)) return 0.0f;
    return presets::clampNormalised(parameterValues[static_cast<std::size_t>(index)].load(std::memory_order_relaxed));
}

void AutoComp::getParameterLabel(vst::Int32 /*index*/, char* text) { copyIdentity(" ", text); }

void AutoComp::getParameterName(vst::Int32 index, char* text) { copyIdentity(core::parameterName(index), text); }

void AutoComp::getParameterDisplay(vst::Int32 index, char* text) {
    // A choice shows the engine's own integer, as it took the value.
    const std::int32_t choice = index == core::kProcess ? engine.getProcessMode() : engine.getRatioIndex();
    core::formatParameterDisplay(index, getParameter(index), choice, text);
}

template <typename Sample>
void AutoComp::processBlock(Sample** inputs, Sample** outputs, vst::Int32 sampleFrames) {
    if (sampleFrames <= 0 || !inputs || !outputs || !inputs[0] || !outputs[0]) return;
    // A mono source feeds both channels; with one output the right result,
    // written last, is what the output holds.
    const Sample* inL = inputs[0];
    const Sample* inR = isInputConnected(1) && inputs[1] ? inputs[1] : inputs[0];
    Sample* outL = outputs[0];
    Sample* outR = isOutputConnected(1) && outputs[1] ? outputs[1] : outputs[0];
    if constexpr (sizeof(Sample) == sizeof(float))
        engine.processFloat(inL, inR, outL, outR, sampleFrames);
    else
        engine.processDouble(inL, inR, outL, outR, sampleFrames);
}

void AutoComp::processReplacing(float** inputs, float** outputs, vst::Int32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

void AutoComp::processDoubleReplacing(double** inputs, double** outputs, vst::Int32 sampleFrames) {
    processBlock(inputs, outputs, sampleFrames);
}

bool AutoComp::getInputProperties(vst::Int32 index, vst::VstPinProperties* properties) {
    // Four input pins are described although two are declared: hosts that ask
    // for more than the declared count get an answer rather than a refusal.
    if (index < 0 || index > 3) return false;
    std::snprintf(properties->label, sizeof properties->label, "Orvo warmDial %1d In", index + 1);
    properties->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    return true;
}

bool AutoComp::getOutputProperties(vst::Int32 index, vst::VstPinProperties* properties) {
    if (index < 0 || index > 1) return false;
    std::snprintf(properties->label, sizeof properties->label, "Orvo warmDial %1d Out", index + 1);
    properties->flags = vst::kVstPinIsActive | vst::kVstPinIsStereo;
    return true;
}

bool AutoComp::setSpeakerArrangement(vst::VstSpeakerArrangement* input, vst::VstSpeakerArrangement* output) {
    const vst::Int32 ins = input->numChannels;
    const vst::Int32 outs = output->numChannels;
    return (ins == 1 && outs == 1) || (ins == 1 && outs == 2) || (ins == 2 && outs == 2);
}

bool AutoComp::getEffectName(char* name) { return copyIdentity(kEffectName, name); }
bool AutoComp::getVendorString(char* text) { return copyIdentity(kVendorString, text); }
bool AutoComp::getProductString(char* text) { return copyIdentity(kProductString, text); }

vst::Int32 AutoComp::canDo(char* text) {
    for (const char* capability : kCapabilities)
        if (std::strcmp(text, capability) == 0) return 1;
    return 0;
}

}  // namespace plugin
