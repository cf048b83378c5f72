// The bundle's binary: the plug-in's and the UI's descriptors, and the one
// place that puts an effect, its editor and the LV2 adapter together. The UI
// lives in the same binary because it works on the instance itself.
#include <lv2/core/lv2.h>
#include <lv2/state/state.h>
#include <lv2/ui/ui.h>

#include <cstring>
#include <new>

#include "editor/ADEditor.h"
#include "formats/lv2/Lv2Plugin.h"
#include "formats/lv2/Lv2Ui.h"

#define LV2_EXPORT extern "C" __attribute__((visibility("default")))

namespace lv2 {

editor::EditorWindow* makeEditor(core::PluginCore& instance) { return new (std::nothrow) editor::ADEditor(instance, nullptr); }

namespace {

Lv2Plugin* self(LV2_Handle handle) { return static_cast<Lv2Plugin*>(handle); }

LV2_Handle instantiate(const LV2_Descriptor* /*descriptor*/, double rate, const char* /*bundlePath*/,
                       const LV2_Feature* const* features) {
    return Lv2Plugin::create(rate, features);
}

void connectPort(LV2_Handle handle, uint32_t port, void* data) { self(handle)->connectPort(port, data); }
void activate(LV2_Handle handle) { self(handle)->activate(); }
void run(LV2_Handle handle, uint32_t sampleCount) { self(handle)->run(sampleCount); }
void deactivate(LV2_Handle handle) { self(handle)->deactivate(); }
void cleanup(LV2_Handle handle) { delete self(handle); }

LV2_State_Status saveState(LV2_Handle handle, LV2_State_Store_Function store, LV2_State_Handle state,
                           uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
    return self(handle)->save(store, state);
}

LV2_State_Status restoreState(LV2_Handle handle, LV2_State_Retrieve_Function retrieve, LV2_State_Handle state,
                              uint32_t /*flags*/, const LV2_Feature* const* /*features*/) {
    return self(handle)->restore(retrieve, state);
}

const LV2_State_Interface kStateInterface = {saveState, restoreState};

const void* extensionData(const char* uri) {
    return std::strcmp(uri, LV2_STATE__interface) == 0 ? &kStateInterface : nullptr;
}

const LV2_Descriptor kDescriptor = {kPluginUri, instantiate, connectPort, activate,
                                    run,        deactivate,  cleanup,     extensionData};

Lv2Ui* ui(LV2UI_Handle handle) { return static_cast<Lv2Ui*>(handle); }

LV2UI_Handle instantiateUi(const LV2UI_Descriptor* /*descriptor*/, const char* pluginUri, const char* /*bundlePath*/,
                           LV2UI_Write_Function write, LV2UI_Controller controller, LV2UI_Widget* widget,
                           const LV2_Feature* const* features) {
    return Lv2Ui::create(pluginUri, write, controller, widget, features);
}

void cleanupUi(LV2UI_Handle handle) { delete ui(handle); }

// The editor follows the effect itself, so the host's port notifications
// bring it nothing new.
void portEvent(LV2UI_Handle, uint32_t, uint32_t, uint32_t, const void*) {}

int idleUi(LV2UI_Handle handle) { return ui(handle)->idle(); }

const LV2UI_Idle_Interface kIdleInterface = {idleUi};

const void* uiExtensionData(const char* uri) {
    return std::strcmp(uri, LV2_UI__idleInterface) == 0 ? &kIdleInterface : nullptr;
}

const LV2UI_Descriptor kUiDescriptor = {kUiUri, instantiateUi, cleanupUi, portEvent, uiExtensionData};

}  // namespace

}  // namespace lv2

LV2_EXPORT const LV2_Descriptor* lv2_descriptor(uint32_t index) { return index == 0 ? &lv2::kDescriptor : nullptr; }

LV2_EXPORT const LV2UI_Descriptor* lv2ui_descriptor(uint32_t index) {
    return index == 0 ? &lv2::kUiDescriptor : nullptr;
}
