// The realtime GI manager seam and the default falloff object.
#include "Runtime/GI/Enlighten/RealtimeGIManager.h"

namespace
{
// Holds two plain pointers, neither owned nor counted here, and answers lighting's questions
// through them, with a fallback for when no manager is set.
RealtimeGIManager* s_Manager = nullptr;
LightFalloffObject* s_FallbackFalloff = nullptr;
}

RealtimeGIManager* GetRealtimeGIManager() { return s_Manager; }
void SetRealtimeGIManager(RealtimeGIManager* manager) { s_Manager = manager; }

bool IsRealtimeGIConverged(RealtimeGIManager* manager)
{
    return manager == nullptr || manager->IsConverged();
}

LightFalloffObject* GetDefaultLightFalloffObject()
{
    // A manager that returns null still lets the fallback be used.
    if (s_Manager != nullptr)
        if (LightFalloffObject* object = s_Manager->GetDefaultFalloffObject())
            return object;
    return s_FallbackFalloff;
}

void SetFallbackLightFalloffObject(LightFalloffObject* object) { s_FallbackFalloff = object; }
