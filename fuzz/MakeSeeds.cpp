// Writes the seed corpus for the preset reader fuzzer: the files the plug-in
// itself writes, their names-only variants and a few near misses.
#include <cstdio>
#include <string>
#include <vector>

#include "core/ProgramStore.h"
#include "presets/PresetCodec.h"

namespace {

// Closes the file even after a short write, because fclose stands before ok in the condition. A
// failing close counts as failure too, since buffered bytes may only reach the disk then.
bool write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    return std::fclose(file) == 0 && ok;
}

}  // namespace

// Exits with 2 on wrong usage, 1 when a file could not be written and 0 otherwise. The folder must
// already exist, as fopen creates no directories.
int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s FOLDER\n", argv[0]);
        return 2;
    }
    const std::string folder = std::string(argv[1]) + "/";
    core::ProgramStore store;  // the factory programs
    const auto preset = presets::encodePreset(store.program(11));
    const auto bank = presets::encodeBank(&store.program(0));
    auto reversed = preset;
    reversed[0] = 'W', reversed[1] = 'D', reversed[2] = 'R', reversed[3] = 'V';
    auto namesOnlyPreset = preset;
    namesOnlyPreset.resize(presets::kPresetNamesOnlyBytes, 0);
    // Five leading bytes of the real bank, then 23 names of 24 bytes each, make 557 bytes before
    // the resize below sets the final length.
    std::vector<std::uint8_t> namesOnlyBank(bank.begin(), bank.begin() + 5);
    for (int j = 0; j < 23; ++j) {
        // Zeroed for each program, so bytes getName leaves untouched are written as zeros.
        char name[24] = {};
        store.program(j).getName(name);
        namesOnlyBank.insert(namesOnlyBank.end(), name, name + 24);
    }
    namesOnlyBank.resize(presets::kBankNamesOnlyBytes, 0);
    // The chain stops at the first failure, leaving the later files unwritten.
    const bool ok = write(folder + "preset.ovp", preset) && write(folder + "bank.ovb", bank) &&
                    write(folder + "reversed.ovp", reversed) && write(folder + "names.ovp", namesOnlyPreset) &&
                    write(folder + "names.ovb", namesOnlyBank) &&
                    write(folder + "short.ovb", std::vector<std::uint8_t>(bank.begin(), bank.begin() + 100));
    return ok ? 0 : 1;
}
