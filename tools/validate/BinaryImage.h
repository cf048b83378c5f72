// What a plug-in binary shows the loader, read from the file itself: its
// exported names and the libraries it needs, and for a Windows binary the
// version resource that Explorer shows under Properties, Details. Reads ELF shared objects and
// PE DLLs on every platform, so the same check judges both kinds.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <vector>

namespace validate {

struct ExportedName {
    std::string name;
    std::uint64_t address = 0;  // ELF symbol value or PE function RVA
};

/** A PE binary's VS_VERSIONINFO: the fixed numbers and the first string table. */
struct VersionResource {
    bool present = false;
    std::uint16_t fileVersion[4] = {};  // VS_FIXEDFILEINFO, most significant part first
    std::uint16_t productVersion[4] = {};
    std::uint32_t fileType = 0;                  // 1 an application, 2 a DLL
    std::string language;                        // the string table's key, "040904B0" for US English in UTF-16
    std::map<std::string, std::string> strings;  // "ProductName" -> "Orvo warmDial", in UTF-8
};

struct BinaryImage {
    enum class Format { elf, pe };
    Format format = Format::elf;
    std::string machine;                       // "x86-64", "i386", ...
    std::vector<ExportedName> exports;         // defined, globally visible names
    std::vector<std::string> neededLibraries;  // DT_NEEDED, or the DLLs imported (also delay-loaded)
    VersionResource version;                   // PE only
};

/** Reads the binary; on failure returns false with a reason in error. */
bool readBinaryImage(const std::string& path, BinaryImage& image, std::string& error);

}  // namespace validate
