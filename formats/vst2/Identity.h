// Who the plug-in says it is to a VST 2.4 host.
#pragma once

#include "core/Identity.h"
#include "platform/vst/VstInterface.h"

namespace plugin {

using core::kEffectName;
using core::kProductString;
using core::kVendorString;
constexpr vst::Int32 kVendorVersion = core::kVendorVersion;
constexpr vst::Int32 kUniqueId = vst::fourCharCode("WDRV");
static_assert(kUniqueId == 0x57445256);

}  // namespace plugin
