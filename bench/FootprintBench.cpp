// What instances and loads cost a host, through the entry point: in a fresh
// process, the time of the first VSTPluginMain + effOpen and of each later
// one up to 200 instances, the resident memory each instance adds (every
// instance resumed and given one block, as a host would), and the resident
// memory over many load/unload cycles of the library (each cycle one
// instance). The same for ZamCompX2 from Debian's packages.
//
// On Linux every measurement runs in a child process of its own, so "first"
// is really the first. The Windows build (run it under wine) measures in its
// own process: one instance run, first, then the cycles. Instances keep their
// settings in a temporary folder on Linux.
//
// Usage: footprint_bench [--instances N] [--cycles N] [--plugin PATH]
#ifdef _WIN32
#include <windows.h>
#include <psapi.h>
#else
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "tools/host/HostedPlugin.h"
#include "tools/host/LoadedLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

#ifdef _WIN32
// What the process holds in memory of its own: on Windows its committed bytes,
// which is where a heap that is never given back shows.
long residentKilobytes() {
    PROCESS_MEMORY_COUNTERS_EX counters{};
    counters.cb = sizeof counters;
    GetProcessMemoryInfo(GetCurrentProcess(), reinterpret_cast<PROCESS_MEMORY_COUNTERS*>(&counters), sizeof counters);
    return static_cast<long>(counters.PagefileUsage / 1024);
}
#else
long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}
#endif

void runOneBlock(const host::HostedPlugin& plugin) {
    plugin.setSampleRate(44100.0f);
    plugin.setBlockSize(512);
    plugin.resume();
    std::vector<float> inL(512, 0.25f), inR(512, -0.25f), outL(512), outR(512);
    float* in[2] = {inL.data(), inR.data()};
    float* out[2] = {outL.data(), outR.data()};
    plugin.processReplacing(in, out, 512);
}

struct InstanceFigures {
    double firstMs = 0, laterMedianMs = 0, laterMaxMs = 0;
    double kilobytesPerInstance = 0;
};

// In the child: creates the instances one by one, keeps them all.
int instancesChild(const std::string& path, int count, InstanceFigures* report) {
    const long before = residentKilobytes();
    host::LoadedLibrary library;
    if (!library.open(path)) return 1;
    const long loaded = residentKilobytes();
    std::vector<std::unique_ptr<host::HostedPlugin>> instances;
    std::vector<double> times;
    for (int i = 0; i < count; ++i) {
        const auto start = Clock::now();
        auto plugin = host::HostedPlugin::create(library, {});
        times.push_back(millisecondsSince(start));
        if (!plugin) return 1;
        runOneBlock(*plugin);
        instances.push_back(std::move(plugin));
    }
    const long after = residentKilobytes();
    InstanceFigures f;
    f.firstMs = times[0];
    std::vector<double> later(times.begin() + 1, times.end());
    std::sort(later.begin(), later.end());
    f.laterMedianMs = later.empty() ? 0.0 : later[later.size() / 2];
    f.laterMaxMs = later.empty() ? 0.0 : later.back();
    // The first instance also brings what every instance shares (tables,
    // fonts, the runtime's first allocations); the rest is per instance.
    f.kilobytesPerInstance = count > 1 ? static_cast<double>(after - loaded) / count : 0.0;
    (void)before;
    *report = f;
    return 0;
}

struct CycleFigures {
    long startKb = 0, afterWarmUpKb = 0, endKb = 0;
};

int cyclesChild(const std::string& path, int cycles, CycleFigures* report) {
    CycleFigures f;
    f.startKb = residentKilobytes();
    constexpr int kWarmUp = 20;
    for (int i = 0; i < cycles + kWarmUp; ++i) {
        if (i == kWarmUp) f.afterWarmUpKb = residentKilobytes();
        host::LoadedLibrary library;
        std::string error;
        if (!library.open(path)) error = library.error();
        auto plugin = error.empty() ? host::HostedPlugin::create(library, {}, &error) : nullptr;
        if (!plugin) {
            std::fprintf(stderr, "footprint_bench: cycle %d: %s\n", i - kWarmUp, error.c_str());
            std::fflush(stderr);
            return 1;
        }
        plugin.reset();
    }
    f.endKb = residentKilobytes();
    *report = f;
    return 0;
}

