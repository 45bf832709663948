// The realtime global illumination module's services to cameras, published through
// SetRealtimeGIModule (ModuleInterfaces.h) while the module is present. (What lights share with
// realtime GI, their falloff objects, is Runtime/GI/Enlighten/'s.)
#pragma once

class Camera;

class RealtimeGIModuleInterface
{
public:
    virtual ~RealtimeGIModuleInterface() = default;
    // Whether a debug visualisation is set up; when it is, it is drawn after each camera renders.
    virtual bool HasGIDebugVisualisation() = 0;
    virtual void DrawGIDebugVisualisation(Camera& camera) = 0;
};
