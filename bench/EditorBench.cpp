// Times what a host waits for when it creates instances and opens the editor,
// through the built plug-in's entry point: the first VSTPluginMain + effOpen in
// a fresh process and a later one, the first effEditOpen and the first idle
// that shows the window, and a later open and idle. "First" only happens once
// per process, so every run is a child process of its own; the figures are
// medians over the runs. The editor is opened in a real X11 window (run it
// under an X server: tests/editorhost/with-x-server.sh build/bench/editor_bench),
// at every desktop scale the editor offers (GDK_SCALE for the child).
//
// Usage: editor_bench [PLUGIN] [--runs N] [--scale S]...
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "tests/editorhost/HostPlatform.h"
#include "tools/host/HostedPlugin.h"
#include "tools/host/LoadedLibrary.h"

namespace {

using Clock = std::chrono::steady_clock;

double millisecondsSince(Clock::time_point start) {
    return std::chrono::duration<double, std::milli>(Clock::now() - start).count();
}

// One fresh process: prints "name milliseconds" lines.
int runChild(const std::string& pluginPath) {
    host::LoadedLibrary library;
    // Every failure in here returns 1, which makes the parent drop all figures of this run,
    // including those already printed.
    if (!library.open(pluginPath)) {
        std::fprintf(stderr, "%s\n", library.error().c_str());
        return 1;
    }
    host::HostBehaviour behaviour;
    auto start = Clock::now();
    auto first = host::HostedPlugin::create(library, behaviour);
    const double createFirst = millisecondsSince(start);
    start = Clock::now();
    // The first instance is still alive here, so this figure leaves out whatever the library sets
    // up once per process.
    auto second = host::HostedPlugin::create(library, behaviour);
    const double createLater = millisecondsSince(start);
    // Both results are checked only after both clocks were read, so the checks cost the figures
    // nothing.
    if (!first || !second) return 1;
    // These lines go out before a window is tried, so a run without a window system still delivers
    // its two creation figures.
    std::printf("create-first %.4f\ncreate-later %.4f\n", createFirst, createLater);

    std::string error;
    auto system = editorhost::WindowSystem::connect(error);
    if (!system) {
        std::printf("no-window %s\n", error.c_str());
        // Returning 0 keeps the run valid: the parent turns the no-window line into a note and
        // uses the creation figures.
        return 0;
    }
    vst::ERect* rect = nullptr;
    first->dispatch(vst::effEditGetRect, 0, 0, &rect);
    if (!rect) return 1;
    // The width travels as one more "name number" line, so the parent can take its median like
    // that of a timing.
    std::printf("width %d\n", rect->right - rect->left);
    auto window = system->createWindow(rect->right - rect->left, rect->bottom - rect->top, error);
    if (!window) {
        std::fprintf(stderr, "%s\n", error.c_str());
        return 1;
    }
    // The round's name becomes part of the printed keys, such as "open-first" and "idle-later",
    // which must match the keys in main's table.
    for (const char* round : {"first", "later"}) {
        start = Clock::now();
        if (first->dispatch(vst::effEditOpen, 0, 0, window->systemWindow()) == 0) return 1;
        const double open = millisecondsSince(start);
        start = Clock::now();
        first->dispatch(vst::effEditIdle);
        const double idle = millisecondsSince(start);
        std::printf("open-%s %.4f\nidle-%s %.4f\n", round, open, round, idle);
        // Syncing, closing and event handling come after both clocks were read, so no figure
        // includes them. The close also has to come before the next round's open.
        system->sync();
        first->dispatch(vst::effEditClose);
        window->handleEvents();
    }
    return 0;
}

// Starts the children one after another, so they don't compete for the machine, and collects each
// printed value under its name. A failed run adds nothing but a note, so a vector may end up
// shorter than runs, or empty.
std::map<std::string, std::vector<double>> runChildren(const std::string& self, const std::string& pluginPath,
                                                      int runs, const std::string& scale, std::string& note) {
    std::map<std::string, std::vector<double>> figures;
    for (int run = 0; run < runs; ++run) {
        int pipeEnds[2];
        if (pipe(pipeEnds) != 0) break;
        const pid_t child = fork();
        if (child == 0) {
            // From here the child's stdout is the pipe, so runChild can use plain printf.
            dup2(pipeEnds[1], STDOUT_FILENO);
            close(pipeEnds[0]);
            close(pipeEnds[1]);
            // Set between fork and exec, the scale is in the environment when the new program
            // starts, and the parent's own environment stays as it was.
            setenv("GDK_SCALE", scale.c_str(), 1);
            // The exec replaces the forked copy, including any unflushed stdout text it inherited,
            // so the child's process image really starts afresh.
            execl(self.c_str(), self.c_str(), pluginPath.c_str(), "--child", static_cast<char*>(nullptr));
            // Reached only if exec failed. _exit skips flushing the inherited stdio buffers, and
            // the non-zero status makes the parent discard the run.
            _exit(127);
        }
        // The parent must give up its own write end, or the read below would never see the end of
        // the output.
        close(pipeEnds[1]);
        std::string output;
        char buffer[512];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) > 0) output.append(buffer, static_cast<std::size_t>(got));
        close(pipeEnds[0]);
        int status = 0;
        // Waiting only after the pipe is drained avoids a deadlock in which the child blocks on a
        // full pipe while the parent waits for its exit.
        waitpid(child, &status, 0);
        if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
            note = "a run failed";
            continue;
        }
        std::size_t at = 0;
        while (at < output.size()) {
            const std::size_t end = output.find('\n', at);
            const std::string line = output.substr(at, end - at);
            // A last line without a newline is still taken: find gives npos, substr stops at the
            // end of the text, and the loop then ends.
            at = end == std::string::npos ? output.size() : end + 1;
            const std::size_t space = line.find(' ');
            if (space == std::string::npos) continue;
            const std::string name = line.substr(0, space);
            if (name == "no-window") {
                note = "no window system: " + line.substr(space + 1);
                continue;
            }
            // For example, "open-first 12.3456" adds 12.3456 to figures["open-first"].
            figures[name].push_back(std::atof(line.c_str() + space + 1));
        }
    }
    return figures;
}

