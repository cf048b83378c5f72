// warmdial-demo-signal: writes a short stereo drum loop to compress. Every run
// writes the same samples: the noise comes from a fixed-seed generator and the
// drums are synthesised, not sampled, so the demo needs no audio files.

#include <sndfile.h>

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr double kTempoBpm = 120.0;
constexpr int kStepsPerBar = 16;  // sixteenth notes
constexpr double kPeakDbfs = -1.0;

enum class Drum { Kick, Snare, GhostSnare, ClosedHat, OpenHat, HighTom, MidTom, LowTom };

struct Hit {
    Drum drum;
    double velocity;  // 0..1
    double pan;       // -1 left .. +1 right
};

/** xorshift32: the same noise on every machine. */
class Noise {
public:
    double next() {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        return static_cast<double>(state) / 2147483648.0 - 1.0;
    }

private:
    std::uint32_t state = 0x9E3779B9u;
};

/** One drum hit as a mono signal, long enough for its ring to die away. */
std::vector<double> synthesise(Drum drum, double velocity, double rate, Noise& noise) {
    const double lengthSeconds = drum == Drum::OpenHat ? 0.6 : drum == Drum::ClosedHat ? 0.12 : 0.8;
    std::vector<double> out(static_cast<size_t>(lengthSeconds * rate));
    double phase = 0.0, phase2 = 0.0;
    double highPassState = 0.0, previousNoise = 0.0, bandState = 0.0;
    for (size_t i = 0; i < out.size(); ++i) {
        const double t = static_cast<double>(i) / rate;
        const double n = noise.next();
        // A first difference of white noise leans to the top octaves, like cymbals.
        const double bright = n - previousNoise;
        previousNoise = n;
        double sample = 0.0;
        switch (drum) {
            case Drum::Kick: {
                const double frequency = 48.0 + 110.0 * std::exp(-t / 0.035);
                phase += 2.0 * kPi * frequency / rate;
                const double click = t < 0.003 ? 0.4 * n * (1.0 - t / 0.003) : 0.0;
                sample = std::sin(phase) * std::exp(-t / 0.28) + click;
                break;
            }
            case Drum::Snare:
            case Drum::GhostSnare: {
                phase += 2.0 * kPi * 185.0 / rate;
                phase2 += 2.0 * kPi * 330.0 / rate;
                highPassState += 0.35 * (n - highPassState);
                const double rattle = (n - highPassState) * std::exp(-t / 0.13);
                const double body = (0.6 * std::sin(phase) + 0.3 * std::sin(phase2)) * std::exp(-t / 0.07);
                sample = 0.9 * rattle + body;
                break;
            }
            case Drum::ClosedHat: sample = 0.7 * bright * std::exp(-t / 0.025); break;
            case Drum::OpenHat:
                bandState += 0.5 * (bright - bandState);
                sample = 0.6 * (bright - 0.5 * bandState) * std::exp(-t / 0.22);
                break;
            case Drum::HighTom:
            case Drum::MidTom:
            case Drum::LowTom: {
                const double base = drum == Drum::HighTom ? 150.0 : drum == Drum::MidTom ? 115.0 : 85.0;
                phase += 2.0 * kPi * base * (1.0 + 0.25 * std::exp(-t / 0.05)) / rate;
                const double skin = t < 0.01 ? 0.2 * n * (1.0 - t / 0.01) : 0.0;
                sample = std::sin(phase) * std::exp(-t / 0.35) + skin;
                break;
            }
        }
        // A 2 ms fade-in keeps the onsets free of clicks the compressor would make a meal of.
        out[i] = velocity * sample * std::min(1.0, t / 0.002);
    }
    return out;
}

/** The pattern of one bar; the fourth bar of every four ends in a tom fill. */
std::vector<std::pair<int, Hit>> barPattern(int bar) {
    std::vector<std::pair<int, Hit>> hits;
    const bool fillBar = bar % 4 == 3;
    // Kick: one, the "and" of two, three; a push into the next bar on even bars.
    hits.push_back({0, {Drum::Kick, 1.0, 0.0}});
    hits.push_back({6, {Drum::Kick, 0.8, 0.0}});
    hits.push_back({8, {Drum::Kick, 0.95, 0.0}});
    if (bar % 2 == 1 && !fillBar) hits.push_back({14, {Drum::Kick, 0.7, 0.0}});
    // Snare on two and four, ghost notes in between: wide level changes to even out.
    hits.push_back({4, {Drum::Snare, 0.9, -0.15}});
    hits.push_back({12, {Drum::Snare, 1.0, -0.15}});
    hits.push_back({7, {Drum::GhostSnare, 0.18, -0.15}});
    hits.push_back({10, {Drum::GhostSnare, 0.12, -0.15}});
    // Hats on the eighths, accented on the beat, opening at the end of even bars.
    for (int step = 0; step < (fillBar ? 12 : kStepsPerBar); step += 2) {
        const bool open = step == 14 && bar % 2 == 1;
        hits.push_back({step, {open ? Drum::OpenHat : Drum::ClosedHat, step % 4 == 0 ? 0.55 : 0.35, 0.45}});
    }
    if (fillBar) {
        hits.push_back({12, {Drum::HighTom, 0.8, 0.5}});
        hits.push_back({13, {Drum::HighTom, 0.7, 0.5}});
        hits.push_back({14, {Drum::MidTom, 0.85, 0.0}});
        hits.push_back({15, {Drum::LowTom, 0.95, -0.5}});
    }
    return hits;
}

