// The wind list: every enabled wind zone on an active game object, in the order they were last
// added, and the wind it blows on a box. It has no lock: it is walked and changed on the main
// thread only; job threads read a snapshot (SnapshotWindZones) taken before they start.
#pragma once

#include "Modules/Wind/WindZone.h"
#include "Runtime/Containers/DynamicArray.h"

class WindManager
{
public:
    WindManager();
    ~WindManager();
    WindManager(const WindManager&) = delete;
    WindManager& operator=(const WindManager&) = delete;

    // Appends the zone's node (a listed node moves to the end).
    void Add(WindZoneNode& node);
    size_t GetZoneCount() const;
    WindZone* GetZone(size_t index) const;

    // The summed wind of every zone at the time since the level was loaded: xyz the wind vector,
    // w the turbulence.
    Vector4f ComputeWindForce(const AABB& bounds) const;
    // The summed unit direction times the main strength of the zones of one mode (no pulse, no
    // falloff; a spherical zone counts where it reaches the box).
    Vector3f ComputeWindDirection(const AABB& bounds, int32_t mode) const;
    // Every listed zone's state, in list order.
    void SnapshotWindZones(dynamic_array<WindZoneState>& out) const;

    // Takes every zone out (cleanup).
    void Clear();

private:
    WindZoneNode m_Head;
};

// Null before the runtime's initialisation and after its cleanup.
WindManager* GetWindManager();
// The time wind queries use, in seconds since the level was loaded (the time manager's; a test
// installs its own clock, null restores it).
float GetWindTime();
void SetWindTimeFunctionForTests(float (*clock)());
