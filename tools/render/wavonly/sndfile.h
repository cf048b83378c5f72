// The sound-file calls warmdial-render makes, answered for WAV files alone:
// the build uses this where libsndfile is not to be had (the Windows cross
// builds), so that the renderer's own code compiles and runs unchanged. Only
// the names and the shape of the calls follow libsndfile's published
// interface; the values of the constants are this file's own.
//
// Reads WAV files of 8-bit unsigned, 16-, 24- and 32-bit signed integer,
// 32- and 64-bit float samples (plain or extensible format headers); writes
// 16-, 24-, 32-bit integer, 32- and 64-bit float WAV, as RF64 once the data
// passes 4 GiB (and reads RF64 too). The broadcast extension (bext) and
// text information (LIST) chunks of a file read can be kept in one written. Other containers
// (AIFF, FLAC) are refused with a message that says so.
#pragma once

#include <cstdint>

// Tells the renderer that only the calls below are there.
#define WARMDIAL_WAV_ONLY 1

using sf_count_t = std::int64_t;

/** An open sound file; defined in WavOnlySoundFiles.cpp. */
struct SNDFILE;

struct SF_INFO {
    sf_count_t frames;
    int samplerate;
    int channels;
    int format;  // container | sample format
    int sections;
    int seekable;
};

struct SF_FORMAT_INFO {
    int format;
    const char* name;
    const char* extension;
};

enum : int {
    SFM_READ = 1,
    SFM_WRITE = 2,
};

enum : int {
    // Containers, in the upper half of a format.
    SF_FORMAT_WAV = 0x10000,
    SF_FORMAT_AIFF = 0x20000,
    SF_FORMAT_FLAC = 0x30000,
    // Sample formats, in the lower half.
    SF_FORMAT_PCM_U8 = 1,
    SF_FORMAT_PCM_16 = 2,
    SF_FORMAT_PCM_24 = 3,
    SF_FORMAT_PCM_32 = 4,
    SF_FORMAT_FLOAT = 5,
    SF_FORMAT_DOUBLE = 6,

    SF_FORMAT_SUBMASK = 0xFFFF,
    SF_FORMAT_TYPEMASK = 0x7FFF0000,
};

enum : int {
    SFC_SET_CLIPPING = 1,     // integer files: levels beyond full scale saturate (always so here)
    SFC_GET_FORMAT_INFO = 2,  // names a container or a sample format
    SFC_KEEP_METADATA_OF = 3,  // a file being written takes the bext and LIST chunks of the file read (data),
                               // before its first samples; 0 when done
};

enum : int {
    SF_FALSE = 0,
    SF_TRUE = 1,
};

/** Opens for reading (info filled in); the path is UTF-8. Opens or creates for writing (info says what); null on failure, see
 * sf_strerror(nullptr). */
SNDFILE* sf_open(const char* path, int mode, SF_INFO* info);
/** 0 when everything reached the disk. */
int sf_close(SNDFILE* file);

// Interleaved frames; each returns the number of frames moved.
sf_count_t sf_readf_float(SNDFILE* file, float* frames, sf_count_t count);
sf_count_t sf_readf_double(SNDFILE* file, double* frames, sf_count_t count);
sf_count_t sf_writef_float(SNDFILE* file, const float* frames, sf_count_t count);
sf_count_t sf_writef_double(SNDFILE* file, const double* frames, sf_count_t count);
/** Integer samples with full scale at 2^31; the file keeps their upper bits. */
sf_count_t sf_writef_int(SNDFILE* file, const int* frames, sf_count_t count);

/** The file's last error, or with null the last failure to open. */
const char* sf_strerror(SNDFILE* file);
/** 0 for a command carried out (SFC_SET_CLIPPING answers SF_TRUE). */
int sf_command(SNDFILE* file, int command, void* data, int dataSize);
/** Nonzero when a file of that format, rate and channel count can be written. */
int sf_format_check(const SF_INFO* info);
