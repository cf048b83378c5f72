// warmdial-render as its users run it: the built tool, the built plug-in and
// real sound files, with the tool's exit code, stdout and stderr read back.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sndfile.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <numbers>
#include <sstream>
#include <string>
#include <vector>

#include "presets/CProgram.h"
#include "core/FactoryPrograms.h"
#include "presets/PresetCodec.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;

struct ToolRun {
    int exitCode = -1;
    std::string out;
    std::string err;
};

std::string contentsOf(const fs::path& path) {
    std::ifstream file(path, std::ios::binary);
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

struct Sound {
    int rate = 0;
    int channels = 0;
    int format = 0;
    std::vector<float> samples;  // interleaved
    sf_count_t frames() const { return static_cast<sf_count_t>(samples.size()) / channels; }
};

void writeSound(const fs::path& path, const Sound& sound) {
    SF_INFO info = {};
    info.samplerate = sound.rate;
    info.channels = sound.channels;
    info.format = sound.format;
    SNDFILE* file = sf_open(path.c_str(), SFM_WRITE, &info);
    ASSERT_NE(file, nullptr) << sf_strerror(nullptr);
    ASSERT_EQ(sf_writef_float(file, sound.samples.data(), sound.frames()), sound.frames());
    sf_close(file);
}

Sound readSound(const fs::path& path) {
    SF_INFO info = {};
    SNDFILE* file = sf_open(path.c_str(), SFM_READ, &info);
    Sound sound;
    if (!file) {
        ADD_FAILURE() << "cannot read " << path << ": " << sf_strerror(nullptr);
        return sound;
    }
    sound.rate = info.samplerate;
    sound.channels = info.channels;
    sound.format = info.format;
    sound.samples.resize(static_cast<size_t>(info.frames * info.channels));
    EXPECT_EQ(sf_readf_float(file, sound.samples.data(), info.frames), info.frames);
    sf_close(file);
    return sound;
}

bool sameSamples(const Sound& a, const Sound& b) {
    return a.samples.size() == b.samples.size() &&
           std::memcmp(a.samples.data(), b.samples.data(), a.samples.size() * sizeof(float)) == 0;
}

/**
 * Drum-like bursts: a loud and a quiet tone in turns, different on the two
 * channels, so that a compressor has both something to hold down and
 * something to leave alone.
 */
Sound burstSignal(int channels, int rate, int format, double seconds = 0.5) {
    Sound sound{rate, channels, format, {}};
    const int frames = static_cast<int>(seconds * rate);
    for (int i = 0; i < frames; ++i) {
        const double t = static_cast<double>(i) / rate;
        const double level = (i / (rate / 10)) % 2 == 0 ? 0.9 : 0.05;
        for (int c = 0; c < channels; ++c) {
            const double frequency = c == 0 ? 220.0 : 330.0;
            sound.samples.push_back(static_cast<float>(level * std::sin(2.0 * std::numbers::pi * frequency * t)));
        }
    }
    return sound;
}

class RenderTool : public testing::Test {
protected:
    void SetUp() override {
        std::string pattern = (fs::path(testing::TempDir()) / "render-tool-XXXXXX").string();
        ASSERT_NE(mkdtemp(pattern.data()), nullptr);
        directory = pattern;
    }
    void TearDown() override {
        std::error_code ignored;
        fs::remove_all(directory, ignored);
    }

    fs::path file(const std::string& name) const { return directory / name; }

    /** Runs the tool with these arguments, no shell in between. */
    ToolRun run(const std::vector<std::string>& arguments) const {
        std::vector<std::string> words = {WARMDIAL_RENDER_TOOL};
        words.insert(words.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (std::string& word : words) argv.push_back(word.data());
        argv.push_back(nullptr);

        const fs::path outPath = directory / "stdout.txt", errPath = directory / "stderr.txt";
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_addopen(&actions, 1, outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&actions, 2, errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        pid_t child = 0;
        ToolRun result;
        if (posix_spawn(&child, argv[0], &actions, nullptr, argv.data(), environ) == 0) {
            int status = 0;
            waitpid(child, &status, 0);
            result.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
        }
        posix_spawn_file_actions_destroy(&actions);
        result.out = contentsOf(outPath);
        result.err = contentsOf(errPath);
        return result;
    }

    /** Renders and reads the result back; fails the test if the tool does. */
    Sound render(const fs::path& input, const std::string& outputName, std::vector<std::string> options = {}) {
        options.push_back(input.string());
        options.push_back(file(outputName).string());
        const ToolRun result = run(options);
        EXPECT_EQ(result.exitCode, 0) << result.err;
        lastSummary = result.out;
        return readSound(file(outputName));
    }

    /** The "max" and "average" of the summary's gain reduction line. */
    static std::pair<double, double> gainReduction(const std::string& summary) {
        const size_t at = summary.find("gain reduction:");
        double max = -1.0, average = -1.0;
        if (at == std::string::npos ||
            std::sscanf(summary.c_str() + at, "gain reduction: max %lf dB, average %lf dB", &max, &average) != 2) {
            ADD_FAILURE() << "no gain reduction in the summary:\n" << summary;
        }
        return {max, average};
    }

    fs::path directory;
    std::string lastSummary;
};

TEST_F(RenderTool, OutputKeepsLengthRateAndChannelsInTheFormatOfItsExtension) {
    struct Case {
        int channels;
        int rate;
        int inputFormat;
        const char* outputName;
        std::vector<std::string> options;
        int expectedFormat;
    };
    const Case cases[] = {
        {2, 44100, SF_FORMAT_WAV | SF_FORMAT_PCM_16, "out.wav", {}, SF_FORMAT_WAV | SF_FORMAT_FLOAT},
        {1,
         48000,
         SF_FORMAT_WAV | SF_FORMAT_PCM_16,
         "out.flac",
         {"--program", "SlowLim"},
         SF_FORMAT_FLAC | SF_FORMAT_PCM_16},
        {2,
         96000,
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24,
         "out.aiff",
         {"--double", "--block", "100"},
         SF_FORMAT_AIFF | SF_FORMAT_PCM_24},
        {1, 22050, SF_FORMAT_WAV | SF_FORMAT_FLOAT, "out.flac", {}, SF_FORMAT_FLAC | SF_FORMAT_PCM_24},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.channels << " channels at " << c.rate << " Hz to " << c.outputName);
        const Sound input = burstSignal(c.channels, c.rate, c.inputFormat);
        writeSound(file("in"), input);
        const Sound output = render(file("in"), c.outputName, c.options);
        EXPECT_EQ(output.rate, c.rate);
        EXPECT_EQ(output.channels, c.channels);
        EXPECT_EQ(output.frames(), readSound(file("in")).frames());
        EXPECT_EQ(output.format, c.expectedFormat);
        EXPECT_FALSE(sameSamples(output, readSound(file("in")))) << "the plug-in left the audio alone";
        // The loud bursts are held down; the summary says by how much.
        const auto [max, average] = gainReduction(lastSummary);
        EXPECT_GT(max, 3.0) << lastSummary;
        EXPECT_GT(average, 0.0) << lastSummary;
        EXPECT_LE(average, max) << lastSummary;
        fs::remove(file(c.outputName));
    }
}

TEST_F(RenderTool, OffModeWritesTheInputBitForBit) {
    const Sound input = burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    writeSound(file("in.wav"), input);
    // Output is ignored in Off mode, and so must it be in the measured gain reduction.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--set", "Process=Off", "--set", "Output=12"},
          std::vector<std::string>{"--program", "Leveller", "--set", "Process=off", "--double"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        EXPECT_TRUE(sameSamples(render(file("in.wav"), "out.wav", options), input));
        EXPECT_EQ(gainReduction(lastSummary), std::make_pair(0.0, 0.0)) << lastSummary;
    }
}

TEST_F(RenderTool, RenderDoesNotDependOnBlockSizeOrSampleWidth) {
    writeSound(file("in.wav"), burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    const Sound reference = render(file("in.wav"), "reference.wav", {"--program", "Hats Smasher"});
    // A last block shorter than the rest, blocks of one frame, and 64-bit
    // samples rounded to float on the way out all give the same samples.
    for (const std::vector<std::string>& options :
         {std::vector<std::string>{"--block", "1000"}, std::vector<std::string>{"--block", "1"},
          std::vector<std::string>{"--double"}}) {
        SCOPED_TRACE(testing::PrintToString(options));
        std::vector<std::string> withProgram = {"--program", "Hats Smasher"};
        withProgram.insert(withProgram.end(), options.begin(), options.end());
        EXPECT_TRUE(sameSamples(render(file("in.wav"), "out.wav", withProgram), reference));
    }
}

TEST_F(RenderTool, MonoFileIsRenderedLikeTheRightChannelOfDualMono) {
    // The plug-in computes both channels from the one input and leaves the
    // right result, written last, in the single output.
    const Sound stereo = burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT);
    Sound mono{44100, 1, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    Sound dualMono{44100, 2, SF_FORMAT_WAV | SF_FORMAT_FLOAT, {}};
    for (size_t i = 0; i < stereo.samples.size(); i += 2) {
        mono.samples.push_back(stereo.samples[i]);
        dualMono.samples.push_back(stereo.samples[i]);
        dualMono.samples.push_back(stereo.samples[i]);
    }
    writeSound(file("mono.wav"), mono);
    writeSound(file("dual.wav"), dualMono);
    const Sound monoOut = render(file("mono.wav"), "mono-out.wav", {"--program", "Kick Fattener"});
    const Sound dualOut = render(file("dual.wav"), "dual-out.wav", {"--program", "Kick Fattener"});
    ASSERT_EQ(monoOut.samples.size() * 2, dualOut.samples.size());
    Sound right{44100, 1, 0, {}};
    for (size_t i = 1; i < dualOut.samples.size(); i += 2) right.samples.push_back(dualOut.samples[i]);
    EXPECT_TRUE(sameSamples(monoOut, right));
}

TEST_F(RenderTool, ProgramsAndSettingsReachThePluginTheSameWayWhateverTheSpelling) {
    writeSound(file("in.wav"), burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    // Kick Fattener is Valve, 6:1, Time 1.5, Compression 5, Output 7.5: by
    // number, by name in any case, and as single settings in display units.
    const Sound byNumber = render(file("in.wav"), "number.wav", {"--program", "13"});
    EXPECT_NE(lastSummary.find("settings:       Process Valve, Ratio 6:1, Time 1.50, Compression 5.00, Output 7.50"),
              std::string::npos)
        << lastSummary;
    const std::vector<std::vector<std::string>> sameRender = {
        {"--program", "kick fattener"},
        {"--program=Kick Fattener"},
        {"--set", "Ratio=6:1", "--set", "Time=1.5", "--set", "Compression=5", "--set", "Output=7.5"},
        {"--program", "SlowLim", "--set", "ratio=6", "--set=Time=1.50", "--set", "Compression=5.00", "--set",
         "Output=2", "--set", "Output=7.50", "--set", "PROCESS=Valve"},
    };
    for (const std::vector<std::string>& options : sameRender) {
        SCOPED_TRACE(testing::PrintToString(options));
        EXPECT_TRUE(sameSamples(render(file("in.wav"), "out.wav", options), byNumber));
    }
    EXPECT_FALSE(sameSamples(render(file("in.wav"), "out.wav", {"--program", "Default"}), byNumber));
    EXPECT_FALSE(
        sameSamples(render(file("in.wav"), "out.wav", {"--program", "13", "--set", "Process=Clear"}), byNumber));
}

TEST_F(RenderTool, SavedPresetsAndBanksRenderLikeTheProgramsTheyHold) {
    writeSound(file("in.wav"), burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT));
    presets::CProgram kick;
    const auto& factory = core::kFactoryPrograms[13];  // Kick Fattener
    kick.setName("My Kick");
    const float values[12] = {factory.value(0), 0, factory.value(2), 0, factory.value(4), factory.value(5), factory.value(6)};
    for (std::uint32_t i = 0; i < 12; ++i) kick.setValue(i, values[i]);
    const auto writeBytes = [](const fs::path& path, const std::vector<std::uint8_t>& bytes) {
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()),
                                                    static_cast<std::streamsize>(bytes.size()));
    };
    writeBytes(file("kick.ovp"), presets::encodePreset(kick));
    std::vector<presets::CProgram> bank(24);
    bank[5].setName("Fifth");
    for (std::uint32_t i = 0; i < 12; ++i) bank[5].setValue(i, values[i]);
    writeBytes(file("all.ovb"), presets::encodeBank(bank.data()));

    const Sound byProgram = render(file("in.wav"), "program.wav", {"--program", "13"});
    EXPECT_TRUE(sameSamples(render(file("in.wav"), "preset.wav", {"--preset", file("kick.ovp").string()}), byProgram));
    EXPECT_NE(lastSummary.find("My Kick"), std::string::npos) << lastSummary;
    EXPECT_TRUE(sameSamples(
        render(file("in.wav"), "bank.wav", {"--bank", file("all.ovb").string(), "--program", "5"}), byProgram));
    EXPECT_TRUE(sameSamples(
        render(file("in.wav"), "bank.wav", {"--bank", file("all.ovb").string(), "--program", "fifth"}), byProgram));

    const std::string in = file("in.wav").string(), out = file("out.wav").string();
    const struct {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    } refusals[] = {
        {{"--preset", file("all.ovb").string(), in, out}, 1, "Error #02: Not a preset file!"},
        {{"--bank", file("kick.ovp").string(), in, out}, 1, "Not a bank file!"},
        {{"--bank", in, in, out}, 1, "Error #01: Invalid preset file!"},
        {{"--bank", file("all.ovb").string(), "--program", "24", in, out}, 1, "has no program \"24\""},
        {{"--preset", file("none.ovp").string(), in, out}, 1, "does not exist"},
        {{"--preset", file("kick.ovp").string(), "--bank", file("all.ovb").string(), in, out}, 2, "not both"},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(testing::PrintToString(refusal.arguments));
        const ToolRun result = run(refusal.arguments);
        EXPECT_EQ(result.exitCode, refusal.exitCode);
        EXPECT_NE(result.err.find(refusal.message), std::string::npos) << result.err;
    }
}

TEST_F(RenderTool, ListShowsTheProgramsAndTheStepsThePluginDisplays) {
    const ToolRun result = run({"--list"});
    ASSERT_EQ(result.exitCode, 0) << result.err;
    for (const char* line : {
             "   0  Current                Process Valve, Ratio 3:1, Time 5.00, Compression 5.00, Output 0.00\n",
             "  11  Glue Things Together   Process Valve, Ratio 3:1, Time 6.00, Compression 3.75, Output 4.00\n",
             "  23  Stereo Toms            Process Valve, Ratio 4:1, Time 5.00, Compression 6.25, Output 7.00\n",
             "  Process      Off, Clear, Valve\n",
             "  Ratio        1.2:1, 1.5:1, 2:1, 3:1, 4:1, 6:1, 10:1\n",
             "  Time         0.00 .. 10.00 in steps of 0.5\n",
             "  Compression  0.00 .. 10.00 in steps of 0.25\n",
             "  Output       0.00 .. 30.00 in steps of 0.5\n",
         }) {
        EXPECT_NE(result.out.find(line), std::string::npos) << "missing: " << line << "in:\n" << result.out;
    }
}

TEST_F(RenderTool, RefusalsAreOneLineWithTheirExitCode) {
    const Sound input = burstSignal(2, 44100, SF_FORMAT_WAV | SF_FORMAT_FLOAT, 0.1);
    writeSound(file("in.wav"), input);
    writeSound(file("three.wav"), Sound{44100, 3, SF_FORMAT_WAV | SF_FORMAT_FLOAT, std::vector<float>(300)});
    fs::create_hard_link(file("in.wav"), file("link.wav"));
    const std::string in = file("in.wav").string(), out = file("out.wav").string();

    struct Case {
        std::vector<std::string> arguments;
        int exitCode;
        std::string message;
    };
    const Case cases[] = {
        {{"--program", "Nope", in, out}, 1, "unknown program \"Nope\""},
        {{"--program", "24", in, out}, 1, "there is no program 24; the programs are numbered 0..23"},
        {{"--set", "Loudness=3", in, out},
         1,
         "unknown parameter \"Loudness\"; the parameters are Process, Ratio, Time, Compression, Output"},
        {{"--set", "Output=31", in, out}, 1, "Output must be one of 0.00 .. 30.00 in steps of 0.5 (got 31)"},
        {{"--set", "Compression=7.3", in, out}, 1, "Compression must be one of 0.00 .. 10.00 in steps of 0.25"},
        {{"--set", "Ratio=5:1", in, out}, 1, "Ratio must be one of 1.2:1, 1.5:1, 2:1, 3:1, 4:1, 6:1, 10:1 (got 5:1)"},
        {{"--set", "Process=Loud", in, out}, 1, "Process must be one of Off, Clear, Valve (got Loud)"},
        {{file("missing.wav").string(), out}, 1, "does not exist"},
        {{file("three.wav").string(), out}, 1, "has 3 channels; only mono and stereo files can be rendered"},
        {{in, in}, 1, "is the input file"},
        {{in, (directory / "." / "in.wav").string()}, 1, "is the input file"},
        {{in, file("link.wav").string()}, 1, "is the input file"},
        {{in, file("out.mp3").string()}, 1, "cannot tell the output format"},
        {{"--plugin", in, in, out}, 1, "cannot load the plug-in"},
        {{"--plugin", file("nowhere.so").string(), in, out}, 1, "does not exist"},
        {{"--loud", in, out}, 2, "unknown option --loud"},
        {{in}, 2, "needs an INPUT and an OUTPUT file"},
        {{"--block", "0", in, out}, 2, "--block needs a number of frames"},
        {{"--set", "Output", in, out}, 2, "--set needs NAME=VALUE"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ToolRun result = run(c.arguments);
        EXPECT_EQ(result.exitCode, c.exitCode);
        EXPECT_EQ(result.err.rfind("warmdial-render: ", 0), 0u) << result.err;
        EXPECT_NE(result.err.find(c.message), std::string::npos) << result.err;
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "not one line: " << result.err;
        EXPECT_EQ(result.out, "");
        EXPECT_FALSE(fs::exists(out)) << "an output was written";
    }
    EXPECT_TRUE(sameSamples(readSound(file("in.wav")), input)) << "the input was touched";
}

}  // namespace
