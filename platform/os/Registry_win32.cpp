// The Windows registry. Settings belong in the machine-wide hive, which only
// administrators may write: where a key cannot be created there, it goes under
// the same path in the current user's hive, and reads look there first so the
// user's own copy wins. Key paths, value names and text go through the
// wide-character calls; text that is not UTF-8 (a program name is whatever
// bytes a file or a host gave it) is stored byte for byte through the
// code-page call rather than lost in a conversion.
#include <windows.h>

#include "platform/os/Registry.h"
#include "platform/os/WideText.h"

namespace os {

namespace {

bool isUtf8(const std::vector<std::uint8_t>& data) {
    if (data.empty()) return true;
    return MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, reinterpret_cast<const char*>(data.data()),
                               static_cast<int>(data.size()), nullptr, 0) > 0;
}

long writeValue(HKEY key, const RegistryValue& value) {
    const std::wstring name = widen(value.name);
    if (value.type == ValueType::string && isUtf8(value.data)) {
        // The terminator is part of the data, in either form.
        const std::wstring text =
            widen(std::string(value.data.begin(), value.data.end()));  // keeps an embedded terminator
        return RegSetValueExW(key, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                              static_cast<DWORD>(text.size() * sizeof(wchar_t)));
    }
    if (value.type == ValueType::string)
        return RegSetValueExA(key, value.name.c_str(), 0, REG_SZ, value.data.data(),
                              static_cast<DWORD>(value.data.size()));
    return RegSetValueExW(key, name.c_str(), 0, static_cast<DWORD>(value.type), value.data.data(),
                          static_cast<DWORD>(value.data.size()));
}

long writeAll(HKEY key, const std::vector<RegistryValue>& values) {
    for (const RegistryValue& value : values) {
        const long result = writeValue(key, value);
        if (result != ERROR_SUCCESS) return result;
    }
    return ERROR_SUCCESS;
}

long setIn(HKEY hive, const std::string& keyPath, const std::vector<RegistryValue>& values) {
    const std::wstring path = widen(keyPath);
    HKEY key = nullptr;
    DWORD disposition = 0;
    long result = RegCreateKeyExW(hive, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_WRITE, nullptr, &key,
                                  &disposition);
    if (result != ERROR_SUCCESS) return result;
    result = writeAll(key, values);
    RegCloseKey(key);
    // A key this call created but could not fill must not look like a stored one.
    if (result != ERROR_SUCCESS && disposition == REG_CREATED_NEW_KEY) RegDeleteKeyW(hive, path.c_str());
    return result;
}

long getFrom(HKEY hive, const std::string& keyPath, std::vector<RegistryValue>& values) {
    HKEY key = nullptr;
    long result = RegOpenKeyExW(hive, widen(keyPath).c_str(), 0, KEY_QUERY_VALUE, &key);
    if (result != ERROR_SUCCESS) return result;
    values.clear();
    for (DWORD index = 0;; ++index) {
        wchar_t name[256];
        DWORD nameLength = sizeof name / sizeof name[0];
        DWORD type = 0;
        BYTE data[1024];
        DWORD dataLength = sizeof data;
        result = RegEnumValueW(key, index, name, &nameLength, nullptr, &type, data, &dataLength);
        if (result == ERROR_NO_MORE_ITEMS) {
            result = ERROR_SUCCESS;
            break;
        }
        if (result == ERROR_MORE_DATA) continue;  // a value too long for any of ours
        if (result != ERROR_SUCCESS) break;
        RegistryValue value;
        value.name = narrow(std::wstring(name, nameLength));
        if (type == REG_SZ) {
            // UTF-16 in the registry, UTF-8 (with its terminator) here.
            value.type = ValueType::string;
            std::wstring text(reinterpret_cast<const wchar_t*>(data), dataLength / sizeof(wchar_t));
            const std::string utf8 = narrow(text);
            value.data.assign(utf8.begin(), utf8.end());
            if (value.data.empty() || value.data.back() != 0) value.data.push_back(0);
        } else {
            value.type = ValueType::binary;
            value.data.assign(data, data + dataLength);
        }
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
        const std::wstring path = widen(keyPath);
        RegDeleteKeyW(HKEY_CURRENT_USER, path.c_str());
        RegDeleteKeyW(HKEY_LOCAL_MACHINE, path.c_str());
    }
};

}  // namespace

Registry& systemRegistry() {
    static WindowsRegistry registry;
    return registry;
}

}  // namespace os
