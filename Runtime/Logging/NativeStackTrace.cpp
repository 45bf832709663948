// The installed native stack-trace provider; read from any reporting thread.
#include "Runtime/Logging/NativeStackTrace.h"

#include "Runtime/Containers/EngineString.h"

#include <atomic>

// A single process-wide slot. Being atomic, it can be swapped while other threads report.
static std::atomic<NativeStackTraceProvider> s_StackTraceProvider{nullptr};

void GetNativeStackTrace(EngineString& trace, int skipFrames)
{
    // Loaded once, so the null check and the call use the same pointer even if another thread
    // swaps it between them.
    NativeStackTraceProvider provider = s_StackTraceProvider.load(std::memory_order_acquire);
    trace.clear();
    if (provider != nullptr)
        provider(trace, skipFrames);
}

void SetNativeStackTraceProvider(NativeStackTraceProvider provider)
{
    s_StackTraceProvider.store(provider, std::memory_order_release);
}
