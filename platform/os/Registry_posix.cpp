// The settings store where there is no registry: one file per key under the
// user's configuration folder ($XDG_CONFIG_HOME, else ~/.config), the key path
// as folders ("SOFTWARE\Orvo-sound\ORVWD1\MemoA" becomes
// ~/.config/Orvo-sound/ORVWD1/MemoA). Each file is rewritten whole through a
// temporary file and a rename, so two instances storing at once never leave a
// mixed or truncated file; a file that does not parse counts as no values.
#include <pwd.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <string_view>

#include "platform/os/Files.h"
#include "platform/os/Registry.h"

namespace os {

namespace {

constexpr std::string_view kFileHeader = "orvo-settings 1\n";
constexpr std::string_view kFileEnd = "end\n";

// A settings file is a few hundred bytes; anything far longer is not ours.
constexpr std::size_t kLongestSettingsFile = 64 * 1024;

bool isAbsolute(const char* path) { return path && path[0] == '/'; }

}  // namespace

std::string settingsFolder() {
    // Only an absolute XDG_CONFIG_HOME counts; a relative one is ignored, as
    // if it were not set.
    const char* xdg = std::getenv("XDG_CONFIG_HOME");
    if (isAbsolute(xdg)) return std::string(xdg) + "/";
    const char* home = std::getenv("HOME");
    if (isAbsolute(home)) return std::string(home) + "/.config/";
    // Without HOME (a host started by a service manager, say) the account's
    // own home folder.
    long bufferSize = sysconf(_SC_GETPW_R_SIZE_MAX);
    std::vector<char> buffer(bufferSize > 0 ? static_cast<std::size_t>(bufferSize) : 16384);
    passwd entry{};
    passwd* found = nullptr;
    if (getpwuid_r(getuid(), &entry, buffer.data(), buffer.size(), &found) == 0 && found && isAbsolute(found->pw_dir))
        return std::string(found->pw_dir) + (found->pw_dir[1] ? "/.config/" : ".config/");
    return {};
}

namespace {

// Key paths come from the plug-in itself, but a component such as ".." must
// still never lead out of the configuration folder.
std::string fileForKey(const std::string& keyPath) {
    const std::string root = settingsFolder();
    if (root.empty()) return {};
    std::string relative;
    std::size_t start = 0;
    while (start <= keyPath.size()) {
        const std::size_t end = std::min(keyPath.find('\\', start), keyPath.size());
        const std::string component = keyPath.substr(start, end - start);
        start = end + 1;
        if (component.empty()) continue;
        if (component == "." || component == ".." || component.find('/') != std::string::npos) return {};
        if (relative.empty() && component == "SOFTWARE") continue;
        if (!relative.empty()) relative += '/';
        relative += component;
    }
    return relative.empty() ? std::string() : root + relative;
}

char hexDigit(unsigned nibble) { return "0123456789abcdef"[nibble & 15]; }

int hexValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    return -1;
}

std::vector<std::uint8_t> serialise(const std::vector<RegistryValue>& values) {
    std::string text(kFileHeader);
    for (const RegistryValue& value : values) {
        text += value.type == ValueType::string ? "string\t" : "binary\t";
        text += value.name;
        text += '\t';
        for (std::uint8_t byte : value.data) {
            text += hexDigit(byte >> 4);
            text += hexDigit(byte);
        }
        text += '\n';
    }
    text += kFileEnd;
    return {text.begin(), text.end()};
}

bool parse(const std::vector<std::uint8_t>& bytes, std::vector<RegistryValue>& values) {
    const std::string_view text(reinterpret_cast<const char*>(bytes.data()), bytes.size());
    if (text.substr(0, kFileHeader.size()) != kFileHeader) return false;
    if (text.size() < kFileHeader.size() + kFileEnd.size() || text.substr(text.size() - kFileEnd.size()) != kFileEnd)
        return false;
    std::string_view body = text.substr(kFileHeader.size(), text.size() - kFileHeader.size() - kFileEnd.size());
    values.clear();
    while (!body.empty()) {
        const std::size_t lineEnd = body.find('\n');
        if (lineEnd == std::string_view::npos) return false;
        const std::string_view line = body.substr(0, lineEnd);
        body.remove_prefix(lineEnd + 1);
        const std::size_t firstTab = line.find('\t');
        const std::size_t secondTab = firstTab == std::string_view::npos ? firstTab : line.find('\t', firstTab + 1);
        if (secondTab == std::string_view::npos) return false;
        RegistryValue value;
        const std::string_view type = line.substr(0, firstTab);
        if (type == "string")
            value.type = ValueType::string;
        else if (type == "binary")
            value.type = ValueType::binary;
        else
            return false;
        value.name = std::string(line.substr(firstTab + 1, secondTab - firstTab - 1));
        const std::string_view hex = line.substr(secondTab + 1);
        if (hex.size() % 2 != 0) return false;
        for (std::size_t i = 0; i < hex.size(); i += 2) {
            const int high = hexValue(hex[i]), low = hexValue(hex[i + 1]);
            if (high < 0 || low < 0) return false;
            value.data.push_back(static_cast<std::uint8_t>(high << 4 | low));
        }
        values.push_back(std::move(value));
    }
    return true;
}

class FileRegistry : public Registry {
public:
    long setValues(const std::string& keyPath, const std::vector<RegistryValue>& values) override {
        const std::string file = fileForKey(keyPath);
        if (file.empty()) return ENOENT;
        for (const RegistryValue& value : values)
            if (value.name.find_first_of("\t\n") != std::string::npos) return EINVAL;
        if (!createFolders(splitPath(file).folder)) return errno ? errno : EACCES;

        // Values not named in this call keep what they held, as in a registry key.
        std::vector<RegistryValue> merged;
        std::vector<std::uint8_t> existing;
        if (!readWholeFile(file, existing, kLongestSettingsFile) || !parse(existing, merged)) merged.clear();
        for (const RegistryValue& value : values) {
            bool replaced = false;
            for (RegistryValue& old : merged)
                if (old.name == value.name) {
                    old = value;
                    replaced = true;
                }
            if (!replaced) merged.push_back(value);
        }
        return writeFileAtomically(file, serialise(merged)) ? 0 : EIO;
    }

    long getValues(const std::string& keyPath, std::vector<RegistryValue>& values) override {
        values.clear();
        const std::string file = fileForKey(keyPath);
        std::vector<std::uint8_t> bytes;
        if (file.empty() || !readWholeFile(file, bytes, kLongestSettingsFile)) return ENOENT;
        if (!parse(bytes, values)) {
            values.clear();  // a damaged file holds no values
            return EIO;
        }
        return 0;
    }

    void removeKey(const std::string& keyPath) override {
        const std::string file = fileForKey(keyPath);
        if (!file.empty()) std::remove(file.c_str());
    }
};

}  // namespace

Registry& systemRegistry() {
    static FileRegistry registry;
    return registry;
}

}  // namespace os
