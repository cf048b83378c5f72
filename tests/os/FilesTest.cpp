// Whole-file reads and atomic saves, on real files of every kind the user can
// pick: FIFOs, devices, links, huge files, long and non-ASCII names.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/os/Files.h"
#include "tests/os/TempFolder.h"

#ifndef _WIN32
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/os/Registry.h"
#endif

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<std::uint8_t>;
using os::ReadResult;

// Runs the os file functions on real files and then checks the outcome through std::filesystem or
// stat, so the code under test is not its own only witness. The fixture gives a test its own empty
// folder; a test fills it with make or with system calls, hands the function a UTF-8 path, and may
// list the folder afterwards to catch a temporary file left behind. The POSIX part adds FIFOs,
// links, modes, owners and the settings folder. The umask, the environment and the current folder
// belong to the whole process, so a test that changes one puts it back.
struct Files : ::testing::Test {
    fs::path folder;
    void SetUp() override {
        folder = testfolder::uniqueTempFolder(std::string("os-") +
                                              ::testing::UnitTest::GetInstance()->current_test_info()->name());
        // A run that died before TearDown may have left a folder under the same process id, and
        // the tests that compare the folder's exact contents would trip over its files.
        fs::remove_all(folder);
        fs::create_directories(folder);
    }
    void TearDown() override {
        // With an error_code remove_all reports failure instead of throwing, so a cleanup that
        // fails does not fail the test.
        std::error_code ignored;
        fs::remove_all(folder, ignored);
    }
    /** The path as the program keeps it: UTF-8. */
    static std::string utf8(const fs::path& path) {
        // In C++20 u8string returns char8_t text, which does not convert to std::string; the
        // iterator pair copies it byte by byte.
        const auto text = path.u8string();
        return std::string(text.begin(), text.end());
    }
    // The u8string marks the text as UTF-8. From a plain std::string, Windows would read the bytes
    // in its ANSI code page.
    static fs::path fromUtf8(const std::string& text) { return fs::path(std::u8string(text.begin(), text.end())); }
    // The name may contain a subfolder, as in "real/kick.ovp", which must exist already because
    // ofstream creates none. The stream is a temporary, closed at the end of its statement, so the
    // bytes are in the file before the path is returned.
    std::string make(const std::string& name, const Bytes& bytes) {
        const fs::path path = folder / fromUtf8(name);
        std::ofstream(path, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
        return utf8(path);
    }
    std::vector<std::string> namesInFolder() const {
        std::vector<std::string> names;
        // A directory iterator gives no fixed order, so compare this list whole only when one name
        // is expected; otherwise compare its size.
        for (const auto& entry : fs::directory_iterator(folder)) names.push_back(utf8(entry.path().filename()));
        return names;
    }
};

TEST_F(Files, ReadsOnlyRegularFilesUpToTheLimit) {
    const Bytes five{1, 2, 3, 4, 5};
    const std::string exact = make("five", five);
    const std::string longer = make("six", Bytes(6, 7));
    const std::string empty = make("empty", {});
    const struct {
        const char* what;
        std::string path;
        ReadResult expected;
        Bytes bytes;
    } cases[] = {
        {"a file of the limit", exact, ReadResult::ok, five},
        {"an empty file", empty, ReadResult::ok, {}},
        {"one byte over", longer, ReadResult::tooLong, {}},
        {"a missing file", utf8(folder / "none"), ReadResult::cannotOpen, {}},
        {"a folder", utf8(folder), ReadResult::notAFile, {}},
#ifdef _WIN32
        {"the null device", "NUL", ReadResult::notAFile, {}},
#else
        {"the zero device", "/dev/zero", ReadResult::notAFile, {}},
        {"the null device", "/dev/null", ReadResult::notAFile, {}},
#endif
    };
    for (const auto& c : cases) {
        // The buffer starts with two stray bytes: a refused read has to empty it, and a good one
        // has to replace them, not append.
        Bytes bytes{9, 9};
        EXPECT_EQ(os::readFile(c.path, 5, bytes), c.expected) << c.what;
        EXPECT_EQ(bytes, c.bytes) << c.what;
    }
    Bytes bytes;
    EXPECT_TRUE(os::readWholeFile(exact, bytes));
    // The limit is inclusive: the same five bytes pass with a limit of 5 above and fail with 4.
    EXPECT_FALSE(os::readWholeFile(exact, bytes, 4));
}

TEST_F(Files, NamesBeyondTheAnsiCodePage) {
    // Greek, Japanese and an emoji (a surrogate pair in UTF-16), in a folder
    // and a file name.
    const std::string sub = utf8(folder) + "/\xCE\xA9mega \xE9\x9F\xB3\xE6\xA5\xBD";
    ASSERT_TRUE(os::createFolders(sub));
    EXPECT_TRUE(fs::is_directory(fromUtf8(sub)));
    const std::string path = sub + "/kick \xF0\x9F\xA5\x81.ovp";
    const Bytes content{'V', 'R', 'D', 'W', '!'};
    ASSERT_TRUE(os::writeFileAtomically(path, content));
    // The size is asked for under the intended name; had the save garbled the name, file_size
    // would throw here.
    EXPECT_EQ(fs::file_size(fromUtf8(path)), content.size()) << "the file has exactly that name";
    Bytes back;
    EXPECT_EQ(os::readFile(path, 100, back), ReadResult::ok);
    EXPECT_EQ(back, content);
    const os::SplitPath parts = os::splitPath(path);
    EXPECT_EQ(parts.name, "kick \xF0\x9F\xA5\x81.ovp");

    // The old folder is restored before the check, so a failure cannot leave the process standing
    // in a folder that TearDown is about to remove.
    const fs::path start = fs::current_path();
    fs::current_path(fromUtf8(sub));
    const std::string here = os::currentFolder();
    fs::current_path(start);
    // Comparing as paths lets either kind of slash match on Windows. The added slash states that
    // currentFolder ends with a separator.
    EXPECT_EQ(fs::path(fromUtf8(here)), fs::path(fromUtf8(sub + "/")));
}

TEST_F(Files, ASaveReplacesTheWholeFileAndLeavesNothingElse) {
    const std::string path = make("keep.ovp", Bytes(500, 1));
    // Three bytes over 500: writing into the old file without cutting it would leave 497 old bytes
    // at the end.
    ASSERT_TRUE(os::writeFileAtomically(path, Bytes{4, 5, 6}));
    Bytes back;
    ASSERT_TRUE(os::readWholeFile(path, back));
    EXPECT_EQ(back, (Bytes{4, 5, 6}));
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"keep.ovp"});

    // A save does not create missing parent folders; that is left to createFolders.
    EXPECT_FALSE(os::writeFileAtomically(utf8(folder / "no-folder" / "x.ovp"), Bytes{1}));
    EXPECT_FALSE(os::writeFileAtomically(utf8(folder), Bytes{1})) << "a folder is never replaced";
    EXPECT_TRUE(fs::is_directory(folder));
    EXPECT_EQ(namesInFolder(), std::vector<std::string>{"keep.ovp"});
}

