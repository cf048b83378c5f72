// The X server the window tests draw on: the one in DISPLAY, or else an Xvfb
// of the test program's own, for the whole run. Xvfb picks a free display
// number itself and tells it back (-displayfd), so test programs of several
// builds running at once never meet on one server or fight over a number.
// -noreset: a server resets itself when its last client leaves, and refuses
// the next test's connection while it does.
#pragma once

#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>

extern char** environ;

namespace guitest {

class OwnXServer : public ::testing::Environment {
public:
    void SetUp() override {
        if (const char* display = std::getenv("DISPLAY"); display && *display) return;
        if (access("/usr/bin/Xvfb", X_OK) != 0) return;
        int numberPipe[2];
        if (pipe(numberPipe) != 0) return;
        const std::string fd = std::to_string(numberPipe[1]);
        const char* argv[] = {"Xvfb",  "-displayfd", fd.c_str(), "-noreset", "-nolisten", "tcp",
                              "-screen", "0",          "1024x768x24", nullptr};
        if (posix_spawn(&server, "/usr/bin/Xvfb", nullptr, nullptr, const_cast<char**>(argv), environ) != 0) {
            server = 0;
            close(numberPipe[0]);
            close(numberPipe[1]);
            return;
        }
        close(numberPipe[1]);
        // The number comes once the server takes connections; an Xvfb that
        // fails to start closes the pipe instead.
        char number[16] = {};
        ssize_t got = 0;
        while (got < static_cast<ssize_t>(sizeof number - 1)) {
            const ssize_t part = read(numberPipe[0], number + got, sizeof number - 1 - got);
            if (part <= 0 || std::memchr(number + got, '\n', static_cast<std::size_t>(part))) {
                if (part > 0) got += part;
                break;
            }
            got += part;
        }
        close(numberPipe[0]);
        if (got <= 0) return;
        std::string name(1, ':');
        name.append(number, std::strcspn(number, "\n"));
        setenv("DISPLAY", name.c_str(), 1);
    }
    void TearDown() override {
        if (server <= 0) return;
        kill(server, SIGTERM);
        waitpid(server, nullptr, 0);
    }

private:
    pid_t server = 0;
};

// One server per program, however many test files include this.
inline ::testing::Environment* const kOwnXServer = ::testing::AddGlobalTestEnvironment(new OwnXServer);

}  // namespace guitest