// Takes a copy, so sorting leaves the caller's order alone. An even count gives the upper of the
// two middle values: for 1, 2, 4, 10 that is index 2, so 4. An empty list gives 0.
double median(std::vector<double> values) {
    std::sort(values.begin(), values.end());
    return values.empty() ? 0.0 : values[values.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
    std::string pluginPath = WARMDIAL_PLUGIN_PATH;
    int runs = 15;
    std::vector<std::string> scales;
    bool child = false;
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], "--child") == 0)
            child = true;
        else if (std::strcmp(argv[i], "--runs") == 0 && i + 1 < argc)
            runs = std::max(1, std::atoi(argv[++i]));
        else if (std::strcmp(argv[i], "--scale") == 0 && i + 1 < argc)
            scales.emplace_back(argv[++i]);
        else
            pluginPath = argv[i];
    }
    if (child) return runChild(pluginPath);
    if (scales.empty()) scales = {"1", "2"};

    std::printf("%s, %d fresh processes per scale; median (min..max) in ms\n", pluginPath.c_str(), runs);
    // The keys are the names runChild prints. The width isn't listed because it goes into the
    // heading of each scale.
    const std::array<std::pair<const char*, const char*>, 6> rows{{
        {"create-first", "first VSTPluginMain + effOpen"},
        {"create-later", "second VSTPluginMain + effOpen"},
        {"open-first", "first effEditOpen"},
        {"idle-first", "first effEditIdle (paints the window)"},
        {"open-later", "later effEditOpen"},
        {"idle-later", "later first effEditIdle"},
    }};
    for (const std::string& scale : scales) {
        std::string note;
        // The kernel resolves this path to the running binary, so the exec doesn't depend on
        // argv[0] or the current directory.
        auto figures = runChildren("/proc/self/exe", pluginPath, runs, scale, note);
        // Without a window there is no width entry; the lookup then creates an empty one and the
        // heading shows 0.
        const double width = median(figures["width"]);
        std::printf("\nGDK_SCALE=%s (editor %g pixels wide)%s%s\n", scale.c_str(), width, note.empty() ? "" : ": ",
                    note.c_str());
        for (const auto& [name, label] : rows) {
            const auto& values = figures[name];
            if (values.empty()) continue;
            std::printf("  %-40s %9.3f  (%.3f..%.3f)\n", label, median(values),
                        *std::min_element(values.begin(), values.end()),
                        *std::max_element(values.begin(), values.end()));
        }
    }
    return 0;
}
