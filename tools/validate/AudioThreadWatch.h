// Watching what a plug-in call does on the thread that makes it: memory
// allocations, locks and calls into the operating system, none of which the
// audio thread may make. One face, one implementation per platform:
//  - Linux: the validator defines the allocator and lock functions itself, so
//    that the plug-in's references reach them before the C library's; and a
//    seccomp filter on the watched thread traps every system call, which the
//    trap handler counts and then makes on its behalf.
//  - Windows: the plug-in DLL's import table is patched, so that its calls of
//    the C runtime's allocator and of the system's allocation, lock, wait,
//    sleep, file and registry functions pass a counter first.
#pragma once

#include <string>

namespace validate::watch {

constexpr int kSlots = 8;  // one per kind of call watched

struct Tally {
    long allocations = 0;
    long locks = 0;
    long systemCalls = 0;
    std::string firstSystemCall;  // its name, when there was one
};

/**
 * Readies the watch for the plug-in that holds the given function; tells in
 * `coverage` what is watched. False when nothing can be watched at all.
 */
bool prepare(void* functionInPlugin, std::string& coverage);

/**
 * Called on the thread that will make the watched calls, before them and
 * after everything it allocates: on Linux it applies the seccomp filter to
 * this thread alone. False, with the reason, when system calls cannot be seen.
 */
bool confineThisThread(std::string& why);

/** Everything the calling thread does until endWatch counts against the slot. */
void beginWatch(int slot);
void endWatch();

Tally tally(int slot);

}  // namespace validate::watch
