#include "tools/host/LoadedLibrary.h"

#include <windows.h>

namespace host {

LoadedLibrary::~LoadedLibrary() {
    if (handle) FreeLibrary(static_cast<HMODULE>(handle));
}

bool LoadedLibrary::open(const std::string& path) {
    handle = LoadLibraryA(path.c_str());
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
