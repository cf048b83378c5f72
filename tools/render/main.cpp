// warmdial-render: runs the built plug-in over a sound file, as a host would,
// and writes what it returns.

#include <algorithm>
#include <array>
#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#if defined(_WIN32)
#include <io.h>
#define isatty _isatty
#define fileno _fileno
#else
#include <unistd.h>
#endif

#include "platform/os/Files.h"
#include "presets/PresetCodec.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/LoadedLibrary.h"
#include "tools/render/Controls.h"
#include "tools/render/FactoryPrograms.h"
#include "tools/render/Render.h"
#include "tools/render/SoundFile.h"

namespace fs = std::filesystem;
using namespace render;

namespace {

constexpr int kFailureExit = 1;
constexpr int kUsageExit = 2;
constexpr int kMaxBlockFrames = 1 << 20;
constexpr double kProgressAfterSeconds = 10.0;

const char* const kHelp = R"(Usage: warmdial-render [options] INPUT OUTPUT
       warmdial-render [--plugin PATH] --list

Runs the Orvo warmDial plug-in over a mono or stereo sound file, the way a
host runs it: the built binary is loaded through its VST 2.4 entry point,
set to the file's sample rate, resumed, given the chosen program and values,
and fed the file block by block. The result is written to OUTPUT at the same
rate, length and channel count. INPUT is never overwritten; OUTPUT is.

Options:
  --program NAME|NUMBER  start from a factory program: 0..23 or its name
                         (case does not matter); see --list. Every factory
                         program sets Process to Valve.
  --preset FILE.ovp      start from a preset file saved by the plug-in
  --bank FILE.ovb        start from a program of a bank file saved by the
                         plug-in: --program NUMBER|NAME picks it (default 0,
                         the working program)
  --set NAME=VALUE       set one control in the units the plug-in shows, after
                         the program; repeatable. For example
                           --set Process=Clear --set Ratio=4:1 --set Time=2.5
                           --set Compression=7.25 --set Output=6
                         Values must be on the control's steps (see --list).
  --block N              frames per process call (default 512)
  --double               process in 64-bit samples (processDoubleReplacing)
  --plugin PATH          the plug-in binary to load (default: the one built
                         with this tool)
  --list                 print the factory programs and the values each
                         control takes, as the plug-in displays them
  --help                 print this text

Output format, by the extension of OUTPUT:
  .wav             32-bit float WAV, so the render holds exactly what the
                   plug-in computed
  .aif .aiff .aifc AIFF in the input's sample format where AIFF has it, else
                   32-bit float
  .flac            FLAC in the input's sample format where FLAC has it, else
                   24-bit; levels above full scale are clipped

Summary (printed when the render is done):
  peak in / out    the largest sample of any channel, in dBFS
  gain reduction   measured from the audio, as a host sees it: the level
                   change from input to output on 10 ms RMS windows, less the
                   Output gain (which the plug-in adds on purpose, and not in
                   Off mode). "max" is the largest window, "average" the mean
                   over windows whose input is above -60 dBFS. It is not the
                   plug-in's own meter: the Valve colouring and the glide of
                   the Output gain at the very start count in it too.

Exit status: 0 on success, 1 when the render cannot be done (a file, the
plug-in, a program or a value is wrong), 2 when the command line is malformed.
)";

struct Failure {
    int exitCode;
    std::string message;
};

[[noreturn]] void fail(std::string message) { throw Failure{kFailureExit, std::move(message)}; }
[[noreturn]] void usageError(std::string message) { throw Failure{kUsageExit, std::move(message) + "; see --help"}; }

std::string inQuotes(const std::string& text) { return "\"" + text + "\""; }

struct Options {
    std::optional<std::string> program;
    std::optional<std::string> presetFile;
    std::optional<std::string> bankFile;
    std::vector<std::pair<std::string, std::string>> settings;  // name, value, in command-line order
    int blockFrames = 512;
    bool doublePrecision = false;
    bool list = false;
    bool help = false;
    std::optional<std::string> pluginPath;
    std::vector<std::string> files;
};

