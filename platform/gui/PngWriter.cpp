/*
 * Turns a pixel buffer into a complete PNG in memory and, on request, writes it to a file.
 * encodePng filters the rows, packs the filtered bytes with deflate, adds the zlib header and
 * checksum, and wraps the result in chunks that each carry a CRC. deflate looks for earlier copies
 * of the bytes ahead and passes literals and matches to the symbol helpers, which append to a
 * single BitWriter. Only the CRC table outlives a call.
 */
#include "platform/gui/PngWriter.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstdlib>

namespace gui {

namespace {

// Packs bits into bytes from the low end up. Fewer than eight bits wait in current between calls,
// so finish must run last or a partly filled byte is lost.
class BitWriter {
public:
    explicit BitWriter(std::vector<std::uint8_t>& out) : out(out) {}
    void put(std::uint32_t value, int count) {  // least significant bit first
        for (int i = 0; i < count; ++i) {
            current |= ((value >> i) & 1u) << filled;
            if (++filled == 8) flush();
        }
    }
    void putCode(std::uint32_t code, int length) {  // Huffman codes go most significant bit first
        for (int i = length - 1; i >= 0; --i) put((code >> i) & 1u, 1);
    }
    void finish() {
        if (filled > 0) flush();
    }

private:
    void flush() {
        out.push_back(static_cast<std::uint8_t>(current));
        current = 0;
        filled = 0;
    }
    std::vector<std::uint8_t>& out;
    std::uint32_t current = 0;
    int filled = 0;
};

// Entry l belongs to symbol 257 + l and covers the lengths from its base upwards, the extra bits
// giving the offset. Length 258 has an entry of its own without extra bits.
constexpr std::array<int, 29> kLengthBase{3,  4,  5,  6,  7,  8,  9,  10, 11,  13,  15,  17,  19,  23, 27,
                                          31, 35, 43, 51, 59, 67, 83, 99, 115, 131, 163, 195, 227, 258};
constexpr std::array<int, 29> kLengthExtra{0, 0, 0, 0, 0, 0, 0, 0, 1, 1, 1, 1, 2, 2, 2,
                                           2, 3, 3, 3, 3, 4, 4, 4, 4, 5, 5, 5, 5, 0};
constexpr std::array<int, 30> kDistanceBase{1,    2,    3,    4,    5,    7,    9,    13,    17,    25,
                                            33,   49,   65,   97,   129,  193,  257,  385,   513,   769,
                                            1025, 1537, 2049, 3073, 4097, 6145, 8193, 12289, 16385, 24577};
constexpr std::array<int, 30> kDistanceExtra{0, 0, 0, 0, 1, 1, 2, 2,  3,  3,  4,  4,  5,  5,  6,
                                             6, 7, 7, 8, 8, 9, 9, 10, 10, 11, 11, 12, 12, 13, 13};

// The fixed Huffman code of one literal or length symbol.
void putSymbol(BitWriter& bits, int symbol) {
    // The four ranges are those the deflate standard fixes. Symbol 65 becomes 0x71 in eight bits;
    // symbol 256 becomes seven zero bits.
    if (symbol < 144)
        bits.putCode(0x30 + symbol, 8);
    else if (symbol < 256)
        bits.putCode(0x190 + symbol - 144, 9);
    else if (symbol < 280)
        bits.putCode(symbol - 256, 7);
    else
        bits.putCode(0xc0 + symbol - 280, 8);
}

// Searches both tables from the top for the last base that is not too large. Length 20 at distance
// 100 gives symbol 269 with extra value 1 in two bits, then distance code 13 with extra value 3 in
// five bits. Length must be at least 3 and distance at least 1, or the searches run off the front
// of the tables.
void putMatch(BitWriter& bits, int length, int distance) {
    int l = 28;
    while (kLengthBase[l] > length) --l;
    putSymbol(bits, 257 + l);
    bits.put(static_cast<std::uint32_t>(length - kLengthBase[l]), kLengthExtra[l]);
    int d = 29;
    while (kDistanceBase[d] > distance) --d;
    bits.putCode(static_cast<std::uint32_t>(d), 5);
    bits.put(static_cast<std::uint32_t>(distance - kDistanceBase[d]), kDistanceExtra[d]);
}

// One fixed-code deflate block with greedy matches found through hash chains.
std::vector<std::uint8_t> deflate(const std::vector<std::uint8_t>& data) {
    constexpr int kWindow = 32768, kHashSize = 1 << 15, kMaxChain = 32, kMinMatch = 3, kMaxMatch = 258;
    std::vector<std::uint8_t> out;
    BitWriter bits(out);
    bits.put(1, 1);  // the last block
    bits.put(1, 2);  // with the fixed codes
    // head holds the latest position for each hash and previous links a position to the one before
    // it with the same hash; -1 ends a chain.
    std::vector<int> head(kHashSize, -1), previous(data.size(), -1);
    // Reads three bytes, so callers first check that i + kMinMatch stays within the data.
    auto hashAt = [&](std::size_t i) { return ((data[i] << 10) ^ (data[i + 1] << 5) ^ data[i + 2]) & (kHashSize - 1); };
    std::size_t i = 0;
    while (i < data.size()) {
        int bestLength = 0, bestDistance = 0;
        if (i + kMinMatch <= data.size()) {
            const int h = hashAt(i);
            int candidate = head[h];
            for (int chain = 0; candidate >= 0 && chain < kMaxChain; ++chain, candidate = previous[candidate]) {
                const int distance = static_cast<int>(i) - candidate;
                // Chains run from newer to older positions, so everything after the first one out
                // of reach is out of reach too.
                if (distance > kWindow) break;
                // Different bytes can share a hash, so the match is counted from its first byte.
                // It may run on past i: a run of equal bytes matches itself at distance 1.
                int length = 0;
                const int limit = static_cast<int>(std::min<std::size_t>(kMaxMatch, data.size() - i));
                while (length < limit && data[candidate + length] == data[i + length]) ++length;
                // Strictly longer, so among equal lengths the nearest wins, which never needs more
                // distance bits.
                if (length > bestLength) {
                    bestLength = length;
                    bestDistance = distance;
                    if (length == limit) break;
                }
            }
        }
        const std::size_t step = bestLength >= kMinMatch ? static_cast<std::size_t>(bestLength) : 1;
        if (bestLength >= kMinMatch)
            putMatch(bits, bestLength, bestDistance);
        else
            putSymbol(bits, data[i]);
        // Positions inside a match enter the chains as well, so that later matches can start
        // there. This loop is also what moves i forward.
        for (std::size_t k = 0; k < step; ++k, ++i) {
            if (i + kMinMatch <= data.size()) {
                const int h = hashAt(i);
                previous[i] = head[h];
                head[h] = static_cast<int>(i);
            }
        }
    }
    // The end-of-block symbol, needed even when data is empty.
    putSymbol(bits, 256);
    bits.finish();
    return out;
}

// The register is inverted on entry and on exit, so a result passed back in as crc continues the
// same checksum over more bytes.
std::uint32_t crc32(const std::uint8_t* data, std::size_t length, std::uint32_t crc = 0) {
    static const std::array<std::uint32_t, 256> table = [] {
        std::array<std::uint32_t, 256> t{};
        for (std::uint32_t n = 0; n < 256; ++n) {
            std::uint32_t c = n;
            for (int k = 0; k < 8; ++k) c = (c & 1) ? 0xedb88320u ^ (c >> 1) : c >> 1;
            t[n] = c;
        }
        return t;
    }();
    crc = ~crc;
    for (std::size_t i = 0; i < length; ++i) crc = table[(crc ^ data[i]) & 0xff] ^ (crc >> 8);
    return ~crc;
}

void putBigEndian(std::vector<std::uint8_t>& out, std::uint32_t value) {
    for (int shift = 24; shift >= 0; shift -= 8) out.push_back(static_cast<std::uint8_t>(value >> shift));
}

void putChunk(std::vector<std::uint8_t>& out, const char* type, const std::vector<std::uint8_t>& body) {
    putBigEndian(out, static_cast<std::uint32_t>(body.size()));
    // The CRC covers the type and the body but not the length field, so it starts here.
    const std::size_t start = out.size();
    out.insert(out.end(), type, type + 4);
    out.insert(out.end(), body.begin(), body.end());
    putBigEndian(out, crc32(out.data() + start, out.size() - start));
}

// Picks whichever of left (a), above (b) and upper left (c) lies closest to a + b - c. For 10, 20
// and 12 the estimate is 18, so 20 is chosen. Ties go to a, then b; a decoder relies on that
// order.
int paeth(int a, int b, int c) {
    const int p = a + b - c, pa = std::abs(p - a), pb = std::abs(p - b), pc = std::abs(p - c);
    return pa <= pb && pa <= pc ? a : pb <= pc ? b : c;
}

}  // namespace

std::vector<std::uint8_t> encodePng(const PixelBuffer& image, bool withAlpha) {
    const int channels = withAlpha ? 4 : 3;
    const std::size_t rowBytes = static_cast<std::size_t>(image.getWidth()) * channels;
    std::vector<std::uint8_t> raw, filtered;
    // The row above the first one counts as zeros.
    std::vector<std::uint8_t> previousRow(rowBytes, 0), row(rowBytes);
    for (std::int32_t y = 0; y < image.getHeight(); ++y) {
        for (std::int32_t x = 0; x < image.getWidth(); ++x) {
            const std::uint32_t p = image.pixel(x, y);
            std::uint8_t* o = &row[static_cast<std::size_t>(x) * channels];
            o[0] = static_cast<std::uint8_t>(p >> 16);
            o[1] = static_cast<std::uint8_t>(p >> 8);
            o[2] = static_cast<std::uint8_t>(p);
            if (withAlpha) o[3] = static_cast<std::uint8_t>(p >> 24);
        }
        filtered.push_back(4);  // Paeth
        for (std::size_t i = 0; i < rowBytes; ++i) {
            const int a = i >= static_cast<std::size_t>(channels) ? row[i - channels] : 0;
            const int c = i >= static_cast<std::size_t>(channels) ? previousRow[i - channels] : 0;
            // The difference wraps modulo 256: 5 against a prediction of 10 is stored as 251, and
            // the decoder's addition wraps back to 5.
            filtered.push_back(static_cast<std::uint8_t>(row[i] - paeth(a, previousRow[i], c)));
        }
        // row now holds the older pixels, which the next pass overwrites completely.
        previousRow.swap(row);
    }
    std::vector<std::uint8_t> zlib{0x78, 0x01};
    const std::vector<std::uint8_t> compressed = deflate(filtered);
    zlib.insert(zlib.end(), compressed.begin(), compressed.end());
    // Adler-32 of the filtered bytes before compression, as zlib requires. Reducing at every step
    // keeps both sums below 65521, so each fits its half of the trailer.
    std::uint32_t a = 1, b = 0;
    for (std::uint8_t v : filtered) {
        a = (a + v) % 65521;
        b = (b + a) % 65521;
    }
    putBigEndian(zlib, (b << 16) | a);

    std::vector<std::uint8_t> png{0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    std::vector<std::uint8_t> header;
    putBigEndian(header, static_cast<std::uint32_t>(image.getWidth()));
    putBigEndian(header, static_cast<std::uint32_t>(image.getHeight()));
    // Eight bits per channel, colour type 6 (RGBA) or 2 (RGB), then the standard compression and
    // filter methods and no interlacing.
    header.insert(header.end(), {8, static_cast<std::uint8_t>(withAlpha ? 6 : 2), 0, 0, 0});
    putChunk(png, "IHDR", header);
    putChunk(png, "IDAT", zlib);
    putChunk(png, "IEND", {});
    return png;
}

bool writePng(const PixelBuffer& image, const std::string& path, bool withAlpha) {
    const std::vector<std::uint8_t> bytes = encodePng(image, withAlpha);
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (!file) return false;
    const bool written = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // fclose comes first so that the file is closed even after a short write. It also flushes, so
    // its failure means that bytes were not written.
    return std::fclose(file) == 0 && written;
}

}  // namespace gui
