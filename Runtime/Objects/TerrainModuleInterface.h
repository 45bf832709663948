// The terrain module's services to camera culling, published through SetTerrainModule
// (ModuleInterfaces.h) while the module is present.
#pragma once

#include <cstddef>
#include <cstdint>

class Object;
class Component;
struct AABB;
struct SharedMeshData;
template<typename T, size_t Alignment> class dynamic_array;
struct CullingParameters;
struct SceneCullingParameters;
struct Vector3f;
struct CameraLODParameters;
class LODGroupManager;

class TerrainModuleInterface
{
public:
    virtual ~TerrainModuleInterface() = default;
    // Adds the terrains the camera's culling parameters can see to the scene culling's renderer
    // lists; called before the renderers are culled, only for a culling mask that is not empty.
    virtual void CullAllTerrains(const CullingParameters& culling, SceneCullingParameters& scene) = 0;
    // A camera is going away: its LOD state in the tree renderers' LOD group managers goes too.
    virtual void ReleaseCameraLODState(int32_t cameraInstanceID) {}
    // The tree renderers' LOD group managers a camera evaluates, written into managers at their
    // manager ids (count entries; the global manager's id 0 is already filled).
    virtual void CollectTreeLODGroupManagers(const CameraLODParameters& parameters, LODGroupManager** managers, size_t count) {}
    // The ground height under point of the terrain data placed at position (point.y unused);
    // false for null or another class, or a point outside the terrain.
    virtual bool SampleTerrainHeight(Object* terrainData, const Vector3f& position, const Vector3f& point, float& outHeight) { return false; }
    // What navigation builds read: the active Terrain components; a terrain's TerrainData (null
    // for none), world bounds and position (false when the module cannot answer); and the
    // triangle pieces of a terrain data's surface that overlap worldBounds, vertices relative to
    // terrainPosition, each carrying one reference for the caller (false for null).
    virtual void GetActiveTerrains(dynamic_array<Component*, 0>& out) {}
    virtual Object* GetTerrainData(Component* terrain) { return nullptr; }
    virtual bool GetTerrainWorldBounds(Component* terrain, AABB& out) { return false; }
    virtual bool GetTerrainPosition(Component* terrain, Vector3f& out) { return false; }
    virtual bool CollectNavMeshPieces(Object* terrainData, const Vector3f& terrainPosition, dynamic_array<SharedMeshData*, 0>& out, const AABB& worldBounds)
    {
        return false;
    }
    // What the lightmap settings ask when scenes merge and unload: the loaded terrains' lightmap
    // indices raised by the lightmaps and atlases already held, and every terrain's indices at or
    // after a start moved by a shift; 0xFFFE and 0xFFFF never move.
    virtual void OffsetLightmapIndices(const dynamic_array<int32_t, 0>& loadedObjects, int32_t lightmapOffset, int32_t atlasOffset) {}
    virtual void ShiftLightmapIndices(int32_t lightmapStart, int32_t lightmapShift, int32_t atlasStart, int32_t atlasShift) {}
};
