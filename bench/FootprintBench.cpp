// What instances and loads cost a host, through the entry point: in a fresh
// process, the time of the first VSTPluginMain + effOpen and of each later
// one up to 200 instances, the resident memory each instance adds (every
// instance resumed and given one block, as a host would), and the resident
// memory over many load/unload cycles of the library (each cycle one
// instance). The same for ZamCompX2 from Debian's packages.
//
// Every measurement runs in a child process of its own, so "first" is
// really the first. Instances keep their settings in a temporary folder.
//
// Usage: footprint_bench [--instances N] [--cycles N] [--plugin PATH]
#include <sys/wait.h>
#include <unistd.h>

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

long residentKilobytes() {
    long pages = 0, resident = 0;
    if (FILE* f = std::fopen("/proc/self/statm", "r")) {
        if (std::fscanf(f, "%ld %ld", &pages, &resident) != 2) resident = 0;
        std::fclose(f);
    }
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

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
int instancesChild(const std::string& path, int count, int reportFd) {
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
    if (write(reportFd, &f, sizeof f) != sizeof f) return 1;
    return 0;
}

struct CycleFigures {
    long startKb = 0, afterWarmUpKb = 0, endKb = 0;
};

int cyclesChild(const std::string& path, int cycles, int reportFd) {
    CycleFigures f;
    f.startKb = residentKilobytes();
    constexpr int kWarmUp = 20;
    for (int i = 0; i < cycles + kWarmUp; ++i) {
        if (i == kWarmUp) f.afterWarmUpKb = residentKilobytes();
        host::LoadedLibrary library;
        if (!library.open(path)) return 1;
        auto plugin = host::HostedPlugin::create(library, {});
        if (!plugin) return 1;
        plugin.reset();
    }
    f.endKb = residentKilobytes();
    if (write(reportFd, &f, sizeof f) != sizeof f) return 1;
    return 0;
}

template <typename Figures, typename Child>
bool inChild(Figures* figures, Child child) {
    int fds[2];
    if (pipe(fds) != 0) return false;
    const pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        std::_Exit(child(fds[1]));
    }
    close(fds[1]);
    const bool got = read(fds[0], figures, sizeof *figures) == static_cast<ssize_t>(sizeof *figures);
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return got && WIFEXITED(status) && WEXITSTATUS(status) == 0;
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
    char settings[] = "/tmp/footprint-bench-XXXXXX";
    if (!mkdtemp(settings)) return 1;
    setenv("XDG_CONFIG_HOME", settings, 1);

    struct Subject {
        const char* label;
        std::string path;
    };
    const Subject subjects[] = {{"warmDial", ours}, {"ZamCompX2", "/usr/lib/vst/ZamCompX2-vst.so"}};
    std::printf("%d instances in one process (median of %d fresh processes); %d load/unload cycles\n", instances, runs,
                cycles);
    std::printf("%-10s %10s %12s %12s %14s %16s\n", "plug-in", "first ms", "later ms", "later max ms", "kB/instance",
                "cycles growth kB");
    for (const Subject& s : subjects) {
        if (access(s.path.c_str(), R_OK) != 0) {
            std::printf("%-10s not found at %s\n", s.label, s.path.c_str());
            continue;
        }
        // One throw-away run first, so the settings files exist as they do
        // after a host's first scan.
        InstanceFigures warm;
        inChild(&warm, [&](int fd) { return instancesChild(s.path, 2, fd); });

        std::vector<double> first, later, laterMax, perInstance;
        for (int r = 0; r < runs; ++r) {
            InstanceFigures f;
            if (!inChild(&f, [&](int fd) { return instancesChild(s.path, instances, fd); })) {
                std::printf("%-10s the instance run failed\n", s.label);
                break;
            }
            first.push_back(f.firstMs);
            later.push_back(f.laterMedianMs);
            laterMax.push_back(f.laterMaxMs);
            perInstance.push_back(f.kilobytesPerInstance);
        }
        CycleFigures c;
        const bool cycled = inChild(&c, [&](int fd) { return cyclesChild(s.path, cycles, fd); });
        if (first.empty()) continue;
        std::printf("%-10s %10.3f %12.4f %12.4f %14.1f %16s\n", s.label, median(first), median(later),
                    median(laterMax), median(perInstance),
                    cycled ? std::to_string(c.endKb - c.afterWarmUpKb).c_str() : "failed");
        if (cycled)
            std::printf("%-10s   resident %ld kB at start, %ld kB after %d warm-up cycles, %ld kB after %d more\n", "",
                        c.startKb, c.afterWarmUpKb, 20, c.endKb, cycles);
    }
    std::printf("goals for warmDial: first <= 2 ms, later <= 0.1 ms, <= 16 kB per instance, flat over the cycles\n");
    std::string cleanup = std::string("rm -rf ") + settings;
    if (std::system(cleanup.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", settings);
    return 0;
}
