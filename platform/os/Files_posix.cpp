#include <fcntl.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdio>

#include "platform/os/Files.h"

namespace os {

namespace {

// Closes the descriptor when it goes out of scope.
struct Descriptor {
    int fd = -1;
    explicit Descriptor(int fd) : fd(fd) {}
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    /** Closes now and tells whether the close succeeded (a full disk can show here). */
    bool closeNow() {
        const int result = close(fd);
        fd = -1;
        return result == 0;
    }
};

// A chain of symbolic links longer than this is treated as a loop, as the kernel does.
constexpr int kMaxLinkHops = 40;

/** The file a save to path really replaces: links followed, relative ones from their own folder. */
bool followLinks(std::string& path) {
    for (int hop = 0; hop < kMaxLinkHops; ++hop) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0) return errno == ENOENT;  // a new file
        if (!S_ISLNK(info.st_mode)) return true;
        char target[PATH_MAX];
        const ssize_t length = readlink(path.c_str(), target, sizeof target);
        if (length <= 0 || static_cast<std::size_t>(length) >= sizeof target) return false;
        const std::string next(target, static_cast<std::size_t>(length));
        path = next.front() == '/' ? next : splitPath(path).folder + next;
    }
    return false;
}

bool writeAll(int fd, const std::vector<std::uint8_t>& bytes) {
    std::size_t written = 0;
    while (written < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + written, bytes.size() - written);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        written += static_cast<std::size_t>(n);
    }
    return true;
}

/**
 * Creates a new temporary file in the folder, named after the target but cut
 * so that the name is never longer than the target's own (which the folder
 * accepts): "." + start of the name + "~" + six letters.
 */
int createTemporary(int folderFd, const std::string& finalName, mode_t mode, std::string& temporaryName) {
    constexpr std::size_t kDecoration = 8;  // ".", "~" and six letters
    const long nameMax = fpathconf(folderFd, _PC_NAME_MAX);
    const std::size_t limit = nameMax > 0 ? static_cast<std::size_t>(nameMax) : NAME_MAX;
    std::size_t keep = finalName.size() < limit ? finalName.size() : limit;
    keep = keep > kDecoration ? keep - kDecoration : 0;
    static const char kLetters[] = "abcdefghijklmnopqrstuvwxyz0123456789";
    timespec now{};
    clock_gettime(CLOCK_MONOTONIC, &now);
    unsigned long long seed = static_cast<unsigned long long>(now.tv_nsec) ^
                              (static_cast<unsigned long long>(getpid()) << 32) ^
                              reinterpret_cast<std::uintptr_t>(&temporaryName);
    for (int attempt = 0; attempt < 100; ++attempt) {
        temporaryName.assign(1, '.');
        temporaryName.append(finalName, 0, keep);
        temporaryName.push_back('~');
        for (int i = 0; i < 6; ++i) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            temporaryName += kLetters[(seed >> 33) % (sizeof kLetters - 1)];
        }
        const int fd =
            openat(folderFd, temporaryName.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, mode);
        if (fd >= 0 || errno != EEXIST) return fd;
    }
    return -1;
}

}  // namespace

ReadResult readFile(const std::string& path, std::size_t maxBytes, std::vector<std::uint8_t>& bytes) {
    bytes.clear();
    // Non-blocking only for the open: a FIFO without a writer would wait for one for ever.
    Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
    if (file.fd < 0) return ReadResult::cannotOpen;
    struct stat info {};
    if (fstat(file.fd, &info) != 0) return ReadResult::readError;
    if (!S_ISREG(info.st_mode)) return ReadResult::notAFile;
    const int flags = fcntl(file.fd, F_GETFL);
    if (flags < 0 || fcntl(file.fd, F_SETFL, flags & ~O_NONBLOCK) != 0) return ReadResult::readError;
    if (info.st_size < 0 || static_cast<unsigned long long>(info.st_size) > maxBytes) return ReadResult::tooLong;

    // One byte more than allowed shows a file that grew since fstat.
    bytes.resize(maxBytes < SIZE_MAX ? maxBytes + 1 : maxBytes);
    std::size_t got = 0;
    while (got < bytes.size()) {
        const ssize_t n = read(file.fd, bytes.data() + got, bytes.size() - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            bytes.clear();
            return ReadResult::readError;
        }
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    if (got > maxBytes) {
        bytes.clear();
        return ReadResult::tooLong;
    }
    bytes.resize(got);
    return ReadResult::ok;
}

bool writeFileAtomically(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::string target = path;
    if (target.empty() || !followLinks(target)) return false;
    const SplitPath parts = splitPath(target);
    if (parts.name.empty()) return false;
    Descriptor folder(open(parts.folder.empty() ? "." : parts.folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
    if (folder.fd < 0) return false;

    struct stat existing {};
    const bool exists = fstatat(folder.fd, parts.name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
    if (!exists && errno != ENOENT) return false;
    if (exists && !S_ISREG(existing.st_mode)) return false;  // a folder, a FIFO, a device is never replaced

    std::string temporaryName;
    // A new file is created as open(2) would create it: 0666 less the umask
    // (and whatever the folder's default permissions add).
    Descriptor file(createTemporary(folder.fd, parts.name, 0666, temporaryName));
    if (file.fd < 0) return false;
    bool ok = true;
    if (exists) {
        // Keep whose file it is: the owner only root may give away, the group
        // any member; then the mode, which a change of owner would clear of
        // its set-id bits.
        if (existing.st_uid != geteuid() || existing.st_gid != getegid()) {
            if (fchown(file.fd, existing.st_uid, existing.st_gid) != 0)
                (void)!fchown(file.fd, static_cast<uid_t>(-1), existing.st_gid);
        }
        ok = fchmod(file.fd, existing.st_mode & 07777) == 0;
    }
    ok = ok && writeAll(file.fd, bytes);
    ok = ok && fsync(file.fd) == 0;
    ok = file.closeNow() && ok;
    ok = ok && renameat(folder.fd, temporaryName.c_str(), folder.fd, parts.name.c_str()) == 0;
    if (!ok) {
        unlinkat(folder.fd, temporaryName.c_str(), 0);
        return false;
    }
    // The rename itself reaches the disk only with its folder.
    fsync(folder.fd);
    return true;
}

SplitPath splitPath(const std::string& path) {
    const std::size_t slash = path.rfind('/');
    if (slash == std::string::npos) return {"", path};
    return {path.substr(0, slash + 1), path.substr(slash + 1)};
}

std::string currentFolder() {
    char buffer[PATH_MAX];
    if (!getcwd(buffer, sizeof buffer)) return {};
    std::string folder = buffer;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder;
}

bool createFolders(const std::string& folder) {
    std::string partial;
    for (std::size_t i = 0; i < folder.size(); ++i) {
        partial += folder[i];
        if ((folder[i] == '/' || i + 1 == folder.size()) && partial != "/") {
            // Settings are the user's own: folders we make are readable by nobody else.
            if (mkdir(partial.c_str(), 0700) != 0 && errno != EEXIST) return false;
        }
    }
    struct stat info {};
    return stat(folder.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace os
