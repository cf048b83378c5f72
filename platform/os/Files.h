// Whole-file reads and crash-safe writes, and the platform's path rules.
// Paths are UTF-8 everywhere; on Windows they reach the system through its
// wide-character calls, so no name is ever squeezed into the ANSI code page.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace os {

enum class ReadResult {
    ok,
    cannotOpen,  // missing, no permission
    notAFile,    // a folder, a FIFO, a device, a socket: never read from
    tooLong,     // longer than the caller accepts
    readError,
};

/**
 * Reads a regular file of at most maxBytes whole. Opening never waits (a FIFO
 * without a writer, a device), anything but a regular file is refused, and at
 * most maxBytes + 1 bytes are ever read, so a huge file costs no more memory
 * or time than the longest one the caller accepts.
 */
ReadResult readFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes);

/** The limit of readWholeFile when the caller names none. */
constexpr std::size_t kDefaultReadLimit = 1 << 20;

/** readFile, true only for ok. */
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes = kDefaultReadLimit);

/**
 * Writes a temporary file beside the target and renames it over the target, so
 * that a crash or a full disk leaves either the old file or the new one, never
 * a truncated one. A symbolic link is followed and the file it points to is
 * replaced in its own folder; an existing file keeps its permissions (and its
 * owner and group where the system allows), a new one gets the usual ones
 * (0666 less the umask). False, with the target untouched, when any step
 * fails or the target exists and is not a regular file.
 */
bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes);

struct SplitPath {
    std::string folder;  // up to and including the last separator
    std::string name;    // what follows it
};
SplitPath splitPath(const std::string& path);

/** The process's current directory, ending in a separator; empty if unknown. */
std::string currentFolder();

bool createFolders(const std::string& folder);

}  // namespace os
