/*
 * Counts a plug-in's calls by redirecting the import table of its DLL. prepare finds the module
 * from one of its functions, and patchImports compares each imported name with the hooks table,
 * saves the address it finds and puts the hook there instead. From then on a call by the plug-in
 * enters the hook, which passes its kind and name to note and goes on to the saved address.
 * beginWatch and endWatch set the thread-local slot that decides whether note counts, and tally
 * reads the shared counters. Calls that do not go through the patched table are not seen.
 */
#include <windows.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "tools/validate/AudioThreadWatch.h"

namespace validate::watch {

namespace {

// kKinds only gives the second dimension of counts its size, so it has to stay last.
enum Kind { kAllocation, kLock, kSystemCall, kKinds };

// Zero at the start and never reset, so several watches of one slot add up.
std::atomic<long> counts[kSlots][kKinds];
// Points at the string literals the hooks pass in, so nothing is copied or freed. Null means that
// no system call has been recorded for the slot yet.
std::atomic<const char*> firstSystemCall[kSlots];

// The hooks stay in place for every thread that runs the plug-in's code; at -1 a thread passes
// through them uncounted.
thread_local int watchedSlot = -1;

// Called from every hook, the allocator's and the locks' included, so it uses atomics alone and
// keeps the name as a pointer. The name matters only for system calls. The slot is not checked
// against kSlots.
void note(Kind kind, const char* name) {
    const int slot = watchedSlot;
    if (slot < 0) return;
    // The addition stands first in the condition so that it happens for every kind. It returns the
    // earlier value: with Sleep followed by SetEvent, Sleep sees 0 and leaves its name, SetEvent
    // sees 1 and changes nothing.
    if (counts[slot][kind].fetch_add(1, std::memory_order_relaxed) == 0 && kind == kSystemCall)
        firstSystemCall[slot].store(name, std::memory_order_relaxed);
}

// One row of the table patchImports searches. The name must be spelled exactly as in the import
// table, and original points at the variable the hook calls through. That variable is null until
// the import is patched, which does no harm because the hook is reached only through a patched
// slot. A new WARMDIAL_HOOK takes effect only once it has its WARMDIAL_HOOK_ENTRY as well.
struct Hook {
    const char* name;
    void* replacement;
    void** original;
};

// Each hook counts, then calls what the import table held before.
#define WARMDIAL_HOOK(kind, Return, Convention, name, Parameters, Arguments) \
    using name##Function = Return(Convention*) Parameters;                   \
    name##Function original_##name = nullptr;                                \
    Return Convention hook_##name Parameters {                               \
        note(kind, #name);                                                   \
        return original_##name Arguments;                                    \
    }

// The C runtime's allocator and output.
WARMDIAL_HOOK(kAllocation, void*, __cdecl, malloc, (size_t size), (size))
WARMDIAL_HOOK(kAllocation, void*, __cdecl, calloc, (size_t count, size_t size), (count, size))
WARMDIAL_HOOK(kAllocation, void*, __cdecl, realloc, (void* pointer, size_t size), (pointer, size))
WARMDIAL_HOOK(kAllocation, void, __cdecl, free, (void* pointer), (pointer))
WARMDIAL_HOOK(kAllocation, void*, __cdecl, _aligned_malloc, (size_t size, size_t alignment), (size, alignment))
WARMDIAL_HOOK(kAllocation, void*, __cdecl, _aligned_realloc, (void* pointer, size_t size, size_t alignment),
              (pointer, size, alignment))
WARMDIAL_HOOK(kAllocation, void, __cdecl, _aligned_free, (void* pointer), (pointer))
WARMDIAL_HOOK(kAllocation, char*, __cdecl, _strdup, (const char* text), (text))
WARMDIAL_HOOK(kSystemCall, size_t, __cdecl, fwrite, (const void* data, size_t size, size_t count, FILE* file),
              (data, size, count, file))
WARMDIAL_HOOK(kSystemCall, int, __cdecl, fputs, (const char* text, FILE* file), (text, file))
WARMDIAL_HOOK(kSystemCall, int, __cdecl, puts, (const char* text), (text))
WARMDIAL_HOOK(kSystemCall, int, __cdecl, fflush, (FILE * file), (file))
WARMDIAL_HOOK(kSystemCall, FILE*, __cdecl, fopen, (const char* path, const char* mode), (path, mode))
WARMDIAL_HOOK(kSystemCall, int, __cdecl, _write, (int handle, const void* data, unsigned size), (handle, data, size))

// The system's memory.
WARMDIAL_HOOK(kAllocation, LPVOID, WINAPI, HeapAlloc, (HANDLE heap, DWORD flags, SIZE_T size), (heap, flags, size))
WARMDIAL_HOOK(kAllocation, LPVOID, WINAPI, HeapReAlloc, (HANDLE heap, DWORD flags, LPVOID pointer, SIZE_T size),
              (heap, flags, pointer, size))
WARMDIAL_HOOK(kAllocation, BOOL, WINAPI, HeapFree, (HANDLE heap, DWORD flags, LPVOID pointer), (heap, flags, pointer))
WARMDIAL_HOOK(kAllocation, LPVOID, WINAPI, VirtualAlloc, (LPVOID address, SIZE_T size, DWORD type, DWORD protect),
              (address, size, type, protect))
WARMDIAL_HOOK(kAllocation, BOOL, WINAPI, VirtualFree, (LPVOID address, SIZE_T size, DWORD type), (address, size, type))
WARMDIAL_HOOK(kAllocation, HLOCAL, WINAPI, LocalAlloc, (UINT flags, SIZE_T size), (flags, size))
WARMDIAL_HOOK(kAllocation, HGLOBAL, WINAPI, GlobalAlloc, (UINT flags, SIZE_T size), (flags, size))

// Locks and waits.
WARMDIAL_HOOK(kLock, void, WINAPI, EnterCriticalSection, (LPCRITICAL_SECTION section), (section))
WARMDIAL_HOOK(kLock, BOOL, WINAPI, TryEnterCriticalSection, (LPCRITICAL_SECTION section), (section))
WARMDIAL_HOOK(kLock, void, WINAPI, AcquireSRWLockExclusive, (PSRWLOCK lock), (lock))
WARMDIAL_HOOK(kLock, void, WINAPI, AcquireSRWLockShared, (PSRWLOCK lock), (lock))
WARMDIAL_HOOK(kLock, BOOLEAN, WINAPI, TryAcquireSRWLockExclusive, (PSRWLOCK lock), (lock))
WARMDIAL_HOOK(kLock, BOOLEAN, WINAPI, TryAcquireSRWLockShared, (PSRWLOCK lock), (lock))
WARMDIAL_HOOK(kLock, DWORD, WINAPI, WaitForSingleObject, (HANDLE object, DWORD milliseconds), (object, milliseconds))
WARMDIAL_HOOK(kLock, DWORD, WINAPI, WaitForSingleObjectEx, (HANDLE object, DWORD milliseconds, BOOL alertable),
              (object, milliseconds, alertable))
WARMDIAL_HOOK(kLock, DWORD, WINAPI, WaitForMultipleObjects,
              (DWORD count, const HANDLE* objects, BOOL all, DWORD milliseconds), (count, objects, all, milliseconds))
WARMDIAL_HOOK(kLock, BOOL, WINAPI, SleepConditionVariableCS,
              (PCONDITION_VARIABLE condition, PCRITICAL_SECTION section, DWORD milliseconds),
              (condition, section, milliseconds))
WARMDIAL_HOOK(kLock, BOOL, WINAPI, SleepConditionVariableSRW,
              (PCONDITION_VARIABLE condition, PSRWLOCK lock, DWORD milliseconds, ULONG flags),
              (condition, lock, milliseconds, flags))

// Into the kernel: sleeping, signalling, files, the registry.
WARMDIAL_HOOK(kSystemCall, void, WINAPI, Sleep, (DWORD milliseconds), (milliseconds))
WARMDIAL_HOOK(kSystemCall, DWORD, WINAPI, SleepEx, (DWORD milliseconds, BOOL alertable), (milliseconds, alertable))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, SwitchToThread, (), ())
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, SetEvent, (HANDLE event), (event))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, ResetEvent, (HANDLE event), (event))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, ReleaseSemaphore, (HANDLE semaphore, LONG count, LPLONG previous),
              (semaphore, count, previous))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, ReleaseMutex, (HANDLE mutex), (mutex))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, WriteFile,
              (HANDLE file, LPCVOID data, DWORD size, LPDWORD written, LPOVERLAPPED overlapped),
              (file, data, size, written, overlapped))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, ReadFile,
              (HANDLE file, LPVOID data, DWORD size, LPDWORD read, LPOVERLAPPED overlapped),
              (file, data, size, read, overlapped))
