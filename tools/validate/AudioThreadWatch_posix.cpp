/*
 * Counts the allocations, locks and system calls a thread makes between beginWatch and endWatch,
 * separately for each slot. The lock and allocator functions defined here call note, which reads
 * the thread's slot and adds to shared atomic counters; trapped system calls arrive in
 * onSystemCall by way of SIGSYS and are counted there. confineThisThread has to run on the watched
 * thread first, or its system calls go unseen. tally reads the counters afterwards. In a sanitized
 * build the allocations come from hooks that prepare installs, and system calls are not trapped.
 */
#include <dlfcn.h>
#include <pthread.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <ucontext.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstddef>
#include <cstring>

#include "tools/validate/AudioThreadWatch.h"

#if defined(__x86_64__)
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#endif

#include "tools/validate/Sanitizers.h"

#if WARMDIAL_VALIDATE_SANITIZED
// Part of every sanitizer runtime's interface; not every compiler ships its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, std::size_t),
                                                         void (*onFree)(const volatile void*));
#endif

namespace validate::watch {

namespace {

// kKinds is no kind of its own but the size of the second dimension of counts, so it has to stay
// last.
enum Kind { kAllocation, kLock, kSystemCall, kKinds };

// Static storage starts at zero before any constructor runs, which matters because malloc may be
// called that early. Nothing resets the totals: watching the same slot again adds to them.
std::atomic<long> counts[kSlots][kKinds];
// Meaningful only once the slot's system call count is above zero, since 0 is itself a valid
// number (read on x86-64).
std::atomic<long> firstSystemCall[kSlots];

// The slot the calling thread is watched for, -1 when it is not. The
// executable's own thread-local storage is reached without any call.
thread_local int watchedSlot = -1;

// Runs inside malloc and the lock functions, so it must neither allocate nor lock, or it would
// call itself without end. The slot is not checked against kSlots; relaxed order is enough because
// only the totals matter.
inline void note(Kind kind) {
    const int slot = watchedSlot;
    if (slot >= 0) counts[slot][kind].fetch_add(1, std::memory_order_relaxed);
}

// Gives null for a number outside the list, and for every number on other processors; tally then
// falls back on the number itself.
const char* systemCallName(long number) {
#if defined(__x86_64__)
    switch (number) {
        case SYS_read: return "read";
        case SYS_write: return "write";
        case SYS_open: return "open";
        case SYS_openat: return "openat";
        case SYS_close: return "close";
        case SYS_mmap: return "mmap";
        case SYS_munmap: return "munmap";
        case SYS_mprotect: return "mprotect";
        case SYS_madvise: return "madvise";
        case SYS_brk: return "brk";
        case SYS_futex: return "futex";
        case SYS_nanosleep: return "nanosleep";
        case SYS_clock_nanosleep: return "clock_nanosleep";
        case SYS_sched_yield: return "sched_yield";
        case SYS_getpid: return "getpid";
        case SYS_getppid: return "getppid";
        case SYS_gettid: return "gettid";
        case SYS_ioctl: return "ioctl";
        case SYS_clone: return "clone";
        case SYS_rt_sigprocmask: return "rt_sigprocmask";
        default: break;
    }
#endif
    (void)number;
    return nullptr;
}

}  // namespace

// Sets the calling thread's slot only. Watches do not nest: a second beginWatch replaces the slot,
// and endWatch goes back to -1, not to the slot before. The slot must lie in 0 to kSlots - 1.
void beginWatch(int slot) { watchedSlot = slot; }
void endWatch() { watchedSlot = -1; }

// Best called after endWatch: the string built here may allocate, which would count while the
// calling thread is still watched. The three counters are read one after the other, not as one
// snapshot.
Tally tally(int slot) {
    Tally result;
    result.allocations = counts[slot][kAllocation].load();
    result.locks = counts[slot][kLock].load();
    result.systemCalls = counts[slot][kSystemCall].load();
    if (result.systemCalls > 0) {
        const long number = firstSystemCall[slot].load();
        const char* name = systemCallName(number);
        // A call without a name in the list is shown by its number: fsync, 74 on x86-64, becomes
        // "system call 74".
        result.firstSystemCall = name ? name : "system call " + std::to_string(number);
    }
    return result;
}

// ---- Locks ------------------------------------------------------------------
// Defined here, they come before the C library's for every library the
// dynamic linker binds, the plug-in included; each passes the call on to the
// next definition, the C library's (or a sanitizer's).

namespace {

// Looks the function up on the first call and answers from the caller's cache afterwards. Two
// threads arriving together both look up and store the same address, so no lock is needed; taking
// one here would lead back into the functions defined below.
template <typename Function>
Function nextDefinition(std::atomic<Function>& cache, const char* name) {
    Function function = cache.load(std::memory_order_acquire);
    if (!function) {
        // RTLD_NEXT searches only the objects loaded after this one. The default search would find
        // the wrapper itself, which would then call itself for ever.
        function = reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
        cache.store(function, std::memory_order_release);
    }
    return function;
}

}  // namespace

}  // namespace validate::watch