#ifndef _WIN32

// Common Linux file systems allow 255 bytes in a name, so a temporary name made by adding a suffix
// to the final one would be refused at the upper lengths. Each length is saved twice, as a new
// file and as a replacement.
TEST_F(Files, TheLongestNamesSave) {
    // The temporary file must fit wherever the final name does.
    const std::size_t lengths[] = {1, 8, 9, 249, 254, 255};
    for (std::size_t length : lengths) {
        const std::string path = utf8(folder) + "/" + std::string(length, 'n');
        EXPECT_TRUE(os::writeFileAtomically(path, Bytes{1, 2})) << length;
        EXPECT_TRUE(os::writeFileAtomically(path, Bytes{3})) << "over an existing one, " << length;
        // One byte proves that the second save won, since the first wrote two.
        EXPECT_EQ(fs::file_size(fromUtf8(path)), 1u) << length;
    }
    EXPECT_EQ(namesInFolder().size(), std::size(lengths)) << "no temporary file is left";
}

TEST_F(Files, AFifoIsNeitherReadNorReplaced) {
    const std::string fifo = utf8(folder / "pipe.ovp");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    Bytes bytes;
    // An ordinary blocking open of a FIFO for reading waits for a writer, and none ever comes
    // here.
    EXPECT_EQ(os::readFile(fifo, 100, bytes), ReadResult::notAFile) << "returns at once: nobody writes";
    EXPECT_FALSE(os::writeFileAtomically(fifo, Bytes{1}));
    struct stat info {};
    // lstat looks at the entry itself, so a regular file renamed over the FIFO would show.
    ASSERT_EQ(lstat(fifo.c_str(), &info), 0);
    EXPECT_TRUE(S_ISFIFO(info.st_mode));

    const std::string link = utf8(folder / "zero.ovp");
    ASSERT_EQ(symlink("/dev/zero", link.c_str()), 0);
    EXPECT_EQ(os::readFile(link, 100, bytes), ReadResult::notAFile);
    EXPECT_FALSE(os::writeFileAtomically(link, Bytes{1})) << "the device behind a link is not replaced";
}

