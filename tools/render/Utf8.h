// Paths and text as the renderer keeps them: UTF-8 inside the program on every
// platform, converted at the edges where Windows wants UTF-16.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

namespace render {

/** A path from UTF-8 bytes (on Windows not through the ANSI code page). */
inline std::filesystem::path pathFromUtf8(const std::string& text) {
    return std::filesystem::path(std::u8string(reinterpret_cast<const char8_t*>(text.data()), text.size()));
}

/** The path as UTF-8 bytes. */
inline std::string utf8Of(const std::filesystem::path& path) {
    const std::u8string text = path.u8string();
    return std::string(reinterpret_cast<const char*>(text.data()), text.size());
}

#if defined(_WIN32)
std::wstring wideFromUtf8(const std::string& text);
std::string utf8FromWide(const std::wstring& text);
/** The command line's words as UTF-8, whatever the console's code page. */
std::vector<std::string> utf8Arguments(int argc, wchar_t** argv);
#endif

/**
 * Text from a file or the command line made safe to print: control
 * characters and bytes that are not UTF-8 appear as \xNN, so that a name
 * cannot move the cursor, clear the terminal or break a line of the summary.
 */
std::string printable(const std::string& text);

}  // namespace render
