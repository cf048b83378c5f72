// Pixel buffers as PNG files: for screenshots that tests keep and for looking
// at the bitmaps. Compressed with a small deflate of our own.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "platform/gui/PixelBuffer.h"

namespace gui {

/** The image as PNG bytes: 8-bit RGB, or RGBA when withAlpha. */
std::vector<std::uint8_t> encodePng(const PixelBuffer& image, bool withAlpha = false);
/** Writes encodePng's bytes to path; false when the file cannot be written. */
bool writePng(const PixelBuffer& image, const std::string& path, bool withAlpha = false);

}  // namespace gui
