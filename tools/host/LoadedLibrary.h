// A plug-in binary opened the way a host opens it: by path, then its entry point.
#pragma once

#include <string>

#include "platform/vst/VstInterface.h"

namespace host {

class LoadedLibrary {
public:
    LoadedLibrary() = default;
    ~LoadedLibrary();
    LoadedLibrary(const LoadedLibrary&) = delete;
    LoadedLibrary& operator=(const LoadedLibrary&) = delete;

    /** Opens the binary; on failure returns false and leaves a one-line reason in error(). */
    bool open(const std::string& path);
    bool isOpen() const { return handle != nullptr; }
    const std::string& error() const { return lastError; }

    /** The exported entry point: VSTPluginMain, or main for older hosts' sake. */
    vst::EntryProc entryPoint() const;
    void* symbol(const char* name) const;

private:
    void* handle = nullptr;
    std::string lastError;
};

}  // namespace host
