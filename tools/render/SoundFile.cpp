#include "tools/render/SoundFile.h"

#include <algorithm>
#include <cctype>
#include <filesystem>

namespace render {

std::unique_ptr<SoundFile> SoundFile::openForReading(const std::string& path, std::string* error) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    if (!file) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    return std::unique_ptr<SoundFile>(new SoundFile(file, info));
}

std::unique_ptr<SoundFile> SoundFile::create(const std::string& path, int format, int sampleRate, int channels,
                                             std::string* error) {
    SF_INFO info = {};
    info.samplerate = sampleRate;
    info.channels = channels;
    info.format = format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    if (!file) {
        *error = sf_strerror(nullptr);
        return nullptr;
    }
    std::unique_ptr<SoundFile> sound(new SoundFile(file, info));
    // Levels above full scale saturate in integer files instead of wrapping around.
    if (sound->storesIntegers()) sf_command(file, SFC_SET_CLIPPING, nullptr, SF_TRUE);
    return sound;
}

SoundFile::~SoundFile() {
    if (handle) sf_close(handle);
}

bool SoundFile::close() {
    if (!handle) return true;
    const int result = sf_close(handle);
    handle = nullptr;
    return result == 0;
}

std::string SoundFile::formatName() const {
    auto nameOf = [](int format) {
        SF_FORMAT_INFO formatInfo = {};
        formatInfo.format = format;
        if (sf_command(nullptr, SFC_GET_FORMAT_INFO, &formatInfo, sizeof formatInfo) != 0 || !formatInfo.name)
            return std::string("?");
        return std::string(formatInfo.name);
    };
    return nameOf(info.format & SF_FORMAT_TYPEMASK) + ", " + nameOf(info.format & SF_FORMAT_SUBMASK);
}

bool SoundFile::storesIntegers() const {
    switch (info.format & SF_FORMAT_SUBMASK) {
        case SF_FORMAT_FLOAT:
        case SF_FORMAT_DOUBLE: return false;
        default: return true;
    }
}

int outputFormatFor(const std::string& path, int inputFormat, int sampleRate, int channels) {
    std::string extension = std::filesystem::path(path).extension().string();
    std::transform(extension.begin(), extension.end(), extension.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });

    auto usable = [&](int format) {
        SF_INFO info = {};
        info.samplerate = sampleRate;
        info.channels = channels;
        info.format = format;
        return sf_format_check(&info) != 0;
    };
    const int inputSubtype = inputFormat & SF_FORMAT_SUBMASK;

    if (extension == ".wav") return SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    if (extension == ".aif" || extension == ".aiff" || extension == ".aifc") {
        if (usable(SF_FORMAT_AIFF | inputSubtype)) return SF_FORMAT_AIFF | inputSubtype;
        return SF_FORMAT_AIFF | SF_FORMAT_FLOAT;
    }
    if (extension == ".flac") {
        if (usable(SF_FORMAT_FLAC | inputSubtype)) return SF_FORMAT_FLAC | inputSubtype;
        return SF_FORMAT_FLAC | SF_FORMAT_PCM_24;  // FLAC holds integers only
    }
    return 0;
}

}  // namespace render
