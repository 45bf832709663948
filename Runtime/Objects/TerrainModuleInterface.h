// The terrain module's services to camera culling, published through SetTerrainModule
// (ModuleInterfaces.h) while the module is present.
#pragma once

#include <cstdint>

class Object;
struct CullingParameters;
struct SceneCullingParameters;
struct Vector3f;

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() = default;
    // Adds the terrains the camera's culling parameters can see to the scene culling's renderer
    // lists; called before the renderers are culled, only for a culling mask that is not empty.
    virtual void CullAllTerrains(const CullingParameters& culling, SceneCullingParameters& scene) = 0;
    // A camera is going away: its LOD state in the tree renderers' LOD group managers goes too.
    virtual void ReleaseCameraLODState(int32_t cameraInstanceID) {}
    // The ground height under point of the terrain data placed at position (point.y unused);
    // false for null or another class, or a point outside the terrain.
    virtual bool SampleTerrainHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& outHeight) { return false; }
};
