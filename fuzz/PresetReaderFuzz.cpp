// Feeds arbitrary bytes to the preset and bank readers. Whatever they accept
// must be usable as it is: terminated names, and values that are finite
// numbers in 0..1.
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#include "presets/PresetCodec.h"

namespace {

void checkRecord(const presets::ProgramRecord& record) {
    if (std::memchr(record.name, 0, sizeof record.name) == nullptr) std::abort();
    for (float value : record.values)
        if (!std::isfinite(value) || value < 0.0f || value > 1.0f) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const presets::DecodedPreset preset = presets::decodePreset(data, size);
    if (preset.problem == presets::FileProblem::none) checkRecord(preset.program);
    else if (presets::messageFor(preset.problem)[0] == 0) std::abort();

    const presets::DecodedBank bank = presets::decodeBank(data, size);
    if (bank.problem == presets::FileProblem::none) {
        if (bank.programs.size() != presets::kNumPrograms && bank.programs.size() != presets::kBankNamesOnlyCount)
            std::abort();
        for (const auto& record : bank.programs) checkRecord(record);
    } else if (!bank.programs.empty()) {
        std::abort();  // a refused bank hands out nothing
    }
    return 0;
}
