// A small face over the system's settings store: keys that hold named values.
// On Windows it is the registry; elsewhere a store of our own with the same
// keys and values. Nothing here knows what the values mean.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

enum class ValueType : std::uint32_t {
    string = 1,  // zero-terminated 8-bit text, the terminator included in the data
    binary = 3,
};

struct RegistryValue {
    std::string name;
    ValueType type = ValueType::binary;
    std::vector<std::uint8_t> data;
};

class Registry {
public:
    virtual ~Registry() = default;
    /** Creates or opens the key and sets the values; 0 when every value is stored, else an error code. */
    virtual long setValues(const std::string& keyPath, const std::vector<RegistryValue>& values) = 0;
    /** Reads every value of the key; 0, or an error code when the key does not exist or cannot be read. */
    virtual long getValues(const std::string& keyPath, std::vector<RegistryValue>& values) = 0;
    /** Removes the key with its values wherever it is kept (a key with subkeys stays). */
    virtual void removeKey(const std::string& keyPath) = 0;
};

/** The store of the machine the plug-in runs on. */
Registry& systemRegistry();

#ifndef _WIN32
/**
 * The folder that holds the settings store's files, ending in "/": an absolute
 * $XDG_CONFIG_HOME, else $HOME/.config, else .config in the account's home
 * folder; empty when none of them is known.
 */
std::string settingsFolder();
#endif

/** The value of that name among values, or null. */
const RegistryValue* findValue(const std::vector<RegistryValue>& values, const std::string& name);

}  // namespace os
