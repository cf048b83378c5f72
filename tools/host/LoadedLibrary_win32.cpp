/*
 * Opens a plug-in through LoadLibraryW and looks up its entry point; code and pointers obtained
 * from it are usable only until the destructor frees the module.
 */
#include "tools/host/LoadedLibrary.h"

#include <windows.h>

namespace host {

LoadedLibrary::~LoadedLibrary() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

bool LoadedLibrary::open(const std::string& path) {
    // The path is UTF-8: through the wide-character call, so that names beyond the ANSI code page load too.
    std::wstring wide(static_cast<std::size_t>(MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, nullptr, 0)), L'\0');
    // The length from the first call counts the terminating zero, because -1 was passed as the
    // input length: "a.dll" needs 6 characters. A length of 0 means the conversion failed, and
    // open() then reports failure without trying to load.
    if (!wide.empty()) MultiByteToWideChar(CP_UTF8, 0, path.c_str(), -1, wide.data(), static_cast<int>(wide.size()));
    handle = wide.empty() ? nullptr : LoadLibraryW(wide.c_str());
    if (!handle) {
        lastError = "cannot load " + path + " (Windows error " + std::to_string(GetLastError()) + ")";
        return false;
    }
    return true;
}

void* LoadedLibrary::symbol(const char* name) const {
    return handle ? reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name)) : nullptr;
}

vst::EntryProc LoadedLibrary::entryPoint() const {
    void* entry = symbol("VSTPluginMain");
    if (!entry) entry = symbol("main");
    return reinterpret_cast<vst::EntryProc>(entry);
}

}  // namespace host
