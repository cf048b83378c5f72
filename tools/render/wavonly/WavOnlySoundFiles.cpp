/*
 * Reads and writes WAV files behind a set of libsndfile-style calls, using only the C file
 * functions. Opening for reading walks the chunks up to the samples, fills the caller's SF_INFO
 * and collects the bext and LIST chunks; reads then turn the stored bytes into floats or doubles.
 * Opening for writing only records the format: the header goes out with the first samples or at
 * close, with its sizes at zero, and sf_close patches them once the length is known, changing the
 * file to RF64 if 32 bits are too few. Metadata can therefore be handed from a reading handle to a
 * writing one only before the first write. Failed opens leave their reason in a shared string,
 * later failures in the handle.
 */
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "sndfile.h"

#if defined(_WIN32)
#include <windows.h>
#endif

namespace {

constexpr std::uint16_t kFormatPcm = 1;
constexpr std::uint16_t kFormatFloat = 3;
// Stands in for the real tag, which openForReading takes from offset 24 of the format chunk. A
// chunk too short to hold it keeps this value and ends up refused as an unsupported format.
constexpr std::uint16_t kFormatExtensible = 0xFFFE;
constexpr std::uint64_t kLargestRiffBytes = 0xFFFFFFFFull;  // what a 32-bit RIFF size can describe; RF64 beyond
constexpr std::uint32_t kDs64Bytes = 28;                    // RIFF size, data size, frames (64 bits each), no table

// A failed open returns no handle to carry its message, so the message stays here for
// sf_strerror(nullptr). A successful open does not reset it.
std::string lastOpenError = "No error.";

/** fopen for a UTF-8 path: on Windows through the wide-character call, beyond the ANSI code page. */
std::FILE* openFile(const char* path, const char* mode) {
#if defined(_WIN32)
    auto wide = [](const char* text) {
        // The length -1 makes the count include the terminating zero. A failed conversion gives 0,
        // and the result is then an empty string.
        const int length = MultiByteToWideChar(CP_UTF8, 0, text, -1, nullptr, 0);
        std::wstring result(static_cast<std::size_t>(length > 0 ? length : 1), L'\0');
        if (length > 0) MultiByteToWideChar(CP_UTF8, 0, text, -1, result.data(), length);
        return result;
    };
    return _wfopen(wide(path).c_str(), wide(mode).c_str());
#else
    return std::fopen(path, mode);
#endif
}

// Puts the lowest byte first whatever the byte order of the machine: 0x44 0xAC gives 0xAC44, which
// is 44100. The count must not exceed 4, as the shifts have to stay below 32; 64-bit fields are
// joined from two calls.
std::uint32_t readLittle(const unsigned char* bytes, int count) {
    std::uint32_t value = 0;
    for (int i = 0; i < count; ++i) value |= static_cast<std::uint32_t>(bytes[i]) << (8 * i);
    return value;
}

// Keeps only the lowest count bytes and drops the rest without a check. Negative samples rely on
// this: -2 widened to 64 bits and put with a count of 2 gives FE FF.
void putLittle(std::vector<unsigned char>& out, std::uint64_t value, int count) {
    for (int i = 0; i < count; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// The result becomes a divisor through blockBytes(), so a handle must not be given a format that
// yields 0 here.
int bytesPerSample(int sampleFormat) {
    switch (sampleFormat) {
        case SF_FORMAT_PCM_U8: return 1;
        case SF_FORMAT_PCM_16: return 2;
        case SF_FORMAT_PCM_24: return 3;
        case SF_FORMAT_PCM_32: return 4;
        case SF_FORMAT_FLOAT: return 4;
        case SF_FORMAT_DOUBLE: return 8;
        default: return 0;
    }
}

bool isWritable(int format) {
    const int sample = format & SF_FORMAT_SUBMASK;
    return (format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV && sample >= SF_FORMAT_PCM_16 && sample <= SF_FORMAT_DOUBLE;
}

}  // namespace

// One open file in one direction, reading or writing. It owns the FILE but has no destructor to
// close it, so a handle must end in sf_close or openFailure rather than in a bare delete.
struct SNDFILE {
    std::FILE* file = nullptr;
    bool writing = false;
    int channels = 0;
    int sampleFormat = 0;
    int sampleBytes = 0;
    // Starts from what the header claims and drops to 0 at the first short read, so later reads
    // return nothing.
    sf_count_t framesLeft = 0;     // reading
    // Grows only after a complete write, because sf_close works out every size in the header from
    // it.
    sf_count_t framesWritten = 0;  // writing
    // File offsets of the fields that sf_close patches. The -1 means that there is no fact chunk,
    // which is the case for the integer formats.
    long riffSizeAt = 0, junkAt = 0, factFramesAt = -1, dataSizeAt = 0;
    // Set for writing only; a reading handle reports its rate through SF_INFO and leaves this at
    // 0.
    int sampleRate = 0;
    bool headerWritten = false;          // writing: the header goes out with the first samples or at close
    std::vector<unsigned char> metadata;  // reading: the bext and LIST chunks as they are; writing: to put out
    // Stays set once a write fails: further writes return 0, and sf_close skips the patching and
    // reports failure.
    bool failed = false;
    std::string error = "No error.";
    // Raw file bytes of the current call, kept as a member so that its memory is reused from call
    // to call.
    std::vector<unsigned char> buffer;

    // Size of one frame, that is one sample for each channel: 24-bit stereo gives 2 * 3 = 6.
    int blockBytes() const { return channels * sampleBytes; }

    // One sample of the file, as a value in -1..1 for the integer formats.
    double sampleAt(const unsigned char* p) const {
        switch (sampleFormat) {
            // 8-bit samples are unsigned with silence at 128, so 0 becomes -1.0 and 255 becomes
            // 127/128.
            case SF_FORMAT_PCM_U8: return (static_cast<int>(p[0]) - 128) / 128.0;
            case SF_FORMAT_PCM_16: return static_cast<std::int16_t>(readLittle(p, 2)) / 32768.0;
            case SF_FORMAT_PCM_24: {
                const std::uint32_t raw = readLittle(p, 3);
                // Shifting up puts bit 23 into the sign bit, and shifting back spreads it over the
                // top byte: 0xFFFFFF becomes -1 instead of 16777215.
                const std::int32_t value = static_cast<std::int32_t>(raw << 8) >> 8;
                return value / 8388608.0;
            }
            case SF_FORMAT_PCM_32: return static_cast<std::int32_t>(readLittle(p, 4)) / 2147483648.0;
            case SF_FORMAT_FLOAT: {
                const std::uint32_t bits = readLittle(p, 4);
                float value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
            // Reached for SF_FORMAT_DOUBLE only, since openForReading refuses formats outside its
            // own list.
            default: {
                const std::uint64_t bits = readLittle(p, 4) | static_cast<std::uint64_t>(readLittle(p + 4, 4)) << 32;
                double value;
                std::memcpy(&value, &bits, sizeof value);
                return value;
            }
        }
    }

    // The inverse of sampleAt: appends one sample in the file's format. Integer formats are scaled
    // and clipped, while the float formats keep levels beyond full scale.
    void putSample(std::vector<unsigned char>& out, double value) const {
        auto integer = [&](int bits) {
            // Full scale is 2^(bits-1); levels beyond it saturate.
            const double scale = std::ldexp(1.0, bits - 1);
            const double largest = scale - 1.0;
            // For 16 bits the scale is 32768, so 0.5 becomes 16384 and -1.0 becomes -32768, while
            // 1.0 becomes 32768 and is cut to 32767 below.
            double scaled = std::nearbyint(value * scale);
            if (!(scaled >= -scale)) scaled = -scale;  // NaN goes to the lowest value too
            if (scaled > largest) scaled = largest;
            // Going through the signed type first gives negative values their two's complement
            // bytes, of which putLittle keeps the lowest bits / 8.
            putLittle(out, static_cast<std::uint64_t>(static_cast<std::int64_t>(scaled)), bits / 8);
        };
        switch (sampleFormat) {
            case SF_FORMAT_PCM_16: integer(16); return;
            case SF_FORMAT_PCM_24: integer(24); return;
            case SF_FORMAT_PCM_32: integer(32); return;
            case SF_FORMAT_FLOAT: {
                const float single = static_cast<float>(value);
                std::uint32_t bits;
                std::memcpy(&bits, &single, sizeof bits);
                putLittle(out, bits, 4);
                return;
            }
            default: {
                std::uint64_t bits;
                std::memcpy(&bits, &value, sizeof bits);
                putLittle(out, bits, 8);
                return;
            }
        }
    }

    // Counts are in frames, so the caller's array needs room for count * channels values. Returns
    // the whole frames delivered, and 0 at the end of the data or on a writing handle.
    template <typename Sample>
    sf_count_t read(Sample* frames, sf_count_t count) {
        if (writing || count <= 0) return 0;
        // Without this limit the chunks that follow the samples would be read as sound.
        const sf_count_t wanted = std::min(count, framesLeft);
        buffer.resize(static_cast<std::size_t>(wanted) * blockBytes());
        const std::size_t got = buffer.empty() ? 0 : std::fread(buffer.data(), 1, buffer.size(), file);
        // Drops a frame cut off by the end of the file: 10 bytes with 4-byte frames give 2 frames.
        const auto whole = static_cast<sf_count_t>(got / blockBytes());
        const std::size_t values = static_cast<std::size_t>(whole) * channels;
        for (std::size_t i = 0; i < values; ++i) frames[i] = static_cast<Sample>(sampleAt(&buffer[i * sampleBytes]));
        framesLeft = whole < wanted ? 0 : framesLeft - whole;  // a short read ends the data
        return whole;
    }

    bool writeHeader();

    // Returns either the full count or 0; a partly written block counts as a failure.
    template <typename Sample>
    sf_count_t write(const Sample* frames, sf_count_t count) {
        if (!writing || count <= 0 || failed) return 0;
        // Delaying the header to this point is what lets SFC_KEEP_METADATA_OF add chunks after the
        // file has been opened.
        if (!headerWritten && !writeHeader()) return 0;
        buffer.clear();
        const std::size_t values = static_cast<std::size_t>(count) * channels;
        for (std::size_t i = 0; i < values; ++i) putSample(buffer, static_cast<double>(frames[i]));
        if (std::fwrite(buffer.data(), 1, buffer.size(), file) != buffer.size()) {
            error = "cannot write the file (disk full?)";
            failed = true;
            return 0;
        }
        framesWritten += count;
        return count;
    }
};

namespace {

// Gives up a half-built handle: stores the reason, closes the file if it was opened and frees the
// handle, which must not be used afterwards. The null it returns lets callers fail in one
// statement.
SNDFILE* openFailure(SNDFILE* sound, std::string why) {
    lastOpenError = std::move(why);
    if (sound->file) std::fclose(sound->file);
    delete sound;
    return nullptr;
}

// The broadcast extension and the text information, copied as they are.
bool isKeptChunk(const unsigned char* chunk) {
    return std::memcmp(chunk, "bext", 4) == 0 || std::memcmp(chunk, "LIST", 4) == 0;
}

// Expects the file just after the chunk's 8-byte header and leaves it at the next chunk. The
// header is stored along with the body, so writeHeader can insert the collected bytes unchanged.
bool keepChunk(SNDFILE* sound, const unsigned char* chunk, std::uint32_t size) {
    constexpr std::uint32_t kLargestKept = 1 << 20;
    // RIFF chunks take up an even number of bytes, but their size field leaves out the pad byte: a
    // size of 5 occupies 6 bytes here and still says 5.
    const std::uint32_t padded = size + (size & 1);
    // A chunk above 1 MiB is skipped and not kept, which still counts as success.
    if (size > kLargestKept) return std::fseek(sound->file, static_cast<long>(padded), SEEK_CUR) == 0;
    const std::size_t at = sound->metadata.size();
    sound->metadata.insert(sound->metadata.end(), chunk, chunk + 8);
    sound->metadata.resize(at + 8 + padded);
    return std::fread(&sound->metadata[at + 8], 1, padded, sound->file) == padded;
}

// Many writers put their LIST chunk after the samples: look there too, then come back.
void keepChunksAfterData(SNDFILE* sound, std::uint64_t dataBytes) {
    const long dataStart = std::ftell(sound->file);
    // The claimed size may be far too large, such as 0xFFFFFFFF. If the samples would end beyond
    // offset 0x7FFFFFFF, the search is left out and the file stays where it is.
    if (dataStart < 0 || dataBytes > 0x7FFFFFFFu - static_cast<std::uint64_t>(dataStart)) return;
    if (std::fseek(sound->file, static_cast<long>(dataStart + dataBytes + (dataBytes & 1)), SEEK_SET) == 0) {
        unsigned char chunk[8];
        while (std::fread(chunk, 1, sizeof chunk, sound->file) == sizeof chunk) {
            const std::uint32_t size = readLittle(chunk + 4, 4);
            // A chunk that cannot be kept or skipped ends the search but does not make the open
            // fail, as the samples can still be read.
            if (isKeptChunk(chunk) ? !keepChunk(sound, chunk, size)
                                   : std::fseek(sound->file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0)
                break;
        }
    }
    // The search normally runs into the end of the file, so the stream's end and error marks are
    // cleared before the samples are read.
    std::clearerr(sound->file);
    std::fseek(sound->file, dataStart, SEEK_SET);
}

// Leaves the file at the first sample. The format chunk, and the ds64 chunk of an RF64 file, must
// come before the data chunk, since the loop stops there; info is filled only on success.
SNDFILE* openForReading(const char* path, SF_INFO* info) {
    auto* sound = new SNDFILE;
    sound->file = openFile(path, "rb");
    if (!sound->file) return openFailure(sound, std::string("cannot open ") + path);

    unsigned char header[12];
    if (std::fread(header, 1, sizeof header, sound->file) != sizeof header ||
        (std::memcmp(header, "RIFF", 4) != 0 && std::memcmp(header, "RF64", 4) != 0) ||
        std::memcmp(header + 8, "WAVE", 4) != 0)
        return openFailure(sound, std::string(path) + " is not a WAV file (this build reads and writes WAV only)");

    bool haveFormat = false;
    std::uint16_t tag = 0, bits = 0, blockAlign = 0;
    std::uint32_t rate = 0;
    std::uint64_t dataBytes = 0, longDataBytes = 0;  // the latter from an RF64 file's ds64 chunk
    bool haveLongSizes = false;
    for (;;) {
        unsigned char chunk[8];
        if (std::fread(chunk, 1, sizeof chunk, sound->file) != sizeof chunk)
            return openFailure(sound, std::string(path) + ": no sound data in the WAV file");
        const std::uint32_t size = readLittle(chunk + 4, 4);
        if (std::memcmp(chunk, "fmt ", 4) == 0) {
            // The fields read below take up 16 bytes, and the upper limit keeps a damaged size
            // from causing a large allocation.
            if (size < 16 || size > 1024) return openFailure(sound, std::string(path) + ": damaged WAV format header");
            std::vector<unsigned char> format(size + (size & 1));
            if (std::fread(format.data(), 1, format.size(), sound->file) != format.size())
                return openFailure(sound, std::string(path) + ": damaged WAV format header");
            tag = static_cast<std::uint16_t>(readLittle(&format[0], 2));
            sound->channels = static_cast<int>(readLittle(&format[2], 2));
            rate = readLittle(&format[4], 4);
            blockAlign = static_cast<std::uint16_t>(readLittle(&format[12], 2));
            bits = static_cast<std::uint16_t>(readLittle(&format[14], 2));
            // The extensible header names the sample format in its first two GUID bytes.
            if (tag == kFormatExtensible && size >= 40) tag = static_cast<std::uint16_t>(readLittle(&format[24], 2));
            haveFormat = true;
        } else if (std::memcmp(chunk, "ds64", 4) == 0 && std::memcmp(header, "RF64", 4) == 0) {
            // The first 24 bytes hold three 64-bit values: RIFF size, data size and frames. Only
            // the data size, at offset 8, is used.
            if (size < 24 || size > 1 << 20) return openFailure(sound, std::string(path) + ": damaged RF64 header");
            std::vector<unsigned char> sizes(size + (size & 1));
            if (std::fread(sizes.data(), 1, sizes.size(), sound->file) != sizes.size())
                return openFailure(sound, std::string(path) + ": damaged RF64 header");
            longDataBytes = readLittle(&sizes[8], 4) | static_cast<std::uint64_t>(readLittle(&sizes[12], 4)) << 32;
            haveLongSizes = true;
        } else if (std::memcmp(chunk, "data", 4) == 0) {
            if (!haveFormat) return openFailure(sound, std::string(path) + ": WAV data before its format");
            // May claim more than the file holds; reading stops at its end.
            dataBytes = size == 0xFFFFFFFFu && haveLongSizes ? longDataBytes : size;
            // Has to come back to the current position, because reading starts from there.
            keepChunksAfterData(sound, dataBytes);
            break;
        } else if (isKeptChunk(chunk)) {
            if (!keepChunk(sound, chunk, size)) return openFailure(sound, std::string(path) + ": damaged WAV file");
        } else if (std::fseek(sound->file, static_cast<long>(size + (size & 1)), SEEK_CUR) != 0) {
            return openFailure(sound, std::string(path) + ": damaged WAV file");
        }
    }

    // Tag and width are tested together, since 32 bits can mean either integers or floats.
    if (tag == kFormatPcm && bits == 8)
        sound->sampleFormat = SF_FORMAT_PCM_U8;
    else if (tag == kFormatPcm && bits == 16)
        sound->sampleFormat = SF_FORMAT_PCM_16;
    else if (tag == kFormatPcm && bits == 24)
        sound->sampleFormat = SF_FORMAT_PCM_24;
    else if (tag == kFormatPcm && bits == 32)
        sound->sampleFormat = SF_FORMAT_PCM_32;
    else if (tag == kFormatFloat && bits == 32)
        sound->sampleFormat = SF_FORMAT_FLOAT;
    else if (tag == kFormatFloat && bits == 64)
        sound->sampleFormat = SF_FORMAT_DOUBLE;
    else
        return openFailure(sound, std::string(path) + ": a WAV sample format this build does not read (format " +
                                      std::to_string(tag) + ", " + std::to_string(bits) + " bits)");
    sound->sampleBytes = bytesPerSample(sound->sampleFormat);
    // read() steps through the data by blockBytes(), so the file must pack its samples the same
    // way: 24-bit stereo needs a block of 6, and one of 8 is refused. This also rules out zero
    // channels, which would make the next division fail.
    if (sound->channels < 1 || rate < 1 || blockAlign != sound->blockBytes())
        return openFailure(sound, std::string(path) + ": damaged WAV format header");

    // Rounds down, so an incomplete last frame is not counted. The number is the header's claim
    // and can exceed what the file holds.
    sound->framesLeft = static_cast<sf_count_t>(dataBytes / static_cast<std::uint64_t>(sound->blockBytes()));
    *info = SF_INFO{};
    info->frames = sound->framesLeft;
    info->samplerate = static_cast<int>(rate);
    info->channels = sound->channels;
    info->format = SF_FORMAT_WAV | sound->sampleFormat;
    info->sections = 1;
    info->seekable = 1;
    return sound;
}

// The format is checked before the file is opened, because mode "wb" empties an existing file and
// a refused format should not cost the user its contents.
SNDFILE* create(const char* path, SF_INFO* info) {
    auto* sound = new SNDFILE;
    if ((info->format & SF_FORMAT_TYPEMASK) != SF_FORMAT_WAV)
        return openFailure(sound, "this build writes WAV files only (it was built without libsndfile)");
    if (!sf_format_check(info)) return openFailure(sound, "a WAV format this build does not write");
    sound->writing = true;
    sound->channels = info->channels;
    sound->sampleFormat = info->format & SF_FORMAT_SUBMASK;
    sound->sampleBytes = bytesPerSample(sound->sampleFormat);
    sound->file = openFile(path, "wb");
    if (!sound->file) return openFailure(sound, std::string("cannot create ") + path);

    sound->sampleRate = info->samplerate;
    return sound;
}

// Overwrites 4 bytes with the low half of the value and leaves the file position just behind them,
// so anything to be appended must be written before the first patch.
bool patch(std::FILE* file, long at, std::uint64_t value) {
    std::vector<unsigned char> bytes;
    putLittle(bytes, value, 4);
    return std::fseek(file, at, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, 4, file) == 4;
}

bool patchBytes(std::FILE* file, long at, const std::vector<unsigned char>& bytes) {
    return std::fseek(file, at, SEEK_SET) == 0 && std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
}

}  // namespace

// Builds the header in memory and writes it in one call. Because it starts the file, the vector's
// size at any moment is also the file offset of the next field. Integer formats without metadata
// get 12 + 36 + 24 + 8 = 80 bytes, so their samples start at offset 80.
bool SNDFILE::writeHeader() {
    // Set before the attempt, so a failed header is not written a second time by sf_close.
    headerWritten = true;
    const bool isFloat = sampleFormat == SF_FORMAT_FLOAT || sampleFormat == SF_FORMAT_DOUBLE;
    std::vector<unsigned char> header;
    header.insert(header.end(), {'R', 'I', 'F', 'F'});
    riffSizeAt = static_cast<long>(header.size());
    putLittle(header, 0, 4);
    header.insert(header.end(), {'W', 'A', 'V', 'E'});
    // Room for the ds64 chunk that makes the file an RF64 should its data pass 4 GiB.
    junkAt = static_cast<long>(header.size());
    header.insert(header.end(), {'J', 'U', 'N', 'K'});
    putLittle(header, kDs64Bytes, 4);
    header.insert(header.end(), kDs64Bytes, 0);
    header.insert(header.end(), {'f', 'm', 't', ' '});
    // The float header is 2 bytes longer because it carries the length of its extension, which is
    // 0.
    putLittle(header, isFloat ? 18 : 16, 4);
    putLittle(header, isFloat ? kFormatFloat : kFormatPcm, 2);
    putLittle(header, static_cast<std::uint64_t>(channels), 2);
    putLittle(header, static_cast<std::uint64_t>(sampleRate), 4);
    // Bytes per second: 44100 Hz in 16-bit stereo gives 44100 * 4 = 176400.
    putLittle(header, static_cast<std::uint64_t>(sampleRate) * blockBytes(), 4);
    putLittle(header, static_cast<std::uint64_t>(blockBytes()), 2);
    putLittle(header, static_cast<std::uint64_t>(sampleBytes) * 8, 2);
    if (isFloat) {
        putLittle(header, 0, 2);  // no extension of the format header
        header.insert(header.end(), {'f', 'a', 'c', 't'});
        putLittle(header, 4, 4);
        factFramesAt = static_cast<long>(header.size());
        putLittle(header, 0, 4);
    }
    // Each kept chunk already includes its pad byte, so the data chunk still starts at an even
    // offset.
    header.insert(header.end(), metadata.begin(), metadata.end());
    header.insert(header.end(), {'d', 'a', 't', 'a'});
    dataSizeAt = static_cast<long>(header.size());
    putLittle(header, 0, 4);
    if (std::fwrite(header.data(), 1, header.size(), file) != header.size()) {
        error = "cannot write the file (disk full?)";
        failed = true;
        return false;
    }
    return true;
}

// Uses info as output when reading and as input when writing. On failure it returns null, and
// sf_strerror(nullptr) gives the reason.
SNDFILE* sf_open(const char* path, int mode, SF_INFO* info) {
    if (!path || !info) {
        lastOpenError = "no file named";
        return nullptr;
    }
    if (mode == SFM_READ) return openForReading(path, info);
    if (mode == SFM_WRITE) return create(path, info);
    lastOpenError = "this build opens sound files for reading or for writing only";
    return nullptr;
}

// Completes the header of a written file, closes it and frees the handle, even when something
// failed. Returns 0 on success and 1 on failure or for a null handle.
int sf_close(SNDFILE* sound) {
    if (!sound) return 1;
    // A file that never received samples still becomes a WAV file, with an empty data chunk. This
    // comes before the failed flag is read because writing the header can set it.
    if (sound->writing && !sound->headerWritten) sound->writeHeader();
    bool ok = !sound->failed;
    if (sound->writing && ok) {
        const std::uint64_t dataBytes = static_cast<std::uint64_t>(sound->framesWritten) * sound->blockBytes();
        const long dataStart = sound->dataSizeAt + 4;
        // Must be written while the file position is still at the end, before the patches move it.
        if (dataBytes & 1) ok = ok && std::fputc(0, sound->file) != EOF;  // chunks have an even length
        // The RIFF size leaves out the first 8 bytes of the file but includes the pad byte: an
        // 80-byte header and 400 bytes of samples give 80 - 8 + 400 = 472.
        const std::uint64_t riffBytes = static_cast<std::uint64_t>(dataStart) - 8 + dataBytes + (dataBytes & 1);
        const auto frames = static_cast<std::uint64_t>(sound->framesWritten);
        // The RIFF size is tested because it is larger than both the data size and the frame
        // count, so if it fits in 32 bits they do too.
        if (riffBytes <= kLargestRiffBytes) {
            ok = ok && patch(sound->file, sound->riffSizeAt, riffBytes);
            if (sound->factFramesAt >= 0) ok = ok && patch(sound->file, sound->factFramesAt, frames);
            ok = ok && patch(sound->file, sound->dataSizeAt, dataBytes);
        } else {
            // RF64: the 32-bit sizes say "see ds64", which takes the place of the JUNK chunk.
            std::vector<unsigned char> ds64 = {'d', 's', '6', '4'};
            putLittle(ds64, kDs64Bytes, 4);
            // Low half first, then the high half: 5 GiB is 0x140000000 and goes out as 0x40000000
            // followed by 1.
            putLittle(ds64, riffBytes, 4), putLittle(ds64, riffBytes >> 32, 4);
            putLittle(ds64, dataBytes, 4), putLittle(ds64, dataBytes >> 32, 4);
            putLittle(ds64, frames, 4), putLittle(ds64, frames >> 32, 4);
            putLittle(ds64, 0, 4);  // no table of other long chunks
            ok = ok && patchBytes(sound->file, 0, {'R', 'F', '6', '4'});
            ok = ok && patch(sound->file, sound->riffSizeAt, 0xFFFFFFFFu);
            // The 8-byte chunk header and its 28 bytes cover the JUNK chunk exactly, so nothing
            // behind it has to move.
            ok = ok && patchBytes(sound->file, sound->junkAt, ds64);
            if (sound->factFramesAt >= 0) ok = ok && patch(sound->file, sound->factFramesAt, 0xFFFFFFFFu);
            ok = ok && patch(sound->file, sound->dataSizeAt, 0xFFFFFFFFu);
        }
    }
    // fclose stands first so that it runs even after an earlier failure. It also flushes the last
    // buffered bytes, so a full disk may show up only here.
    ok = std::fclose(sound->file) == 0 && ok;
    delete sound;
    return ok ? 0 : 1;
}

// This and the next three calls only choose the sample type of the read and write templates; a
// null handle gives 0 frames.
sf_count_t sf_readf_float(SNDFILE* sound, float* frames, sf_count_t count) {
    return sound ? sound->read(frames, count) : 0;
}

sf_count_t sf_readf_double(SNDFILE* sound, double* frames, sf_count_t count) {
    return sound ? sound->read(frames, count) : 0;
}

sf_count_t sf_writef_float(SNDFILE* sound, const float* frames, sf_count_t count) {
    return sound ? sound->write(frames, count) : 0;
}

sf_count_t sf_writef_double(SNDFILE* sound, const double* frames, sf_count_t count) {
    return sound ? sound->write(frames, count) : 0;
}

sf_count_t sf_writef_int(SNDFILE* sound, const int* frames, sf_count_t count) {
    if (!sound || count <= 0) return 0;
    // Full scale at 2^31: exact in double, and the file's own width keeps the upper bits.
    std::vector<double> values(static_cast<std::size_t>(count) * static_cast<std::size_t>(sound->channels));
    // In a 16-bit file 0x12345678 comes out as 0x1234: dividing here and scaling by 32768 in
    // putSample amounts to dividing by 65536 and rounding.
    for (std::size_t i = 0; i < values.size(); ++i) values[i] = frames[i] / 2147483648.0;
    return sound->write(values.data(), count);
}

// The text belongs to the handle or to the shared string, so a handle's message must be used
// before sf_close frees it.
const char* sf_strerror(SNDFILE* sound) { return sound ? sound->error.c_str() : lastOpenError.c_str(); }

// Apart from the clipping command, the result is 0 on success and 1 for a refused or unknown
// command.
int sf_command(SNDFILE* sound, int command, void* data, int dataSize) {
    // There is nothing to switch, as putSample clips the integer formats in any case.
    if (command == SFC_SET_CLIPPING) return SF_TRUE;
    if (command == SFC_KEEP_METADATA_OF) {
        // For this command data is itself a handle, which must be open for reading. Its chunks
        // were all collected when it was opened, so they can be copied before any sample is read.
        const auto* input = static_cast<const SNDFILE*>(data);
        // Once the header is out, the samples follow it directly and there is no room left for
        // more chunks.
        if (!sound || !sound->writing || sound->headerWritten || !input || input->writing) return 1;
        sound->metadata = input->metadata;
        return 0;
    }
    // The caller sets info->format to the format it asks about, and the name and extension are
    // filled in on a match.
    if (command != SFC_GET_FORMAT_INFO || !data || dataSize < static_cast<int>(sizeof(SF_FORMAT_INFO))) return 1;
    auto* info = static_cast<SF_FORMAT_INFO*>(data);
    struct Name {
        int format;
        const char* name;
        const char* extension;
    };
    // Names are given for AIFF and FLAC too, although create refuses to write them. Sample formats
    // have no file extension, so theirs is null and callers must allow for that.
    static constexpr Name kNames[] = {
        {SF_FORMAT_WAV, "WAV (Microsoft)", "wav"},
        {SF_FORMAT_AIFF, "AIFF (Apple/SGI)", "aiff"},
        {SF_FORMAT_FLAC, "FLAC (Free Lossless Audio Codec)", "flac"},
        {SF_FORMAT_PCM_U8, "Unsigned 8 bit PCM", nullptr},
        {SF_FORMAT_PCM_16, "Signed 16 bit PCM", nullptr},
        {SF_FORMAT_PCM_24, "Signed 24 bit PCM", nullptr},
        {SF_FORMAT_PCM_32, "Signed 32 bit PCM", nullptr},
        {SF_FORMAT_FLOAT, "32 bit float", nullptr},
        {SF_FORMAT_DOUBLE, "64 bit float", nullptr},
    };
    for (const Name& n : kNames) {
        if (n.format == info->format) {
            info->name = n.name;
            info->extension = n.extension;
            return 0;
        }
    }
    return 1;
}

// Returns nonzero if create would accept the format; a null info gives 0.
int sf_format_check(const SF_INFO* info) {
    return info && isWritable(info->format) && info->channels >= 1 && info->channels <= 1024 && info->samplerate >= 1;
}
