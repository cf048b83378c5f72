// warmdial-validate: a VST 2.4 validation host of our own. It loads a plug-in
// binary through its entry point and runs each check in a process of its own,
// with a time limit and a seed, one line per check.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "tools/validate/Check.h"
#include "tools/validate/ChildProcess.h"

namespace {

using validate::CheckInfo;
using validate::ChildResult;

constexpr int kUsageExit = 2;
constexpr int kFailedExit = 1;            // of the validator: a check failed
constexpr int kCheckFailedExit = 3;       // of a check process: it has findings
constexpr int kThreadSanitizerExit = 66;  // ThreadSanitizer's, after it reported (AddressSanitizer's is 1)
constexpr double kDefaultTimeLimitSeconds = 60.0;
// How a check process marks its lines; anything else it prints (a
// sanitizer's report, say) goes to the standard error output.
constexpr const char* kFindingMark = "fail: ";
constexpr const char* kNoteMark = "note: ";

const char* const kHelp = R"help(Usage: warmdial-validate [options] PLUGIN

Loads the VST 2.4 plug-in binary PLUGIN (a Linux .so or a Windows .dll) the
way a host does and runs every check on it, each in a process of its own with
a time limit. Prints one line per check, "PASS name (N ms)" or
"FAIL name: reason", and closes with "N passed, N failed". The exit status is
1 when a check fails.

Options:
  --seed N          seed for the signals and the automation (default: new
                    each run, printed first; give it again to repeat a run)
  --only A,B,...    run only these checks
  --skip A,B,...    leave these checks out
  --timeout S       time limit per check in seconds (default 60)
  --shared-runtime  the plug-in may link the C++ runtime as a shared library
                    (sanitizer builds)
  --verbose         print every finding of a failed check, not just the first
  --list            print the checks and what each looks at
  --version-info    print the version resource of a Windows binary PLUGIN
                    (a DLL or an exe), one KEY=VALUE a line; the numbers of its
                    fixed part as FileVersion#, ProductVersion#, FileType#
  --help            print this text
)help";

struct Options {
    std::string plugin;
    std::uint64_t seed = 0;
    bool seedGiven = false;
    std::vector<std::string> only, skip;
    double timeLimit = kDefaultTimeLimitSeconds;
    bool sharedRuntime = false;
    bool verbose = false;
    bool list = false;
    bool versionInfo = false;
    std::string runCheck;  // set in a child: the one check it runs
};

std::vector<std::string> splitList(const std::string& text) {
    std::vector<std::string> names;
    std::size_t start = 0;
    while (start <= text.size()) {
        const std::size_t comma = text.find(',', start);
        const std::string name = text.substr(start, comma == std::string::npos ? std::string::npos : comma - start);
        if (!name.empty()) names.push_back(name);
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    return names;
}

bool contains(const std::vector<std::string>& names, const char* name) {
    for (const std::string& candidate : names)
        if (candidate == name) return true;
    return false;
}

const CheckInfo* findCheck(const std::string& name) {
    for (const CheckInfo& check : validate::allChecks())
        if (name == check.name) return &check;
    return nullptr;
}

bool parse(int argc, char** argv, Options& options) {
    for (int i = 1; i < argc; ++i) {
        const std::string argument = argv[i];
        auto value = [&](std::string& into) {
            if (i + 1 >= argc) {
                std::fprintf(stderr, "warmdial-validate: %s needs a value\n", argument.c_str());
                return false;
            }
            into = argv[++i];
            return true;
        };
        std::string text;
        if (argument == "--help") {
            std::fputs(kHelp, stdout);
            std::exit(0);
        } else if (argument == "--seed") {
            if (!value(text)) return false;
            char* end = nullptr;
            options.seed = std::strtoull(text.c_str(), &end, 10);
            if (!end || *end) {
                std::fprintf(stderr, "warmdial-validate: --seed wants a number, not %s\n", text.c_str());
                return false;
            }
            options.seedGiven = true;
        } else if (argument == "--only") {
            if (!value(text)) return false;
            options.only = splitList(text);
        } else if (argument == "--skip") {
            if (!value(text)) return false;
            options.skip = splitList(text);
        } else if (argument == "--timeout") {
            if (!value(text)) return false;
            options.timeLimit = std::atof(text.c_str());
            if (!(options.timeLimit > 0.0)) {
                std::fprintf(stderr, "warmdial-validate: --timeout wants a positive number of seconds\n");
                return false;
            }
        } else if (argument == "--run-check") {
            if (!value(options.runCheck)) return false;
        } else if (argument == "--shared-runtime") {
            options.sharedRuntime = true;
        } else if (argument == "--verbose") {
            options.verbose = true;
        } else if (argument == "--list") {
            options.list = true;
        } else if (argument == "--version-info") {
            options.versionInfo = true;
        } else if (!argument.empty() && argument[0] == '-') {
            std::fprintf(stderr, "warmdial-validate: unknown option %s (see --help)\n", argument.c_str());
            return false;
        } else if (options.plugin.empty()) {
            options.plugin = argument;
        } else {
            std::fprintf(stderr, "warmdial-validate: one plug-in at a time\n");
            return false;
        }
    }
    for (const auto* names : {&options.only, &options.skip})
        for (const std::string& name : *names)
            if (!findCheck(name)) {
                std::fprintf(stderr, "warmdial-validate: no check named %s (see --list)\n", name.c_str());
                return false;
            }
    if (options.plugin.empty() && !options.list) {
        std::fputs(kHelp, stderr);
        return false;
    }
    return true;
}

// In the child: run the one check and print its findings, one a line.
int runOneCheck(const Options& options) {
    validate::prepareCheckProcess();
    const CheckInfo* check = findCheck(options.runCheck);
    if (!check) {
        std::printf("no check named %s\n", options.runCheck.c_str());
        return kUsageExit;
    }
    validate::CheckContext context;
    context.pluginPath = options.plugin;
    context.seed = options.seed;
    context.sharedRuntime = options.sharedRuntime;
    check->run(context);
    for (const std::string& message : context.findings.messages()) std::printf("%s%s\n", kFindingMark, message.c_str());
    const int more = context.findings.count() - static_cast<int>(context.findings.messages().size());
    if (more > 0) std::printf("%sand %d more\n", kFindingMark, more);
    for (const std::string& message : context.notes) std::printf("%s%s\n", kNoteMark, message.c_str());
    std::fflush(stdout);
    return context.findings.empty() ? 0 : kCheckFailedExit;
}

// The lines of a check process's output that carry the mark, without it.
std::vector<std::string> markedLines(const std::string& text, const char* mark) {
    std::vector<std::string> result;
    const std::size_t markLength = std::strlen(mark);
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) end = text.size();
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.compare(0, markLength, mark) == 0) result.push_back(line.substr(markLength));
        start = end + 1;
    }
    return result;
}

}  // namespace

