/*
 * Reads and replaces whole files, splits paths and creates folders through the wide-character
 * Win32 calls, converting UTF-8 paths with widen on the way in. A save follows a link to its
 * target, writes a temporary file beside it, flushes and closes that, and only then renames it
 * over the target, so the steps in writeFileAtomically must keep their order. Reading fills a
 * buffer sized by the caller's limit, not by the file.
 */
#include <windows.h>

#include <cstdio>

#include "platform/os/Files.h"
#include "platform/os/WideText.h"

namespace os {

namespace {

// Closes the handle when it goes out of scope.
struct Handle {
    HANDLE handle;
    explicit Handle(HANDLE handle) : handle(handle) {}
    Handle(const Handle&) = delete;
    Handle& operator=(const Handle&) = delete;
    ~Handle() {
        if (valid()) CloseHandle(handle);
    }
    // CreateFileW reports failure as INVALID_HANDLE_VALUE rather than null; both count as nothing
    // to close.
    bool valid() const { return handle != INVALID_HANDLE_VALUE && handle != nullptr; }
    // Resetting the handle keeps the destructor from closing it a second time. The handle must be
    // valid on entry, since that is not checked here.
    bool closeNow() {
        const BOOL closed = CloseHandle(handle);
        handle = INVALID_HANDLE_VALUE;
        return closed != FALSE;
    }
};

constexpr std::size_t kMaxNameUnits = 255;  // of one path component, in UTF-16 units

std::size_t lastSeparator(const std::wstring& path) { return path.find_last_of(L"\\/"); }

/** The file a save really replaces: a symbolic link or junction is followed to its target. */
bool resolveTarget(std::wstring& path) {
    const DWORD attributes = GetFileAttributesW(path.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return true;  // a new file
    if (attributes & FILE_ATTRIBUTE_DIRECTORY) return false;
    if (!(attributes & FILE_ATTRIBUTE_REPARSE_POINT)) return true;
    // Access 0 is enough to ask for the name, and opening without the reparse-point flag follows
    // the link. A link whose target is missing fails here, so the save is refused and the link
    // stays.
    Handle target(CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!target.valid()) return false;
    wchar_t resolved[32768];
    const DWORD length = GetFinalPathNameByHandleW(target.handle, resolved, sizeof resolved / sizeof resolved[0],
                                                   FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
    // On success the length excludes the terminator; a length at or above the buffer size means
    // the path did not fit.
    if (length == 0 || length >= sizeof resolved / sizeof resolved[0]) return false;
    path.assign(resolved, length);
    return true;
}

HANDLE createTemporary(const std::wstring& folder, const std::wstring& finalName, std::wstring& temporary) {
    constexpr std::size_t kDecoration = 8;  // ".", "~" and six letters
    // The stem gives up eight units to the decoration: a 20-unit name keeps 12, so the temporary
    // is 20 long again. Names of eight units or fewer keep nothing.
    std::size_t keep = finalName.size() < kMaxNameUnits ? finalName.size() : kMaxNameUnits;
    keep = keep > kDecoration ? keep - kDecoration : 0;
    static const wchar_t kLetters[] = L"abcdefghijklmnopqrstuvwxyz0123456789";
    unsigned long long seed = GetTickCount64() ^ (static_cast<unsigned long long>(GetCurrentProcessId()) << 32) ^
                              reinterpret_cast<std::uintptr_t>(&temporary);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporary = folder + L"." + finalName.substr(0, keep) + L"~";
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // The shift takes high bits because the low bits of such a generator repeat quickly.
            // The - 1 leaves out the terminator, so the index runs from 0 to 35.
            temporary += kLetters[(seed >> 33) % (sizeof kLetters / sizeof kLetters[0] - 1)];
        }
        HANDLE file =
            CreateFileW(temporary.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
        // Only a taken name is worth another attempt. CREATE_NEW tests and creates in one step, so
        // an existing file is not overwritten.
        if (file != INVALID_HANDLE_VALUE || GetLastError() != ERROR_FILE_EXISTS) return file;
    }
    return INVALID_HANDLE_VALUE;
}

}  // namespace

// On any result but ok, bytes comes back empty.
ReadResult readFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    const std::wstring wide = widen(path);
    if (wide.empty()) return ReadResult::cannotOpen;
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    // Tested before opening, because CreateFileW without backup semantics fails on a folder and
    // the answer would be cannotOpen.
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY)) return ReadResult::notAFile;
    Handle file(CreateFileW(wide.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                            OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!file.valid()) return ReadResult::cannotOpen;
    // Pipes, consoles and devices such as NUL or COM1 are never read from.
    if (GetFileType(file.handle) != FILE_TYPE_DISK) return ReadResult::notAFile;
    LARGE_INTEGER size{};
    if (!GetFileSizeEx(file.handle, &size)) return ReadResult::readError;
    if (size.QuadPart < 0 || static_cast<unsigned long long>(size.QuadPart) > maxBytes) return ReadResult::tooLong;

    // With a limit of 100 the buffer holds 101. The sharing flags let others write meanwhile, so
    // got reaching 101 proves the file outgrew the size checked above.
    bytes.resize(maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);  // one more shows a file that grew
    std::size_t got = 0;
    while (got < bytes.size()) {
        const std::size_t wanted = bytes.size() - got;
        DWORD n = 0;
        if (!ReadFile(file.handle, bytes.data() + got, wanted > 0x10000000 ? 0x10000000 : static_cast<DWORD>(wanted),
                      &n, nullptr)) {
            bytes.clear();
            return ReadResult::readError;
        }
        // Success with zero bytes is the end of the file.
        if (n == 0) break;
        got += n;
    }
    if (got > maxBytes) {
        bytes.clear();
        return ReadResult::tooLong;
    }
    bytes.resize(got);
    return ReadResult::ok;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::wstring target = widen(path);
    if (target.empty() || !resolveTarget(target)) return false;
    const std::size_t separator = lastSeparator(target);
    // The folder keeps its separator, so folder plus a name is a full path; an empty folder means
    // the current one.
    const std::wstring folder = separator == std::wstring::npos ? L"" : target.substr(0, separator + 1);
    const std::wstring name = separator == std::wstring::npos ? target : target.substr(separator + 1);
    if (name.empty()) return false;

    std::wstring temporary;
    Handle file(createTemporary(folder, name, temporary));
    if (!file.valid()) return false;
    bool ok = true;
    std::size_t written = 0;
    while (ok && written < bytes.size()) {
        const std::size_t wanted = bytes.size() - written;
        DWORD n = 0;
        // Counts are DWORDs, hence the cap per call. A success that wrote nothing ends the loop
        // instead of spinning forever.
        ok = WriteFile(file.handle, bytes.data() + written,
                       wanted > 0x10000000 ? 0x10000000 : static_cast<DWORD>(wanted), &n, nullptr) &&
             n > 0;
        written += n;
    }
    // Flushed before the rename, so the target's name does not come to stand for data not yet on
    // disk.
    ok = ok && FlushFileBuffers(file.handle);
    // closeNow stands first so that it runs even after a failed write. The file was opened without
    // sharing, so neither the rename nor the delete below could work while it is open.
    ok = file.closeNow() && ok;
    ok = ok && MoveFileExW(temporary.c_str(), target.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH);
    if (!ok) DeleteFileW(temporary.c_str());
    return ok;
}

