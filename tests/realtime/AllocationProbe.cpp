// Interposes glibc's allocator and pthread mutex locking for this program. Only the thread that called
// probe::start() is counted, so the framework's loader threads may allocate freely meanwhile.
#include "AllocationProbe.h"

#include <dlfcn.h>
#include <malloc.h>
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
thread_local bool counting = false;
thread_local probe::Counts counts;
thread_local std::int64_t heldBytes = 0;

// Counts an allocation that returned p (or failed) and the bytes it holds.
inline void* countAllocation (void* p) noexcept
{
    if (counting)
    {
        ++counts.allocations;
        if (p != nullptr)
        {
            heldBytes += (std::int64_t) malloc_usable_size (p);
            counts.peakBytes = heldBytes > counts.peakBytes ? heldBytes : counts.peakBytes;
        }
    }
    return p;
}

inline void countRelease (void* p) noexcept
{
    if (p != nullptr && counting)
    {
        ++counts.frees;
        heldBytes -= (std::int64_t) malloc_usable_size (p);
    }
}
} // namespace

void probe::start() noexcept
{
    counts = {};
    heldBytes = 0;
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
    return countAllocation (__libc_malloc (size));
}

void* calloc (size_t n, size_t size)
{
    return countAllocation (__libc_calloc (n, size));
}

void* realloc (void* p, size_t size)
{
    // A successful realloc releases the old block; a failed one keeps it.
    const auto old = p != nullptr && counting ? (std::int64_t) malloc_usable_size (p) : 0;
    void* q = __libc_realloc (p, size);
    if (q != nullptr || size == 0)
        heldBytes -= old;
    return countAllocation (q);
}

void* memalign (size_t alignment, size_t size)
{
    return countAllocation (__libc_memalign (alignment, size));
}

void* aligned_alloc (size_t alignment, size_t size)
{
    return countAllocation (__libc_memalign (alignment, size));
}

int posix_memalign (void** out, size_t alignment, size_t size)
{
    *out = countAllocation (__libc_memalign (alignment, size));
    return *out != nullptr ? 0 : 12; // ENOMEM
}

void free (void* p)
{
    countRelease (p);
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
