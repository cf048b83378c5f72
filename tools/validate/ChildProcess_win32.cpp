/*
 * Starts the validator's own program again with CreateProcess, gathers its standard output through
 * a pipe and turns its exit code into a ChildResult. The two sides work together over a crash:
 * endOnCrash, installed in the child by prepareCheckProcess, ends the process with the exception
 * code, and runSelf in the parent recognises such a code by its range. Reading, waiting and the
 * deadline share one loop in runSelf, which must not block on the pipe.
 */
#include <windows.h>

#include <chrono>
#include <cstdio>

#include "tools/validate/ChildProcess.h"

namespace validate {

namespace {

// One argument quoted so that the child's C runtime splits it back unchanged.
std::string quoted(const std::string& argument) {
    // An empty argument needs quotes too, or it would vanish from the command line.
    if (!argument.empty() && argument.find_first_of(" \t\"") == std::string::npos) return argument;
    std::string text = "\"";
    std::size_t backslashes = 0;
    for (char c : argument) {
        if (c == '\\') {
            ++backslashes;
            continue;
        }
        // Backslashes count as escapes only in front of a quote, so they are held back until the
        // next character is known. Before a quote, n of them become 2n + 1: one backslash and a
        // quote turn into three backslashes and a quote.
        if (c == '"') backslashes = backslashes * 2 + 1;
        text.append(backslashes, '\\');
        backslashes = 0;
        text += c;
    }
    // Backslashes at the end stand before the closing quote and are doubled, so that it still
    // closes the argument.
    text.append(backslashes * 2, '\\');
    text.push_back('"');
    return text;
}

std::string selfPath() {
    char path[MAX_PATH * 4];
    const DWORD length = GetModuleFileNameA(nullptr, path, sizeof path);
    return std::string(path, length);
}

LONG WINAPI endOnCrash(EXCEPTION_POINTERS* exception) {
    // The exception code becomes the exit code, which the parent reports.
    std::fflush(stdout);
    // Ends the process without destructors or exit handlers, which could fail again in the damaged
    // state; that is why stdout is flushed first.
    TerminateProcess(GetCurrentProcess(), exception->ExceptionRecord->ExceptionCode);
    return EXCEPTION_EXECUTE_HANDLER;
}

}  // namespace

ChildResult runSelf(const std::vector<std::string>& arguments, double timeLimitSeconds) {
    ChildResult result;
    SECURITY_ATTRIBUTES inheritable{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    if (!CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        result.crash = "no pipe (Windows error " + std::to_string(GetLastError()) + ")";
        return result;
    }
    // The pipe was created with both ends inheritable, but the child is to get only the write end.
    SetHandleInformation(readEnd, HANDLE_FLAG_INHERIT, 0);

    const std::string self = selfPath();
    std::string commandLine = quoted(self);
    for (const std::string& argument : arguments) {
        commandLine.push_back(' ');
        commandLine.append(quoted(argument));
    }

    STARTUPINFOA startup{};
    startup.cb = sizeof startup;
    startup.dwFlags = STARTF_USESTDHANDLES;
    startup.hStdInput = GetStdHandle(STD_INPUT_HANDLE);
    startup.hStdOutput = writeEnd;
    startup.hStdError = GetStdHandle(STD_ERROR_HANDLE);
    PROCESS_INFORMATION child{};
    const BOOL started =
        CreateProcessA(self.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, nullptr, &startup, &child);
    // With the parent's copy closed, PeekNamedPipe fails once the child's side is gone, which is
    // how the loop learns that the output has ended.
    CloseHandle(writeEnd);
    if (!started) {
        CloseHandle(readEnd);
        result.crash = "cannot start (Windows error " + std::to_string(GetLastError()) + ")";
        return result;
    }

    const auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(timeLimitSeconds);
    bool timedOut = false;
    bool outputOpen = true;
    char buffer[4096];
    for (;;) {
        bool gotSome = false;
        if (outputOpen) {
            DWORD available = 0;
            // ReadFile would block on an empty pipe and miss the deadline, so it is called only
            // after the peek has seen bytes.
            if (!PeekNamedPipe(readEnd, nullptr, 0, nullptr, &available, nullptr)) {
                outputOpen = false;  // the child closed its output
            } else if (available > 0) {
                DWORD got = 0;
                if (ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0) {
                    result.output.append(buffer, got);
                    gotSome = true;
                }
            }
        }
        // The wait of 5 ms also paces the loop, and is skipped while output is flowing.
        if (!gotSome && WaitForSingleObject(child.hProcess, 5) == WAIT_OBJECT_0) {
            // Whatever it wrote just before ending is still in the pipe.
            DWORD got = 0;
            while (outputOpen && PeekNamedPipe(readEnd, nullptr, 0, nullptr, &got, nullptr) && got > 0 &&
                   ReadFile(readEnd, buffer, sizeof buffer, &got, nullptr) && got > 0)
                result.output.append(buffer, got);
            break;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            timedOut = true;
            TerminateProcess(child.hProcess, 1);
            WaitForSingleObject(child.hProcess, INFINITE);
            break;
        }
    }
    CloseHandle(readEnd);

    DWORD exitCode = 0;
    GetExitCodeProcess(child.hProcess, &exitCode);
    CloseHandle(child.hThread);
    CloseHandle(child.hProcess);
    if (timedOut) {
        // Exception codes have the top two bits set: an access violation, 0xC0000005, counts as a
        // crash, an exit code of 1 as a normal end.
        result.ending = ChildResult::Ending::timedOut;
    } else if (exitCode >= 0xC0000000u) {
        char code[32];
        std::snprintf(code, sizeof code, "exception 0x%08lX", static_cast<unsigned long>(exitCode));
        result.ending = ChildResult::Ending::crashed;
        result.crash = code;
    } else {
        result.ending = ChildResult::Ending::exited;
        result.exitCode = static_cast<int>(exitCode);
    }
    return result;
}

void prepareCheckProcess() {
    // Without these modes Windows could show an error dialog and hold the child until its time
    // runs out.
    SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX | SEM_NOOPENFILEERRORBOX);
    SetUnhandledExceptionFilter(endOnCrash);
}

}  // namespace validate
