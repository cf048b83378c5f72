// Whole-file reads and crash-safe writes, and the platform's path rules.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace os {

/** Reads the whole file; false when it cannot be opened or read. */
bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes);

/**
 * Writes a temporary file beside the target and renames it over the target, so
 * that a crash or a full disk leaves either the old file or the new one, never
 * a truncated one. False, with the target untouched, when any step fails.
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
