// One LV2 plug-in instance: the same effect object the VST 2.4 build makes,
// driven through LV2 ports. The effect's messages to its host (an edit by
// the user, a display update) come back through a host callback of our own
// and go on to the LV2 UI, the only part of an LV2 host that can change an
// input port.
#pragma once

#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/urid/urid.h>

#include <array>
#include <atomic>
#include <memory>

#include "formats/lv2/Lv2Ports.h"
#include "formats/vst2/AutoComp.h"

namespace lv2 {

/** What the plug-in tells its UI, when one is open. */
class UiLink {
public:
    virtual ~UiLink() = default;
    /** The user changed a parameter in the editor: the host's port must follow. [ui thread] */
    virtual void parameterEdited(std::int32_t index, float value) = 0;
    virtual void editGesture(std::int32_t index, bool begins) = 0;
    /** The instance is going away before its UI. [ui thread] */
    virtual void instanceGone() = 0;
};

class Lv2Plugin {
public:
    /** Null when the effect cannot be made. */
    static Lv2Plugin* create(double sampleRate, const LV2_Feature* const* features);
    ~Lv2Plugin();

    void connectPort(std::uint32_t port, void* data);
    // [ui thread] while no audio runs
    void activate();
    void deactivate();
    // [audio thread]
    void run(std::uint32_t sampleCount);

    // The state a session keeps besides the ports: the reserved values and the program name.
    LV2_State_Status save(LV2_State_Store_Function store, LV2_State_Handle handle);
    LV2_State_Status restore(LV2_State_Retrieve_Function retrieve, LV2_State_Handle handle);

    plugin::AutoComp& effect() { return *autoComp; }
    /** The UI registers here; one at a time. [ui thread] */
    bool attachUi(UiLink* link);
    void detachUi(UiLink* link);

private:
    Lv2Plugin() = default;
    static vst::IntPtr VST_CALL hostCallback(vst::AEffect* effect, vst::Int32 opcode, vst::Int32 index,
                                             vst::IntPtr value, void* ptr, float opt);

    std::unique_ptr<plugin::AutoComp> autoComp;
    std::array<const float*, 2> inputs{};
    std::array<float*, 2> outputs{};
    std::array<const float*, kControlPorts.size()> controls{};
    float* gainReduction = nullptr;
    std::array<float, kControlPorts.size()> lastSeen{};  // port values as run last read them

    LV2_URID_Map* map = nullptr;
    LV2_URID floatType = 0;
    LV2_URID stringType = 0;
    UiLink* ui = nullptr;
};

/** The effect with its editor object, as the entry point puts them together. */
plugin::AutoComp* makeEffect(vst::HostCallback host);

}  // namespace lv2
