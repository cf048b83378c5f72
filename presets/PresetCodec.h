// The plug-in's preset (.ovp) and bank (.ovb) files, bytes to programs and
// back. Plain code: no file, dialog or window in it.
//
//   header   4 bytes "VRDW" (the unique id "WDRV" least significant byte first),
//            1 byte kind: 0x21 preset, 0x37 bank
//   record   24-byte name (zero-filled; 24 characters leave no terminator),
//            12 little-endian IEEE floats, parameters 0..11
//   preset   header + 1 record  =   77 bytes (149 bytes: a names-only variant)
//   bank     header + 24 records = 1733 bytes (4325 bytes: 23 names only)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "presets/CProgram.h"

namespace presets {

constexpr std::size_t kHeaderBytes = 5;
constexpr std::size_t kNameFieldBytes = 24;
constexpr std::size_t kRecordBytes = kNameFieldBytes + kNumParameters * 4;
constexpr std::size_t kPresetFileBytes = kHeaderBytes + kRecordBytes;
constexpr std::size_t kBankFileBytes = kHeaderBytes + kNumPrograms * kRecordBytes;
constexpr std::size_t kPresetNamesOnlyBytes = 149;
constexpr std::size_t kBankNamesOnlyBytes = 4325;
constexpr std::size_t kBankNamesOnlyCount = 23;
static_assert(kRecordBytes == 72 && kPresetFileBytes == 77 && kBankFileBytes == 1733);
/** No file of the kind is longer: readers need never look at more. */
constexpr std::size_t kLongestPresetFileBytes =
    kPresetNamesOnlyBytes > kPresetFileBytes ? kPresetNamesOnlyBytes : kPresetFileBytes;
constexpr std::size_t kLongestBankFileBytes = kBankNamesOnlyBytes > kBankFileBytes ? kBankNamesOnlyBytes : kBankFileBytes;
/** What a reader that does not yet know the kind must look at to name the right problem. */
constexpr std::size_t kLongestPresetOrBankFileBytes =
    kLongestBankFileBytes > kLongestPresetFileBytes ? kLongestBankFileBytes : kLongestPresetFileBytes;

constexpr std::uint8_t kPresetKind = 0x21;
constexpr std::uint8_t kBankKind = 0x37;

enum class FileProblem {
    none,
    invalidIdentifier,  // the first four bytes are neither "VRDW" nor "WDRV"
    notABank,           // a bank load found another kind
    notAPreset,         // a preset load found another kind
    damaged,            // shorter or longer than its kind, or a value that is not a finite number
};

/** The text the user sees for a refused file; empty for none. */
const char* messageFor(FileProblem problem);
constexpr const char* kFileErrorCaption = "Error...";

struct ProgramRecord {
    char name[kNameFieldBytes + 1] = {};  // always terminated
    std::array<float, kNumParameters> values{};
    bool hasValues = true;  // false for the names-only variants
};

struct DecodedPreset {
    FileProblem problem = FileProblem::none;
    ProgramRecord program;
};

struct DecodedBank {
    FileProblem problem = FileProblem::none;
    std::vector<ProgramRecord> programs;  // 24, or 23 names for the names-only variant
};

/** Reads a whole preset file; on any problem nothing of it is meant to be used. */
DecodedPreset decodePreset(const std::uint8_t* bytes, std::size_t length);
DecodedBank decodeBank(const std::uint8_t* bytes, std::size_t length);

std::vector<std::uint8_t> encodePreset(const CProgram& program);
std::vector<std::uint8_t> encodeBank(const CProgram* programs, std::size_t count = kNumPrograms);

}  // namespace presets
