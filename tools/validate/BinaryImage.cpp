/*
 * Turns a library file on disk into a BinaryImage: machine, exported names with their addresses,
 * needed libraries and, for PE, the version resource. readBinaryImage loads the whole file into a
 * Bytes object, picks readElf or readPe by the leading signature, and that reader fills the image.
 * The readers share the flag in Bytes: a read past the end yields zero and clears it, so they run
 * on for a while and test it at set points. PE tables refer to memory addresses, which PeAddresses
 * turns into file offsets before anything is read there.
 */
#include "tools/validate/BinaryImage.h"

#include <cstring>
#include <fstream>
#include <iterator>

namespace validate {

namespace {

// Both formats are read as little-endian byte images with bounds checks on
// every read: a damaged file gives an error, never a crash.
class Bytes {
public:
    explicit Bytes(std::vector<unsigned char> data) : data(std::move(data)) {}
    bool has(std::uint64_t offset, std::uint64_t size) const {
        // The offset is tested first so that the subtraction cannot wrap; adding offset and size
        // instead could overflow for huge values taken from a damaged file.
        return offset <= data.size() && size <= data.size() - offset;
    }
    // A failed read gives 0 and clears ok, which no method here sets again. A caller may therefore
    // make many reads and test ok once, but must do so before relying on the values.
    std::uint64_t read(std::uint64_t offset, int size) const {
        if (!has(offset, static_cast<std::uint64_t>(size))) {
            ok = false;
            return 0;
        }
        std::uint64_t value = 0;
        // Goes from the highest byte down, so the last byte stored becomes the most significant:
        // the bytes 4D 5A read as 0x5A4D.
        for (int i = size - 1; i >= 0; --i) value = value << 8 | data[offset + static_cast<std::uint64_t>(i)];
        return value;
    }
    std::uint64_t u8(std::uint64_t offset) const { return read(offset, 1); }
    std::uint64_t u16(std::uint64_t offset) const { return read(offset, 2); }
    std::uint64_t u32(std::uint64_t offset) const { return read(offset, 4); }
    std::uint64_t u64(std::uint64_t offset) const { return read(offset, 8); }
    // Collects bytes up to a zero. If the file ends first, the part read so far is returned and ok
    // is cleared, since a name without its terminator is a damaged one.
    std::string text(std::uint64_t offset) const {
        std::string result;
        while (has(offset, 1) && data[offset] != 0) result += static_cast<char>(data[offset++]);
        if (!has(offset, 1)) ok = false;
        return result;
    }
    std::uint64_t size() const { return data.size(); }
    // Mutable so that the const reading methods can record a failure, and public because readPe
    // saves and restores it around the version resource.
    mutable bool ok = true;

private:
    std::vector<unsigned char> data;
};

// ---- ELF ------------------------------------------------------------------

constexpr std::uint32_t kSectionDynamic = 6;
constexpr std::uint32_t kSectionDynamicSymbols = 11;
constexpr std::uint64_t kTagNeeded = 1;
constexpr int kBindGlobal = 1, kBindWeak = 2, kBindUnique = 10;
// Hidden and internal symbols are the other two values; other modules cannot bind to them, so they
// do not count as exports.
constexpr int kVisibilityDefault = 0, kVisibilityProtected = 3;

struct ElfLayout {
    bool wide;  // ELFCLASS64
    // Reads a field that is 8 bytes in a 64-bit file and 4 in a 32-bit one.
    std::uint64_t word(const Bytes& b, std::uint64_t at) const { return wide ? b.u64(at) : b.u32(at); }
};

struct ElfSection {
    std::uint32_t type;
    std::uint64_t offset, size, entrySize;
    std::uint32_t link;
};

// Works from the section table, not the program headers, so a file without sections is refused.
// When it returns false the image may be partly filled and must not be used.
bool readElf(const Bytes& b, BinaryImage& image, std::string& error) {
    image.format = BinaryImage::Format::elf;
    if (b.u8(4) != 1 && b.u8(4) != 2) return error = "unknown ELF class", false;
    if (b.u8(5) != 1) return error = "big-endian ELF is not read", false;
    const ElfLayout elf{b.u8(4) == 2};
    switch (b.u16(18)) {
        case 3: image.machine = "i386"; break;
        case 62: image.machine = "x86-64"; break;
        case 183: image.machine = "aarch64"; break;
        default: image.machine = "machine " + std::to_string(b.u16(18)); break;
    }
    // The 64-bit header has wider address fields, so everything after them sits further on: the
    // section table's offset is at 40 instead of 32, the entry size at 58 instead of 46.
    const std::uint64_t sectionTable = elf.wide ? b.u64(40) : b.u32(32);
    const std::uint64_t sectionEntry = elf.wide ? b.u16(58) : b.u16(46);
    const std::uint64_t sectionCount = elf.wide ? b.u16(60) : b.u16(48);
    if (sectionTable == 0 || sectionCount == 0) return error = "the ELF file has no section table", false;

    std::vector<ElfSection> sections;
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        // Steps by the entry size the file states: with 64-byte entries, section 3 starts 192
        // bytes into the table.
        const std::uint64_t at = sectionTable + i * sectionEntry;
        ElfSection s{};
        s.type = static_cast<std::uint32_t>(b.u32(at + 4));
        s.offset = elf.wide ? b.u64(at + 24) : b.u32(at + 16);
        s.size = elf.wide ? b.u64(at + 32) : b.u32(at + 20);
        s.link = static_cast<std::uint32_t>(elf.wide ? b.u32(at + 40) : b.u32(at + 24));
        s.entrySize = elf.wide ? b.u64(at + 56) : b.u32(at + 36);
        sections.push_back(s);
    }
    // Tested before the sections are used, because a failed read has left zeros in them that look
    // like real values.
    if (!b.ok) return error = "the ELF section table runs past the end of the file", false;

