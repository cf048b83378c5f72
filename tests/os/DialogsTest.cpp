// The desktop's dialogs on Linux, against a stand-in helper: opened without
// waiting, followed until answered, ended and reaped when dropped, and the
// question before a save replaces a file whose name got its extension added.
#include <gtest/gtest.h>
#include <signal.h>
#include <time.h>

#include <algorithm>
#include <cerrno>
#include <filesystem>
#include <fstream>
#include <memory>

#include "platform/os/Dialogs.h"
#include "tests/os/DialogStandIn.h"

namespace {

namespace fs = std::filesystem;

// The whole wait goes into the nanosecond field, which must stay below 1,000,000,000, so
// milliseconds must be under 1000: 10 becomes 10,000,000 ns. A signal can end the wait early, as
// the remainder is not slept again.
void pause(long milliseconds) {
    timespec interval{0, milliseconds * 1000000L};
    nanosleep(&interval, nullptr);
}

/** Follows the dialog as an editor's idle would; false if it has not closed within a generous bound
 *  (a minute: a loaded machine may be slow to start and end the helper). */
bool followUntilAnswered(os::PendingDialog& dialog) {
    for (int i = 0; i < 6000; ++i) {
        if (dialog.finished()) return true;
        pause(10);
    }
    return false;
}

/** Waits for the stand-in's call to have started (it records itself first). */
bool callStarted(const standin::DialogStandIn& standIn, int call) {
    for (int i = 0; i < 6000; ++i) {
        if (standIn.calls() >= call && standIn.pid(call) > 0) return true;
        pause(10);
    }
    return false;
}

// Signal 0 delivers nothing and only asks whether the process exists. A child that has exited but
// was not waited for still exists, so ESRCH shows that it was reaped, not merely ended. The pid
// must be above 0, since 0 would address the caller's own process group.
bool gone(pid_t pid) { return kill(pid, 0) != 0 && errno == ESRCH; }

bool contains(const std::vector<std::string>& lines, const std::string& line) {
    return std::find(lines.begin(), lines.end(), line) != lines.end();
}

os::FileDialogRequest savePresetRequest(const fs::path& folder) {
    os::FileDialogRequest request;
    request.mode = os::FileDialogRequest::Mode::save;
    request.title = "Save preset as...";
    request.filters = {{"All Files", "*.*"}, {"Orvo Presets", "*.ovp"}};
    // Counted from 0, so this picks "Orvo Presets"; the kdialog test expects that filter ahead of
    // "All Files".
    request.initialFilter = 1;
    request.defaultExtension = "ovp";
    request.startFolder = folder.string() + "/";
    request.fileName = "kick.ovp";
    // The helpers are expected to get this in decimal, as 44040197.
    request.parentWindowId = 0x2a00005;
    return request;
}

struct DesktopDialogs : ::testing::Test {
    standin::DialogStandIn standIn{::testing::UnitTest::GetInstance()->current_test_info()->name()};
    fs::path files = standIn.folder() / "files";
    os::FileDialogRequest request;

