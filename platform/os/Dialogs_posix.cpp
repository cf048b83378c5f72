// The desktop's own dialogs on Linux: zenity (GNOME and most others) or
// kdialog (KDE), started directly with an argument vector (never through a
// shell, so no file or folder name is ever interpreted) and followed without
// waiting: the host keeps painting and playing while a dialog is open, and a
// helper that never exits never holds its thread. Without either helper, file
// dialogs answer "cancelled" and messages go to the standard error stream.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "platform/os/Dialogs.h"
#include "platform/os/Files.h"

extern char** environ;

namespace os {

namespace {

std::string findProgram(const char* name) {
    const char* path = std::getenv("PATH");
    std::string folders = path ? path : "/usr/bin:/bin";
    std::size_t start = 0;
    while (start <= folders.size()) {
        const std::size_t end = std::min(folders.find(':', start), folders.size());
        const std::string candidate = folders.substr(start, end - start) + "/" + name;
        start = end + 1;
        struct stat info {};
        if (stat(candidate.c_str(), &info) == 0 && S_ISREG(info.st_mode) && access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return {};
}

void pause(int milliseconds) {
    timespec interval{0, milliseconds * 1000000L};
    while (nanosleep(&interval, &interval) != 0 && errno == EINTR) {
    }
}

/**
 * A helper program running in a process group of its own, its standard output
 * collected through a pipe that only it holds. Dropped while it runs, it is
 * ended (with whatever it started) and reaped.
 */
class HelperProcess {
public:
    HelperProcess() = default;
    HelperProcess(const HelperProcess&) = delete;
    HelperProcess& operator=(const HelperProcess&) = delete;
    ~HelperProcess() { stop(); }

    bool start(const std::string& program, const std::vector<std::string>& arguments) {
        stop();
        output.clear();
        exitCode = -1;
        std::vector<char*> argv;
        argv.push_back(const_cast<char*>(program.c_str()));
        for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
        argv.push_back(nullptr);

        // Both ends close on exec: the helper gets only its copy as standard
        // output, and no other program the host starts inherits either end.
        int ends[2];
        if (pipe2(ends, O_CLOEXEC | O_NONBLOCK) != 0) return false;
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init(&actions);
        posix_spawn_file_actions_adddup2(&actions, ends[1], STDOUT_FILENO);
        posix_spawnattr_t attributes;
        posix_spawnattr_init(&attributes);
        // Its own process group, so that ending it also ends what a wrapper
        // script around the helper started; default signal handling, whatever
        // the host set for itself.
        sigset_t none, all;
        sigemptyset(&none);
        sigfillset(&all);
        sigdelset(&all, SIGKILL);
        sigdelset(&all, SIGSTOP);
        posix_spawnattr_setpgroup(&attributes, 0);
        posix_spawnattr_setsigmask(&attributes, &none);
        posix_spawnattr_setsigdefault(&attributes, &all);
        posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);
        const int spawned = posix_spawn(&child, program.c_str(), &actions, &attributes, argv.data(), environ);
        posix_spawnattr_destroy(&attributes);
        posix_spawn_file_actions_destroy(&actions);
        close(ends[1]);
        if (spawned != 0) {
            close(ends[0]);
            child = -1;
            return false;
        }
        // The write end left blocking for the helper: only our end is non-blocking.
        readEnd = ends[0];
        running = true;
        return true;
    }

    /** Collects what the helper printed; true once it has exited. Never waits. */
    bool poll() {
        if (!running) return true;
        drain();
        int status = 0;
        const pid_t reaped = waitpid(child, &status, WNOHANG);
        if (reaped == child) {
            exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
            finish();
        } else if (reaped < 0 && errno == ECHILD) {
            // The host reaps its children itself (SIGCHLD ignored): the helper
            // is gone once its end of the pipe is; a path printed means OK.
            if (pipeClosed) {
                exitCode = output.empty() ? 1 : 0;
                finish();
            }
        }
        return !running;
    }

    void wait() {
        while (!poll()) {
            pollfd readable{readEnd, POLLIN, 0};
            ::poll(&readable, 1, pipeClosed ? 20 : 200);
        }
    }

    /** Ends a helper that is still running and reaps it. */
    void stop() {
        if (!running) return;
        kill(-child, SIGTERM);
        for (int attempt = 0; attempt < 50 && !poll(); ++attempt) pause(10);
        if (running) {
            kill(-child, SIGKILL);
            while (waitpid(child, nullptr, 0) < 0 && errno == EINTR) {
            }
            finish();
        }
    }

    bool isRunning() const { return running; }
    int exitStatus() const { return exitCode; }
    /** What it printed, without the line end. */
    std::string printed() const {
        std::string text = output;
        while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
        return text;
    }

private:
    void drain() {
        if (readEnd < 0) return;
        char buffer[1024];
        for (;;) {
            const ssize_t got = read(readEnd, buffer, sizeof buffer);
            if (got > 0) {
                // A path is a few hundred bytes; a helper that prints without end is not believed.
                if (output.size() < 64 * 1024) output.append(buffer, static_cast<std::size_t>(got));
                continue;
            }
            if (got < 0 && errno == EINTR) continue;
            if (got == 0) pipeClosed = true;
            return;
        }
    }
    void finish() {
        drain();
        if (readEnd >= 0) close(readEnd);
        readEnd = -1;
        running = false;
        pipeClosed = false;
    }

    pid_t child = -1;
    int readEnd = -1;
    bool running = false;
    bool pipeClosed = false;
    int exitCode = -1;
    std::string output;
};

bool hasExtension(const std::string& path) {
    const std::string name = splitPath(path).name;
    return name.find('.') != std::string::npos;
}

bool exists(const std::string& path) {
    struct stat info {};
    return lstat(path.c_str(), &info) == 0;
}

enum class Helper { none, zenity, kdialog };

struct HelperChoice {
    Helper helper = Helper::none;
    std::string program;
};

HelperChoice findHelper() {
    if (std::string zenity = findProgram("zenity"); !zenity.empty()) return {Helper::zenity, std::move(zenity)};
    if (std::string kdialog = findProgram("kdialog"); !kdialog.empty()) return {Helper::kdialog, std::move(kdialog)};
    return {};
}

/**
 * A file dialog, and for a save whose name gets the extension added, the
 * question whether to replace the file of that name: the helper asked only
 * about the name as typed. Answered "no", the save dialog comes back.
 */
class HelperFileDialog : public PendingDialog {
public:
    HelperFileDialog(HelperChoice helper, const FileDialogRequest& request)
        : helper(std::move(helper)), request(request) {}

    bool start() { return startSelection(request.startFolder + request.fileName); }

    bool finished() override {
        while (process.poll()) {
            if (stage == Stage::done) return true;
            advance();
        }
        return false;
    }
    void wait() override {
        while (!finished()) process.wait();
    }
    std::string answer() const override { return chosen; }

private:
    enum class Stage { selecting, asking, done };

    bool startSelection(const std::string& start) {
        stage = Stage::selecting;
        const bool save = request.mode == FileDialogRequest::Mode::save;
        std::vector<std::string> arguments;
        if (helper.helper == Helper::zenity) {
            arguments = {"--file-selection", "--title=" + request.title};
            if (request.parentWindowId) arguments.push_back("--attach=" + std::to_string(request.parentWindowId));
            if (save) {
                arguments.push_back("--save");
                arguments.push_back("--confirm-overwrite");
            }
            if (!start.empty()) arguments.push_back("--filename=" + start);
            // zenity starts with the first filter it is given.
            for (std::size_t i = 0; i < request.filters.size(); ++i) {
                const FileFilter& filter = request.filters[(request.initialFilter + i) % request.filters.size()];
                arguments.push_back("--file-filter=" + filter.description + " | " + filter.pattern);
            }
        } else {
            std::string filters;
            for (std::size_t i = 0; i < request.filters.size(); ++i) {
                const FileFilter& filter = request.filters[(request.initialFilter + i) % request.filters.size()];
                if (!filters.empty()) filters += '\n';
                filters += filter.pattern + "|" + filter.description;
            }
            if (request.parentWindowId) arguments = {"--attach", std::to_string(request.parentWindowId)};
            for (std::string argument :
                 {std::string("--title"), request.title, std::string(save ? "--getsavefilename" : "--getopenfilename"),
                  start.empty() ? currentFolder() : start, filters})
                arguments.push_back(std::move(argument));
        }
        if (process.start(helper.program, arguments)) return true;
        stage = Stage::done;
        return false;
    }

    bool startQuestion(const std::string& path) {
        stage = Stage::asking;
        const std::string text = "A file named \"" + splitPath(path).name + "\" already exists. Replace it?";
        std::vector<std::string> arguments;
        if (helper.helper == Helper::zenity) {
            arguments = {"--question", "--title=" + request.title, "--no-markup", "--text=" + text};
            if (request.parentWindowId) arguments.push_back("--attach=" + std::to_string(request.parentWindowId));
        } else {
            if (request.parentWindowId) arguments = {"--attach", std::to_string(request.parentWindowId)};
            for (const char* argument : {"--title", request.title.c_str(), "--warningyesno", text.c_str()})
                arguments.push_back(argument);
        }
        if (process.start(helper.program, arguments)) return true;
        stage = Stage::done;
        return false;
    }

    /** The helper of the current stage has exited: the next stage, or the answer. */
    void advance() {
        if (stage == Stage::asking) {
            if (process.exitStatus() == 0) {
                chosen = candidate;
                stage = Stage::done;
            } else {
                startSelection(candidate);  // "no": choose again
            }
            return;
        }
        std::string path = process.printed();
        stage = Stage::done;
        if (process.exitStatus() != 0 || path.empty() || path.front() != '/') return;
        const bool save = request.mode == FileDialogRequest::Mode::save;
        if (save && !request.defaultExtension.empty() && !hasExtension(path)) {
            path += "." + request.defaultExtension;
            if (exists(path)) {
                candidate = path;
                startQuestion(path);
                return;
            }
        }
        chosen = path;
    }

    HelperChoice helper;
    FileDialogRequest request;
    HelperProcess process;
    Stage stage = Stage::selecting;
    std::string candidate;  // a save's name with the extension added, while the question is open
    std::string chosen;
};

class HelperMessage : public PendingDialog {
public:
    bool start(const HelperChoice& helper, const std::string& caption, const std::string& text) {
        if (helper.helper == Helper::zenity)
            return process.start(helper.program, {"--error", "--title=" + caption, "--no-markup", "--text=" + text});
        return process.start(helper.program, {"--title", caption, "--error", text});
    }
    bool finished() override { return process.poll(); }
    void wait() override { process.wait(); }
    std::string answer() const override { return {}; }

private:
    HelperProcess process;
};

class DesktopDialogs : public Dialogs {
public:
    std::unique_ptr<PendingDialog> openFileDialog(const FileDialogRequest& request) override {
        HelperChoice helper = findHelper();
        if (helper.helper == Helper::none) {
            std::fprintf(stderr, "Orvo warmDial: %s needs zenity or kdialog to show a file dialog\n",
                         request.title.c_str());
            return std::make_unique<AnsweredDialog>();
        }
        auto dialog = std::make_unique<HelperFileDialog>(std::move(helper), request);
        if (!dialog->start()) return std::make_unique<AnsweredDialog>();
        return dialog;
    }

    std::unique_ptr<PendingDialog> openErrorMessage(const std::string& caption, const std::string& text) override {
        const HelperChoice helper = findHelper();
        if (helper.helper != Helper::none) {
            auto message = std::make_unique<HelperMessage>();
            if (message->start(helper, caption, text)) return message;
        }
        std::fprintf(stderr, "Orvo warmDial: %s %s\n", caption.c_str(), text.c_str());
        return std::make_unique<AnsweredDialog>();
    }
};

}  // namespace

Dialogs& systemDialogs() {
    static DesktopDialogs dialogs;
    return dialogs;
}

}  // namespace os