    bool sawSymbols = false;
    for (const ElfSection& s : sections) {
        // For both kinds of section handled below, link is the index of the string table that
        // holds their names. An index outside the table would read past the vector.
        if (s.link >= sections.size()) continue;
        const ElfSection& strings = sections[s.link];
        // An entry size of 0 must be kept out, or the loop below would never advance.
        if (s.type == kSectionDynamicSymbols && s.entrySize > 0) {
            sawSymbols = true;
            // Only whole entries are read: a 50-byte table of 24-byte entries gives two, and the
            // last 2 bytes are left alone.
            for (std::uint64_t at = s.offset; at + s.entrySize <= s.offset + s.size; at += s.entrySize) {
                const std::uint64_t nameOffset = b.u32(at);
                // The two widths order the fields differently: in 64-bit entries info, other and
                // the section index come before the value, in 32-bit entries after it.
                const std::uint64_t info = elf.wide ? b.u8(at + 4) : b.u8(at + 12);
                const std::uint64_t other = elf.wide ? b.u8(at + 5) : b.u8(at + 13);
                const std::uint64_t sectionIndex = elf.wide ? b.u16(at + 6) : b.u16(at + 14);
                const std::uint64_t value = elf.wide ? b.u64(at + 8) : b.u32(at + 4);
                // The upper four bits of info are the binding, the lower four the symbol's type:
                // 0x12 is binding 1, global, and type 2, a function.
                const int binding = static_cast<int>(info >> 4);
                const int visibility = static_cast<int>(other & 3);
                if (sectionIndex == 0 || nameOffset == 0) continue;  // undefined, or the null symbol
                if (binding != kBindGlobal && binding != kBindWeak && binding != kBindUnique) continue;
                if (visibility != kVisibilityDefault && visibility != kVisibilityProtected) continue;
                image.exports.push_back({b.text(strings.offset + nameOffset), value});
            }
        } else if (s.type == kSectionDynamic) {
            // A dynamic entry is a tag and a value of one word each, hence 16 or 8 bytes with the
            // value halfway in.
            const std::uint64_t entry = elf.wide ? 16 : 8;
            for (std::uint64_t at = s.offset; at + entry <= s.offset + s.size; at += entry) {
                const std::uint64_t tag = elf.word(b, at);
                // A zero tag ends the list, even where the section has room for more entries.
                if (tag == 0) break;
                if (tag == kTagNeeded)
                    image.neededLibraries.push_back(b.text(strings.offset + elf.word(b, at + entry / 2)));
            }
        }
    }
    // Covers all reads of the loop above, including names that run off the end of the file.
    if (!b.ok) return error = "the ELF symbol or dynamic table runs past the end of the file", false;
    if (!sawSymbols) return error = "the ELF file has no dynamic symbol table", false;
    return true;
}

// ---- PE -------------------------------------------------------------------

struct PeSection {
    std::uint64_t virtualAddress, virtualSize, rawOffset, rawSize;
};

// Translates the addresses a PE file uses, which count from where the image is loaded, into
// offsets in the file, where the sections lie elsewhere.
class PeAddresses {
public:
    explicit PeAddresses(std::vector<PeSection> sections) : sections(std::move(sections)) {}
    /** File offset of a relative virtual address, or 0 when no section holds it. */
    std::uint64_t offsetOf(std::uint64_t rva) const {
        for (const PeSection& s : sections) {
            const std::uint64_t span = s.virtualSize > s.rawSize ? s.virtualSize : s.rawSize;
            // A section can be larger in memory than in the file, and the part not stored has no
            // offset. With virtualAddress 0x1000, rawOffset 0x400 and rawSize 0x200, address
            // 0x1010 gives 0x410, while 0x1300 gives 0.
            if (rva >= s.virtualAddress && rva < s.virtualAddress + span && rva - s.virtualAddress < s.rawSize)
                return s.rawOffset + (rva - s.virtualAddress);
        }
        // Offset 0 holds the file's own MZ signature, so it is free to mean that nothing was
        // found.
        return 0;
    }

private:
    std::vector<PeSection> sections;
};

// The resource tree: type, then name, then language directories, each an
// IMAGE_RESOURCE_DIRECTORY followed by its entries; an entry's offset has
// the top bit set where it leads to another directory. Offsets count from
// the start of the tree.
constexpr std::uint64_t kResourceVersion = 16;  // RT_VERSION
// The same bit in an entry's name field marks a name given as text instead of a number, so entryOf
// tests it there too.
constexpr std::uint32_t kSubdirectory = 0x80000000u;

/** The file offset and size of the first version resource, or false. */
bool findVersionResource(const Bytes& b, const PeAddresses& addresses, std::uint64_t treeRva, std::uint64_t& at,
                         std::uint64_t& size) {
    const std::uint64_t tree = addresses.offsetOf(treeRva);
    if (!tree) return false;
    // The entry with the given id in a directory (or its first, for id 0).
    auto entryOf = [&](std::uint64_t directory, std::uint64_t id, std::uint32_t& target) {
        // Named entries come before numbered ones in a single run after the 16-byte header. With
        // one named and two numbered, the entries start at 16, 24 and 32.
        const std::uint64_t named = b.u16(directory + 12), numbered = b.u16(directory + 14);
        for (std::uint64_t i = 0; i < named + numbered; ++i) {
            const std::uint64_t entry = directory + 16 + i * 8;
            const std::uint64_t nameField = b.u32(entry);
            if (id == 0 || (!(nameField & kSubdirectory) && nameField == id)) {
                target = static_cast<std::uint32_t>(b.u32(entry + 4));
                return b.ok;
            }
        }
        return false;
    };
    std::uint32_t target = 0;
    // Goes down type, name and language. The first two steps must lead to a directory and the
    // third to data, and the flag bit is masked off before the offset is used: 0x80000030 means
    // tree + 0x30.
    if (!entryOf(tree, kResourceVersion, target) || !(target & kSubdirectory)) return false;
    if (!entryOf(tree + (target & ~kSubdirectory), 0, target) || !(target & kSubdirectory)) return false;
    if (!entryOf(tree + (target & ~kSubdirectory), 0, target) || (target & kSubdirectory)) return false;
    const std::uint64_t dataEntry = tree + target;  // IMAGE_RESOURCE_DATA_ENTRY: RVA, size
    // Unlike the offsets within the tree, the data's position is a relative virtual address and
    // has to go through the section table.
    at = addresses.offsetOf(b.u32(dataEntry));
    size = b.u32(dataEntry + 4);
    return b.ok && at && b.has(at, size);
}

// A UTF-16 text, zero-terminated, as UTF-8; reading stops at limit.
std::string utf16Text(const Bytes& b, std::uint64_t& at, std::uint64_t limit) {
    std::string text;
    // The caller's position moves along and ends up past the terminator; readVersionBlock relies
    // on that to find the value after the key.
    while (at + 2 <= limit) {
        std::uint32_t c = static_cast<std::uint32_t>(b.u16(at));
        at += 2;
        if (c == 0) break;
        // Joins a surrogate pair into one character: D83D DE00 becomes 0x1F600. If the second unit
        // is not a low surrogate it is not consumed, and the next round reads it by itself.
        if (c >= 0xD800 && c < 0xDC00 && at + 2 <= limit) {
            const std::uint32_t low = static_cast<std::uint32_t>(b.u16(at));
            if (low >= 0xDC00 && low < 0xE000) {
                c = 0x10000 + ((c - 0xD800) << 10) + (low - 0xDC00);
                at += 2;
            }
        }
        // Writes one to four UTF-8 bytes, six bits in each byte after the first: 0xA9 becomes C2
        // A9.
        if (c < 0x80) {
            text += static_cast<char>(c);
        } else if (c < 0x800) {
            text += static_cast<char>(0xC0 | c >> 6);
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            text += static_cast<char>(0xE0 | c >> 12);
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | c >> 18);
            text += static_cast<char>(0x80 | (c >> 12 & 0x3F));
            text += static_cast<char>(0x80 | (c >> 6 & 0x3F));
            text += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return text;
}

// One block of the version resource: wLength, wValueLength, wType, the key
// in UTF-16, padding to 32 bits, the value, padding, the children. Padding
// counts from the start of the resource.
struct VersionBlock {
    std::uint64_t end = 0;  // past the block
    // As stored in the file. For the root it is used as a count of bytes; for a string only zero
    // or not zero matters.
    std::uint64_t valueLength = 0;
    std::uint64_t type = 0;  // 1: the value is text
    std::string key;
    std::uint64_t value = 0;  // offset of the value
};

// Reads the header and key of the block at the given offset. The block must end within limit, the
// end of its parent, so a damaged length cannot lead outside. On false the block may be half
// filled.
bool readVersionBlock(const Bytes& b, std::uint64_t base, std::uint64_t at, std::uint64_t limit, VersionBlock& block) {
    // Rounds up relative to base, not to the file: with base 1002, offset 1043 is 41 bytes in,
    // rounds to 44 and gives 1046.
    auto aligned = [&](std::uint64_t offset) { return base + ((offset - base + 3) & ~std::uint64_t{3}); };
    if (at + 6 > limit) return false;
    const std::uint64_t length = b.u16(at);
    // A length below the 6-byte header is refused; callers step from block to block by it, and a
    // zero would keep them in place.
    if (length < 6 || at + length > limit) return false;
    block.end = at + length;
    block.valueLength = b.u16(at + 2);
    block.type = b.u16(at + 4);
    std::uint64_t cursor = at + 6;
    block.key = utf16Text(b, cursor, block.end);
    block.value = aligned(cursor);
    return b.ok && block.value <= block.end;
}

// Walks from the root block to StringFileInfo, to its first language table, to the strings in it.
// Unless the root is readable and has the expected key, version is left untouched and so counts as
// not present.
void readVersionInfo(const Bytes& b, std::uint64_t at, std::uint64_t size, VersionResource& version) {
    const std::uint64_t base = at;
    auto aligned = [&](std::uint64_t offset) { return base + ((offset - base + 3) & ~std::uint64_t{3}); };
    VersionBlock root;
    if (!readVersionBlock(b, base, at, at + size, root) || root.key != "VS_VERSION_INFO") return;
    // The fixed part is 52 bytes and starts with its own signature. Where it is missing or too
    // short the numbers keep their initial values, but the texts are still read.
    if (root.valueLength >= 52 && b.has(root.value, 52) && b.u32(root.value) == 0xFEEF04BDu) {
        const std::uint64_t f = root.value;
        // Two 32-bit words for the file version, then two for the product version, each holding
        // two numbers with the higher half first: 0x00010002 and 0x00030004 make 1.2.3.4.
        const std::uint64_t parts[4] = {b.u32(f + 8), b.u32(f + 12), b.u32(f + 16), b.u32(f + 20)};
        for (int i = 0; i < 2; ++i) {
            version.fileVersion[2 * i] = static_cast<std::uint16_t>(parts[i] >> 16);
            version.fileVersion[2 * i + 1] = static_cast<std::uint16_t>(parts[i] & 0xFFFF);
            version.productVersion[2 * i] = static_cast<std::uint16_t>(parts[2 + i] >> 16);
            version.productVersion[2 * i + 1] = static_cast<std::uint16_t>(parts[2 + i] & 0xFFFF);
        }
        version.fileType = static_cast<std::uint32_t>(b.u32(f + 36));
    }
    version.present = true;
    // Children follow the root's value after padding. Blocks with other keys are passed over by
    // moving on to their end.
    for (std::uint64_t child = aligned(root.value + root.valueLength); child < root.end;) {
        VersionBlock info;
        if (!readVersionBlock(b, base, child, root.end, info)) return;
        if (info.key == "StringFileInfo") {
            VersionBlock table;
            // StringFileInfo has no value of its own, so the place where its value would be is
            // where its first table begins.
            if (readVersionBlock(b, base, info.value, info.end, table)) {
                // The table's key names its language and code page in hexadecimal digits.
                version.language = table.key;
                for (std::uint64_t entry = table.value; entry < table.end;) {
                    VersionBlock string;
                    if (!readVersionBlock(b, base, entry, table.end, string)) break;
                    std::uint64_t text = string.value;
                    // Reading is bounded by the string's own block, so a text without a terminator
                    // cannot run into the next one. A key that occurs twice keeps the later text.
                    version.strings[string.key] = string.valueLength ? utf16Text(b, text, string.end) : "";
                    // A block's length does not include the padding before the next one, so the
                    // end has to be rounded up.
                    entry = aligned(string.end);
                }
            }
        }
        child = aligned(info.end);
    }
}

bool readPe(const Bytes& b, BinaryImage& image, std::string& error) {
    image.format = BinaryImage::Format::pe;
    // The old DOS header keeps the offset of the PE header at 0x3C. If that offset is damaged, the
    // signature test below fails.
    const std::uint64_t header = b.u32(0x3C);
    if (b.u32(header) != 0x00004550u) return error = "no PE signature", false;
    const std::uint64_t coff = header + 4;
    switch (b.u16(coff)) {
        case 0x14c: image.machine = "i386"; break;
        case 0x8664: image.machine = "x86-64"; break;
        case 0xaa64: image.machine = "arm64"; break;
        default: image.machine = "machine " + std::to_string(b.u16(coff)); break;
    }
    const std::uint64_t sectionCount = b.u16(coff + 2);
    const std::uint64_t optionalSize = b.u16(coff + 16);
    const std::uint64_t optional = coff + 20;
    const std::uint64_t magic = b.u16(optional);
    if (magic != 0x10b && magic != 0x20b) return error = "unknown PE optional header", false;
    // The 64-bit optional header has some 8-byte fields, which moves the data directories 16 bytes
    // further on.
    const bool wide = magic == 0x20b;
    const std::uint64_t directoryCount = b.u32(optional + (wide ? 108 : 92));
    const std::uint64_t directories = optional + (wide ? 112 : 96);
    // Gives the address of a table, or 0 where the file lists fewer directories; callers take 0 to
    // mean that there is no such table. Each entry is 8 bytes, address then size, and the size is
    // not used.
    auto directory = [&](std::uint64_t index) { return index < directoryCount ? b.u32(directories + index * 8) : 0; };

    std::vector<PeSection> sections;
    // The optional header varies in length, so its stated size decides where the section table
    // begins.
    const std::uint64_t sectionTable = optional + optionalSize;
    for (std::uint64_t i = 0; i < sectionCount; ++i) {
        const std::uint64_t at = sectionTable + i * 40;
        // The file stores size before address in both pairs; PeSection has the address or offset
        // first, hence the crossed order.
        sections.push_back({b.u32(at + 12), b.u32(at + 8), b.u32(at + 20), b.u32(at + 16)});
    }
    if (!b.ok) return error = "the PE headers run past the end of the file", false;
    const PeAddresses addresses(std::move(sections));

    if (const std::uint64_t exportRva = directory(0)) {
        const std::uint64_t at = addresses.offsetOf(exportRva);
        if (!at) return error = "the PE export directory lies outside every section", false;
        const std::uint64_t nameCount = b.u32(at + 24);
        const std::uint64_t functionCount = b.u32(at + 20);
        const std::uint64_t functions = addresses.offsetOf(b.u32(at + 28));
        const std::uint64_t names = addresses.offsetOf(b.u32(at + 32));
        const std::uint64_t ordinals = addresses.offsetOf(b.u32(at + 36));
        for (std::uint64_t i = 0; i < nameCount && names && ordinals && functions; ++i) {
            const std::uint64_t nameAt = addresses.offsetOf(b.u32(names + i * 4));
            // Names and ordinals run in parallel, and the ordinal is an index into the function
            // table: a name with ordinal 2 has its address 8 bytes into that table. It is checked
            // against functionCount before use.
            const std::uint64_t ordinal = b.u16(ordinals + i * 2);
            if (!nameAt || ordinal >= functionCount) return error = "a PE export name is damaged", false;
            image.exports.push_back({b.text(nameAt), b.u32(functions + ordinal * 4)});
        }
    }
    if (const std::uint64_t importRva = directory(1)) {
        std::uint64_t at = addresses.offsetOf(importRva);
        if (!at) return error = "the PE import directory lies outside every section", false;
        // The list has no count; it ends at a descriptor whose name address is 0.
        for (; b.has(at, 20) && b.u32(at + 12) != 0; at += 20) {
            const std::uint64_t nameAt = addresses.offsetOf(b.u32(at + 12));
            if (!nameAt) return error = "a PE import name is damaged", false;
            image.neededLibraries.push_back(b.text(nameAt));
        }
    }
    // Libraries that are loaded only at first use have their own table, with 32-byte descriptors,
    // and are counted as needed too.
    if (const std::uint64_t delayRva = directory(13)) {
        std::uint64_t at = addresses.offsetOf(delayRva);
        for (; at && b.has(at, 32) && b.u32(at + 4) != 0; at += 32) {
            const std::uint64_t nameAt = addresses.offsetOf(b.u32(at + 4));
            if (nameAt) image.neededLibraries.push_back(b.text(nameAt));
        }
    }
    if (const std::uint64_t resourceRva = directory(2)) {
        std::uint64_t at = 0, size = 0;
        // A damaged version resource is read as none; the rest stays good.
        const bool wasOk = b.ok;
        if (findVersionResource(b, addresses, resourceRva, at, size)) readVersionInfo(b, at, size, image.version);
        // Drops whatever was filled in before the failed read, so that callers never see half a
        // version.
        if (!b.ok) image.version = VersionResource{};
        // Without this a damaged resource would trip the final test below. A failure from the
        // exports or imports is kept and still reported there.
        b.ok = wasOk;
    }
    if (!b.ok) return error = "a PE table runs past the end of the file", false;
    return true;
}

}  // namespace

// On success error is left alone. On failure it holds the reason, and the image may be untouched,
// empty or partly filled, so callers must look at the result first.
bool readBinaryImage(const std::string& path, BinaryImage& image, std::string& error) {
    std::ifstream file(path, std::ios::binary);
    if (!file) return error = "cannot open " + path, false;
    Bytes bytes(std::vector<unsigned char>(std::istreambuf_iterator<char>(file), {}));
    // Clears what an earlier read left, since the readers append to the lists of exports and
    // libraries.
    image = BinaryImage{};
    // A file too short for a signature reads as 0 here and in the next test, and so ends in the
    // error below.
    if (bytes.u32(0) == 0x464C457Fu) return readElf(bytes, image, error);  // "\x7F" "ELF"
    if (bytes.u16(0) == 0x5A4Du) return readPe(bytes, image, error);       // "MZ"
    error = path + " is neither an ELF nor a PE binary";
    return false;
}

}  // namespace validate
