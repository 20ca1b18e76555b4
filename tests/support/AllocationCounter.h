#pragma once

#include <cstddef>

/** Counts the heap allocations and the blocking lock acquisitions (pthread mutexes and
    read-write locks; try-locks never wait and are not counted) made by the calling thread while
    a scope is open.

    The program that links AllocationCounter.cpp gets counting allocation and lock entry points:
    link it into one test program only. In a normal build it replaces malloc and operator new
    with glibc's own; under AddressSanitizer or ThreadSanitizer, whose allocators must stay in
    charge, it counts through the sanitizer's allocation hooks instead.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    size_t getCount() const;

    /** Blocking lock acquisitions made on this thread since construction. */
    size_t getLockCount() const;

private:
    size_t start, lockStart;
};