WARMDIAL_HOOK(kSystemCall, HANDLE, WINAPI, CreateFileA,
              (LPCSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
               HANDLE model),
              (path, access, share, security, disposition, flags, model))
WARMDIAL_HOOK(kSystemCall, HANDLE, WINAPI, CreateFileW,
              (LPCWSTR path, DWORD access, DWORD share, LPSECURITY_ATTRIBUTES security, DWORD disposition, DWORD flags,
               HANDLE model),
              (path, access, share, security, disposition, flags, model))
WARMDIAL_HOOK(kSystemCall, BOOL, WINAPI, CloseHandle, (HANDLE object), (object))
WARMDIAL_HOOK(kSystemCall, void, WINAPI, OutputDebugStringA, (LPCSTR text), (text))
WARMDIAL_HOOK(kSystemCall, LSTATUS, WINAPI, RegOpenKeyExA,
              (HKEY key, LPCSTR subKey, DWORD options, REGSAM access, PHKEY result),
              (key, subKey, options, access, result))
WARMDIAL_HOOK(kSystemCall, LSTATUS, WINAPI, RegQueryValueExA,
              (HKEY key, LPCSTR name, LPDWORD reserved, LPDWORD type, LPBYTE data, LPDWORD size),
              (key, name, reserved, type, data, size))
