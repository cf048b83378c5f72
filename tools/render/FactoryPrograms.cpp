/*
 * Finds a factory program from typed text, read as a number first and compared with the names only
 * if it is not one.
 */
#include "tools/render/FactoryPrograms.h"

#include <cctype>
#include <charconv>

#include "tools/render/Controls.h"

namespace render {

std::optional<int> findFactoryProgram(std::string_view numberOrName) {
    numberOrName = trimmed(numberOrName);
    int number = -1;
    const char* end = numberOrName.data() + numberOrName.size();
    const auto [stop, error] = std::from_chars(numberOrName.data(), end, number);
    if (error == std::errc() && stop == end && !numberOrName.empty()) {
        if (number >= 0 && number < kFactoryProgramCount) return number;
        // A whole number out of range ends the search: "24" is not tried as a name, whereas "3 x"
        // is.
        return std::nullopt;
    }
    for (int i = 0; i < kFactoryProgramCount; ++i) {
        if (equalIgnoringCase(numberOrName, kFactoryPrograms[i].name)) return i;
    }
    return std::nullopt;
}

}  // namespace render
