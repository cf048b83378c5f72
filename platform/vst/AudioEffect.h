// The plug-in side of the VST 2.4 interface: owns the AEffect record, turns
// the host's opcodes into virtual calls and holds the host link.
#pragma once

#include "platform/vst/VstInterface.h"

namespace vst {

class AEffEditor;

class AudioEffect {
public:
    AudioEffect(HostCallback host, Int32 numPrograms, Int32 numParams);
    virtual ~AudioEffect();  // deletes the registered editor
    AudioEffect(const AudioEffect&) = delete;
    AudioEffect& operator=(const AudioEffect&) = delete;

    AEffect* getAeffect() { return &cEffect; }

    virtual void open() {}
    virtual void close() {}
    virtual void suspend() {}
    virtual void resume() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setBlockSize(Int32 frames) { blockSize = frames; }

    virtual void processReplacing(float** inputs, float** outputs, Int32 sampleFrames) = 0;
    virtual void processDoubleReplacing(double** inputs, double** outputs, Int32 sampleFrames) = 0;

    virtual void setParameter(Int32 index, float value) = 0;
    virtual float getParameter(Int32 index) = 0;
    virtual void setParameterAutomated(Int32 index, float value);
    virtual void getParameterLabel(Int32 index, char* text);
    virtual void getParameterDisplay(Int32 index, char* text);
    virtual void getParameterName(Int32 index, char* text);

    virtual Int32 getProgram() { return curProgram; }
    virtual void setProgram(Int32 program) { curProgram = program; }
    virtual void setProgramName(char* /*name*/) {}
    virtual void getProgramName(char* name) { name[0] = 0; }

    virtual Int32 getChunk(void** data, bool isPreset);
    virtual Int32 setChunk(void* data, Int32 byteSize, bool isPreset);

    float getSampleRate() const { return sampleRate; }
    Int32 getBlockSize() const { return blockSize; }
    AEffEditor* getEditor() const { return editor; }

    /** Registers the editor and announces it in the record's flags; null unregisters. */
    void setEditor(AEffEditor* newEditor);
    void setInitialDelay(Int32 delay) { cEffect.initialDelay = delay; }

    // Host services; each is skipped when there is no host callback.
    bool isInputConnected(Int32 input);    // [audio thread]
    bool isOutputConnected(Int32 output);  // [audio thread]
    bool beginEdit(Int32 index);
    bool endEdit(Int32 index);
    bool updateDisplay();
    /** Asks the host to give the editor's window a new size (audioMasterSizeWindow). [ui thread] */
    bool sizeWindow(Int32 width, Int32 height);
    IntPtr hostVersion();

    /** Turns one host opcode into the virtual calls above; unknown opcodes answer 0. */
    virtual IntPtr dispatcher(Int32 opcode, Int32 index, IntPtr value, void* ptr, float opt);

protected:
    void setNumInputs(Int32 count) { cEffect.numInputs = count; }
    void setNumOutputs(Int32 count) { cEffect.numOutputs = count; }
    void setUniqueID(Int32 id) { cEffect.uniqueID = id; }
    void canProcessReplacing(bool state = true) { setFlag(effFlagsCanReplacing, state); }
    void canDoubleReplacing(bool state = true) { setFlag(effFlagsCanDoubleReplacing, state); }
    void setFlag(Int32 flag, bool state);
    IntPtr callHost(Int32 opcode, Int32 index = 0, IntPtr value = 0, void* ptr = nullptr, float opt = 0.0f);

    HostCallback audioMaster;
    AEffEditor* editor = nullptr;
    float sampleRate = 44100.0f;
    Int32 blockSize = 1024;
    Int32 numPrograms;
    Int32 numParams;
    Int32 curProgram = 0;
    AEffect cEffect;
};

}  // namespace vst
