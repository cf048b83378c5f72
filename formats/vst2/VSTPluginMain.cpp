// The library's entry point: the one place that puts an effect and its
// editor together and hands the host the instance's record.
#include <new>

#include "editor/ADEditor.h"
#include "formats/vst2/AutoComp.h"
#include "platform/vst/EntryExport.h"

namespace {

void createEditor(plugin::AutoComp& effect) {
    new editor::ADEditor(effect.pluginCore(), &effect);
}  // owned by the effect

}  // namespace

extern "C" VST_EXPORT vst::AEffect* VST_CALL VSTPluginMain(vst::HostCallback host) {
    if (!host || host(nullptr, vst::audioMasterVersion, 0, 0, nullptr, 0.0f) == 0) return nullptr;
    auto* effect = new (std::nothrow) plugin::AutoComp(host, createEditor);
    return effect ? effect->getAeffect() : nullptr;
}
