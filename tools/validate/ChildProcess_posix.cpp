/*
 * Starts the validator's own program again with posix_spawn, gathers its standard output through a
 * pipe and turns its end into a ChildResult. runSelf reads until the child closes its output, then
 * waits for the process to end, then decodes its status; one deadline covers the reading and the
 * waiting. When the pipe or the start fails, the ending stays notStarted and crash holds the
 * reason. prepareCheckProcess is the child's part and changes limits of the calling process.
 */
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>

#include "tools/validate/ChildProcess.h"

extern char** environ;

namespace validate {

namespace {

std::string describeSignal(int signal) {
    // strsignal may return null, and then the number stands alone. Signal 11 typically gives
    // "signal 11 (Segmentation fault)".
    const char* name = strsignal(signal);
    return "signal " + std::to_string(signal) + (name ? std::string(" (") + name + ")" : std::string());
}

}  // namespace

ChildResult runSelf(const std::vector<std::string>& arguments, double timeLimitSeconds) {
    ChildResult result;
    int pipeEnds[2];
    // O_CLOEXEC keeps both pipe ends from leaking into the child; the copy that dup2 puts on its
    // standard output does not carry the flag and stays open.
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        result.crash = std::string("no pipe: ") + std::strerror(errno);
        return result;
    }

    // The child is this very program, started afresh from its file, so it
    // shares nothing with the parent but the arguments.
    std::vector<std::string> argumentStore = arguments;
    std::vector<char*> argv;
    static char self[] = "/proc/self/exe";
    argv.push_back(self);
    for (std::string& argument : argumentStore) argv.push_back(argument.data());
    argv.push_back(nullptr);

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, pipeEnds[1], STDOUT_FILENO);
    pid_t child = 0;
    const int spawned = posix_spawn(&child, "/proc/self/exe", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end must go, or read would not report the end of output after
    // the child has closed its own.
    close(pipeEnds[1]);
    if (spawned != 0) {
        close(pipeEnds[0]);
        result.crash = std::string("cannot start: ") + std::strerror(spawned);
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    bool timedOut = false;
    char buffer[4096];
    for (;;) {
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0) {
            timedOut = true;
            break;
        }
        pollfd watch{pipeEnds[0], POLLIN, 0};
        // Waits at most a second at a time; with nothing to read, the loop comes round and tests
        // the deadline again.
        const int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno == EINTR) continue;
        if (ready <= 0) continue;
        const ssize_t got = read(pipeEnds[0], buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;  // the child closed its output: it has ended
        result.output.append(buffer, static_cast<std::size_t>(got));
    }
    close(pipeEnds[0]);

    // A child that closed its output may still be running: it gets the rest of its time.
    int status = 0;
    while (!timedOut) {
        const pid_t ended = waitpid(child, &status, WNOHANG);
        if (ended == child) break;
        if (ended < 0 && errno != EINTR) break;
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            break;
        }
        usleep(2000);
    }
    // SIGKILL cannot be caught, so the blocking waitpid returns soon and leaves no zombie.
    // timedOut is tested before the status, which would otherwise read as a crash by signal 9.
    if (timedOut) {
        kill(child, SIGKILL);
        while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
        }
    }
    if (timedOut) {
        result.ending = ChildResult::Ending::timedOut;
    } else if (WIFEXITED(status)) {
        result.ending = ChildResult::Ending::exited;
        result.exitCode = WEXITSTATUS(status);
    } else if (WIFSIGNALED(status)) {
        result.ending = ChildResult::Ending::crashed;
        result.crash = describeSignal(WTERMSIG(status));
    }
    return result;
}

void prepareCheckProcess() {
    // A crash is a finding, not a core file.
    rlimit noCore{0, 0};
    setrlimit(RLIMIT_CORE, &noCore);
}

}  // namespace validate
