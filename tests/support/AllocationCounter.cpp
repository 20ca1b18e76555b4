#include "support/AllocationCounter.h"

#include <cstdlib>
#include <new>

// glibc's own entry points, so that JUCE's HeapBlock (malloc and realloc) is counted as well as
// operator new.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

namespace
{
    thread_local size_t allocations = 0;
    thread_local int openCounters = 0;

    void count()
    {
        if (openCounters > 0)
            ++allocations;
    }

    void* allocate (std::size_t size)
    {
        count();

        if (auto* p = __libc_malloc (size == 0 ? 1 : size))
            return p;

        throw std::bad_alloc();
    }

    void* allocateAligned (std::size_t size, std::align_val_t alignment)
    {
        count();

        const auto a = static_cast<std::size_t> (alignment);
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

extern "C" void free (void* p)
{
    __libc_free (p);
}

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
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

AllocationCounter::AllocationCounter() : start (allocations)
{
    ++openCounters;
}

AllocationCounter::~AllocationCounter()
{
    --openCounters;
}

size_t AllocationCounter::getCount() const
{
    return allocations - start;
}
