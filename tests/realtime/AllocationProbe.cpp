// Interposes glibc's allocator and pthread mutex locking for this program. Only the thread that called
// probe::start() is counted, so the framework's loader threads may allocate freely meanwhile.
#include "AllocationProbe.h"

#include <dlfcn.h>
#include <pthread.h>

#include <cstddef>
#include <cstdlib>

// Forwarding to these glibc entry points keeps the wrappers below from calling themselves and
// needs no dlsym lookup, which could itself allocate.
extern "C"
{
void* __libc_malloc (size_t);
void* __libc_calloc (size_t, size_t);
void* __libc_realloc (void*, size_t);
void* __libc_memalign (size_t, size_t);
void __libc_free (void*);
}

namespace
{
// Each thread has its own flag and counters, so the wrappers need no atomics, and stop() must run
// on the thread that called start().
thread_local bool counting = false;
thread_local probe::Counts counts;

inline void countAllocation() noexcept
{
    if (counting)
        ++counts.allocations;
}
} // namespace

void probe::start() noexcept
{
    counts = {};
    counting = true;
}

probe::Counts probe::stop() noexcept
{
    counting = false;
    return counts;
}

extern "C"
{
void* malloc (size_t size)
{
    countAllocation();
    return __libc_malloc (size);
}

void* calloc (size_t n, size_t size)
{
    countAllocation();
    return __libc_calloc (n, size);
}

void* realloc (void* p, size_t size)
{
    // A realloc counts as one allocation and no free, even when the block moves.
    countAllocation();
    return __libc_realloc (p, size);
}

void* memalign (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

void* aligned_alloc (size_t alignment, size_t size)
{
    countAllocation();
    return __libc_memalign (alignment, size);
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    countAllocation();
    *out = __libc_memalign (alignment, size);
    return *out != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    // Freeing null does nothing, so it is not counted.
    if (p != nullptr && counting)
        ++counts.frees;
    __libc_free (p);
}

int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    using Lock = int (*) (pthread_mutex_t*);
    // The lookup runs once, on the first call, and finds the next definition after this one, so
    // the call below does not recurse.
    static Lock real = reinterpret_cast<Lock> (dlsym (RTLD_NEXT, "pthread_mutex_lock"));
    if (counting)
        ++counts.locks;
    return real (mutex);
}
}