// Defines a C function of the given name that counts one lock and hands back the next definition's
// answer; #name supplies the string for the lookup. The static cache is constant-initialised, so
// it works even before constructors have run.
#define WARMDIAL_WATCH_LOCK(name, Object)                            \
    extern "C" int name(Object* object) noexcept {                   \
        using Function = int (*)(Object*);                           \
        static std::atomic<Function> next{nullptr};                  \
        validate::watch::note(validate::watch::kLock);               \
        return validate::watch::nextDefinition(next, #name)(object); \
    }

// The try variants count whether or not they obtain the lock. Unlocking is not wrapped and so does
// not count.
WARMDIAL_WATCH_LOCK(pthread_mutex_lock, pthread_mutex_t)
WARMDIAL_WATCH_LOCK(pthread_mutex_trylock, pthread_mutex_t)
WARMDIAL_WATCH_LOCK(pthread_rwlock_rdlock, pthread_rwlock_t)
WARMDIAL_WATCH_LOCK(pthread_rwlock_wrlock, pthread_rwlock_t)
WARMDIAL_WATCH_LOCK(pthread_rwlock_tryrdlock, pthread_rwlock_t)
WARMDIAL_WATCH_LOCK(pthread_rwlock_trywrlock, pthread_rwlock_t)
WARMDIAL_WATCH_LOCK(pthread_spin_lock, pthread_spinlock_t)
WARMDIAL_WATCH_LOCK(pthread_spin_trylock, pthread_spinlock_t)

extern "C" int pthread_mutex_timedlock(pthread_mutex_t* mutex, const struct timespec* until) noexcept {
    using Function = int (*)(pthread_mutex_t*, const struct timespec*);
    // Written out because the macro handles a single argument only. A call that times out counts
    // like one that succeeds.
    static std::atomic<Function> next{nullptr};
    validate::watch::note(validate::watch::kLock);
    return validate::watch::nextDefinition(next, "pthread_mutex_timedlock")(mutex, until);
}

// ---- Allocations --------------------------------------------------------------

#if WARMDIAL_VALIDATE_SANITIZED
// The sanitizer owns malloc; it tells of every allocation through its hooks.
namespace {
void onSanitizerMalloc(const volatile void*, std::size_t) { validate::watch::note(validate::watch::kAllocation); }
// Freeing null does nothing, so it is not counted, just as in the free of the other build.
void onSanitizerFree(const volatile void* pointer) {
    if (pointer) validate::watch::note(validate::watch::kAllocation);
}
}  // namespace
#else
// The C library's allocator under its own names, which stay reachable when
// the public ones are defined here.
extern "C" {
// Declared by hand, as glibc's public headers do not offer these names.
void* __libc_malloc(std::size_t size);
void __libc_free(void* pointer);
void* __libc_calloc(std::size_t count, std::size_t size);
void* __libc_realloc(void* pointer, std::size_t size);
void* __libc_memalign(std::size_t alignment, std::size_t size);
void* __libc_valloc(std::size_t size);
void* __libc_pvalloc(std::size_t size);

// Goes straight to __libc_malloc instead of through nextDefinition, because dlsym may itself
// allocate and would come back here before the address was known.
void* malloc(std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_malloc(size);
}
void free(void* pointer) noexcept {
    if (pointer) validate::watch::note(validate::watch::kAllocation);
    __libc_free(pointer);
}
void* calloc(std::size_t count, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_calloc(count, size);
}
// One call counts once, whether the block grows in place, moves or is newly made.
void* realloc(void* pointer, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_realloc(pointer, size);
}
void* reallocarray(void* pointer, std::size_t count, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    // The quotient is the largest count whose product still fits. With a 64-bit size_t and size 16
    // it is 2^60 - 1, so a count of 2^60 is refused, where the product would wrap to 0. Size 0
    // skips the test, which would divide by zero. On refusal the old block stays valid.
    if (size && count > static_cast<std::size_t>(-1) / size) {
        errno = ENOMEM;
        return nullptr;
    }
    return __libc_realloc(pointer, count * size);
}
void* memalign(std::size_t alignment, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(std::size_t alignment, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** result, std::size_t alignment, std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    // The alignment must be a multiple of the pointer size and a power of two. With 8-byte
    // pointers 24 passes the first test, but 24 & 23 is 16, so it is refused; 32 & 31 is 0, so it
    // is accepted. Errors are returned as codes, and *result is left untouched.
    if (alignment == 0 || alignment % sizeof(void*) != 0 || (alignment & (alignment - 1)) != 0) return EINVAL;
    void* pointer = __libc_memalign(alignment, size);
    if (!pointer) return ENOMEM;
    *result = pointer;
    return 0;
}
void* valloc(std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_valloc(size);
}
void* pvalloc(std::size_t size) noexcept {
    validate::watch::note(validate::watch::kAllocation);
    return __libc_pvalloc(size);
}
}
#endif

// ---- System calls -------------------------------------------------------------

#if defined(__x86_64__) && !WARMDIAL_VALIDATE_SANITIZED
// The one place from which the watched thread's system calls pass the
// filter: the trap handler makes every trapped call again from here.
extern "C" long warmdialSystemCallGate(long number, long a, long b, long c, long d, long e, long f);
// The address just after the syscall instruction, which is what seccomp reports as the caller's
// instruction pointer; the filter recognises the gate by it. Declared as an array so that the name
// yields the address.
extern "C" char warmdialSystemCallGateReturn[];
// Moves each argument one place down, from the C calling convention to the kernel's: number in
// rax, then rdi, rsi, rdx, r10, r8, r9, the last taken from the stack above the return address.
// The order of the moves matters, since each register is read before it is overwritten. Nothing
// may come between syscall and the label after it, or the filter would no longer know the gate.
asm(R"(
    .text
    .globl warmdialSystemCallGate
    .hidden warmdialSystemCallGate
    .type warmdialSystemCallGate, @function
warmdialSystemCallGate:
    movq %rdi, %rax
    movq %rsi, %rdi
    movq %rdx, %rsi
    movq %rcx, %rdx
    movq %r8, %r10
    movq %r9, %r8
    movq 8(%rsp), %r9
    syscall
    .globl warmdialSystemCallGateReturn
    .hidden warmdialSystemCallGateReturn
warmdialSystemCallGateReturn:
    ret
    .size warmdialSystemCallGate, .-warmdialSystemCallGate
)");

namespace validate::watch {
namespace {

// Runs on the thread that made the call, with that thread's registers saved in context; whatever
// is written there is what the interrupted code finds on return. Calls outside a watch are trapped
// too, and carried out without being counted. SIGSYS is blocked while this runs, so a system call
// made here other than through the gate would end the process.
void onSystemCall(int, siginfo_t* info, void* context) {
    auto* registers = static_cast<ucontext_t*>(context)->uc_mcontext.gregs;
    const long number = info->si_syscall;
    const int slot = watchedSlot;
    if (slot >= 0) {
        // fetch_add returns the value before the addition, so only the call that takes the count
        // from 0 to 1 leaves its number.
        if (counts[slot][kSystemCall].fetch_add(1, std::memory_order_relaxed) == 0)
            firstSystemCall[slot].store(number, std::memory_order_relaxed);
    }
    // A new thread or process cannot start inside a signal handler: refused.
    if (number == SYS_clone || number == SYS_clone3 || number == SYS_fork || number == SYS_vfork) {
        // The kernel reports failure as a negative error number in rax, which the C library turns
        // into -1 and errno. The refusal holds for the confined thread outside a watch as well.
        registers[REG_RAX] = -EPERM;
        return;
    }
    registers[REG_RAX] = warmdialSystemCallGate(number, registers[REG_RDI], registers[REG_RSI], registers[REG_RDX],
                                                registers[REG_R10], registers[REG_R8], registers[REG_R9]);
}

}  // namespace

// Installs the handler first and the filter last, because a trap without a handler ends the
// process. The handler serves the whole process. The filter cannot be taken off again and stays
// until the thread ends.
bool confineThisThread(std::string& why) {
    struct sigaction action {};
    action.sa_sigaction = onSystemCall;
    action.sa_flags = SA_SIGINFO;
    sigemptyset(&action.sa_mask);
    if (sigaction(SIGSYS, &action, nullptr) != 0) {
        why = std::string("no SIGSYS handler: ") + std::strerror(errno);
        return false;
    }

    // The filter loads 32 bits at a time, so the address is compared in halves: 0x00007f1234567890
    // gives low 0x34567890 and high 0x00007f12.
    const auto gate = reinterpret_cast<std::uintptr_t>(warmdialSystemCallGateReturn);
    const auto gateLow = static_cast<std::uint32_t>(gate);
    const auto gateHigh = static_cast<std::uint32_t>(gate >> 32);
    constexpr std::uint32_t kNumber = offsetof(seccomp_data, nr);
    constexpr std::uint32_t kArch = offsetof(seccomp_data, arch);
    constexpr std::uint32_t kPointer = offsetof(seccomp_data, instruction_pointer);
    // The last two numbers of a BPF_JUMP say how many instructions to skip when equal and when
    // not. A mismatch in the low half skips 3 and one in the high half skips 1, both landing on
    // the load of the call number. Adding or removing an instruction means counting these again.
    sock_filter program[] = {
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kArch),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AUDIT_ARCH_X86_64, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        // Calls made from the gate pass.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kPointer),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, gateLow, 0, 3),
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kPointer + 4),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, gateHigh, 0, 1),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        // So do the return from the handler and the end of the thread.
        BPF_STMT(BPF_LD | BPF_W | BPF_ABS, kNumber),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_rt_sigreturn, 2, 0),
        BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, SYS_exit, 1, 0),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_TRAP),
        BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
    };
    sock_fprog filter{static_cast<unsigned short>(sizeof program / sizeof program[0]), program};
    // Without this flag the kernel lets only a privileged process install a filter. It cannot be
    // cleared afterwards.
    if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) {
        why = std::string("no PR_SET_NO_NEW_PRIVS: ") + std::strerror(errno);
        return false;
    }
    // Without SECCOMP_FILTER_FLAG_TSYNC the filter binds this thread alone.
    if (syscall(SYS_seccomp, SECCOMP_SET_MODE_FILTER, 0, &filter) != 0) {
        why = std::string("seccomp is not available here: ") + std::strerror(errno);
        return false;
    }
    return true;
}

}  // namespace validate::watch
#else
namespace validate::watch {
// Nothing counts system calls in this build, so a tally of 0 for them means unseen, not that none
// were made.
bool confineThisThread(std::string& why) {
    why = WARMDIAL_VALIDATE_SANITIZED ? "system calls are not trapped under a sanitizer, whose runtime makes its own"
                                      : "system calls are trapped on x86-64 only";
    return false;
}
}  // namespace validate::watch
#endif

namespace validate::watch {

// The function's address is not needed: the definitions above take effect for the whole process
// when it is linked, not for one plug-in.
bool prepare(void* /*functionInPlugin*/, std::string& coverage) {
#if WARMDIAL_VALIDATE_SANITIZED
    // Until this has run, a sanitized build counts no allocations, so it must come before the
    // first beginWatch.
    __sanitizer_install_malloc_and_free_hooks(onSanitizerMalloc, onSanitizerFree);
#endif
    coverage = "malloc and its relatives, pthread mutex, rwlock and spin locks, every system call";
    return true;
}

}  // namespace validate::watch
