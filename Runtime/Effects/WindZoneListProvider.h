// The scene's wind list as readers below the wind module see it: the module installs the provider
// at runtime initialisation; readers call it on the main thread only (the list has no lock) and
// hand what they copy to their jobs.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

#include <cstddef>
#include <cstdint>

// One listed zone: its transform's local-to-world matrix and its stored fields.
struct WindZoneListEntry
{
    Matrix4x4f localToWorld;
    int32_t mode;
    float radius;
    float windMain;
    float pulseMagnitude;
    float pulseFrequency;
};

struct WindZoneListProvider
{
    // The number of listed zones.
    size_t (*getZoneCount)();
    // Up to capacity zones in list order into out; the number written.
    size_t (*copyZones)(WindZoneListEntry* out, size_t capacity);
    // Seconds since the level was loaded, the time the zones pulse by.
    float (*getWindTime)();
};

// Null uninstalls; GetWindZoneListProvider is null while no wind module is present.
void SetWindZoneListProvider(const WindZoneListProvider* provider);
const WindZoneListProvider* GetWindZoneListProvider();
