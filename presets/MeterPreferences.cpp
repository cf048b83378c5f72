#include "presets/MeterPreferences.h"

#include <cstring>

#include "presets/SettingsKeys.h"

namespace presets {

float readPreference(os::Registry& registry, const char* name, float fallback) {
    std::vector<os::RegistryValue> values;
    if (registry.getValues(kPreferencesKey, values) != 0) return fallback;
    const os::RegistryValue* value = os::findValue(values, name);
    // A value of another size cannot be read into the 4-byte buffer: it counts as missing.
    if (!value || value->data.size() != sizeof(float)) return fallback;
    float stored;
    std::memcpy(&stored, value->data.data(), sizeof stored);
    return stored;
}

void writePreference(os::Registry& registry, const char* name, float value) {
    os::RegistryValue stored{name, os::ValueType::binary, std::vector<std::uint8_t>(sizeof value)};
    std::memcpy(stored.data.data(), &value, sizeof value);
    registry.setValues(kPreferencesKey, {stored});
}

double readOrRestorePreference(os::Registry& registry, const MeterPreference& preference) {
    const float value = readPreference(registry, preference.name, kMissingPreference);
    if (value == kMissingPreference) {
        writePreference(registry, preference.name, preference.defaultValue);
        return preference.defaultValue;
    }
    return value;
}

}  // namespace presets
