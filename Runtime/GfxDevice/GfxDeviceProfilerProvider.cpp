// The profiler's GPU seam answered by the calling thread's device and the graphics capabilities.
#include "Runtime/GfxDevice/GfxDeviceProfilerProvider.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Profiler/ProfilerGpuProvider.h"
#include "Runtime/Settings/PlayerSettings.h"

namespace
{
// Forwards timer-query requests to whichever device GetGfxDevice returns at the moment of the call
// and keeps no device of its own, so the one instance below can serve one device after another. A
// query travels as a ProfilerTimerQuery and is cast back to GfxTimerQuery before it is measured,
// read or deleted. Without a device, creation gives null, and begin, end and delete do nothing.
class GfxDeviceProfilerGpuProvider : public ProfilerGpuProvider
{
public:
    bool SupportsTimerQueries() override { return GetGraphicsCaps().hasTimerQuery; }
    bool UsesGraphicsJobs() override
    {
        const PlayerSettings* settings = GetPlayerSettingsIfPresent();
        return settings != nullptr && settings->graphicsJobs;
    }
    ProfilerTimerQuery CreateTimerQuery() override
    {
        GfxDevice* device = GetGfxDevice();
        return device != nullptr ? device->CreateTimerQuery() : nullptr;
    }
    void DeleteTimerQuery(ProfilerTimerQuery query) override
    {
        GfxDevice* device = GetGfxDevice();
        if (device != nullptr && query != nullptr)
            device->DeleteTimerQuery(static_cast<GfxTimerQuery*>(query));
    }
    void BeginTimerQueries() override
    {
        if (GfxDevice* device = GetGfxDevice())
            device->BeginTimerQueries();
    }
    void EndTimerQueries() override
    {
        if (GfxDevice* device = GetGfxDevice())
            device->EndTimerQueries();
    }
    void MeasureTimerQuery(ProfilerTimerQuery query) override
    {
        if (query != nullptr)
            static_cast<GfxTimerQuery*>(query)->Measure();
    }
    uint64_t GetTimerQueryElapsed(ProfilerTimerQuery query, int option) override
    {
        // A null query reads as all bits set, which keeps it apart from a measured time of 0.
        return query != nullptr ? static_cast<GfxTimerQuery*>(query)->GetElapsed(uint32_t(option)) : ~uint64_t(0);
    }
};

GfxDeviceProfilerGpuProvider s_Provider;
}

void InstallGfxDeviceProfilerProvider(bool deviceRegistered)
{
    // Null takes the provider out again; s_Provider is static, so the installed pointer does not
    // depend on any device's lifetime.
    SetProfilerGpuProvider(deviceRegistered ? &s_Provider : nullptr);
}