Options parseCommandLine(int argc, char** argv) {
    Options options;
    bool onlyFiles = false;
    for (int i = 1; i < argc; ++i) {
        std::string argument = argv[i];
        if (onlyFiles || argument.size() < 2 || argument[0] != '-') {
            options.files.push_back(argument);
            continue;
        }
        if (argument == "--") {
            onlyFiles = true;
            continue;
        }
        // Both "--option value" and "--option=value".
        std::optional<std::string> attached;
        if (const size_t equals = argument.find('='); argument.starts_with("--") && equals != std::string::npos) {
            attached = argument.substr(equals + 1);
            argument.resize(equals);
        }
        auto value = [&]() -> std::string {
            if (attached) return *attached;
            if (i + 1 >= argc) usageError(argument + " needs a value");
            return argv[++i];
        };
        auto noValue = [&]() {
            if (attached) usageError(argument + " takes no value");
        };

        if (argument == "--help" || argument == "-h") {
            noValue();
            options.help = true;
        } else if (argument == "--list") {
            noValue();
            options.list = true;
        } else if (argument == "--double") {
            noValue();
            options.doublePrecision = true;
        } else if (argument == "--program") {
            options.program = value();
        } else if (argument == "--preset") {
            options.presetFile = value();
        } else if (argument == "--bank") {
            options.bankFile = value();
        } else if (argument == "--plugin") {
            options.pluginPath = value();
        } else if (argument == "--set") {
            const std::string setting = value();
            const size_t equals = setting.find('=');
            if (equals == std::string::npos || equals == 0) usageError("--set needs NAME=VALUE (got " + setting + ")");
            options.settings.emplace_back(setting.substr(0, equals), setting.substr(equals + 1));
        } else if (argument == "--block") {
            const std::string text = value();
            int frames = 0;
            const auto [stop, error] = std::from_chars(text.data(), text.data() + text.size(), frames);
            if (error != std::errc() || stop != text.data() + text.size() || frames < 1 || frames > kMaxBlockFrames) {
                usageError("--block needs a number of frames from 1 to " + std::to_string(kMaxBlockFrames) + " (got " +
                           text + ")");
            }
            options.blockFrames = frames;
        } else {
            usageError("unknown option " + argument);
        }
    }
    return options;
}

fs::path executableDirectory(const char* argv0) {
    std::error_code error;
#if defined(__linux__)
    const fs::path self = fs::read_symlink("/proc/self/exe", error);
    if (!error) return self.parent_path();
#endif
    return fs::absolute(argv0, error).parent_path();
}

std::string defaultPluginPath(const char* argv0) {
#if defined(WARMDIAL_DEFAULT_PLUGIN)
    const fs::path built = WARMDIAL_DEFAULT_PLUGIN;
#elif defined(_WIN32)
    const fs::path built = "OrvoWarmDial.dll";
#else
    const fs::path built = "OrvoWarmDial.so";
#endif
    std::error_code error;
    if (fs::exists(built, error)) return built.string();
    // A tool copied elsewhere together with the plug-in finds it beside itself.
    const fs::path beside = executableDirectory(argv0) / built.filename();
    if (fs::exists(beside, error)) return beside.string();
    return built.string();
}

/** The loaded binary and the means to make instances of it. */
class PluginBinary {
public:
    explicit PluginBinary(const std::string& path) : path(path) {
        std::error_code error;
        if (!fs::exists(path, error)) {
            fail("the plug-in " + inQuotes(path) +
                 " does not exist (build the warmdial_plugin target or pass --plugin PATH)");
        }
        if (!library.open(path)) fail("cannot load the plug-in " + inQuotes(path) + ": " + library.error());
        if (!library.entryPoint()) fail("cannot load the plug-in " + inQuotes(path) + ": it has no VST entry point");
    }

    std::unique_ptr<host::HostedPlugin> instance(const host::HostBehaviour& behaviour = {}) const {
        std::string why;
        std::unique_ptr<host::HostedPlugin> plugin = host::HostedPlugin::create(library, behaviour, &why);
        if (!plugin) fail("the plug-in " + inQuotes(path) + " gave no instance: " + why);
        if (const std::string problem = identityProblem(*plugin); !problem.empty()) {
            fail(inQuotes(path) + " is not Orvo warmDial: " + problem);
        }
        return plugin;
    }

private:
    std::string path;
    host::LoadedLibrary library;
};

/** A sound the user saved: a program from a preset or bank file. */
struct SavedSound {
    std::string name;
    std::array<float, presets::kNumParameters> values{};
    std::string origin;  // for the summary
};

std::vector<std::uint8_t> readSoundFile(const std::string& path) {
    std::vector<std::uint8_t> bytes;
    std::error_code existsError;
    if (!fs::exists(path, existsError)) fail("the file " + inQuotes(path) + " does not exist");
    if (!os::readWholeFile(path, bytes)) fail("cannot read " + inQuotes(path));
    return bytes;
}