TEST_F(Files, AHugeFileIsRefusedWithoutBeingRead) {
    const std::string path = utf8(folder / "huge.ovb");
    std::FILE* file = std::fopen(path.c_str(), "wb");
    ASSERT_NE(file, nullptr);
    // Growing the file by ftruncate writes no data, so 100,000,000 bytes cost next to nothing on a
    // file system with sparse files.
    ASSERT_EQ(ftruncate(fileno(file), 100 * 1000 * 1000), 0);
    std::fclose(file);
    Bytes bytes;
    EXPECT_EQ(os::readFile(path, 4325, bytes), ReadResult::tooLong);
    EXPECT_TRUE(bytes.empty());
    EXPECT_FALSE(os::readWholeFile(path, bytes)) << "the default limit holds too";
}

TEST_F(Files, NewFilesFollowTheUmaskAndExistingOnesKeepTheirMode) {
    // A new file gets 0666 without the umask's bits: 022 gives 0644, 077 gives 0600, 002 gives
    // 0664. An existing mode wins over the umask, so 0664 stays 0664 under 022.
    struct {
        mode_t umask;
        int existingMode;  // -1: a new file
        mode_t expected;
    } cases[] = {
        {022, -1, 0644},   {077, -1, 0600},   {002, -1, 0664},   {022, 0600, 0600},
        {022, 0664, 0664}, {077, 0644, 0644}, {022, 0640, 0640},
    };
    int n = 0;
    for (const auto& c : cases) {
        const std::string path = utf8(folder / ("f" + std::to_string(n++)));
        if (c.existingMode >= 0) {
            make(utf8(fs::path(path).filename()), Bytes{1});
            // chmod sets the mode exactly, whereas the mode make leaves depends on the umask of
            // the run.
            ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(c.existingMode)), 0);
        }
        const mode_t previous = umask(c.umask);
        const bool saved = os::writeFileAtomically(path, Bytes{2, 3});
        // Restored before the assertion, which leaves the test when it fails.
        umask(previous);
        ASSERT_TRUE(saved) << path;
        struct stat info {};
        ASSERT_EQ(stat(path.c_str(), &info), 0);
        // The mask keeps the permission bits with setuid, setgid and sticky, and drops the file
        // type.
        EXPECT_EQ(info.st_mode & 07777, c.expected)
            << "umask " << std::oct << c.umask << " existing " << c.existingMode;
    }
}

TEST_F(Files, AnotherUsersFileKeepsItsOwnerAndGroup) {
    if (geteuid() != 0) GTEST_SKIP() << "giving a file to another user needs root";
    const std::string path = make("shared.ovp", Bytes{1});
    ASSERT_EQ(chown(path.c_str(), 65534, 65534), 0);
    ASSERT_EQ(chmod(path.c_str(), 0664), 0);
    ASSERT_TRUE(os::writeFileAtomically(path, Bytes{2}));
    struct stat info {};
    ASSERT_EQ(stat(path.c_str(), &info), 0);
    // A file newly created by root would belong to user 0, so a save that replaces the file must
    // hand the new one over.
    EXPECT_EQ(info.st_uid, 65534u);
    EXPECT_EQ(info.st_gid, 65534u);
    EXPECT_EQ(info.st_mode & 07777, 0664u);
}

