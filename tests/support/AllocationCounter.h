#pragma once

#include <cstddef>

/** Counts heap allocations made by the calling thread while a scope is open. The program that
    links AllocationCounter.cpp gets a counting global operator new; link it into one test program
    only.
*/
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    size_t getCount() const;

private:
    size_t start;
};
