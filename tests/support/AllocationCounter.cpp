/*
 * Counts, per thread, heap allocations and lock acquisitions made while at least one
 * AllocationCounter lives on that thread. It interposes the mutex and read-write lock functions
 * and forwards each to the next definition found by dlsym. Under a sanitizer, allocations are
 * counted through its malloc hook; otherwise malloc, calloc, realloc, free and every operator new
 * and delete are replaced and forwarded to glibc's own entry points. A counter snapshots the
 * thread's totals when made and reports the difference; frees are never counted.
 */
#include "support/AllocationCounter.h"

#include <atomic>
#include <cstdlib>
#include <dlfcn.h>
#include <new>
#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define PADMIRA_COUNT_THROUGH_SANITIZER 1
#else
#define PADMIRA_COUNT_THROUGH_SANITIZER 0
#endif

namespace
{
    // Plain thread-locals of the program itself: reading them never allocates.
    thread_local size_t allocations = 0;
    thread_local size_t locks = 0;
    // A nesting depth, not a flag: nested counters on one thread share the totals, and each
    // reports the difference since its own start.
    thread_local int openCounters = 0;

    void count()
    {
        if (openCounters > 0)
            ++allocations;
    }

    void countLock()
    {
        if (openCounters > 0)
            ++locks;
    }

    /** The next definition of a function after this program's own: the sanitizer's
        interceptor where there is one, else the C library's. Looked up on first use, since locks
        are taken before any static initialiser of this file runs.
    */
    template <typename Function>
    Function next (std::atomic<Function>& cache, const char* name)
    {
        auto f = cache.load (std::memory_order_acquire);

        // Two threads may both find the cache empty; both look up the same name and store the same
        // result, so either store can stand.
        if (f == nullptr)
        {
            // RTLD_NEXT skips this file's own definition, so the call does not come back into the
            // wrapper.
            f = reinterpret_cast<Function> (dlsym (RTLD_NEXT, name));
            cache.store (f, std::memory_order_release);
        }

        return f;
    }

    using MutexFunction = int (*) (pthread_mutex_t*);
    using RwLockFunction = int (*) (pthread_rwlock_t*);

    std::atomic<MutexFunction> nextMutexLock { nullptr };
    std::atomic<RwLockFunction> nextReadLock { nullptr }, nextWriteLock { nullptr };
}

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    // Counted before forwarding, so a lock that then blocks or fails counts too.
    countLock();
    return next (nextMutexLock, "pthread_mutex_lock") (mutex);
}

extern "C" int pthread_rwlock_rdlock (pthread_rwlock_t* lock)
{
    countLock();
    return next (nextReadLock, "pthread_rwlock_rdlock") (lock);
}

extern "C" int pthread_rwlock_wrlock (pthread_rwlock_t* lock)
{
    countLock();
    return next (nextWriteLock, "pthread_rwlock_wrlock") (lock);
}

#if PADMIRA_COUNT_THROUGH_SANITIZER

#if __has_include(<sanitizer/allocator_interface.h>)
#include <sanitizer/allocator_interface.h>
#else
extern "C" int __sanitizer_install_malloc_and_free_hooks (void (*mallocHook) (const volatile void*, size_t),
                                                          void (*freeHook) (const volatile void*));
#endif

namespace
{
    // The sanitizer calls the hook on the allocating thread for malloc, calloc, realloc and
    // every operator new alike.
    void countHook (const volatile void*, size_t) { count(); }
    // Frees are not counted, so this hook does nothing.
    void ignoreFree (const volatile void*) {}

    // Runs at static initialisation; a zero result makes every AllocationCounter constructor
    // abort.
    const int hooksInstalled = __sanitizer_install_malloc_and_free_hooks (countHook, ignoreFree);
}

#else

// glibc's own entry points, so that JUCE's HeapBlock (malloc and realloc) is counted as well as
// operator new.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
    void* allocate (std::size_t size)
    {
        count();

        // A zero size is raised to one, so operator new still returns a distinct non-null block.
        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        // A throwing operator new reports failure as std::bad_alloc, never as null.
        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        count();

        const auto a = static_cast<std::size_t> (alignment);
        // aligned_alloc wants a size that is a multiple of the alignment: size 20 at alignment 16
        // gives (20 + 15) / 16 * 16 = 32; size 0 gives 0, replaced by one alignment's worth.
        const auto rounded = (size + a - 1) / a * a;

        if (auto* p = std::aligned_alloc (a, rounded == 0 ? a : rounded))
            return p;

        throw std::bad_alloc();
    }
}

extern "C" void* malloc (std::size_t size)
{
    count();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t n, std::size_t size)
{
    count();
    return __libc_calloc (n, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    count();
    return __libc_realloc (p, size);
}

// Not counted: the counts are of allocations only.
extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    // The nothrow forms turn the bad_alloc from allocate into null.
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept
{
    try
    {
        return allocate (size);
    }
    catch (...)
    {
        return nullptr;
    }
}
void* operator new (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }
void* operator new[] (std::size_t size, std::align_val_t a) { return allocateAligned (size, a); }

void operator delete (void* p) noexcept { __libc_free (p); }
void operator delete[] (void* p) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::align_val_t) noexcept { __libc_free (p); }
void operator delete (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }
void operator delete[] (void* p, std::size_t, std::align_val_t) noexcept { __libc_free (p); }

#endif

// The totals are thread-locals of the calling thread, so a counter must be made, read and
// destroyed on one thread.
AllocationCounter::AllocationCounter() : start (allocations),
                                         lockStart (locks)
{
#if PADMIRA_COUNT_THROUGH_SANITIZER
    // A sanitizer that refused the hooks would make every count read zero.
    if (hooksInstalled == 0)
        std::abort();
#endif

    ++openCounters;
}

AllocationCounter::~AllocationCounter()
{
    --openCounters;
}

size_t AllocationCounter::getCount() const
{
    // With allocations at 5 when made and three new calls since, this gives 8 − 5 = 3.
    return allocations - start;
}

size_t AllocationCounter::getLockCount() const
{
    return locks - lockStart;
}
