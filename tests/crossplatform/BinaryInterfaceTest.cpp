// The Windows plug-in DLL as a host meets it before any opcode is sent: the
// names in its export table, the DLLs in its import table, and the calling
// convention of the functions it hands out (cdecl throughout, as VST 2.4 on
// Windows has it). The tables are read from the file itself.
#include <gtest/gtest.h>

#include <algorithm>
#include <bit>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "platform/vst/VstInterface.h"
#include "tools/host/LoadedLibrary.h"

namespace {

// --------------------------------------------------------- the file's tables

/** The parts of a PE image this test reads: its sections and two directories. */
class PortableExecutable {
public:
    explicit PortableExecutable(const std::string& path) {
        std::ifstream file(path, std::ios::binary);
        bytes.assign(std::istreambuf_iterator<char>(file), std::istreambuf_iterator<char>());
        if (bytes.size() < 0x40) return;
        const std::uint32_t header = u32(0x3c);
        if (header + 24 > bytes.size() || std::memcmp(&bytes[header], "PE\0\0", 4) != 0) return;
        machine = u16(header + 4);
        const std::uint32_t sectionCount = u16(header + 6);
        const std::uint32_t optionalSize = u16(header + 20);
        const std::uint32_t optional = header + 24;
        const std::uint16_t magic = u16(optional);
        const std::uint32_t directories = optional + (magic == 0x20b ? 112 : 96);
        exportDirectory = u32(directories + 0 * 8);
        importDirectory = u32(directories + 1 * 8);
        const std::uint32_t sectionTable = optional + optionalSize;
        for (std::uint32_t i = 0; i < sectionCount; ++i) {
            const std::uint32_t s = sectionTable + i * 40;
            sections.push_back({u32(s + 12), std::max(u32(s + 8), u32(s + 16)), u32(s + 20)});
        }
        valid = true;
    }

    bool valid = false;
    std::uint16_t machine = 0;

    std::vector<std::string> exportedNames() const {
        std::vector<std::string> names;
        if (!exportDirectory) return names;
        const std::uint32_t dir = offsetOf(exportDirectory);
        const std::uint32_t count = u32(dir + 24);
        const std::uint32_t nameTable = offsetOf(u32(dir + 32));
        for (std::uint32_t i = 0; i < count; ++i) names.push_back(stringAt(u32(nameTable + 4 * i)));
        return names;
    }

    /** The address each exported name leads to, in the order of exportedNames(). */
    std::vector<std::uint32_t> exportedAddresses() const {
        std::vector<std::uint32_t> addresses;
        if (!exportDirectory) return addresses;
        const std::uint32_t dir = offsetOf(exportDirectory);
        const std::uint32_t count = u32(dir + 24);
        const std::uint32_t functions = offsetOf(u32(dir + 28));
        const std::uint32_t ordinals = offsetOf(u32(dir + 36));
        for (std::uint32_t i = 0; i < count; ++i) addresses.push_back(u32(functions + 4 * u16(ordinals + 2 * i)));
        return addresses;
    }

    std::vector<std::string> importedLibraries() const {
        std::vector<std::string> names;
        if (!importDirectory) return names;
        for (std::uint32_t entry = offsetOf(importDirectory); u32(entry + 12) != 0; entry += 20)
            names.push_back(stringAt(u32(entry + 12)));
        return names;
    }

private:
    struct Section {
        std::uint32_t address, size, fileOffset;
    };

    std::uint32_t offsetOf(std::uint32_t rva) const {
        for (const Section& s : sections)
            if (rva >= s.address && rva < s.address + s.size) return rva - s.address + s.fileOffset;
        return 0;
    }
    std::uint16_t u16(std::uint32_t at) const {
        return at + 2 <= bytes.size() ? static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8) : 0;
    }
    std::uint32_t u32(std::uint32_t at) const { return u16(at) | static_cast<std::uint32_t>(u16(at + 2)) << 16; }
    std::string stringAt(std::uint32_t rva) const {
        std::string text;
        for (std::uint32_t at = offsetOf(rva); at && at < bytes.size() && bytes[at]; ++at)
            text.push_back(static_cast<char>(bytes[at]));
        return text;
    }

    std::vector<unsigned char> bytes;
    std::uint32_t exportDirectory = 0, importDirectory = 0;
    std::vector<Section> sections;
};

std::string lowerCase(std::string text) {
    std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
    return text;
}

TEST(BinaryInterfaceTest, ExportsTheEntryPointUnderItsTwoUndecoratedNamesAndNothingElse) {
    const PortableExecutable dll(WARMDIAL_PLUGIN_PATH);
    ASSERT_TRUE(dll.valid) << WARMDIAL_PLUGIN_PATH << " is not a PE image";
    EXPECT_EQ(dll.machine, sizeof(void*) == 4 ? 0x14c : 0x8664) << "built for another processor than this test";

    std::vector<std::string> names = dll.exportedNames();
    const std::vector<std::uint32_t> addresses = dll.exportedAddresses();
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"VSTPluginMain", "main"}));
    ASSERT_EQ(addresses.size(), 2u);
    EXPECT_EQ(addresses[0], addresses[1]) << "the two names lead to different code";
}

