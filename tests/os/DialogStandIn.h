// A stand-in for zenity (or kdialog), put first on PATH: each call records its arguments
// and its process id, stays open until the test lets it go, then prints the
// answer and exits with the status the test scripted. One that is never let
// go ends when its folder is removed (or after a minute or more).
#pragma once

#include <sys/stat.h>
#include <sys/types.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <system_error>
#include <vector>

#include "tests/os/TempFolder.h"

namespace standin {

class DialogStandIn {
public:
    /** helper: the program it stands in for; alone: PATH holds nothing else, so no real helper is found. */
    explicit DialogStandIn(const std::string& tag, const std::string& helper = "zenity", bool alone = false) {
        dir = testfolder::uniqueTempFolder("standin-" + tag);
        std::filesystem::remove_all(dir);
        std::filesystem::create_directories(dir / "bin");
        const std::filesystem::path script = dir / "bin" / helper;
        std::ofstream(script) << "#!/bin/sh\n"
                                 "dir='"
                              << dir.string()
                              << "'\n"
                                 "n=$(( $(/bin/cat \"$dir/calls\" 2>/dev/null || echo 0) + 1 ))\n"
                                 "echo $n > \"$dir/calls\"\n"
                                 "echo $$ > \"$dir/pid.$n\"\n"
                                 "printf '%s\\n' \"$@\" > \"$dir/args.$n\"\n"
                                 "[ -e \"$dir/ignore-term\" ] && trap '' TERM\n"
                                 "i=0\n"
                                 "while [ -d \"$dir\" ] && [ ! -e \"$dir/go.$n\" ] && [ ! -e \"$dir/go\" ] &&\n"
                                 "      [ $i -lt 3000 ]; do\n"
                                 "  /bin/sleep 0.02; i=$((i + 1))\n"
                                 "done\n"
                                 "[ -e \"$dir/answer.$n\" ] && /bin/cat \"$dir/answer.$n\"\n"
                                 "exit $(/bin/cat \"$dir/exit.$n\" 2>/dev/null || echo 0)\n";
        chmod(script.c_str(), 0755);
        if (const char* path = std::getenv("PATH")) oldPath = path;
        setenv("PATH", ((dir / "bin").string() + (alone ? "" : ":" + oldPath)).c_str(), 1);
    }
    ~DialogStandIn() {
        setenv("PATH", oldPath.c_str(), 1);
        releaseAll();
        std::error_code ignored;
        std::filesystem::remove_all(dir, ignored);
    }
    DialogStandIn(const DialogStandIn&) = delete;
    DialogStandIn& operator=(const DialogStandIn&) = delete;

    /** What call n (from 1) prints and its exit status. */
    void script(int call, const std::string& printed, int exitStatus = 0) {
        std::ofstream(dir / ("answer." + std::to_string(call))) << printed << "\n";
        std::ofstream(dir / ("exit." + std::to_string(call))) << exitStatus << "\n";
    }
    void release(int call) { std::ofstream(dir / ("go." + std::to_string(call))); }
    void releaseAll() { std::ofstream(dir / "go"); }
    void ignoreTerm() { std::ofstream(dir / "ignore-term"); }

    int calls() const { return std::atoi(read("calls").c_str()); }
    std::vector<std::string> arguments(int call) const {
        std::vector<std::string> lines;
        std::istringstream text(read("args." + std::to_string(call)));
        for (std::string line; std::getline(text, line);) lines.push_back(line);
        return lines;
    }
    pid_t pid(int call) const { return static_cast<pid_t>(std::atoi(read("pid." + std::to_string(call)).c_str())); }
    /** Where the open descriptors of call n lead, while it runs. */
    std::vector<std::string> descriptors(int call) const {
        std::vector<std::string> targets;
        std::error_code error;
        for (const auto& entry :
             std::filesystem::directory_iterator("/proc/" + std::to_string(pid(call)) + "/fd", error)) {
            std::string target = std::filesystem::read_symlink(entry.path(), error).string();
            if (!error) targets.push_back(entry.path().filename().string() + " -> " + target);
        }
        return targets;
    }
    const std::filesystem::path& folder() const { return dir; }

private:
    std::string read(const std::string& name) const {
        std::ifstream file(dir / name);
        std::stringstream text;
        text << file.rdbuf();
        return text.str();
    }
    std::filesystem::path dir;
    std::string oldPath;
};

}  // namespace standin
