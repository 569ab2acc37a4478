/*
 * Replaces the two pthread lock functions for the whole program, adding to a per-thread tally
 * before passing each call on to glibc. An instance remembers the tally at its construction and
 * reports the difference, so nested instances each count from their own start.
 */
#include "unit/helpers/LockCounter.h"

#include <pthread.h>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
 #define KORVENDEL_COUNT_LOCKS 0
#else
 #define KORVENDEL_COUNT_LOCKS 1
#endif

namespace
{
thread_local std::size_t locks = 0;
thread_local int counting = 0;
} // namespace

LockCounter::LockCounter() : startCount (locks) { ++counting; }
LockCounter::~LockCounter() { --counting; }
std::size_t LockCounter::count() const { return locks - startCount; }
bool LockCounter::isAvailable() { return KORVENDEL_COUNT_LOCKS != 0; }

#if KORVENDEL_COUNT_LOCKS
// glibc exports the functions under a second name too, which the replacements call.
extern "C" int korvendelRealMutexLock (pthread_mutex_t*);
extern "C" int korvendelRealMutexTryLock (pthread_mutex_t*);
// Binding to glibc's other name matters: calling pthread_mutex_lock from its replacement would
// recurse without end.
__asm__ (".symver korvendelRealMutexLock, __pthread_mutex_lock@GLIBC_2.2.5");
__asm__ (".symver korvendelRealMutexTryLock, __pthread_mutex_trylock@GLIBC_2.2.5");

extern "C" int pthread_mutex_lock (pthread_mutex_t* mutex)
{
    if (counting > 0)
        ++locks;
    return korvendelRealMutexLock (mutex);
}

extern "C" int pthread_mutex_trylock (pthread_mutex_t* mutex)
{
    if (counting > 0)
        ++locks;
    return korvendelRealMutexTryLock (mutex);
}
#endif