TEST(BinaryInterfaceTest, ImportsOnlyLibrariesEveryWindowsHas) {
    // A DLL of the compiler's own runtime (libstdc++-6.dll, libgcc_s_*.dll,
    // libwinpthread-1.dll) is on no user's machine: the host would fail to
    // load the plug-in without saying why.
    const std::set<std::string> systemLibraries = {"kernel32.dll", "msvcrt.dll",   "user32.dll",   "gdi32.dll",
                                                   "advapi32.dll", "ole32.dll",    "oleaut32.dll", "comdlg32.dll",
                                                   "shell32.dll",  "comctl32.dll", "shlwapi.dll",  "winmm.dll"};
    const PortableExecutable dll(WARMDIAL_PLUGIN_PATH);
    ASSERT_TRUE(dll.valid);
    const std::vector<std::string> imports = dll.importedLibraries();
    EXPECT_FALSE(imports.empty());
    for (const std::string& library : imports)
        EXPECT_TRUE(systemLibraries.count(lowerCase(library))) << "imports " << library;
}

// ------------------------------------------------------ the calling convention

// The interface types as a Windows host declares them, written out here
// independently of the plug-in's own header.
using CdeclHostCallback = vst::IntPtr(__cdecl*)(vst::AEffect*, vst::Int32, vst::Int32, vst::IntPtr, void*, float);
using CdeclEntry = vst::AEffect*(__cdecl*)(CdeclHostCallback);
using CdeclDispatcher = vst::IntPtr(__cdecl*)(vst::AEffect*, vst::Int32, vst::Int32, vst::IntPtr, void*, float);
using CdeclProcess = void(__cdecl*)(vst::AEffect*, float**, float**, vst::Int32);
using CdeclProcessDouble = void(__cdecl*)(vst::AEffect*, double**, double**, vst::Int32);
using CdeclSetParameter = void(__cdecl*)(vst::AEffect*, vst::Int32, float);
using CdeclGetParameter = float(__cdecl*)(vst::AEffect*, vst::Int32);
static_assert(std::is_same_v<vst::HostCallback, CdeclHostCallback>);
static_assert(std::is_same_v<vst::EntryProc, CdeclEntry>);
static_assert(std::is_same_v<vst::DispatcherProc, CdeclDispatcher>);
static_assert(std::is_same_v<vst::ProcessProc, CdeclProcess>);
static_assert(std::is_same_v<vst::ProcessDoubleProc, CdeclProcessDouble>);
static_assert(std::is_same_v<vst::SetParameterProc, CdeclSetParameter>);
static_assert(std::is_same_v<vst::GetParameterProc, CdeclGetParameter>);

#if defined(__i386__)
// Only 32-bit Windows has a choice of conventions to get wrong; on 64-bit
// Windows there is one, and the types above are all there is to check.

vst::IntPtr __cdecl answerAsAHost(vst::AEffect*, vst::Int32 opcode, vst::Int32, vst::IntPtr, void*, float) {
    return opcode == vst::audioMasterVersion ? 2400 : 0;  // every pin connected
}

struct StackCall {
    const void* function;
    const std::uint32_t* words;
    std::uint32_t count;
    std::uint32_t padding;  // brings the stack pointer to the wanted offset from 16-byte alignment
};

struct CallResult {
    std::uint32_t returned;
    std::uint32_t bytesPoppedByCallee;
};

/**
 * Calls a function with the given argument words on a stack whose pointer,
 * at the call, sits misalignment bytes past a 16-byte boundary (the host's
 * compiler need not keep more than 4-byte alignment), and measures how many
 * argument bytes the callee took off the stack: none for cdecl, where the
 * caller cleans up; all of them for stdcall.
 */
