#pragma once

#include <cstddef>

/** Counts the heap allocations that the current thread makes while an instance is alive. The test
    program replaces the global operator new, and (outside sanitizer builds) malloc, calloc and
    realloc, to feed it. */
class AllocationCounter
{
public:
    AllocationCounter();
    ~AllocationCounter();

    /** Allocations made on this thread since construction. */
    std::size_t count() const;

private:
    std::size_t startCount;
};
