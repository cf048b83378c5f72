/*
 * Creates a plug-in instance and carries calls both ways: dispatch() sends opcodes in, and the
 * static callback() leads the plug-in's questions back to the instance that answers them. During
 * creation callback() finds that instance through a thread-local pointer, afterwards through the
 * record's user field. The library must stay loaded while the instance lives, since even the
 * destructor runs plug-in code.
 */
#include "tools/host/HostedPlugin.h"

namespace host {

namespace {
// The entry point asks the host before the plug-in's record exists, so the
// instance being created is found here until its record carries it.
thread_local HostedPlugin* instanceBeingCreated = nullptr;
}  // namespace

std::unique_ptr<HostedPlugin> HostedPlugin::create(const LoadedLibrary& library, const HostBehaviour& behaviour,
                                                   std::string* error) {
    auto fail = [error](const char* why) {
        if (error) *error = why;
        return std::unique_ptr<HostedPlugin>();
    };
    const vst::EntryProc entry = library.entryPoint();
    if (!entry) return fail("the binary exports neither VSTPluginMain nor main");

    std::unique_ptr<HostedPlugin> plugin(new HostedPlugin());
    // Set before the entry call, because a question asked from inside it is already answered from
    // these settings.
    plugin->answers = behaviour;
    instanceBeingCreated = plugin.get();
    vst::AEffect* effect = entry(&HostedPlugin::callback);
    instanceBeingCreated = nullptr;
    if (!effect) return fail("the entry point returned no instance");
    if (effect->magic != vst::kEffectMagic) return fail("the entry point returned a record without the VST magic");
    // Must come before effOpen: the thread-local pointer is null again by then, so callbacks made
    // during opening find the instance only through this field.
    effect->user = plugin.get();
    plugin->aeffect = effect;
    plugin->dispatch(vst::effOpen);
    return plugin;
}

HostedPlugin::~HostedPlugin() {
    // The record is still null when create() gave up early, and then there is nothing to close.
    if (aeffect) dispatch(vst::effClose);
}

vst::IntPtr HostedPlugin::dispatch(vst::Int32 opcode, vst::Int32 index, vst::IntPtr value, void* ptr,
                                   float opt) const {
    return aeffect->dispatcher(aeffect, opcode, index, value, ptr, opt);
}

std::string HostedPlugin::text(vst::Int32 opcode, vst::Int32 index) const {
    char buffer[256] = {};
    dispatch(opcode, index, 0, buffer);
    // Ends the text even when the plug-in filled the buffer to its last byte.
    buffer[sizeof buffer - 1] = 0;
    return buffer;
}

std::vector<HostCall> HostedPlugin::calls() const {
    std::lock_guard<std::mutex> lock(callsMutex);
    return recorded;
}

void HostedPlugin::clearCalls() {
    std::lock_guard<std::mutex> lock(callsMutex);
    recorded.clear();
}

vst::IntPtr VST_CALL HostedPlugin::callback(vst::AEffect* effect, vst::Int32 opcode, vst::Int32 index,
                                            vst::IntPtr value, void* /*ptr*/, float opt) {
    HostedPlugin* self = effect && effect->user ? static_cast<HostedPlugin*>(effect->user) : instanceBeingCreated;
    if (!self) return opcode == vst::audioMasterVersion ? 2400 : 0;
    return self->answer(opcode, index, value, opt);
}

vst::IntPtr HostedPlugin::answer(vst::Int32 opcode, vst::Int32 index, vst::IntPtr value, float opt) {
    if (answers.record) {
        std::lock_guard<std::mutex> lock(callsMutex);
        recorded.push_back({opcode, index, value, opt});
    }
    switch (opcode) {
    case vst::audioMasterVersion:
        return answers.versionAnswer;
    // Only index 1 can be reported unconnected: with input1Connected false, index 1 and value 0
    // give 1, while index 0 gives 0 whatever the settings.
    case vst::audioMasterPinConnected: {
        // 0 means connected; value 0 asks about an input, 1 about an output.
        const bool connected = index != 1 || (value == 0 ? answers.input1Connected : answers.output1Connected);
        return connected ? 0 : 1;
    }
    default:
        return 0;
    }
}

}  // namespace host
