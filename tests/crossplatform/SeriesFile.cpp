/*
 * Saves named float or double series to a compact binary file, loads them back, and measures how
 * far apart two bit patterns lie. Writing builds the complete file image in memory through putWord
 * and stores it in one go; reading pulls the same fields in the same order through Reader, so the
 * two functions must change together. Values stay raw bit patterns throughout, which lets NaN
 * payloads and the sign of zero survive the round trip. ulpDistance works on those patterns, not
 * on rounded decimal values.
 */
#include "tests/crossplatform/SeriesFile.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <limits>
#include <memory>

namespace crossplatform {

namespace {

constexpr char kMagic[8] = {'W', 'D', 'S', 'E', 'R', 'I', 'E', 'S'};
// 2^28 is 268435456 values, or 2 GiB at eight bytes each in memory. The reader checks it before
// resizing, so a damaged length field cannot ask for more.
constexpr std::uint64_t kMostValuesInOneSeries = std::uint64_t{1} << 28;

// unique_ptr calls its deleter only for a non-null pointer, so a failed fopen never reaches
// fclose.
struct FileCloser {
    void operator()(std::FILE* file) const { std::fclose(file); }
};
using File = std::unique_ptr<std::FILE, FileCloser>;

// Little-endian on every platform, written byte by byte.
void putWord(std::vector<unsigned char>& out, std::uint64_t value, int bytes) {
    // Lowest byte first: the value 0x0102 in 4 bytes becomes 02 01 00 00. Bits above the given
    // width are dropped.
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// Borrows the FILE and does not close it, so the File that owns it has to outlive the Reader.
class Reader {
public:
    explicit Reader(std::FILE* file) : file(file) {}
    bool word(std::uint64_t* value, int bytes) {
        // Room for the widest field; bytes must not exceed 8. A short read returns before *value
        // is touched.
        unsigned char raw[8];
        if (std::fread(raw, 1, static_cast<std::size_t>(bytes), file) != static_cast<std::size_t>(bytes)) return false;
        *value = 0;
        for (int i = 0; i < bytes; ++i) *value |= static_cast<std::uint64_t>(raw[i]) << (8 * i);
        return true;
    }
    bool text(std::string* out, std::size_t length) {
        out->resize(length);
        // An empty name succeeds without touching the file.
        return length == 0 || std::fread(out->data(), 1, length, file) == length;
    }

private:
    std::FILE* file;
};

std::int64_t orderedInteger(int sampleBytes, std::uint64_t bits) {
    // Maps the bit patterns onto integers that count up with the value, so
    // the distance between two values is the difference of their integers.
    if (sampleBytes == 4) {
        const auto word = static_cast<std::int32_t>(static_cast<std::uint32_t>(bits));
        // Negative floats have the sign bit set and their patterns grow as the value falls, so
        // they are mirrored below zero. The pattern 0x80000000 (-0) gives 0, the same as +0, and
        // 0x80000001 gives -1, right beside it.
        return word < 0 ? std::int64_t{std::numeric_limits<std::int32_t>::min()} - word : word;
    }
    const auto word = static_cast<std::int64_t>(bits);
    return word < 0 ? std::numeric_limits<std::int64_t>::min() - word : word;
}

bool isNan(int sampleBytes, std::uint64_t bits) {
    if (sampleBytes == 4) return std::isnan(std::bit_cast<float>(static_cast<std::uint32_t>(bits)));
    return std::isnan(std::bit_cast<double>(bits));
}

}  // namespace

// The width belongs to the whole series and is set by the latest add, so one series must be filled
// with a single type.
void Series::add(float value) {
    sampleBytes = 4;
    bits.push_back(std::bit_cast<std::uint32_t>(value));
}

void Series::add(double value) {
    sampleBytes = 8;
    bits.push_back(std::bit_cast<std::uint64_t>(value));
}

double valueOf(const Series& series, std::size_t index) {
    if (series.sampleBytes == 4) return std::bit_cast<float>(static_cast<std::uint32_t>(series.bits[index]));
    return std::bit_cast<double>(series.bits[index]);
}

std::uint64_t ulpDistance(int sampleBytes, std::uint64_t a, std::uint64_t b) {
    // Equal patterns return first, so a NaN compared with an identical NaN gives 0 before the NaN
    // test below is reached.
    if (a == b) return 0;
    if (isNan(sampleBytes, a) || isNan(sampleBytes, b)) return std::numeric_limits<std::uint64_t>::max();
    const std::int64_t x = orderedInteger(sampleBytes, a);
    const std::int64_t y = orderedInteger(sampleBytes, b);
    // Computed unsigned: the distance between the two ends of the double range overflows int64.
    return x > y ? static_cast<std::uint64_t>(x) - static_cast<std::uint64_t>(y)
                 : static_cast<std::uint64_t>(y) - static_cast<std::uint64_t>(x);
}

bool writeSeriesFile(const std::string& path, const std::vector<Series>& series, std::string* error) {
    // For one series named "a" with two floats the image is 8 magic + 4 count + 4 name length + 1
    // name + 4 width + 8 length + 2 * 4 values = 37 bytes.
    std::vector<unsigned char> out(std::begin(kMagic), std::end(kMagic));
    putWord(out, series.size(), 4);
    for (const Series& s : series) {
        putWord(out, s.name.size(), 4);
        out.insert(out.end(), s.name.begin(), s.name.end());
        putWord(out, static_cast<std::uint64_t>(s.sampleBytes), 4);
        putWord(out, s.bits.size(), 8);
        for (std::uint64_t bits : s.bits) putWord(out, bits, s.sampleBytes);
    }
    const File file(std::fopen(path.c_str(), "wb"));
    if (!file || std::fwrite(out.data(), 1, out.size(), file.get()) != out.size()) {
        *error = "cannot write " + path;
        return false;
    }
    return true;
}

bool readSeriesFile(const std::string& path, std::vector<Series>* series, std::string* error) {
    const File file(std::fopen(path.c_str(), "rb"));
    if (!file) {
        *error = "cannot open " + path;
        return false;
    }
    auto fail = [&](const char* why) {
        *error = path + ": " + why;
        return false;
    };
    char magic[sizeof kMagic];
    // memcmp over the full eight bytes, because the magic has no terminating zero.
    if (std::fread(magic, 1, sizeof magic, file.get()) != sizeof magic || std::memcmp(magic, kMagic, sizeof magic) != 0)
        return fail("not a series file");
    Reader in(file.get());
    std::uint64_t count = 0;
    if (!in.word(&count, 4)) return fail("cut short");
    // Failures up to here leave the caller's vector as it was; a later one leaves the series that
    // were read completely before it.
    series->clear();
    for (std::uint64_t n = 0; n < count; ++n) {
        Series s;
        std::uint64_t nameLength = 0, sampleBytes = 0, values = 0;
        if (!in.word(&nameLength, 4) || nameLength > 4096 || !in.text(&s.name, nameLength)) return fail("cut short");
        // Only 4 and 8 pass, which also keeps the later word() calls within Reader's eight-byte
        // buffer.
        if (!in.word(&sampleBytes, 4) || (sampleBytes != 4 && sampleBytes != 8)) return fail("bad sample width");
        if (!in.word(&values, 8) || values > kMostValuesInOneSeries) return fail("bad series length");
        s.sampleBytes = static_cast<int>(sampleBytes);
        s.bits.resize(values);
        for (std::uint64_t& bits : s.bits) {
            if (!in.word(&bits, s.sampleBytes)) return fail("cut short");
        }
        series->push_back(std::move(s));
    }
    return true;
}

}  // namespace crossplatform
