// The installed GPU timing provider; the default one has no device.
#include "Runtime/Profiler/ProfilerGpuProvider.h"

static ProfilerGpuProvider s_NullProvider;
static ProfilerGpuProvider* s_Provider = &s_NullProvider;

ProfilerGpuProvider& GetProfilerGpuProvider()
{
    return *s_Provider;
}

void SetProfilerGpuProvider(ProfilerGpuProvider* provider)
{
    s_Provider = provider != nullptr ? provider : &s_NullProvider;
}