    void SetUp() override {
        fs::create_directories(files);
        request = savePresetRequest(files);
    }
};

TEST_F(DesktopDialogs, ADialogIsFollowedWithoutWaitingForIt) {
    standIn.script(1, (files / "snare.ovp").string());
    const std::unique_ptr<os::PendingDialog> dialog = os::systemDialogs().openFileDialog(request);
    ASSERT_TRUE(callStarted(standIn, 1));
    // The helper's standard output is the only end of our pipe it holds: the
    // read end closes on exec.
    const std::vector<std::string> descriptors = standIn.descriptors(1);
    std::string pipe;
    // An entry such as "1 -> pipe:[77]" yields "pipe:[77]". Both ends of a pipe show the same
    // target under /proc, so an inherited read end would raise the count below to 2.
    for (const std::string& descriptor : descriptors)
        if (descriptor.rfind("1 -> ", 0) == 0) pipe = descriptor.substr(5);
    ASSERT_EQ(pipe.rfind("pipe:", 0), 0u) << pipe;
    EXPECT_EQ(std::count_if(descriptors.begin(), descriptors.end(),
                            [&](const std::string& d) { return d.find(pipe) != std::string::npos; }),
              1)
        << ::testing::PrintToString(descriptors);
    // No go file exists yet, so the helper cannot have answered: finished() has to return false
    // through some 200 ms of polling instead of blocking until the helper ends.
    for (int i = 0; i < 20; ++i) {
        EXPECT_FALSE(dialog->finished()) << "the helper is still open";
        pause(10);
    }
    standIn.release(1);
    ASSERT_TRUE(followUntilAnswered(*dialog));
    EXPECT_EQ(dialog->answer(), (files / "snare.ovp").string());

    const std::vector<std::string> arguments = standIn.arguments(1);
    for (const std::string& expected :
         {std::string("--file-selection"), std::string("--save"), std::string("--confirm-overwrite"),
          "--attach=" + std::to_string(0x2a00005), "--filename=" + files.string() + "/kick.ovp",
          std::string("--file-filter=Orvo Presets | *.ovp")})
        EXPECT_TRUE(contains(arguments, expected)) << expected;

    // The dialog object is still alive here, so the reaping has to come with the answer and cannot
    // be left to its destructor.
    EXPECT_TRUE(gone(standIn.pid(1))) << "the helper was reaped";
}

TEST_F(DesktopDialogs, ADroppedDialogEndsItsHelper) {
    // The order matters: the ignore-term file stays in the folder once made, so the helper that
    // obeys SIGTERM has to come first.
    for (const bool ignoresTerm : {false, true}) {
        if (ignoresTerm) standIn.ignoreTerm();
        const int call = standIn.calls() + 1;
        standIn.script(call, (files / "never.ovp").string());
        auto dialog = os::systemDialogs().openFileDialog(request);
        ASSERT_TRUE(callStarted(standIn, call));
        EXPECT_FALSE(dialog->finished());
        // The helper is never released and the next check does not poll, so destroying the dialog
        // must itself end the helper and wait for it before returning.
        dialog.reset();
        EXPECT_TRUE(gone(standIn.pid(call)))
            << (ignoresTerm ? "even one that ignores SIGTERM" : "ended") << ", and reaped";
    }
}

TEST_F(DesktopDialogs, ASaveAsksBeforeReplacingTheNameWithTheExtensionAdded) {
    std::ofstream(files / "kick.ovp") << "old";
    // One go file lets every later call through, so the follow-up questions need no release of
    // their own.
    standIn.releaseAll();
    // In the second case, call 1 prints "kick"; kick.ovp exists, so call 2 asks, and its status 1
    // means no. Call 3 prints "hat", and as hat.ovp does not exist the answer is hat.ovp with no
    // further question. The dialogs only return names, so the files on disk stay the same from
    // case to case.
    const struct {
        const char* what;
        std::vector<std::pair<std::string, int>> calls;  // what each helper call prints and its exit status
        std::string answer;
        std::vector<std::string> firstArguments;  // of each call after the first
    } cases[] = {
        {"typed without the extension, replace",
         {{(files / "kick").string(), 0}, {"", 0}},
         (files / "kick.ovp").string(),
         {"--question"}},
        {"typed without the extension, do not replace, choose again",
         {{(files / "kick").string(), 0}, {"", 1}, {(files / "hat").string(), 0}},
         (files / "hat.ovp").string(),
         {"--question", "--file-selection"}},
        {"typed without the extension, do not replace, then cancel",
         {{(files / "kick").string(), 0}, {"", 1}, {"", 1}},
         "",
         {"--question", "--file-selection"}},
        {"typed with the extension: the helper asked itself",
         {{(files / "kick.ovp").string(), 0}},
         (files / "kick.ovp").string(),
         {}},
        {"a new name", {{(files / "new").string(), 0}}, (files / "new.ovp").string(), {}},
        {"cancelled", {{"", 1}}, "", {}},
    };
    for (const auto& c : cases) {
        // Call numbers run on across the cases, which start at calls 1, 3, 6, 9, 10 and 11. Each
        // case's answers must be scripted before its dialog opens, because the helpers no longer
        // wait.
        const int first = standIn.calls() + 1;
        for (std::size_t i = 0; i < c.calls.size(); ++i)
            standIn.script(first + static_cast<int>(i), c.calls[i].first, c.calls[i].second);
        auto dialog = os::systemDialogs().openFileDialog(request);
        ASSERT_TRUE(followUntilAnswered(*dialog)) << c.what;
        EXPECT_EQ(dialog->answer(), c.answer) << c.what;
        // The exact count catches a superfluous question, which would otherwise pass unnoticed: an
        // unscripted call prints an empty answer and exits with 0.
        EXPECT_EQ(standIn.calls() - first + 1, static_cast<int>(c.calls.size())) << c.what;
        for (std::size_t i = 0; i < c.firstArguments.size(); ++i) {
            const auto arguments = standIn.arguments(first + 1 + static_cast<int>(i));
            ASSERT_FALSE(arguments.empty()) << c.what;
            EXPECT_EQ(arguments[0], c.firstArguments[i]) << c.what;
        }
    }
    // The question names the file it is about, and an open dialog is never asked about.
    const auto question = standIn.arguments(2);
    EXPECT_TRUE(contains(question, "--text=A file named \"kick.ovp\" already exists. Replace it?"));
    // The rest of the request is kept, default extension included, and kick.ovp still exists, so
    // only the mode can account for "kick" coming back unchanged.
    request.mode = os::FileDialogRequest::Mode::open;
    const int call = standIn.calls() + 1;
    standIn.script(call, (files / "kick").string());
    auto open = os::systemDialogs().openFileDialog(request);
    ASSERT_TRUE(followUntilAnswered(*open));
    EXPECT_EQ(open->answer(), (files / "kick").string()) << "an open dialog adds no extension";
}

TEST_F(DesktopDialogs, AMessageIsShownWithoutMarkup) {
    standIn.releaseAll();
    auto message = os::systemDialogs().openErrorMessage("Error...", "Error #02: Not a preset file!");
    ASSERT_TRUE(followUntilAnswered(*message));
    const auto arguments = standIn.arguments(1);
    // The whole list is compared, so an extra or reordered argument fails too.
    EXPECT_EQ(arguments, (std::vector<std::string>{"--error", "--title=Error...", "--no-markup",
                                                   "--text=Error #02: Not a preset file!"}));
}

TEST(KdialogDialogs, WithoutZenityKdialogAsksTheSameQuestions) {
    standin::DialogStandIn standIn("kdialog", "kdialog", true);
    const fs::path files = standIn.folder() / "files";
    fs::create_directories(files);
    std::ofstream(files / "kick.ovp") << "old";
    standIn.script(1, (files / "kick").string());
    standIn.script(2, "", 0);  // replace it: yes
    standIn.releaseAll();
    auto dialog = os::systemDialogs().openFileDialog(savePresetRequest(files));
    ASSERT_TRUE(followUntilAnswered(*dialog));
    EXPECT_EQ(dialog->answer(), (files / "kick.ovp").string());
    const std::string window = std::to_string(0x2a00005);
    // Unlike the zenity test, this fixes the order of the arguments as well. Each filter is
    // written pattern first, then its name.
    EXPECT_EQ(standIn.arguments(1),
              (std::vector<std::string>{"--attach", window, "--title", "Save preset as...", "--getsavefilename",
                                        (files / "kick.ovp").string(), "*.ovp|Orvo Presets", "*.*|All Files"}));
    EXPECT_EQ(standIn.arguments(2),
              (std::vector<std::string>{"--attach", window, "--title", "Save preset as...", "--warningyesno",
                                        "A file named \"kick.ovp\" already exists. Replace it?"}));

    auto message = os::systemDialogs().openErrorMessage("Error...", "Not a bank file!");
    ASSERT_TRUE(followUntilAnswered(*message));
    // This third call was not scripted; it passes through the go file and exits with 0. No window
    // is attached, as openErrorMessage is given none.
    EXPECT_EQ(standIn.arguments(3), (std::vector<std::string>{"--title", "Error...", "--error", "Not a bank file!"}));
}

TEST(NoDialogHelper, FileDialogsAnswerCancelledAtOnce) {
    const standin::DialogStandIn standIn("none", "not-a-dialog-helper", true);
    auto dialog = os::systemDialogs().openFileDialog(savePresetRequest(standIn.folder()));
    // Asked once, without polling: with no helper to wait for, the dialog must be finished as soon
    // as it is returned, and its empty answer is the same as for a cancelled one.
    EXPECT_TRUE(dialog->finished());
    EXPECT_EQ(dialog->answer(), "");
    EXPECT_TRUE(os::systemDialogs().openErrorMessage("Error...", "Not a bank file!")->finished());
    EXPECT_EQ(standIn.calls(), 0);
}

}  // namespace
