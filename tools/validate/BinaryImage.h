// What a plug-in binary shows the loader, read from the file itself: its
// exported names and the libraries it needs. Reads ELF shared objects and
// PE DLLs on every platform, so the same check judges both kinds.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace validate {

struct ExportedName {
    std::string name;
    std::uint64_t address = 0;  // ELF symbol value or PE function RVA
};

struct BinaryImage {
    enum class Format { elf, pe };
    Format format = Format::elf;
    std::string machine;                       // "x86-64", "i386", ...
    std::vector<ExportedName> exports;         // defined, globally visible names
    std::vector<std::string> neededLibraries;  // DT_NEEDED, or the DLLs imported (also delay-loaded)
};

/** Reads the binary; on failure returns false with a reason in error. */
bool readBinaryImage(const std::string& path, BinaryImage& image, std::string& error);

}  // namespace validate
