/*
 * Searches linearly by exact name; the result points into the caller's vector.
 */
#include "platform/os/Registry.h"

namespace os {

const RegistryValue* findValue(const std::vector<RegistryValue>& values, const std::string& name) {
    for (const RegistryValue& value : values)
        if (value.name == name) return &value;
    return nullptr;
}

}  // namespace os
