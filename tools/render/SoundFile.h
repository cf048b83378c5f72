// A sound file read or written through libsndfile, closed when dropped.
#pragma once

#include <sndfile.h>

#include <memory>
#include <string>

namespace render {

class SoundFile {
public:
    /** Opens for reading; null with a one-line reason in error when it cannot. */
    static std::unique_ptr<SoundFile> openForReading(const std::string& path, std::string* error);
    /** Creates (or replaces) the file; null with a one-line reason in error when it cannot. */
    static std::unique_ptr<SoundFile> create(const std::string& path, int format, int sampleRate, int channels,
                                             std::string* error);
    ~SoundFile();
    SoundFile(const SoundFile&) = delete;
    SoundFile& operator=(const SoundFile&) = delete;

    int sampleRate() const { return info.samplerate; }
    int channels() const { return info.channels; }
    int format() const { return info.format; }
    sf_count_t frames() const { return info.frames; }
    /** "WAV, 32 bit float" and the like. */
    std::string formatName() const;
    bool storesIntegers() const;

    // Interleaved frames; return the number of frames moved.
    sf_count_t read(float* frames, sf_count_t count) { return sf_readf_float(handle, frames, count); }
    sf_count_t read(double* frames, sf_count_t count) { return sf_readf_double(handle, frames, count); }
    sf_count_t write(const float* frames, sf_count_t count) { return sf_writef_float(handle, frames, count); }
    sf_count_t write(const double* frames, sf_count_t count) { return sf_writef_double(handle, frames, count); }
    std::string lastError() const { return sf_strerror(handle); }

    /** Closes now, reporting whether everything reached the disk. */
    bool close();

private:
    SoundFile(SNDFILE* file, const SF_INFO& fileInfo) : handle(file), info(fileInfo) {}
    SNDFILE* handle;
    SF_INFO info;
};

/**
 * The format an output file gets from its extension: .wav is always 32-bit
 * float, so renders keep every bit the plug-in produced; .aif/.aiff and .flac
 * keep the input's sample format where the container allows it. 0 for an
 * extension this tool does not write.
 */
int outputFormatFor(const std::string& path, int inputFormat, int sampleRate, int channels);

}  // namespace render