// "a/b" gives "a/" and "b"; a path ending in a separator gives an empty name.
SplitPath splitPath(const std::string& path) {
    const std::size_t separator = path.find_last_of("\\/");
    if (separator == std::string::npos) return {"", path};
    return {path.substr(0, separator + 1), path.substr(separator + 1)};
}

std::string currentFolder() {
    const DWORD needed = GetCurrentDirectoryW(0, nullptr);
    if (needed == 0) return {};
    std::wstring buffer(needed, L'\0');
    const DWORD length = GetCurrentDirectoryW(needed, buffer.data());
    // The first call counts the terminator and this one does not: for C:\Temp, 8 and then 7. A
    // length of needed or more means the folder changed in between to a longer one.
    if (length == 0 || length >= needed) return {};
    buffer.resize(length);
    std::string folder = narrow(buffer);
    if (folder.empty()) return {};
    if (folder.back() != '\\') folder += '\\';
    return folder;
}

bool createFolders(const std::string& folder) {
    const std::wstring wide = widen(folder);
    std::wstring partial;
    for (std::size_t i = 0; i < wide.size(); ++i) {
        partial += wide[i];
        // For "a\b" this creates "a\" and then "a\b". Results are ignored because existing parts
        // fail too; the attribute check at the end decides.
        if (wide[i] == L'\\' || wide[i] == L'/' || i + 1 == wide.size()) CreateDirectoryW(partial.c_str(), nullptr);
    }
    const DWORD attributes = GetFileAttributesW(wide.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY);
}

}  // namespace os
