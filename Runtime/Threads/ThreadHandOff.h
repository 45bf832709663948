// The hand-over of native objects a managed finaliser destroys. The collector decides that a
// managed object is unreachable after stopping the threads that last used it, and its finaliser
// thread then frees the native part that those threads wrote. The collector's own hand-over
// (signals and its private atomics) orders those writes in fact but gives the C++ memory model no
// edge, so the engine adds one of its own: every call that writes or reads such a native object
// publishes afterwards, and the finaliser accepts before it touches one. One shared counter serves
// every object; an uncontended atomic add per call is far below the cost of the call itself.
#pragma once

#include <atomic>
#include <cstdint>
#include <type_traits>

namespace FinalizerHandOff
{
inline std::atomic<uint32_t> g_Sequence{0};

// After a thread's last access to a finaliser-owned native object in one call: a release that
// every later accept synchronises with, whichever thread published (each add continues the
// release sequences of the earlier ones).
inline void Publish()
{
    g_Sequence.fetch_add(1, std::memory_order_release);
}

// On the finaliser thread before it reads or frees such an object.
inline void Accept()
{
    (void)g_Sequence.load(std::memory_order_acquire);
}
} // namespace FinalizerHandOff

// A binding table's entry for `Function` that publishes the hand-over when the call returns, for
// the calls of classes whose native part a finaliser destroys.
template<auto Function>
struct PublishingCall;

template<class Result, class... Arguments, Result (*Function)(Arguments...)>
struct PublishingCall<Function>
{
    static Result Call(Arguments... arguments)
    {
        if constexpr (std::is_void_v<Result>)
        {
            Function(arguments...);
            FinalizerHandOff::Publish();
        }
        else
        {
            Result result = Function(arguments...);
            FinalizerHandOff::Publish();
            return result;
        }
    }
};