SavedSound fromRecord(const presets::ProgramRecord& record, const std::string& path, std::string origin) {
    if (!record.hasValues) fail(inQuotes(path) + " holds only names, no values to render with");
    return {record.name, record.values, std::move(origin)};
}

SavedSound loadPresetFile(const std::string& path) {
    const std::vector<std::uint8_t> bytes = readSoundFile(path);
    const presets::DecodedPreset preset = presets::decodePreset(bytes.data(), bytes.size());
    if (preset.problem != presets::FileProblem::none) fail(inQuotes(path) + ": " + presets::messageFor(preset.problem));
    return fromRecord(preset.program, path, "preset " + path);
}

SavedSound loadBankProgram(const std::string& path, const std::optional<std::string>& wanted) {
    const std::vector<std::uint8_t> bytes = readSoundFile(path);
    const presets::DecodedBank bank = presets::decodeBank(bytes.data(), bytes.size());
    if (bank.problem != presets::FileProblem::none) fail(inQuotes(path) + ": " + presets::messageFor(bank.problem));
    int chosen = 0;
    if (wanted) {
        chosen = -1;
        int number = -1;
        const char* end = wanted->data() + wanted->size();
        if (const auto [stop, error] = std::from_chars(wanted->data(), end, number);
            error == std::errc() && stop == end) {
            if (number >= 0 && number < static_cast<int>(bank.programs.size())) chosen = number;
        } else {
            for (std::size_t j = 0; j < bank.programs.size() && chosen < 0; ++j)
                if (equalIgnoringCase(*wanted, bank.programs[j].name)) chosen = static_cast<int>(j);
        }
        if (chosen < 0) {
            fail("the bank " + inQuotes(path) + " has no program " + inQuotes(*wanted) + "; give a number 0.." +
                 std::to_string(bank.programs.size() - 1) + " or one of its names");
        }
    }
    return fromRecord(bank.programs[static_cast<std::size_t>(chosen)], path,
                      "bank " + path + ", program " + std::to_string(chosen));
}

/** One parameter value to hand the plug-in, and the display it must then show. */
struct ParameterValue {
    const Control* control;
    float value;
    std::string display;  // empty when the value comes from the program table as is
};

std::vector<ParameterValue> programValues(int program) {
    std::vector<ParameterValue> result;
    for (const Control& control : kControls) {
        result.push_back({&control, factoryValue(kFactoryPrograms[program], control.index), {}});
    }
    return result;
}

/** Turns NAME=VALUE pairs into grid values, asking a scratch instance what each step displays. */
std::vector<ParameterValue> resolveSettings(const PluginBinary& binary,
                                            const std::vector<std::pair<std::string, std::string>>& settings) {
    std::vector<ParameterValue> result;
    if (settings.empty()) return result;
    const std::unique_ptr<host::HostedPlugin> scratch = binary.instance();
    std::map<int, std::vector<std::string>> displaysByIndex;
    for (const auto& [name, wanted] : settings) {
        const Control* control = findControl(name);
        if (!control) fail("unknown parameter " + inQuotes(name) + "; the parameters are " + controlNames());
        auto& displays = displaysByIndex[control->index];
        if (displays.empty()) displays = readDisplays(*scratch, *control);
        const std::optional<int> step = matchDisplay(displays, wanted);
        if (!step) {
            fail(std::string(control->name) + " must be one of " + describeDisplays(displays) + " (got " + wanted +
                 ")");
        }
        result.push_back({control, gridValue(*control, *step), displays[*step]});
    }
    return result;
}

void printList(const PluginBinary& binary) {
    const std::unique_ptr<host::HostedPlugin> scratch = binary.instance();
    std::printf("Factory programs (--program NUMBER or --program NAME):\n");
    for (int i = 0; i < kFactoryProgramCount; ++i) {
        std::string shown;
        for (const ParameterValue& value : programValues(i)) {
            scratch->setParameter(value.control->index, value.value);
            if (!shown.empty()) shown += ", ";
            shown +=
                std::string(value.control->name) + " " + scratch->text(vst::effGetParamDisplay, value.control->index);
        }
        std::printf("  %2d  %-22s %s\n", i, kFactoryPrograms[i].name, shown.c_str());
    }
    std::printf("\nControls (--set NAME=VALUE):\n");
    for (const Control& control : kControls) {
        std::printf("  %-12s %s\n", control.name, describeDisplays(readDisplays(*scratch, control)).c_str());
    }
}

