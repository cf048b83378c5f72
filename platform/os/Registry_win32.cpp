// The Windows registry. Settings belong in the machine-wide hive, which only
// administrators may write: where a key cannot be created there, it goes under
// the same path in the current user's hive, and reads look there first so the
// user's own copy wins.
#include <windows.h>

#include "platform/os/Registry.h"

namespace os {

namespace {

long writeAll(HKEY key, const std::vector<RegistryValue>& values) {
    for (const RegistryValue& value : values) {
        const long result = RegSetValueExA(key, value.name.c_str(), 0, static_cast<DWORD>(value.type),
                                           value.data.data(), static_cast<DWORD>(value.data.size()));
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

long setIn(HKEY hive, const std::string& keyPath, const std::vector<RegistryValue>& values) {
    HKEY key = nullptr;
    DWORD disposition = 0;
    long result = RegCreateKeyExA(hive, keyPath.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr,
                                  &key, &disposition);
    if (result != ERROR_SUCCESS) return result;
    result = writeAll(key, values);
    RegCloseKey(key);
    // A key this call created but could not fill must not look like a stored one.
    if (result != ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) RegDeleteKeyA(hive, keyPath.c_str());
    return result;
}

long getFrom(HKEY hive, const std::string& keyPath, std::vector<RegistryValue>& values) {
    HKEY key = nullptr;
    long result = RegOpenKeyExA(hive, keyPath.c_str(), 0, KEY_QUERY_VALUE, &key);
    if (result != ERROR_SUCCESS) return result;
    values.clear();
    for (DWORD index = 0;; ++index) {
        char name[256];
        DWORD nameLength = sizeof name;
        DWORD type = 0;
        BYTE data[1024];
        DWORD dataLength = sizeof data;
        result = RegEnumValueA(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
        if (result == ERROR_NO_MORE_ITEMS) {
            result = ERROR_SUCCESS;
            break;
        }
        if (result == ERROR_MORE_DATA) continue;  // a value too long for any of ours
        if (result != ERROR_SUCCESS) break;
        RegistryValue value;
        value.name.assign(name, nameLength);
        value.type = type == REG_SZ ? ValueType::string : ValueType::binary;
        value.data.assign(data, data + dataLength);
        values.push_back(std::move(value));
    }
    RegCloseKey(key);
    return result;
}

class WindowsRegistry : public Registry {
public:
    long setValues(const std::string& keyPath, const std::vector<RegistryValue>& values) override {
        if (setIn(HKEY_LOCAL_MACHINE, keyPath, values) == ERROR_SUCCESS) return ERROR_SUCCESS;
        return setIn(HKEY_CURRENT_USER, keyPath, values);
    }

    long getValues(const std::string& keyPath, std::vector<RegistryValue>& values) override {
        if (getFrom(HKEY_CURRENT_USER, keyPath, values) == ERROR_SUCCESS) return ERROR_SUCCESS;
        return getFrom(HKEY_LOCAL_MACHINE, keyPath, values);
    }

    void removeKey(const std::string& keyPath) override {
        RegDeleteKeyA(HKEY_CURRENT_USER, keyPath.c_str());
        RegDeleteKeyA(HKEY_LOCAL_MACHINE, keyPath.c_str());
    }
};

}  // namespace

Registry& systemRegistry() {
    static WindowsRegistry registry;
    return registry;
}

}  // namespace os