int usage(const char* message) {
    if (message) std::fprintf(stderr, "warmdial-demo-signal: %s\n", message);
    std::fprintf(message ? stderr : stdout,
                 "Usage: warmdial-demo-signal [--bars N] [--rate HZ] OUTPUT.wav\n"
                 "Writes a stereo drum loop (120 BPM, 4 bars = 8 s by default) as 32-bit float WAV.\n");
    return message ? 2 : 0;
}

bool parsePositive(const char* text, int* value) {
    const char* end = text + std::char_traits<char>::length(text);
    const auto [stop, error] = std::from_chars(text, end, *value);
    return error == std::errc() && stop == end && *value > 0;
}

}  // namespace

int main(int argc, char** argv) {
    int bars = 4;
    int rate = 44100;
    std::string outputPath;
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        if (argument == "--help" || argument == "-h") return usage(nullptr);
        if (argument == "--bars" || argument == "--rate") {
            if (i + 1 >= argc) return usage("an option needs a value");
            int* target = argument == "--bars" ? &bars : &rate;
            if (!parsePositive(argv[++i], target)) return usage("the value must be a positive whole number");
        } else if (!argument.empty() && argument[0] == '-') {
            return usage(("unknown option " + argument).c_str());
        } else if (outputPath.empty()) {
            outputPath = argument;
        } else {
            return usage("only one OUTPUT file");
        }
    }
    if (outputPath.empty()) return usage("needs an OUTPUT file");
    if (rate < 8000 || rate > 384000) return usage("the rate must be 8000 .. 384000 Hz");

    const double stepSeconds = 60.0 / kTempoBpm / 4.0;
    const double totalSeconds = bars * kStepsPerBar * stepSeconds;
    const size_t frames = static_cast<size_t>(std::llround(totalSeconds * rate));
    std::vector<double> left(frames), right(frames);
    Noise noise;

    for (int bar = 0; bar < bars; ++bar) {
        for (const auto& [step, hit] : barPattern(bar)) {
            const size_t start = static_cast<size_t>(std::llround((bar * kStepsPerBar + step) * stepSeconds * rate));
            const std::vector<double> sound = synthesise(hit.drum, hit.velocity, rate, noise);
            // Constant-power pan.
            const double angle = (hit.pan + 1.0) * kPi / 4.0;
            const double gainLeft = std::cos(angle), gainRight = std::sin(angle);
            for (size_t i = 0; i < sound.size() && start + i < frames; ++i) {
                left[start + i] += gainLeft * sound[i];
                right[start + i] += gainRight * sound[i];
            }
        }
    }

    double peak = 0.0;
    for (size_t i = 0; i < frames; ++i) peak = std::max({peak, std::fabs(left[i]), std::fabs(right[i])});
    const double scale = peak > 0.0 ? std::pow(10.0, kPeakDbfs / 20.0) / peak : 1.0;
    std::vector<float> interleaved(frames * 2);
    for (size_t i = 0; i < frames; ++i) {
        interleaved[2 * i] = static_cast<float>(left[i] * scale);
        interleaved[2 * i + 1] = static_cast<float>(right[i] * scale);
    }

    SF_INFO info = {};
    info.samplerate = rate;
    info.channels = 2;
    info.format = SF_FORMAT_WAV | SF_FORMAT_FLOAT;
    SNDFILE* file = sf_open(outputPath.c_str(), SFM_WRITE, &info);
    if (!file) {
        std::fprintf(stderr, "warmdial-demo-signal: cannot write \"%s\": %s\n", outputPath.c_str(),
                     sf_strerror(nullptr));
        return 1;
    }
    const sf_count_t written = sf_writef_float(file, interleaved.data(), static_cast<sf_count_t>(frames));
    if (sf_close(file) != 0 || written != static_cast<sf_count_t>(frames)) {
        std::fprintf(stderr, "warmdial-demo-signal: cannot finish writing \"%s\"\n", outputPath.c_str());
        return 1;
    }
    return 0;
}
