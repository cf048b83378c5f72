// Linked into a plug-in module only when the C++ runtime is linked into it.
//
// That runtime keeps an emergency pool for exceptions thrown when memory has
// run out: about 70 kB taken from malloc when the module is loaded and never
// given back. A host that loads and unloads the module again and again (a
// plug-in scan, a session reopened, a validator) would lose it each time, so
// it goes back when the module is unloaded, after everything else in the
// module has been torn down. The runtime's own function does this; a module
// that shares the system's runtime must not call it, since the pool then
// belongs to the whole process.
namespace __gnu_cxx {
void __freeres();
}

namespace {

struct ReleaseRuntimePool {
    ~ReleaseRuntimePool() { __gnu_cxx::__freeres(); }
};

// Constructed before the module's other objects here (its initialisation
// priority is the highest a program may use), so it is destroyed after them.
ReleaseRuntimePool releaseOnUnload __attribute__((init_priority(101)));

}  // namespace
