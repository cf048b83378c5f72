// Three combined Tausworthe shift registers: a cheap, repeatable source of the
// ±1e-10 noise that keeps the detector's filters out of denormals in silence.
#pragma once

#include <cstdint>

namespace engine {

struct NoiseGenerator {
    std::uint32_t s1 = 592;
    std::uint32_t s2 = 153768;
    std::uint32_t s3 = 1526;

    /** One draw in about -1e-10 .. +1e-10. */
    double draw() {
        s1 = (((s1 >> 9) ^ s1) >> 6 & 0x1FFFu) ^ (s1 << 13);
        s2 = (((s2 >> 2) ^ s2) >> 7 & 0xFFFFFu) ^ (s2 << 20);
        s3 = (((s3 >> 6) ^ s3) >> 8 & 0x1FFFFu) ^ (s3 << 17);
        const std::uint32_t u = s1 ^ s2 ^ s3;
        return (static_cast<double>(u) * 2.3283064365e-10 * 2.0 - 1.0) * 1e-10;
    }
};

}  // namespace engine