int main(int argc, char** argv) {
    Options options;
    if (!parse(argc, argv, options)) return kUsageExit;
    if (!options.runCheck.empty()) return runOneCheck(options);
    if (options.versionInfo) validate::printVersionResource(options.plugin);

    if (options.list) {
        for (const CheckInfo& check : validate::allChecks()) std::printf("%-22s %s\n", check.name, check.summary);
        return 0;
    }
    if (!options.seedGiven) options.seed = std::random_device{}() % 1000000u;
    std::printf("warmdial-validate %s (seed %llu)\n", options.plugin.c_str(),
                static_cast<unsigned long long>(options.seed));
    std::fflush(stdout);

    int passed = 0, failed = 0;
    for (const CheckInfo& check : validate::allChecks()) {
        if (!options.only.empty() && !contains(options.only, check.name)) continue;
        if (contains(options.skip, check.name)) continue;

        std::vector<std::string> arguments = {"--run-check", check.name, "--seed", std::to_string(options.seed)};
        if (options.sharedRuntime) arguments.push_back("--shared-runtime");
        arguments.push_back(options.plugin);
        const auto start = std::chrono::steady_clock::now();
        const ChildResult result = validate::runSelf(arguments, options.timeLimit);
        const auto elapsed =
            std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start);

        const std::vector<std::string> findings = markedLines(result.output, kFindingMark);
        const std::vector<std::string> notes = markedLines(result.output, kNoteMark);
        std::string reason;
        switch (result.ending) {
            case ChildResult::Ending::exited:
                if (result.exitCode == 0) break;
                if (result.exitCode == kCheckFailedExit && !findings.empty())
                    reason = findings.front();
                else if (result.exitCode == kThreadSanitizerExit)
                    reason = "ThreadSanitizer reported a data race (its report is on the error output)";
                else
                    reason = "ended with exit status " + std::to_string(result.exitCode) +
                             " (a sanitizer's report, if any, is on the error output)";
                break;
            case ChildResult::Ending::crashed: reason = "crashed with " + result.crash; break;
            case ChildResult::Ending::timedOut:
                reason = "no end within " + std::to_string(static_cast<int>(options.timeLimit)) + " s";
                break;
            case ChildResult::Ending::notStarted: reason = "the check process did not start: " + result.crash; break;
        }
        if (reason.empty()) {
            ++passed;
            std::printf("PASS %s (%lld ms)\n", check.name, static_cast<long long>(elapsed.count()));
            if (options.verbose)
                for (const std::string& note : notes) std::printf("    %s\n", note.c_str());
        } else {
            ++failed;
            std::printf("FAIL %s: %s\n", check.name, reason.c_str());
            const bool reasonIsFinding =
                result.ending == ChildResult::Ending::exited && result.exitCode == kCheckFailedExit;
            const bool printRest = options.verbose || !reasonIsFinding;
            for (std::size_t i = reasonIsFinding ? 1 : 0; printRest && i < findings.size(); ++i)
                std::printf("    %s\n", findings[i].c_str());
            if (!printRest && findings.size() > 1)
                std::printf("    (%zu more: --verbose --only %s --seed %llu)\n", findings.size() - 1, check.name,
                            static_cast<unsigned long long>(options.seed));
            if (options.verbose)
                for (const std::string& note : notes) std::printf("    %s\n", note.c_str());
        }
        std::fflush(stdout);
    }
    std::printf("%d passed, %d failed\n", passed, failed);
    return failed == 0 ? 0 : kFailedExit;
}
