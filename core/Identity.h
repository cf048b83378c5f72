// Who the plug-in says it is, in every format.
#pragma once

#include <cstdint>

namespace core {

constexpr const char* kEffectName = "Orvo warmDial";
constexpr const char* kVendorString = "orvo-sound.com";
constexpr const char* kProductString = "Orvo warmDial - opto compressor";
constexpr std::int32_t kVendorVersion = 1;

}  // namespace core
