// The realtime GI manager as lighting reaches it: null until the realtime GI systems install one.
// Lighting asks it for the default falloff object lights start from and whether its systems have
// converged (on-awake reflection probes wait for that).
#pragma once

class LightFalloffObject;

class RealtimeGIManager
{
public:
    virtual ~RealtimeGIManager() {}
    // The manager's own reference stays; callers that keep it add theirs.
    virtual LightFalloffObject* GetDefaultFalloffObject() = 0;
    virtual bool IsConverged() = 0;
};

RealtimeGIManager* GetRealtimeGIManager();
// Null removes it.
void SetRealtimeGIManager(RealtimeGIManager* manager);

// True without a manager: nothing is left to converge.
bool IsRealtimeGIConverged(RealtimeGIManager* manager);

// The default object of lights whose falloff table is the default: the manager's, else the one the
// light manager owns (published here while it lives), else null. No reference is added.
LightFalloffObject* GetDefaultLightFalloffObject();
void SetFallbackLightFalloffObject(LightFalloffObject* object);
