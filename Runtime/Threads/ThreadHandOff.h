// The hand-over of a managed object's native pointer field to the runtime's finaliser thread. The
// collector decides that a managed object is unreachable after stopping the threads that last used
// it, and its finaliser thread then reads the field the making thread wrote. The collector's own
// hand-over (signals and its private atomics) orders that write in fact but gives the C++ memory
// model no edge, so the engine adds one of its own: the call that writes such a field publishes
// afterwards, and the finaliser accepts before it reads one. One shared counter serves every
// field. (What the pointer points at is released on the main thread, FinalizedValueRelease.h.)
#pragma once

#include <atomic>
#include <cstdint>

namespace FinalizerHandOff
{
inline std::atomic<uint32_t> g_Sequence{0};

// After writing a field a finaliser will read: a release that every later accept synchronises
// with, whichever thread published (each add continues the release sequences of the earlier ones).
inline void Publish()
{
    g_Sequence.fetch_add(1, std::memory_order_release);
}

// On the finaliser thread before it reads such a field.
inline void Accept()
{
    (void)g_Sequence.load(std::memory_order_acquire);
}
} // namespace FinalizerHandOff
