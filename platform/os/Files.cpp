/*
 * Reduces the result of readFile to a bool, losing the failure's reason.
 */
#include "platform/os/Files.h"

namespace os {

bool readWholeFile(const std::string& path, std::vector<std::uint8_t>& bytes, std::size_t maxBytes) {
    return readFile(path, maxBytes, bytes) == ReadResult::ok;
}

}  // namespace os
