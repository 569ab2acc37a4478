#include "unit/helpers/AllocationCounter.h"

#include <cstdlib>
#include <new>

// Outside a sanitizer build the test program also replaces malloc, calloc and realloc, so that
// allocations that do not go through operator new (JUCE's arrays and message queue grow with
// realloc) are counted too. A sanitizer brings its own allocator: there only operator new counts.
#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVENDEL_COUNT_MALLOC 0
#else
 #define KORVENDEL_COUNT_MALLOC 1
#endif

namespace
{
thread_local std::size_t allocations = 0;
thread_local int counting = 0;

inline void countOne()
{
    if (counting > 0)
        ++allocations;
}

void* allocate (std::size_t size)
{
    if (! KORVENDEL_COUNT_MALLOC)
        countOne();
    if (void* p = std::malloc (size == 0 ? 1 : size))
        return p;
    throw std::bad_alloc();
}
} // namespace

AllocationCounter::AllocationCounter() : startCount (allocations) { ++counting; }
AllocationCounter::~AllocationCounter() { --counting; }
std::size_t AllocationCounter::count() const { return allocations - startCount; }

void* operator new (std::size_t size) { return allocate (size); }
void* operator new[] (std::size_t size) { return allocate (size); }
void* operator new (std::size_t size, const std::nothrow_t&) noexcept
{
    if (! KORVENDEL_COUNT_MALLOC)
        countOne();
    return std::malloc (size == 0 ? 1 : size);
}
void* operator new[] (std::size_t size, const std::nothrow_t&) noexcept { return operator new (size, std::nothrow); }
void operator delete (void* p) noexcept { std::free (p); }
void operator delete[] (void* p) noexcept { std::free (p); }
void operator delete (void* p, std::size_t) noexcept { std::free (p); }
void operator delete[] (void* p, std::size_t) noexcept { std::free (p); }
void operator delete (void* p, const std::nothrow_t&) noexcept { std::free (p); }
void operator delete[] (void* p, const std::nothrow_t&) noexcept { std::free (p); }

#if KORVENDEL_COUNT_MALLOC
// glibc's own entry points, which a program that replaces malloc may call.
extern "C" void* __libc_malloc (std::size_t);
extern "C" void* __libc_calloc (std::size_t, std::size_t);
extern "C" void* __libc_realloc (void*, std::size_t);
extern "C" void __libc_free (void*);

extern "C" void* malloc (std::size_t size)
{
    countOne();
    return __libc_malloc (size);
}

extern "C" void* calloc (std::size_t count, std::size_t size)
{
    countOne();
    return __libc_calloc (count, size);
}

extern "C" void* realloc (void* p, std::size_t size)
{
    countOne();
    return __libc_realloc (p, size);
}

extern "C" void free (void* p)
{
    __libc_free (p);
}
#endif
