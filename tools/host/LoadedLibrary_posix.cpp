/*
 * Opens a plug-in through dlopen and looks up its entry point; code and pointers obtained from it
 * are usable only until the destructor closes the handle.
 */
#include "tools/host/LoadedLibrary.h"

#include <dlfcn.h>

namespace host {

LoadedLibrary::~LoadedLibrary() {
    if (handle) dlclose(handle);
}

bool LoadedLibrary::open(const std::string& path) {
    // A path without a slash would make dlopen search the library path instead.
    const std::string resolved = path.find('/') == std::string::npos ? "./" + path : path;
    // RTLD_NOW makes unresolved functions fail here instead of at their first call; RTLD_LOCAL
    // keeps the binary's symbols from resolving those of libraries loaded later.
    handle = dlopen(resolved.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!handle) {
        const char* why = dlerror();
        lastError = why ? why : "cannot open " + path;
        return false;
    }
    return true;
}

void* LoadedLibrary::symbol(const char* name) const {
    return handle ? dlsym(handle, name) : nullptr;
}

vst::EntryProc LoadedLibrary::entryPoint() const {
    void* entry = symbol("VSTPluginMain");
    if (!entry) entry = symbol("main");
    return reinterpret_cast<vst::EntryProc>(entry);
}

}  // namespace host
