// One plug-in instance driven as a host drives it: created through the entry
// point, reached only through the AEffect record, answered through a host
// callback that can record what the plug-in asks.
#pragma once

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/vst/VstInterface.h"
#include "tools/host/LoadedLibrary.h"

namespace host {

/** How this host answers the plug-in. */
struct HostBehaviour {
    vst::IntPtr versionAnswer = 2400;  // 0 plays a host that is not there
    bool input1Connected = true;
    bool output1Connected = true;
    bool record = false;  // keep every callback in calls()
};

struct HostCall {
    vst::Int32 opcode;
    vst::Int32 index;
    vst::IntPtr value;
    float opt;
    bool operator==(const HostCall&) const = default;
};

class HostedPlugin {
public:
    /** Creates one instance; null with a reason in error when the entry point gives none. */
    static std::unique_ptr<HostedPlugin> create(const LoadedLibrary& library, const HostBehaviour& behaviour,
                                                std::string* error = nullptr);
    ~HostedPlugin();  // effClose
    HostedPlugin(const HostedPlugin&) = delete;
    HostedPlugin& operator=(const HostedPlugin&) = delete;

    vst::AEffect* effect() const { return aeffect; }
    vst::IntPtr dispatch(vst::Int32 opcode, vst::Int32 index = 0, vst::IntPtr value = 0, void* ptr = nullptr,
                         float opt = 0.0f) const;

    // The common conversations, as a host has them.
    std::string text(vst::Int32 opcode, vst::Int32 index = 0) const;  // name/display/label/vendor...
    void setSampleRate(float rate) const { dispatch(vst::effSetSampleRate, 0, 0, nullptr, rate); }
    void setBlockSize(int frames) const { dispatch(vst::effSetBlockSize, 0, frames); }
    void resume() const { dispatch(vst::effMainsChanged, 0, 1); }
    void suspend() const { dispatch(vst::effMainsChanged, 0, 0); }
    void setParameter(int index, float value) const { aeffect->setParameter(aeffect, index, value); }
    float getParameter(int index) const { return aeffect->getParameter(aeffect, index); }
    void processReplacing(float** in, float** out, int frames) const {
        aeffect->processReplacing(aeffect, in, out, frames);
    }
    void processDoubleReplacing(double** in, double** out, int frames) const {
        aeffect->processDoubleReplacing(aeffect, in, out, frames);
    }

    HostBehaviour& behaviour() { return answers; }
    std::vector<HostCall> calls() const;
    void clearCalls();

private:
    HostedPlugin() = default;
    static vst::IntPtr VST_CALL callback(vst::AEffect* effect, vst::Int32 opcode, vst::Int32 index,
                                         vst::IntPtr value, void* ptr, float opt);
    vst::IntPtr answer(vst::Int32 opcode, vst::Int32 index, vst::IntPtr value, float opt);

    vst::AEffect* aeffect = nullptr;
    HostBehaviour answers;
    mutable std::mutex callsMutex;  // the plug-in may call back from several threads
    std::vector<HostCall> recorded;
};

}  // namespace host