bool sameFile(const std::string& a, const std::string& b) {
    std::error_code error;
    if (fs::equivalent(a, b, error)) return true;  // also hard links and links to the file
    std::error_code errorA, errorB;
    const fs::path realA = fs::weakly_canonical(a, errorA);
    const fs::path realB = fs::weakly_canonical(b, errorB);
    return !errorA && !errorB && realA == realB;
}

std::string settingsLine(const host::HostedPlugin& plugin) {
    std::string line;
    for (const Control& control : kControls) {
        if (!line.empty()) line += ", ";
        line += std::string(control.name) + " " + plugin.text(vst::effGetParamDisplay, control.index);
    }
    return line;
}

/** The make-up gain the plug-in adds, read from its Output display; none while Process is Off. */
double appliedOutputGainDb(const host::HostedPlugin& plugin) {
    if (plugin.text(vst::effGetParamDisplay, core::kProcess) == "Off") return 0.0;
    const std::string shown = plugin.text(vst::effGetParamDisplay, core::kOutput);
    char* end = nullptr;
    const double db = std::strtod(shown.c_str(), &end);
    return end != shown.c_str() ? db : 0.0;
}

void printSummary(const Options& options, const std::string& inputPath, const std::string& outputPath,
                  std::optional<int> program, const std::optional<SavedSound>& saved,
                  const host::HostedPlugin& plugin, const SoundFile& input, const SoundFile& output,
                  const LevelSummary& summary) {
    const double seconds = static_cast<double>(summary.frames) / input.sampleRate();
    std::printf("%s -> %s\n", inputPath.c_str(), outputPath.c_str());
    if (saved) {
        std::printf("  program:        %s (%s)\n", saved->name.c_str(), saved->origin.c_str());
    } else if (program) {
        std::printf("  program:        %d %s\n", *program, kFactoryPrograms[*program].name);
    } else {
        std::printf("  program:        none (the plug-in's start-up values)\n");
    }
    std::printf("  settings:       %s\n", settingsLine(plugin).c_str());
    std::printf("  audio:          %.3f s at %d Hz, %s\n", seconds, input.sampleRate(),
                input.channels() == 2 ? "stereo" : "mono");
    std::printf("  written as:     %s\n", output.formatName().c_str());
    std::printf("  processed by:   %s, %d frames a call\n",
                options.doublePrecision ? "processDoubleReplacing" : "processReplacing", options.blockFrames);
    std::printf("  peak in:        %s dBFS\n", dbfsText(summary.inputPeak).c_str());
    std::printf("  peak out:       %s dBFS\n", dbfsText(summary.outputPeak).c_str());
    std::printf("  gain reduction: max %.2f dB, average %.2f dB\n", summary.maxGainReductionDb,
                summary.averageGainReductionDb);
    if (summary.clippedSamples > 0) {
        std::printf("  clipped:        %lld samples above full scale in the output file\n",
                    static_cast<long long>(summary.clippedSamples));
    }
}