CallResult callOnTheStack(const void* function, std::vector<std::uint32_t> words, std::uint32_t misalignment) {
    const auto count = static_cast<std::uint32_t>(words.size());
    const StackCall call{function, words.data(), count, (0u - (misalignment + 4u * count)) & 15u};
    CallResult result;
    asm volatile(
        "movl %%esp, %%esi\n\t"
        "andl $-16, %%esp\n\t"
        "subl 12(%%ebx), %%esp\n\t"
        "movl 8(%%ebx), %%ecx\n\t"
        "movl 4(%%ebx), %%edx\n\t"
        "1:\n\t"
        "testl %%ecx, %%ecx\n\t"
        "jz 2f\n\t"
        "pushl -4(%%edx,%%ecx,4)\n\t"
        "decl %%ecx\n\t"
        "jmp 1b\n\t"
        "2:\n\t"
        "movl %%esp, %%edi\n\t"
        "call *(%%ebx)\n\t"
        "movl %%esp, %%ecx\n\t"
        "subl %%edi, %%ecx\n\t"
        "movl %%esi, %%esp\n\t"
        : "=a"(result.returned), "=c"(result.bytesPoppedByCallee)
        : "b"(&call)
        : "edx", "esi", "edi", "memory", "cc", "xmm0", "xmm1", "xmm2", "xmm3", "xmm4", "xmm5", "xmm6", "xmm7");
    return result;
}

std::uint32_t word(const void* pointer) {
    return static_cast<std::uint32_t>(reinterpret_cast<std::uintptr_t>(pointer));
}
std::uint32_t word(std::int32_t value) { return static_cast<std::uint32_t>(value); }
std::uint32_t word(float value) { return std::bit_cast<std::uint32_t>(value); }

TEST(BinaryInterfaceTest, EveryFunctionHandedToTheHostLeavesTheStackToTheCallerAtAnyAlignment) {
    host::LoadedLibrary library;
    ASSERT_TRUE(library.open(WARMDIAL_PLUGIN_PATH)) << library.error();
    for (const char* name : {"VSTPluginMain", "main"}) {
        const void* entry = library.symbol(name);
        ASSERT_NE(entry, nullptr) << name;
        for (std::uint32_t misalignment : {0u, 4u, 8u, 12u}) {
            SCOPED_TRACE(std::string(name) + ", stack " + std::to_string(misalignment) + " bytes past 16");
            const CdeclHostCallback host = answerAsAHost;
            const CallResult created = callOnTheStack(entry, {word(reinterpret_cast<const void*>(host))}, misalignment);
            EXPECT_EQ(created.bytesPoppedByCallee, 0u);
            auto* effect = reinterpret_cast<vst::AEffect*>(static_cast<std::uintptr_t>(created.returned));
            ASSERT_NE(effect, nullptr);
            ASSERT_EQ(effect->magic, vst::kEffectMagic);

            const void* dispatcher = reinterpret_cast<const void*>(effect->dispatcher);
            auto dispatch = [&](vst::Int32 opcode, vst::Int32 value) {
                return callOnTheStack(
                    dispatcher, {word(effect), word(opcode), 0u, word(value), word(nullptr), word(0.0f)}, misalignment);
            };
            const CallResult version = dispatch(vst::effGetVstVersion, 0);
            EXPECT_EQ(version.bytesPoppedByCallee, 0u);
            EXPECT_EQ(version.returned, 2400u);

            // Off mode copies its input exactly, so the outputs show whether
            // the process calls found their arguments where cdecl puts them.
            const CallResult setToOff = callOnTheStack(reinterpret_cast<const void*>(effect->setParameter),
                                                       {word(effect), word(0), word(0.0f)}, misalignment);
            EXPECT_EQ(setToOff.bytesPoppedByCallee, 0u);
            dispatch(vst::effMainsChanged, 1);  // resume

            float floatIn[2][16], floatOut[2][16] = {};
            double doubleIn[2][16], doubleOut[2][16] = {};
            for (int k = 0; k < 16; ++k) {
                floatIn[0][k] = doubleIn[0][k] = 0.125 * k - 1.0;
                floatIn[1][k] = doubleIn[1][k] = 0.5 - 0.0625 * k;
            }
            float* floatInputs[2] = {floatIn[0], floatIn[1]};
            float* floatOutputs[2] = {floatOut[0], floatOut[1]};
            double* doubleInputs[2] = {doubleIn[0], doubleIn[1]};
            double* doubleOutputs[2] = {doubleOut[0], doubleOut[1]};
            const CallResult single =
                callOnTheStack(reinterpret_cast<const void*>(effect->processReplacing),
                               {word(effect), word(floatInputs), word(floatOutputs), word(16)}, misalignment);
            const CallResult twice =
                callOnTheStack(reinterpret_cast<const void*>(effect->processDoubleReplacing),
                               {word(effect), word(doubleInputs), word(doubleOutputs), word(16)}, misalignment);
            EXPECT_EQ(single.bytesPoppedByCallee, 0u);
            EXPECT_EQ(twice.bytesPoppedByCallee, 0u);
            EXPECT_EQ(std::memcmp(floatIn, floatOut, sizeof floatIn), 0);
            EXPECT_EQ(std::memcmp(doubleIn, doubleOut, sizeof doubleIn), 0);

            const CallResult closed = dispatch(vst::effClose, 0);
            EXPECT_EQ(closed.bytesPoppedByCallee, 0u);
        }
    }
}

#endif

}  // namespace
