// Named runs of samples as exact bit patterns, in a small file whose layout is
// the same on every platform, so that what one build computed can be laid
// beside what another computed, bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace crossplatform {

struct Series {
    std::string name;
    int sampleBytes = 8;              // 4 for float, 8 for double
    std::vector<std::uint64_t> bits;  // each value's bit pattern, zero-extended

    void add(float value);
    void add(double value);
};

/** Writes all series; false with a one-line reason in error when the file cannot be written. */
bool writeSeriesFile(const std::string& path, const std::vector<Series>& series, std::string* error);

/** Reads a file written by writeSeriesFile; false with a one-line reason in error. */
bool readSeriesFile(const std::string& path, std::vector<Series>* series, std::string* error);

/** The value of one entry, widened to double. */
double valueOf(const Series& series, std::size_t index);

/**
 * How many representable values of the series' width lie between a and b
 * (0 when the bits are equal, 1 for neighbours; +0 and -0 count as equal).
 * A NaN against anything that is not the same NaN counts as the largest distance.
 */
std::uint64_t ulpDistance(int sampleBytes, std::uint64_t a, std::uint64_t b);

}  // namespace crossplatform
