// warmdial-wav-tool: the WAV-only sound-file backend that the Windows
// renderer uses, run on Linux for the cross-platform checks.
//
//   warmdial-wav-tool series IN.wav OUT.series         every channel as a series, in the file's sample width
//   warmdial-wav-tool convert IN.wav OUT.wav pcm16|pcm24|float|double
#include <cstdio>
#include <string>
#include <vector>

#include "tests/crossplatform/SeriesFile.h"
#include "tools/render/wavonly/sndfile.h"

namespace {

// Returns the exit status so that main can report and leave in one statement; wrong usage exits
// with 2 instead.
int failure(const std::string& message) {
    std::fprintf(stderr, "warmdial-wav-tool: %s\n", message.c_str());
    return 1;
}

struct Sound {
    SF_INFO info{};
    std::vector<double> interleaved;
};

// Fills info from the header first, then sizes the buffer from it. On failure the sound may be
// partly filled and must not be used.
bool load(const char* path, Sound* sound, std::string* error) {
    SNDFILE* file = sf_open(path, SFM_READ, &sound->info);
    if (!file) {
        *error = sf_strerror(nullptr);
        return false;
    }
    // A frame holds one sample for each channel, so 100 stereo frames need 200 doubles. The read
    // below counts in frames, not samples.
    sound->interleaved.resize(static_cast<std::size_t>(sound->info.frames) * sound->info.channels);
    const sf_count_t frames = sf_readf_double(file, sound->interleaved.data(), sound->info.frames);
    // Closed before the count is compared, so both the short and the complete case release the
    // handle.
    sf_close(file);
    if (frames != sound->info.frames) {
        *error = std::string(path) + ": the file is shorter than its header says";
        return false;
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    const std::string command = argc > 1 ? argv[1] : "";
    // argc includes the program name, hence 4 and 5 for two and three operands. A missing command
    // becomes an empty string and ends up here too.
    if (!((command == "series" && argc == 4) || (command == "convert" && argc == 5))) {
        std::fprintf(stderr,
                     "usage: warmdial-wav-tool series IN.wav OUT.series\n"
                     "       warmdial-wav-tool convert IN.wav OUT.wav pcm16|pcm24|float|double\n");
        return 2;
    }
    Sound sound;
    std::string error;
    if (!load(argv[2], &sound, &error)) return failure(error);
    const int channels = sound.info.channels;

    if (command == "series") {
        // Only a double file yields 8-byte series; every other sample format goes through the
        // float branch, so ulpDistance then counts in float steps.
        const bool single = (sound.info.format & SF_FORMAT_SUBMASK) != SF_FORMAT_DOUBLE;
        std::vector<crossplatform::Series> series(static_cast<std::size_t>(channels));
        for (int c = 0; c < channels; ++c) series[c].name = "channel " + std::to_string(c);
        for (std::size_t i = 0; i < sound.interleaved.size(); ++i) {
            // Samples are interleaved by channel: with two channels, index 5 goes to channel 1 as
            // its third value.
            crossplatform::Series& s = series[i % channels];
            if (single)
                s.add(static_cast<float>(sound.interleaved[i]));  // exact: the file held floats or integers
            else
                s.add(sound.interleaved[i]);
        }
        if (!crossplatform::writeSeriesFile(argv[3], series, &error)) return failure(error);
        return 0;
    }

    // The format name is checked before the output is opened, so a misspelt one leaves no file
    // behind.
    const std::string kind = argv[4];
    int sampleFormat = 0;
    if (kind == "pcm16")
        sampleFormat = SF_FORMAT_PCM_16;
    else if (kind == "pcm24")
        sampleFormat = SF_FORMAT_PCM_24;
    else if (kind == "float")
        sampleFormat = SF_FORMAT_FLOAT;
    else if (kind == "double")
        sampleFormat = SF_FORMAT_DOUBLE;
    else
        return failure("unknown sample format " + kind);
    // A copy carries over the sample rate and channel count, while sound.info keeps the frame
    // count that the write is checked against, whatever sf_open does to its argument.
    SF_INFO info = sound.info;
    info.format = SF_FORMAT_WAV | sampleFormat;
    SNDFILE* file = sf_open(argv[3], SFM_WRITE, &info);
    if (!file) return failure(sf_strerror(nullptr));
    const sf_count_t written = sf_writef_double(file, sound.interleaved.data(), sound.info.frames);
    // sf_close stands first so that it runs even after a short write; with the operands swapped,
    // short-circuiting would skip it and leave the file open.
    if (sf_close(file) != 0 || written != sound.info.frames) return failure(std::string("cannot write ") + argv[3]);
    return 0;
}
