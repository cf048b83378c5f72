// The binary as the loader sees it: how long it takes to load and create,
// what it exports and which libraries it needs, and what a Windows binary
// says about itself in its version resource.
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <set>

#if defined(_WIN32)
#include <windows.h>
#endif

#include "tools/validate/BinaryImage.h"
#include "tools/validate/Check.h"
#include "tools/validate/Rig.h"
#include "tools/validate/Sanitizers.h"

namespace validate {

namespace {

constexpr double kLoadBudgetMs = 100.0;

double millisecondsSince(std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
}

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

bool startsWith(const std::string& text, const char* prefix) { return text.rfind(prefix, 0) == 0; }

// One load, one instance, one block of audio, and everything released again.
void loadCreateAndRelease(CheckContext& context, int round) {
    const auto start = std::chrono::steady_clock::now();
    host::LoadedLibrary library;
    if (!library.open(context.pluginPath)) {
        context.fail(format("load %d: %s", round, library.error().c_str()));
        return;
    }
    const double loadMs = millisecondsSince(start);
    const auto created = std::chrono::steady_clock::now();
    std::string error;
    auto plugin = host::HostedPlugin::create(library, {}, &error);
    const double createMs = millisecondsSince(created);
    if (!plugin) {
        context.fail(format("load %d: no instance: %s", round, error.c_str()));
        return;
    }
    context.note(format("load %d: loading %.1f ms, creating an instance %.1f ms", round, loadMs, createMs));
    // Under a sanitizer every allocation and access is instrumented, so the
    // times say nothing about the plug-in; they are shown, not judged.
    if (round == 1 && !WARMDIAL_VALIDATE_SANITIZED && loadMs + createMs >= kLoadBudgetMs)
        context.fail(format("loading took %.1f ms and creating an instance %.1f ms: together %.0f ms or more", loadMs,
                            createMs, kLoadBudgetMs));

    plugin->setSampleRate(44100.0f);
    plugin->resume();
    float left[64] = {}, right[64] = {};
    float* channels[2] = {left, right};
    plugin->processReplacing(channels, channels, 64);
    plugin->suspend();
    plugin.reset();
}

// A host has the system's libraries loaded long before it loads a plug-in;
// the time the plug-in's load takes is its own. (Under wine the first load
// of the window libraries alone can take longer than the whole budget.)
void loadSystemLibrariesFirst(CheckContext& context) {
#if defined(_WIN32)
    BinaryImage image;
    std::string error;
    if (!readBinaryImage(context.pluginPath, image, error)) return;
    for (const std::string& library : image.neededLibraries) LoadLibraryA(library.c_str());
#else
    (void)context;  // libc and libm came with the validator itself
#endif
}

}  // namespace

void checkLoadTime(CheckContext& context) {
    // The first round pays for the cold load, as the host's scan does; the
    // second shows that unloading leaves nothing behind that a new load trips on.
    loadSystemLibrariesFirst(context);
    loadCreateAndRelease(context, 1);
    loadCreateAndRelease(context, 2);
}

void checkExports(CheckContext& context) {
    BinaryImage image;
    std::string error;
    if (!readBinaryImage(context.pluginPath, image, error)) return context.fail(error);

    std::set<std::string> unexpected;
    const ExportedName* entry = nullptr;
    const ExportedName* mainAlias = nullptr;
    for (const ExportedName& symbol : image.exports) {
        if (symbol.name == "VSTPluginMain")
            entry = &symbol;
        else if (symbol.name == "main")
            mainAlias = &symbol;
        else
            unexpected.insert(symbol.name);
    }
    if (!entry) context.fail("VSTPluginMain is not exported");
    if (!mainAlias) context.fail("main is not exported (older hosts look for it)");
    if (entry && mainAlias && entry->address != mainAlias->address)
        context.fail("VSTPluginMain and main are two functions, not one under two names");
    if (!unexpected.empty()) {
        std::string names;
        int shown = 0;
        for (const std::string& name : unexpected) {
            if (shown++ == 8) {
                names += ", ...";
                break;
            }
            names += (names.empty() ? "" : ", ") + name;
        }
        context.fail(format("%zu more names are exported: %s", unexpected.size(), names.c_str()));
    }

    // What the loader itself finds must agree with the file.
    host::LoadedLibrary* library = pluginLibrary(context);
    if (library && library->symbol("VSTPluginMain") != library->symbol("main"))
        context.fail("the loader resolves VSTPluginMain and main to different addresses");
}

void checkLinkedLibraries(CheckContext& context) {
    BinaryImage image;
    std::string error;
    if (!readBinaryImage(context.pluginPath, image, error)) return context.fail(error);

    for (const std::string& library : image.neededLibraries) {
        const std::string name = lowerCase(library);
        if (image.format == BinaryImage::Format::elf) {
            bool allowed = startsWith(name, "libc.so.") || startsWith(name, "libm.so.") || startsWith(name, "ld-linux");
            if (context.sharedRuntime)
                allowed = allowed || startsWith(name, "libstdc++.so.") || startsWith(name, "libgcc_s.so.");
            // A sanitized plug-in needs the sanitizer's runtime, which this validator then carries too.
            if (WARMDIAL_VALIDATE_SANITIZED)
                allowed = allowed || startsWith(name, "libasan.so") || startsWith(name, "libubsan.so") ||
                          startsWith(name, "libtsan.so") || startsWith(name, "liblsan.so");
            if (!allowed) context.fail(library + " is needed: the plug-in may need only libc, libm and the loader");
            continue;
        }
        // Windows: the runtimes of the compiler are not on users' machines;
        // what every Windows has is.
        if (startsWith(name, "libstdc++") || startsWith(name, "libgcc_s") || startsWith(name, "libwinpthread")) {
            context.fail(library + " is imported: the compiler's runtime must be linked in");
            continue;
        }
        static const std::set<std::string> kSystemLibraries = {
            "kernel32.dll", "msvcrt.dll",   "user32.dll",   "gdi32.dll",   "advapi32.dll", "ole32.dll",
            "oleaut32.dll", "comdlg32.dll", "shell32.dll",  "shlwapi.dll", "comctl32.dll", "uxtheme.dll",
            "dwmapi.dll",   "winmm.dll",    "imm32.dll",    "ntdll.dll",   "version.dll",  "ws2_32.dll",
            "msimg32.dll",  "gdiplus.dll",  "opengl32.dll", "ucrtbase.dll"};
        if (!kSystemLibraries.count(name) && !startsWith(name, "api-ms-win-"))
            context.fail(library + " is imported, and it is not a library that every Windows has");
    }
}

std::string versionText(const std::uint16_t (&parts)[4]) {
    return format("%u.%u.%u.%u", parts[0], parts[1], parts[2], parts[3]);
}

void checkVersionResource(CheckContext& context) {
    BinaryImage image;
    std::string error;
    if (!readBinaryImage(context.pluginPath, image, error)) return context.fail(error);
    if (image.format != BinaryImage::Format::pe) return context.note("not a Windows binary: no version resource");
    const VersionResource& version = image.version;
    if (!version.present) return context.fail("the DLL has no version resource (Explorer shows no details)");
    for (const char* key :
         {"ProductName", "CompanyName", "FileDescription", "FileVersion", "ProductVersion", "LegalCopyright"}) {
        const auto found = version.strings.find(key);
        if (found == version.strings.end() || found->second.empty())
            context.fail(format("the version resource has no %s", key));
    }
    if (version.fileType != 2)
        context.fail(format("the version resource's file type is %u, not 2 (a DLL)", version.fileType));
    // The numbers (what installers compare) and the texts (what users read) must agree.
    const auto numbersAgree = [&](const char* key, const std::uint16_t(&parts)[4]) {
        const auto found = version.strings.find(key);
        if (found == version.strings.end()) return;
        const std::string numbers = versionText(parts);
        if (numbers != found->second && numbers != found->second + ".0")
            context.fail(format("%s says %s, its number %s", key, found->second.c_str(), numbers.c_str()));
    };
    numbersAgree("FileVersion", version.fileVersion);
    numbersAgree("ProductVersion", version.productVersion);
    context.note(format("version %s, %s", versionText(version.fileVersion).c_str(),
                        version.strings.count("FileDescription") ? version.strings.at("FileDescription").c_str() : ""));
}

void printVersionResource(const std::string& path) {
    BinaryImage image;
    std::string error;
    if (!readBinaryImage(path, image, error)) {
        std::fprintf(stderr, "warmdial-validate: %s\n", error.c_str());
        std::exit(1);
    }
    if (!image.version.present) {
        std::fprintf(stderr, "warmdial-validate: %s has no version resource\n", path.c_str());
        std::exit(1);
    }
    std::printf("FileVersion#=%s\nProductVersion#=%s\nFileType#=%u\nLanguage#=%s\n",
                versionText(image.version.fileVersion).c_str(), versionText(image.version.productVersion).c_str(),
                image.version.fileType, image.version.language.c_str());
    for (const auto& [key, value] : image.version.strings) std::printf("%s=%s\n", key.c_str(), value.c_str());
    std::exit(0);
}

}  // namespace validate
