// The desktop's own dialogs on Linux: zenity (GNOME and most others) or
// kdialog (KDE), started directly with an argument vector (never through a
// shell, so no file or folder name is ever interpreted). Without either, file
// dialogs answer "cancelled" and messages go to the standard error stream.
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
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

/** Runs the program, waits for it and returns what it printed; exitCode -1 if it did not run. */
std::string runAndCapture(const std::string& program, const std::vector<std::string>& arguments, int& exitCode) {
    exitCode = -1;
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(program.c_str()));
    for (const std::string& argument : arguments) argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);

    int pipeEnds[2];
    if (pipe(pipeEnds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[0]);
    posix_spawn_file_actions_addclose(&actions, pipeEnds[1]);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, program.c_str(), &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(pipeEnds[1]);

    std::string output;
    if (spawned == 0) {
        char buffer[1024];
        ssize_t got;
        while ((got = read(pipeEnds[0], buffer, sizeof buffer)) != 0) {
            if (got < 0) {
                if (errno == EINTR) continue;
                break;
            }
            output.append(buffer, static_cast<std::size_t>(got));
        }
        int status = 0;
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
        exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }
    close(pipeEnds[0]);
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r')) output.pop_back();
    return output;
}

bool hasExtension(const std::string& path) {
    const std::string name = splitPath(path).name;
    return name.find('.') != std::string::npos;
}

class DesktopDialogs : public Dialogs {
public:
    std::string chooseFile(const FileDialogRequest& request) override {
        const bool save = request.mode == FileDialogRequest::Mode::save;
        const std::string start = request.startFolder + request.fileName;
        int exitCode = -1;
        std::string chosen;
        if (const std::string zenity = findProgram("zenity"); !zenity.empty()) {
            std::vector<std::string> arguments = {"--file-selection", "--title=" + request.title};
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
            chosen = runAndCapture(zenity, arguments, exitCode);
        } else if (const std::string kdialog = findProgram("kdialog"); !kdialog.empty()) {
            std::string filters;
            for (std::size_t i = 0; i < request.filters.size(); ++i) {
                const FileFilter& filter = request.filters[(request.initialFilter + i) % request.filters.size()];
                if (!filters.empty()) filters += '\n';
                filters += filter.pattern + "|" + filter.description;
            }
            chosen = runAndCapture(kdialog,
                                   {"--title", request.title, save ? "--getsavefilename" : "--getopenfilename",
                                    start.empty() ? currentFolder() : start, filters},
                                   exitCode);
        } else {
            std::fprintf(stderr, "Orvo warmDial: %s needs zenity or kdialog to show a file dialog\n",
                         request.title.c_str());
            return {};
        }
        if (exitCode != 0 || chosen.empty() || chosen.front() != '/') return {};
        if (save && !request.defaultExtension.empty() && !hasExtension(chosen))
            chosen += "." + request.defaultExtension;
        return chosen;
    }

    void showError(const std::string& caption, const std::string& text) override {
        int exitCode = -1;
        if (const std::string zenity = findProgram("zenity"); !zenity.empty())
            runAndCapture(zenity, {"--error", "--title=" + caption, "--no-markup", "--text=" + text}, exitCode);
        else if (const std::string kdialog = findProgram("kdialog"); !kdialog.empty())
            runAndCapture(kdialog, {"--title", caption, "--error", text}, exitCode);
        if (exitCode < 0) std::fprintf(stderr, "Orvo warmDial: %s %s\n", caption.c_str(), text.c_str());
    }
};

}  // namespace

Dialogs& systemDialogs() {
    static DesktopDialogs dialogs;
    return dialogs;
}

}  // namespace os
