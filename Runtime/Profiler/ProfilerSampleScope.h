// A begin/end sample pair of one marker around a scope, sent to the active profiler when there is
// one and the marker has an id.
#pragma once

#include "Runtime/Profiler/ProfilerManager.h"
#include "Runtime/Profiler/ProfilerMarker.h"
#include "Runtime/Profiler/ProfilerStreamFormat.h"

class ProfilerSampleScope
{
public:
    explicit ProfilerSampleScope(const ProfilerMarker& marker) : m_Marker(marker)
    {
        if (ProfilerManager* profiler = GetActiveProfilerManager(); profiler != nullptr && m_Marker.id != 0)
            profiler->EmitSample(m_Marker.id, kProfilerMessageBeginSample);
    }
    ~ProfilerSampleScope()
    {
        if (ProfilerManager* profiler = GetActiveProfilerManager(); profiler != nullptr && m_Marker.id != 0)
            profiler->EmitSample(m_Marker.id, kProfilerMessageEndSample);
    }
    ProfilerSampleScope(const ProfilerSampleScope&) = delete;
    ProfilerSampleScope& operator=(const ProfilerSampleScope&) = delete;

private:
    const ProfilerMarker& m_Marker;
};