WARMDIAL_HOOK(kSystemCall, LSTATUS, WINAPI, RegSetValueExA,
              (HKEY key, LPCSTR name, DWORD reserved, DWORD type, const BYTE* data, DWORD size),
              (key, name, reserved, type, data, size))
WARMDIAL_HOOK(kSystemCall, LSTATUS, WINAPI, RegCloseKey, (HKEY key), (key))

#define WARMDIAL_HOOK_ENTRY(name) \
    { #name, reinterpret_cast < void*>(hook_##name), reinterpret_cast < void**>(&original_##name) }

Hook hooks[] = {
    WARMDIAL_HOOK_ENTRY(malloc),
    WARMDIAL_HOOK_ENTRY(calloc),
    WARMDIAL_HOOK_ENTRY(realloc),
    WARMDIAL_HOOK_ENTRY(free),
    WARMDIAL_HOOK_ENTRY(_aligned_malloc),
    WARMDIAL_HOOK_ENTRY(_aligned_realloc),
    WARMDIAL_HOOK_ENTRY(_aligned_free),
    WARMDIAL_HOOK_ENTRY(_strdup),
    WARMDIAL_HOOK_ENTRY(fwrite),
    WARMDIAL_HOOK_ENTRY(fputs),
    WARMDIAL_HOOK_ENTRY(puts),
    WARMDIAL_HOOK_ENTRY(fflush),
    WARMDIAL_HOOK_ENTRY(fopen),
    WARMDIAL_HOOK_ENTRY(_write),
    WARMDIAL_HOOK_ENTRY(HeapAlloc),
    WARMDIAL_HOOK_ENTRY(HeapReAlloc),
    WARMDIAL_HOOK_ENTRY(HeapFree),
    WARMDIAL_HOOK_ENTRY(VirtualAlloc),
    WARMDIAL_HOOK_ENTRY(VirtualFree),
    WARMDIAL_HOOK_ENTRY(LocalAlloc),
    WARMDIAL_HOOK_ENTRY(GlobalAlloc),
    WARMDIAL_HOOK_ENTRY(EnterCriticalSection),
    WARMDIAL_HOOK_ENTRY(TryEnterCriticalSection),
    WARMDIAL_HOOK_ENTRY(AcquireSRWLockExclusive),
    WARMDIAL_HOOK_ENTRY(AcquireSRWLockShared),
    WARMDIAL_HOOK_ENTRY(TryAcquireSRWLockExclusive),
    WARMDIAL_HOOK_ENTRY(TryAcquireSRWLockShared),
    WARMDIAL_HOOK_ENTRY(WaitForSingleObject),
    WARMDIAL_HOOK_ENTRY(WaitForSingleObjectEx),
    WARMDIAL_HOOK_ENTRY(WaitForMultipleObjects),
    WARMDIAL_HOOK_ENTRY(SleepConditionVariableCS),
    WARMDIAL_HOOK_ENTRY(SleepConditionVariableSRW),
    WARMDIAL_HOOK_ENTRY(Sleep),
    WARMDIAL_HOOK_ENTRY(SleepEx),
    WARMDIAL_HOOK_ENTRY(SwitchToThread),
    WARMDIAL_HOOK_ENTRY(SetEvent),
    WARMDIAL_HOOK_ENTRY(ResetEvent),
    WARMDIAL_HOOK_ENTRY(ReleaseSemaphore),
    WARMDIAL_HOOK_ENTRY(ReleaseMutex),
    WARMDIAL_HOOK_ENTRY(WriteFile),
    WARMDIAL_HOOK_ENTRY(ReadFile),
    WARMDIAL_HOOK_ENTRY(CreateFileA),
    WARMDIAL_HOOK_ENTRY(CreateFileW),
    WARMDIAL_HOOK_ENTRY(CloseHandle),
    WARMDIAL_HOOK_ENTRY(OutputDebugStringA),
    WARMDIAL_HOOK_ENTRY(RegOpenKeyExA),
    WARMDIAL_HOOK_ENTRY(RegQueryValueExA),
    WARMDIAL_HOOK_ENTRY(RegSetValueExA),
    WARMDIAL_HOOK_ENTRY(RegCloseKey),
};

// Points each import the DLL has of a hooked function at the hook.
int patchImports(HMODULE module) {
    // A module handle is the address at which the image is loaded. The headers hold offsets from
    // it, so each one below is added to base before use.
    auto* base = reinterpret_cast<BYTE*>(module);
    const auto* dos = reinterpret_cast<const IMAGE_DOS_HEADER*>(base);
    const auto* nt = reinterpret_cast<const IMAGE_NT_HEADERS*>(base + dos->e_lfanew);
    const IMAGE_DATA_DIRECTORY& imports = nt->OptionalHeader.DataDirectory[IMAGE_DIRECTORY_ENTRY_IMPORT];
    // A DLL without an import directory gives 0, which prepare reports in its text and not as a
    // failure.
    if (!imports.VirtualAddress) return 0;
    int patched = 0;
    // The list of libraries carries no length; it ends with an entry whose Name is 0.
    for (auto* library = reinterpret_cast<IMAGE_IMPORT_DESCRIPTOR*>(base + imports.VirtualAddress); library->Name;
         ++library) {
        if (!library->OriginalFirstThunk) continue;  // bound without names: nothing to match
        // Two tables run in parallel: names still holds what was asked for, while the loader has
        // filled slots with the addresses found. They must advance together, so that if the third
        // name is free, the third slot holds the address of free.
        auto* names = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->OriginalFirstThunk);
        auto* slots = reinterpret_cast<IMAGE_THUNK_DATA*>(base + library->FirstThunk);
        for (; names->u1.AddressOfData; ++names, ++slots) {
            // An import by ordinal has only a number, so it cannot be compared with the table and
            // stays as it is.
            if (IMAGE_SNAP_BY_ORDINAL(names->u1.Ordinal)) continue;
            const auto* byName = reinterpret_cast<const IMAGE_IMPORT_BY_NAME*>(base + names->u1.AddressOfData);
            for (Hook& hook : hooks) {
                // Only the function's name is compared, not the library's, so malloc is found
                // whichever runtime DLL supplies it.
                if (std::strcmp(hook.name, reinterpret_cast<const char*>(byName->Name)) != 0) continue;
                DWORD previous = 0;
                // Import tables commonly lie in pages that are read-only after loading, where a
                // plain write would fault. If the protection cannot be changed, this import stays
                // unhooked and uncounted, and the walk goes on with the next one.
                if (!VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, PAGE_READWRITE, &previous)) break;
                *hook.original = reinterpret_cast<void*>(slots->u1.Function);
                // Comes after the original has been saved: from this write on, any thread may
                // enter the hook, which calls through that variable at once.
                slots->u1.Function = reinterpret_cast<ULONG_PTR>(hook.replacement);
                // Puts the earlier protection back. VirtualProtect fails without somewhere to
                // store the old value, so previous serves for both.
                VirtualProtect(&slots->u1.Function, sizeof slots->u1.Function, previous, &previous);
                // Counts patched table entries, not calls; a function imported from two libraries
                // counts twice.
                ++patched;
                // Each name stands once in the table, so there is no need to look further.
                break;
            }
        }
    }
    return patched;
}

}  // namespace

