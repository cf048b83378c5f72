/*
 * Converts text between UTF-8 and UTF-16 on Windows, and on every platform escapes text for
 * display. printable walks the bytes and asks utf8Sequence about those from 0x80 up, copying the
 * sequences it accepts and escaping the rest byte by byte.
 */
#include "tools/render/Utf8.h"

#include <cstdio>

#if defined(_WIN32)
#include <windows.h>
#endif

namespace render {

#if defined(_WIN32)
std::wstring wideFromUtf8(const std::string& text) {
    if (text.empty()) return {};
    // The first call only measures, the second fills the buffer. An explicit size means no
    // terminator is counted; a size of 0 is an error to the API, hence the early return.
    const int length = MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0);
    std::wstring wide(static_cast<std::size_t>(length), L'\0');
    MultiByteToWideChar(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), wide.data(), length);
    return wide;
}

std::string utf8FromWide(const std::wstring& text) {
    if (text.empty()) return {};
    // For CP_UTF8 the last two arguments must be null, or the call fails.
    const int length =
        WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    std::string narrow(static_cast<std::size_t>(length), '\0');
    WideCharToMultiByte(CP_UTF8, 0, text.data(), static_cast<int>(text.size()), narrow.data(), length, nullptr,
                        nullptr);
    return narrow;
}

std::vector<std::string> utf8Arguments(int argc, wchar_t** argv) {
    std::vector<std::string> words;
    for (int i = 0; i < argc; ++i) words.push_back(utf8FromWide(argv[i]));
    return words;
}
#endif

namespace {

// Length of the UTF-8 sequence starting at text[i], 0 when it is not one.
std::size_t utf8Sequence(const std::string& text, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(text[k]); };
    const unsigned char lead = byte(i);
    std::size_t length = 0;
    // The smallest code point that needs this length; anything lower is an overlong form. E0 80 AF
    // decodes to 0x2F, below 0x800, and is refused.
    unsigned minimum = 0;
    unsigned value = 0;
    if (lead >= 0xC2 && lead <= 0xDF) length = 2, value = lead & 0x1F, minimum = 0x80;
    else if (lead >= 0xE0 && lead <= 0xEF) length = 3, value = lead & 0x0F, minimum = 0x800;
    else if (lead >= 0xF0 && lead <= 0xF4) length = 4, value = lead & 0x07, minimum = 0x10000;
    else return 0;
    // Checked before the loop, so a sequence cut off by the end of the text is not read past it.
    if (i + length > text.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = value << 6 | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    // C1 controls (U+0080..U+009F) move terminals as much as the C0 ones.
    if (value < 0xA0) return 0;
    return length;
}

}  // namespace

std::string printable(const std::string& text) {
    std::string shown;
    for (std::size_t i = 0; i < text.size();) {
        const auto c = static_cast<unsigned char>(text[i]);
        if (c >= 0x20 && c < 0x7F) {
            shown += static_cast<char>(c);
            ++i;
        } else if (const std::size_t length = c >= 0x80 ? utf8Sequence(text, i) : 0; length > 0) {
            shown.append(text, i, length);
            i += length;
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\x%02X", c);
            shown += escaped;
            // Moves one byte only, so a valid character after a bad byte is still found. U+0085
            // (C2 85) comes out as \xC2\x85.
            ++i;
        }
    }
    return shown;
}

}  // namespace render
