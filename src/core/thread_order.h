#pragma once
// Orderings that ThreadSanitizer cannot see for itself. A hand-over through
// Qt's event queue is ordered by Qt's own locks, which are futexes inside a
// Qt not built with the sanitizer: an event made on one thread and read on
// another looks like a race. Without the sanitizer these do nothing.

#if defined(__has_feature)
#if __has_feature(thread_sanitizer)
#define VOSKEL_THREAD_SANITIZER 1
#endif
#elif defined(__SANITIZE_THREAD__)
#define VOSKEL_THREAD_SANITIZER 1
#endif

#ifdef VOSKEL_THREAD_SANITIZER
extern "C" void __tsan_acquire(void* address);
extern "C" void __tsan_release(void* address);
#endif

namespace voskel {

// On the sending thread, after making what goes through Qt's queue to
// `receiver` and before posting it.
inline void handing_over_to(void* receiver)
{
#ifdef VOSKEL_THREAD_SANITIZER
    __tsan_release(receiver);
#else
    (void)receiver;
#endif
}

// On the receiving thread, before reading what came through the queue.
inline void taking_over_at(void* receiver)
{
#ifdef VOSKEL_THREAD_SANITIZER
    __tsan_acquire(receiver);
#else
    (void)receiver;
#endif
}

}  // namespace voskel
