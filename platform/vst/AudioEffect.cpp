/*
 * Joins the C record a host sees to a C++ effect object. The constructor fills the record with
 * thunks and stores the object in it; the host calls a thunk, which recovers the object and calls
 * the matching method. General requests arrive as opcodes in dispatcher, while audio and parameter
 * calls have thunks of their own. Calls the other way go through callHost, which passes the same
 * record.
 */
#include "platform/vst/AudioEffect.h"

#include <cstring>

#include "platform/vst/AEffEditor.h"

namespace vst {

namespace {

// The cast back from void* is valid because the constructor stores exactly an AudioEffect pointer,
// not one to a derived class.
AudioEffect* effectOf(AEffect* record) {
    return record ? static_cast<AudioEffect*>(record->object) : nullptr;
}

// Answers 0 for a null record or object. The thunks for audio and parameters have no such test and
// need a record as the constructor leaves it.
IntPtr VST_CALL dispatchThunk(AEffect* record, Int32 opcode, Int32 index, IntPtr value, void* ptr, float opt) {
    AudioEffect* effect = effectOf(record);
    return effect ? effect->dispatcher(opcode, index, value, ptr, opt) : 0;
}

// Hosts from before 2.4 may still call the accumulating process; nothing is added.
void VST_CALL processAccumulatingThunk(AEffect*, float**, float**, Int32) {}

void VST_CALL processReplacingThunk(AEffect* record, float** inputs, float** outputs, Int32 sampleFrames) {
    effectOf(record)->processReplacing(inputs, outputs, sampleFrames);
}

void VST_CALL processDoubleReplacingThunk(AEffect* record, double** inputs, double** outputs,
                                          Int32 sampleFrames) {
    effectOf(record)->processDoubleReplacing(inputs, outputs, sampleFrames);
}

void VST_CALL setParameterThunk(AEffect* record, Int32 index, float value) {
    effectOf(record)->setParameter(index, value);
}

float VST_CALL getParameterThunk(AEffect* record, Int32 index) {
    return effectOf(record)->getParameter(index);
}

// The modifier keys travel as a float; converting a value outside a byte's
// range (a careless host's -1 or NaN) to the byte would be undefined.
unsigned char modifierKeys(float opt) { return opt >= 0.0f && opt <= 255.0f ? static_cast<unsigned char>(opt) : 0; }

}  // namespace

AudioEffect::AudioEffect(HostCallback host, Int32 numPrograms, Int32 numParams)
    : audioMaster(host), numPrograms(numPrograms), numParams(numParams) {
    // Fields not set below stay zero or null for the host to read.
    std::memset(&cEffect, 0, sizeof cEffect);
    cEffect.magic = kEffectMagic;
    cEffect.dispatcher = dispatchThunk;
    cEffect.process = processAccumulatingThunk;
    cEffect.setParameter = setParameterThunk;
    cEffect.getParameter = getParameterThunk;
    cEffect.numPrograms = numPrograms;
    cEffect.numParams = numParams;
    cEffect.numInputs = 1;
    cEffect.numOutputs = 2;
    // Announces single-precision replacing only; the double-precision entry is filled in below,
    // but no flag is set for it here.
    cEffect.flags = effFlagsCanReplacing;
    cEffect.ioRatio = 1.0f;
    cEffect.object = this;
    cEffect.version = 1;
    cEffect.processReplacing = processReplacingThunk;
    cEffect.processDoubleReplacing = processDoubleReplacingThunk;
}

AudioEffect::~AudioEffect() {
    // The effect owns its editor. An editor's destructor may call setEditor on this object, which
    // still works because the members outlive this body.
    delete editor;
}

void AudioEffect::setFlag(Int32 flag, bool state) {
    if (state)
        cEffect.flags |= flag;
    else
        cEffect.flags &= ~flag;
}

// Does not delete the previous editor: an editor unregisters itself from its own destructor, and
// deleting it here would destroy it twice. The flag follows the pointer, so the host sees whether
// there is an editor.
void AudioEffect::setEditor(AEffEditor* newEditor) {
    editor = newEditor;
    setFlag(effFlagsHasEditor, newEditor != nullptr);
}

// Without a host the answer is 0, which the wrappers that compare with 0 report as false, except
// for the pin queries, where it means connected.
IntPtr AudioEffect::callHost(Int32 opcode, Int32 index, IntPtr value, void* ptr, float opt) {
    return audioMaster ? audioMaster(&cEffect, opcode, index, value, ptr, opt) : 0;
}

// The effect takes the value first, so it already holds when the host is told.
void AudioEffect::setParameterAutomated(Int32 index, float value) {
    setParameter(index, value);
    callHost(audioMasterAutomate, index, 0, nullptr, value);
}

// The defaults write just a terminator, so text must have room for at least one character.
void AudioEffect::getParameterLabel(Int32, char* text) { text[0] = 0; }
void AudioEffect::getParameterDisplay(Int32, char* text) { text[0] = 0; }
void AudioEffect::getParameterName(Int32, char* text) { text[0] = 0; }

// A size of 0 means no data; the host's pointer is left as it was.
Int32 AudioEffect::getChunk(void**, bool) { return 0; }
Int32 AudioEffect::setChunk(void*, Int32, bool) { return 0; }

// The host answers 0 for a connected pin; without a host every pin counts as connected.
bool AudioEffect::isInputConnected(Int32 input) {
    return callHost(audioMasterPinConnected, input, 0) == 0;
}

bool AudioEffect::isOutputConnected(Int32 output) {
    // The value tells the pin's direction: 0 for an input, 1 for an output.
    return callHost(audioMasterPinConnected, output, 1) == 0;
}

bool AudioEffect::beginEdit(Int32 index) { return callHost(audioMasterBeginEdit, index) != 0; }
bool AudioEffect::endEdit(Int32 index) { return callHost(audioMasterEndEdit, index) != 0; }
bool AudioEffect::updateDisplay() { return callHost(audioMasterUpdateDisplay) != 0; }
bool AudioEffect::sizeWindow(Int32 width, Int32 height) {
    // The width travels in the index argument and the height in the value.
    return callHost(audioMasterSizeWindow, width, height) != 0;
}
IntPtr AudioEffect::hostVersion() { return callHost(audioMasterVersion); }

IntPtr AudioEffect::dispatcher(Int32 opcode, Int32 index, IntPtr value, void* ptr, float opt) {
    char* text = static_cast<char*>(ptr);
    switch (opcode) {
    case effOpen:
        open();
        return 0;
    case effClose:
        close();
        // The record lives inside the object, so the host's pointer to it ends here too. Nothing
        // may touch a member after this, and the object must have been created with new.
        delete this;
        return 1;
    case effSetProgram:
        // The range is tested before narrowing: with 8 programs only 0 to 7 pass, and a 64-bit
        // 4294967296 is refused instead of turning into 0.
        if (value >= 0 && value < numPrograms) setProgram(static_cast<Int32>(value));
        return 0;
    case effGetProgram:
        return getProgram();
    case effSetProgramName:
        if (text) setProgramName(text);
        return 0;
    case effGetProgramName:
        if (text) getProgramName(text);
        return 0;
    case effGetParamLabel:
    case effGetParamDisplay:
    case effGetParamName:
        // One null test serves all three text requests.
        if (!text) return 0;
        if (opcode == effGetParamLabel) getParameterLabel(index, text);
        else if (opcode == effGetParamDisplay) getParameterDisplay(index, text);
        else getParameterName(index, text);
        return 0;
    case effSetSampleRate:
        setSampleRate(opt);
        return 0;
    case effSetBlockSize:
        setBlockSize(static_cast<Int32>(value));
        return 0;
    case effMainsChanged:
        if (value) resume();
        else suspend();
        return 0;
    case effEditGetRect:
        // getRect writes through the pointer, so both it and the editor are needed.
        if (!editor || !ptr) return 0;
        return editor->getRect(static_cast<ERect**>(ptr)) ? 1 : 0;
    case effEditOpen:
        return editor && editor->open(ptr) ? 1 : 0;
    case effEditClose:
        if (editor) editor->close();
        return 0;
    case effEditIdle:
        if (editor) editor->idle();
        return 0;
    case effEditKeyDown:
    case effEditKeyUp: {
        if (!editor) return 0;
        // The character comes in index, the virtual key in value and the modifiers in opt. Only
        // the low byte of value is kept.
        VstKeyCode key{index, static_cast<unsigned char>(value), modifierKeys(opt)};
        return (opcode == effEditKeyDown ? editor->onKeyDown(key) : editor->onKeyUp(key)) ? 1 : 0;
    }
    case effSetEditKnob:
        return editor && editor->setKnobMode(static_cast<Int32>(value)) ? 1 : 0;
    case effGetChunk:
        if (!ptr) return 0;
        // The effect stores the address of its data through ptr and returns the size in bytes.
        return getChunk(static_cast<void**>(ptr), index != 0);
    case effSetChunk:
        if (!ptr) return 0;
        return setChunk(ptr, static_cast<Int32>(value), index != 0);
    default:
        // Opcodes not handled above get 0, the usual answer for unsupported.
        return 0;
    }
}

}  // namespace vst
