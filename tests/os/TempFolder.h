// A folder of the test's own under the system's temporary folder. The name
// carries the process id: test programs of several builds run at once on one
// machine, and must never clear each other's files.
#pragma once

#include <filesystem>
#include <string>

#ifdef _WIN32
#include <process.h>
#else
#include <unistd.h>
#endif

namespace testfolder {

inline std::filesystem::path uniqueTempFolder(const std::string& tag) {
#ifdef _WIN32
    const long pid = _getpid();
#else
    const long pid = static_cast<long>(getpid());
#endif
    return std::filesystem::temp_directory_path() / ("warmdial-" + tag + "-" + std::to_string(pid));
}

}  // namespace testfolder