TEST_F(Files, ASaveThroughALinkReplacesTheFileItPointsTo) {
    fs::create_directories(folder / "real");
    fs::create_directories(folder / "links");
    const std::string real = make("real/kick.ovp", Bytes{1, 1, 1});
    ASSERT_EQ(chmod(real.c_str(), 0600), 0);
    // A relative link, and a link to that link from another folder.
    ASSERT_EQ(symlink("../real/kick.ovp", utf8(folder / "links" / "kick.ovp").c_str()), 0);
    // A relative target counts from the folder that holds the link: top.ovp leads to
    // links/kick.ovp, and from links on to real/kick.ovp.
    ASSERT_EQ(symlink("links/kick.ovp", utf8(folder / "top.ovp").c_str()), 0);

    for (const char* through : {"links/kick.ovp", "top.ovp"}) {
        // The first byte is 'l' or 't', so the second round cannot pass on the bytes of the first.
        const Bytes content{static_cast<std::uint8_t>(through[0]), 2};
        ASSERT_TRUE(os::writeFileAtomically(utf8(folder / through), content)) << through;
        EXPECT_TRUE(fs::is_symlink(folder / through)) << "the link stays a link";
        Bytes back;
        ASSERT_TRUE(os::readWholeFile(real, back));
        EXPECT_EQ(back, content) << through;
    }
    struct stat info {};
    ASSERT_EQ(stat(real.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 07777, 0600u);
    std::size_t entries = 0;
    for (const char* sub : {"real", "links"})
        for ([[maybe_unused]] const auto& entry : fs::directory_iterator(folder / sub)) ++entries;
    EXPECT_EQ(entries, 2u) << "no temporary file left in either folder";

    // A dangling link: the file it names is created, the link stays.
    ASSERT_EQ(symlink("real/new.ovp", utf8(folder / "new.ovp").c_str()), 0);
    ASSERT_TRUE(os::writeFileAtomically(utf8(folder / "new.ovp"), Bytes{5}));
    EXPECT_TRUE(fs::is_symlink(folder / "new.ovp"));
    EXPECT_TRUE(fs::is_regular_file(folder / "real" / "new.ovp"));

    // A loop of links is refused, not followed for ever.
    ASSERT_EQ(symlink("loop2", utf8(folder / "loop1").c_str()), 0);
    ASSERT_EQ(symlink("loop1", utf8(folder / "loop2").c_str()), 0);
    EXPECT_FALSE(os::writeFileAtomically(utf8(folder / "loop1"), Bytes{1}));
}

TEST_F(Files, TheSettingsFolderFollowsTheXdgRules) {
    std::string home, xdg;
    // The flags tell an unset variable from an empty one, and the values are copied because setenv
    // may invalidate what getenv returned.
    const bool hadHome = std::getenv("HOME"), hadXdg = std::getenv("XDG_CONFIG_HOME");
    if (hadHome) home = std::getenv("HOME");
    if (hadXdg) xdg = std::getenv("XDG_CONFIG_HOME");
    const passwd* entry = getpwuid(getuid());
    ASSERT_NE(entry, nullptr);
    // A home of "/" becomes empty, so the expected path is "/.config/" and not "//.config/".
    const std::string account = std::string(entry->pw_dir) == "/" ? "" : entry->pw_dir;
    const struct {
        const char* xdg;   // null: unset
        const char* home;  // null: unset
        std::string expected;
    } cases[] = {
        {"/x/config", "/h", "/x/config/"},
        {"relative/config", "/h", "/h/.config/"},
        {"", "/h", "/h/.config/"},
        {nullptr, "/h", "/h/.config/"},
        {"relative/config", nullptr, account + "/.config/"},
        {nullptr, "relative-home", account + "/.config/"},
    };
    for (const auto& c : cases) {
        c.xdg ? setenv("XDG_CONFIG_HOME", c.xdg, 1) : unsetenv("XDG_CONFIG_HOME");
        c.home ? setenv("HOME", c.home, 1) : unsetenv("HOME");
        // The variables must be read anew on each call: a result kept from the first case would
        // fail the second. EXPECT lets the loop run on to the restoring lines below.
        EXPECT_EQ(os::settingsFolder(), c.expected)
            << "XDG_CONFIG_HOME " << (c.xdg ? c.xdg : "unset") << ", HOME " << (c.home ? c.home : "unset");
    }
    hadHome ? setenv("HOME", home.c_str(), 1) : unsetenv("HOME");
    hadXdg ? setenv("XDG_CONFIG_HOME", xdg.c_str(), 1) : unsetenv("XDG_CONFIG_HOME");
}

#endif

}  // namespace
