// The realtime global illumination module's services to cameras, published through
// SetRealtimeGIModule (ModuleInterfaces.h) while the module is present. (What lights share with
// realtime GI, their falloff objects, is Runtime/GI/Enlighten/'s.)
#pragma once

#include <cstdint>

class Camera;

class RealtimeGIModuleInterface
{
public:
    virtual ~RealtimeGIModuleInterface() = default;
    // Whether a debug visualisation is set up; when it is, it is drawn after each camera renders.
    virtual bool HasGIDebugVisualisation() = 0;
    virtual void DrawGIDebugVisualisation(Camera& camera) = 0;
    // A scene's realtime GI data joins (load modes 1 and 5 add to what is there).
    virtual void OnSceneLoaded(int32_t scene, int32_t loadMode) = 0;
    // Additive: the systems of the scene's range join; else they are rebuilt from the whole scene
    // mapping (after an unload, with an empty data path).
    virtual void UpdateSystems(int32_t scene, bool additive, const char* dataPath) = 0;
    // The output textures are half floats (format 22) rather than format 4.
    virtual bool HasHDROutput() = 0;
};