// Runs child(&figures) in a fresh process where there is fork, else here.
template <typename Figures, typename Child>
bool inChild(Figures* figures, Child child) {
#ifdef _WIN32
    return child(figures) == 0;
#else
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        Figures f;
        const int result = child(&f);
        if (result == 0 && write(fds[1], &f, sizeof f) != static_cast<ssize_t>(sizeof f)) std::_Exit(1);
        std::_Exit(result);
    }
    close(fds[1]);
    const bool got = read(fds[0], figures, sizeof *figures) == static_cast<ssize_t>(sizeof *figures);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
#endif
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v[v.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    int instances = 200, cycles = 2000, runs = 5;
    std::string ours = WARMDIAL_PLUGIN_PATH;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--instances") == 0 && i + 1 < argc)
            instances = std::max(2, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--cycles") == 0 && i + 1 < argc)
            cycles = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--plugin") == 0 && i + 1 < argc)
            ours = argv[++i];
        else {
            std::fprintf(stderr, "usage: footprint_bench [--instances N] [--cycles N] [--plugin PATH]\n");
            return 2;
        }
    }
#ifdef _WIN32
    runs = 1;  // a first instance only happens once per process
    const char* zam = "";
#else
    char settings[] = "/tmp/footprint-bench-XXXXXX";
    if (!mkdtemp(settings)) return 1;
    setenv("XDG_CONFIG_HOME", settings, 1);
    const char* zam = "/usr/lib/vst/ZamCompX2-vst.so";
#endif

    struct Subject {
        const char* label;
        std::string path;
    };
    const Subject subjects[] = {{"warmDial", ours}, {"ZamCompX2", zam}};
    std::printf("%d instances in one process (median of %d fresh processes); %d load/unload cycles\n", instances, runs,
                cycles);
    std::printf("%-10s %10s %12s %12s %14s %16s\n", "plug-in", "first ms", "later ms", "later max ms", "kB/instance",
                "cycles growth kB");
    for (const Subject& s : subjects) {
        if (s.path.empty()) continue;
        if (FILE* probe = std::fopen(s.path.c_str(), "rb")) {
            std::fclose(probe);
        } else {
            std::printf("%-10s not found at %s\n", s.label, s.path.c_str());
            continue;
        }
        // One throw-away run first, so the settings files exist as they do
        // after a host's first scan.
        InstanceFigures warm;
        #ifndef _WIN32
        inChild(&warm, [&](InstanceFigures* f) { return instancesChild(s.path, 2, f); });
#endif

        std::vector<double> first, later, laterMax, perInstance;
        for (int r = 0; r < runs; ++r) {
            InstanceFigures f;
            if (!inChild(&f, [&](InstanceFigures* out) { return instancesChild(s.path, instances, out); })) {
                std::printf("%-10s the instance run failed\n", s.label);
                break;
            }
            first.push_back(f.firstMs);
            later.push_back(f.laterMedianMs);
            laterMax.push_back(f.laterMaxMs);
            perInstance.push_back(f.kilobytesPerInstance);
        }
        CycleFigures c;
        const bool cycled = inChild(&c, [&](CycleFigures* out) { return cyclesChild(s.path, cycles, out); });
        if (first.empty()) continue;
        std::printf("%-10s %10.3f %12.4f %12.4f %14.1f %16s\n", s.label, median(first), median(later),
                    median(laterMax), median(perInstance),
                    cycled ? std::to_string(c.endKb - c.afterWarmUpKb).c_str() : "failed");
        if (cycled)
            std::printf("%-10s   resident %ld kB at start, %ld kB after %d warm-up cycles, %ld kB after %d more\n", "",
                        c.startKb, c.afterWarmUpKb, 20, c.endKb, cycles);
    }
    std::printf("goals for warmDial: first <= 2 ms, later <= 0.1 ms, <= 16 kB per instance, flat over the cycles\n");
#ifndef _WIN32
    std::string cleanup = std::string("rm -rf ") + settings;
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", settings);
#endif
    return 0;
}
