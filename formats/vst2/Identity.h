// Who the plug-in says it is.
#pragma once

#include "platform/vst/VstInterface.h"

namespace plugin {

constexpr const char* kEffectName = "Orvo warmDial";
constexpr const char* kVendorString = "orvo-sound.com";
constexpr const char* kProductString = "Orvo warmDial - opto compressor";
constexpr vst::Int32 kVendorVersion = 1;
constexpr vst::Int32 kUniqueId = vst::fourCharCode("WDRV");
static_assert(kUniqueId == 0x57445256);

}  // namespace plugin