// Has to run before the watched calls, and once only: a second pass over the same DLL would find
// the hooks in the slots and save them as their own originals. On failure coverage carries the
// reason.
bool prepare(void* functionInPlugin, std::string& coverage) {
    HMODULE module = nullptr;
    // With FROM_ADDRESS the second argument is taken as an address inside the module and not as a
    // name, hence the cast. UNCHANGED_REFCOUNT means that no FreeLibrary is owed for the handle.
    if (!GetModuleHandleExA(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS | GET_MODULE_HANDLE_EX_FLAG_UNCHANGED_REFCOUNT,
                            static_cast<LPCSTR>(functionInPlugin), &module)) {
        coverage = "the plug-in's module is not found";
        return false;
    }
    const int patched = patchImports(module);
    char text[200];
    // snprintf cuts the text to the buffer, terminator included, so a longer wording would lose
    // its end and not overrun.
    std::snprintf(text, sizeof text,
                  "%d imports of the DLL: the C runtime's allocator and output, the system's memory, locks, waits, "
                  "sleeps, events, files and registry",
                  patched);
    coverage = text;
    return true;
}

// Nothing needs doing for the single thread, since the hooks already serve all of them. It
// succeeds and still fills in why, which here describes how far the watch reaches and is not a
// reason for failure.
bool confineThisThread(std::string& why) {
    why = "system calls are seen where the DLL imports them";
    return true;
}

// Touches the calling thread only, so it must be called on the thread that makes the calls. The
// slot must lie in 0 to kSlots - 1. Watches do not nest: endWatch always returns to -1, whatever
// slot was set before.
void beginWatch(int slot) { watchedSlot = slot; }
void endWatch() { watchedSlot = -1; }

// The counters are loaded one by one, so only after endWatch do they belong together. The hooks
// sit in the plug-in's table, so what this function itself allocates is not counted.
Tally tally(int slot) {
    Tally result;
    result.allocations = counts[slot][kAllocation].load();
    result.locks = counts[slot][kLock].load();
    result.systemCalls = counts[slot][kSystemCall].load();
    // Tests the pointer and not the count, because note raises the count before it stores the
    // name. Read in between, the count would be 1 and the name still null, from which a
    // std::string must not be made.
    if (const char* name = firstSystemCall[slot].load()) result.firstSystemCall = name;
    return result;
}

}  // namespace validate::watch