int renderCommand(const Options& options, const std::string& pluginPath) {
    if (options.files.size() != 2) {
        usageError(options.files.size() < 2 ? "needs an INPUT and an OUTPUT file" : "takes only INPUT and OUTPUT");
    }
    const std::string& inputPath = options.files[0];
    const std::string& outputPath = options.files[1];

    if (options.presetFile && options.bankFile) usageError("give either --preset or --bank, not both");
    if (options.presetFile && options.program) usageError("--program picks a factory program or, with --bank, a program of the bank; a preset file holds one program");
    std::optional<SavedSound> saved;
    if (options.presetFile) saved = loadPresetFile(*options.presetFile);
    if (options.bankFile) saved = loadBankProgram(*options.bankFile, options.program);

    std::optional<int> program;
    if (options.program && !options.bankFile) {
        program = findFactoryProgram(*options.program);
        const bool isNumber =
            !options.program->empty() && options.program->find_first_not_of("0123456789") == std::string::npos;
        if (!program && isNumber) {
            fail("there is no program " + *options.program + "; the programs are numbered 0.." +
                 std::to_string(kFactoryProgramCount - 1));
        }
        if (!program) {
            fail("unknown program " + inQuotes(*options.program) + "; give a number 0.." +
                 std::to_string(kFactoryProgramCount - 1) + " or a name shown by --list");
        }
    }

    const PluginBinary binary(pluginPath);
    std::vector<ParameterValue> values = program ? programValues(*program) : std::vector<ParameterValue>();
    for (ParameterValue& value : resolveSettings(binary, options.settings)) values.push_back(value);

    std::error_code existsError;
    if (!fs::exists(inputPath, existsError)) fail("the input file " + inQuotes(inputPath) + " does not exist");
    std::string why;
    const std::unique_ptr<SoundFile> input = SoundFile::openForReading(inputPath, &why);
    if (!input) fail("cannot read " + inQuotes(inputPath) + ": " + why);
    if (input->channels() < 1 || input->channels() > 2) {
        fail(inQuotes(inputPath) + " has " + std::to_string(input->channels()) +
             " channels; only mono and stereo files can be rendered");
    }
    if (sameFile(inputPath, outputPath)) {
        fail("the output " + inQuotes(outputPath) + " is the input file; it is never overwritten");
    }
    const int outputFormat = outputFormatFor(outputPath, input->format(), input->sampleRate(), input->channels());
    if (outputFormat == 0) {
        fail("cannot tell the output format from " + inQuotes(outputPath) + "; end it in .wav, .aif, .aiff or .flac");
    }

    host::HostBehaviour behaviour;
    behaviour.input1Connected = behaviour.output1Connected = input->channels() == 2;
    const std::unique_ptr<host::HostedPlugin> plugin = binary.instance(behaviour);
    const vst::AEffect* effect = plugin->effect();
    const bool canDouble = (effect->flags & vst::effFlagsCanDoubleReplacing) && effect->processDoubleReplacing;
    const bool canFloat = (effect->flags & vst::effFlagsCanReplacing) && effect->processReplacing;
    if (options.doublePrecision && !canDouble) {
        fail("the plug-in " + inQuotes(pluginPath) + " has no processDoubleReplacing; leave out --double");
    }
    if (!options.doublePrecision && !canFloat) {
        fail("the plug-in " + inQuotes(pluginPath) + " has no processReplacing; try --double");
    }

    plugin->setSampleRate(static_cast<float>(input->sampleRate()));
    plugin->setBlockSize(options.blockFrames);
    plugin->resume();
    if (saved) {
        for (int i = 0; i < presets::kNumParameters; ++i) plugin->setParameter(i, saved->values[i]);
        std::string name = saved->name;
        plugin->dispatch(vst::effSetProgramName, 0, 0, name.data());
    }
    for (const ParameterValue& value : values) plugin->setParameter(value.control->index, value.value);
    // The last --set of each control must show what the scratch instance showed for it.
    std::vector<int> checked;
    for (auto value = values.rbegin(); value != values.rend(); ++value) {
        const int index = value->control->index;
        if (value->display.empty() || std::find(checked.begin(), checked.end(), index) != checked.end()) continue;
        checked.push_back(index);
        const std::string shown = plugin->text(vst::effGetParamDisplay, index);
        if (shown != value->display) {
            fail(std::string("the plug-in shows ") + inQuotes(shown) + " for " + value->control->name +
                 " where a scratch instance showed " + inQuotes(value->display));
        }
    }

    RenderSettings settings;
    settings.blockFrames = options.blockFrames;
    settings.doublePrecision = options.doublePrecision;
    settings.outputGainDb = appliedOutputGainDb(*plugin);
    settings.showProgress =
        isatty(fileno(stderr)) && static_cast<double>(input->frames()) > kProgressAfterSeconds * input->sampleRate();

    const std::unique_ptr<SoundFile> output =
        SoundFile::create(outputPath, outputFormat, input->sampleRate(), input->channels(), &why);
    if (!output) fail("cannot write " + inQuotes(outputPath) + ": " + why);
    LevelSummary summary;
    const bool rendered = renderFile(*plugin, *input, *output, settings, &summary, &why);
    const bool closed = output->close();
    plugin->suspend();
    if (!rendered || !closed) {
        std::error_code removeError;
        fs::remove(outputPath, removeError);  // no half-written render left behind
        fail(rendered ? "cannot finish writing " + inQuotes(outputPath) : why);
    }

    printSummary(options, inputPath, outputPath, program, saved, *plugin, *input, *output, summary);
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        const Options options = parseCommandLine(argc, argv);
        if (options.help) {
            std::fputs(kHelp, stdout);
            return 0;
        }
        const std::string pluginPath = options.pluginPath ? *options.pluginPath : defaultPluginPath(argv[0]);
        if (options.list) {
            if (!options.files.empty() || options.program || options.presetFile || options.bankFile ||
                !options.settings.empty()) {
                usageError("--list takes no files, programs or settings");
            }
            printList(PluginBinary(pluginPath));
            return 0;
        }
        return renderCommand(options, pluginPath);
    } catch (const Failure& failure) {
        std::fflush(stdout);
        std::fprintf(stderr, "warmdial-render: %s\n", failure.message.c_str());
        return failure.exitCode;
    }
}
