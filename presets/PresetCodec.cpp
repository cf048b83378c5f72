#include "presets/PresetCodec.h"

#include <cmath>
#include <cstring>

namespace presets {

namespace {

constexpr std::uint8_t kIdentifier[4] = {'V', 'R', 'D', 'W'};
constexpr std::uint8_t kIdentifierReversed[4] = {'W', 'D', 'R', 'V'};

// Explicit byte order, so the files are the same on every processor.
float readFloat(const std::uint8_t* bytes) {
    const std::uint32_t bits = static_cast<std::uint32_t>(bytes[0]) | static_cast<std::uint32_t>(bytes[1]) << 8 |
                               static_cast<std::uint32_t>(bytes[2]) << 16 | static_cast<std::uint32_t>(bytes[3]) << 24;
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

void writeFloat(std::vector<std::uint8_t>& out, float value) {
    std::uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    for (int shift = 0; shift < 32; shift += 8) out.push_back(static_cast<std::uint8_t>(bits >> shift));
}

FileProblem checkHeader(const std::uint8_t* bytes, std::size_t length, std::uint8_t kind, FileProblem wrongKind) {
    if (length < 4) return FileProblem::damaged;
    if (std::memcmp(bytes, kIdentifier, 4) != 0 && std::memcmp(bytes, kIdentifierReversed, 4) != 0)
        return FileProblem::invalidIdentifier;
    if (length < kHeaderBytes) return FileProblem::damaged;
    return bytes[4] == kind ? FileProblem::none : wrongKind;
}

void readName(const std::uint8_t* field, ProgramRecord& record) {
    std::memcpy(record.name, field, kNameFieldBytes);
    record.name[kNameFieldBytes] = 0;
}

// Values outside 0..1 are limited as any program limits them; a value that
// is not a finite number means the file is damaged.
bool readValues(const std::uint8_t* field, ProgramRecord& record) {
    for (int i = 0; i < kNumParameters; ++i) {
        const float value = readFloat(field + 4 * i);
        if (!std::isfinite(value)) return false;
        record.values[static_cast<std::size_t>(i)] = clampNormalised(value);
    }
    return true;
}

void writeRecord(std::vector<std::uint8_t>& out, const CProgram& program) {
    char name[kProgramNameBytes] = {};
    program.getName(name);
    for (std::size_t i = 0; i < kNameFieldBytes; ++i) out.push_back(static_cast<std::uint8_t>(name[i]));
    for (std::uint32_t i = 0; i < kNumParameters; ++i) writeFloat(out, program.getValue(i));
}

std::vector<std::uint8_t> header(std::uint8_t kind) { return {'V', 'R', 'D', 'W', kind}; }

}  // namespace

const char* messageFor(FileProblem problem) {
    switch (problem) {
    case FileProblem::invalidIdentifier: return "Error #01: Invalid preset file!";
    case FileProblem::notABank: return "Not a bank file!";
    case FileProblem::notAPreset: return "Error #02: Not a preset file!";
    case FileProblem::damaged: return "Error #03: The file is incomplete or damaged!";
    case FileProblem::none: break;
    }
    return "";
}

DecodedPreset decodePreset(const std::uint8_t* bytes, std::size_t length) {
    DecodedPreset result;
    result.problem = checkHeader(bytes, length, kPresetKind, FileProblem::notAPreset);
    if (result.problem != FileProblem::none) return result;

    const bool namesOnly = length == kPresetNamesOnlyBytes;
    if ((length < kPresetFileBytes && !namesOnly) || length > kLongestPresetFileBytes) {
        result.problem = FileProblem::damaged;
        return result;
    }
    readName(bytes + kHeaderBytes, result.program);
    result.program.hasValues = !namesOnly;
    if (!namesOnly && !readValues(bytes + kHeaderBytes + kNameFieldBytes, result.program))
        result.problem = FileProblem::damaged;
    return result;
}

DecodedBank decodeBank(const std::uint8_t* bytes, std::size_t length) {
    DecodedBank result;
    result.problem = checkHeader(bytes, length, kBankKind, FileProblem::notABank);
    if (result.problem != FileProblem::none) return result;

    if (length == kBankNamesOnlyBytes) {
        // 23 name fields follow the header directly.
        result.programs.resize(kBankNamesOnlyCount);
        for (std::size_t j = 0; j < kBankNamesOnlyCount; ++j) {
            readName(bytes + kHeaderBytes + j * kNameFieldBytes, result.programs[j]);
            result.programs[j].hasValues = false;
        }
        return result;
    }
    if (length < kBankFileBytes || length > kLongestBankFileBytes) {
        result.problem = FileProblem::damaged;
        return result;
    }
    result.programs.resize(kNumPrograms);
    for (std::size_t j = 0; j < kNumPrograms; ++j) {
        const std::uint8_t* record = bytes + kHeaderBytes + j * kRecordBytes;
        readName(record, result.programs[j]);
        if (!readValues(record + kNameFieldBytes, result.programs[j])) {
            result.problem = FileProblem::damaged;
            result.programs.clear();
            return result;
        }
    }
    return result;
}

std::vector<std::uint8_t> encodePreset(const CProgram& program) {
    std::vector<std::uint8_t> out = header(kPresetKind);
    writeRecord(out, program);
    return out;
}

std::vector<std::uint8_t> encodeBank(const CProgram* programs, std::size_t count) {
    std::vector<std::uint8_t> out = header(kBankKind);
    out.reserve(kBankFileBytes);
    for (std::size_t j = 0; j < count; ++j) writeRecord(out, programs[j]);
    return out;
}

}  // namespace presets
