#pragma once

#include <cstddef>

/** Counts the mutexes that the current thread locks (or tries to) while an instance is alive: the
    test program replaces pthread_mutex_lock and pthread_mutex_trylock, which every lock of JUCE
    and of the standard library goes through. Not in sanitizer builds, whose runtimes intercept
    them: there isAvailable is false and nothing is counted. */
class LockCounter
{
public:
    LockCounter();
    ~LockCounter();

    /** Locks taken on this thread since construction. */
    std::size_t count() const;

    static bool isAvailable();

private:
    std::size_t startCount;
};
