#include <windows.h>

#include <cstdio>

#include "platform/os/Files.h"

namespace os {

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    const SplitPath parts = splitPath(path);
    char temporary[MAX_PATH];
    if (GetTempFileNameA(parts.folder.empty() ? "." : parts.folder.c_str(), "ovt", 0, temporary) == 0) return false;
    HANDLE file = CreateFileA(temporary, GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        DeleteFileA(temporary);
        return false;
    }
    DWORD written = 0;
    bool ok = WriteFile(file, bytes.data(), static_cast<DWORD>(bytes.size()), &written, nullptr) &&
              written == bytes.size() && FlushFileBuffers(file);
    ok = CloseHandle(file) && ok;
    ok = ok && MoveFileExA(temporary, path.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileA(temporary);
    return ok;
}

SplitPath splitPath(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return {"", path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string currentFolder() {
    char buffer[MAX_PATH];
    const DWORD length = GetCurrentDirectoryA(sizeof buffer, buffer);
    if (length == 0 || length >= sizeof buffer) return {};
    std::string folder(buffer, length);
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

bool createFolders(const std::string& folder) {
    std::string partial;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        partial += folder[i];
        if (folder[i] == '\\' || folder[i] == '/' || i + 1 == folder.size()) CreateDirectoryA(partial.c_str(), nullptr);
    }
    const DWORD attributes = GetFileAttributesA(folder.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace os
