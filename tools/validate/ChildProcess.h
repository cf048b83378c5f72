// Running one check in a process of its own: the validator starts itself
// again with the check's arguments, collects what the child prints, and kills
// it when it runs out of time. One face, one implementation per platform.
#pragma once

#include <string>
#include <vector>

namespace validate {

struct ChildResult {
    enum class Ending { exited, crashed, timedOut, notStarted };
    Ending ending = Ending::notStarted;
    int exitCode = 0;    // when it exited
    std::string crash;   // when it crashed: the signal or the exception
    std::string output;  // everything it wrote to its standard output
};

/** Starts this program again with the arguments and waits at most the time limit. */
ChildResult runSelf(const std::vector<std::string>& arguments, double timeLimitSeconds);

/** Called first in the child: a crash ends the process at once, without a dialog or a core file. */
void prepareCheckProcess();

}  // namespace validate
