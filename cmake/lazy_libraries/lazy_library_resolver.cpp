// The first call of a stub made by cmake/LazyLibraries.cmake lands here: the library is
// mapped once (as the dynamic loader would have at exec, into the global scope) and the
// function's address goes into the stub's slot, so later calls jump straight to it.
#include <dlfcn.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>

namespace {

// Laid out by the generated stubs' table.
struct LazyLibrary {
    const char* soname;
    const char* const* names;
    void** slots;
    std::uint64_t count;
    void** handle;
};

// Said on the terminal and ended, as the dynamic loader does for a library it cannot map.
[[noreturn]] void fail(const char* what, const char* name, const char* detail) {
    std::fprintf(stderr, "palomir-pro: %s %s: %s\n", what, name, detail ? detail : "not found");
    std::abort();
}

}  // namespace

extern "C" __attribute__((visibility("hidden"))) void* palomirResolveLazyFunction(const LazyLibrary* library,
                                                                                  std::uint64_t slot) {
    // Any thread may make the first call (libvips starts mostly on a worker).
    static std::mutex lock;
    const std::lock_guard guard(lock);
    if (slot >= library->count) fail("has no function number", library->soname, nullptr);
    void* handle = __atomic_load_n(library->handle, __ATOMIC_ACQUIRE);
    if (!handle) {
        handle = ::dlopen(library->soname, RTLD_LAZY | RTLD_GLOBAL);
        if (!handle) fail("cannot load", library->soname, ::dlerror());
        __atomic_store_n(library->handle, handle, __ATOMIC_RELEASE);
    }
    // The library's own definition (or of what it depends on), not one of the same name
    // that another mapped library exports.
    void* address = ::dlsym(handle, library->names[slot]);
    if (!address) fail("cannot find", library->names[slot], ::dlerror());
    __atomic_store_n(&library->slots[slot], address, __ATOMIC_RELEASE);
    return address;
}
