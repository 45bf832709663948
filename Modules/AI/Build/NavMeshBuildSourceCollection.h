// Build sources collected from the scene: render meshes or physics colliders, filtered by layer,
// bounds and a root, with markups that override areas or leave sub-hierarchies out, and the
// terrains of the terrain module. Main thread.
#pragma once

#include "Modules/AI/Build/NavMeshBuildSource.h"
#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct AABB;
class GameObject;
class MeshRenderer;
class Transform;

enum NavMeshCollectGeometry : int32_t
{
    kNavMeshCollectRenderMeshes = 0,
    kNavMeshCollectPhysicsColliders = 1,
};

// The markups of one collection: which transforms are left out and which take an area. Answers
// found by walking up a hierarchy are cached for every transform passed on the way.
class NavMeshMarkupResolver
{
public:
    NavMeshMarkupResolver(int32_t defaultArea, const NavMeshBuildMarkup* markups, int markupCount);

    bool IsIgnored(const Transform* transform);
    int32_t GetArea(const Transform* transform);
    void SetIgnored(int32_t transformID, bool ignored);
    void SetArea(int32_t transformID, int32_t area);

private:
    struct IgnoreEntry
    {
        int32_t id;
        bool ignored;
    };
    struct AreaEntry
    {
        int32_t id;
        int32_t area;
    };

    int32_t m_DefaultArea;
    dynamic_array<IgnoreEntry> m_Ignored;
    dynamic_array<AreaEntry> m_Areas;
    dynamic_array<int32_t> m_Passed;
};

// False only when colliders are asked for and there is no physics module (results then empty).
bool CollectNavMeshBuildSources(int includedLayerMask, const AABB& includedWorldBounds, Transform* root, bool useBounds, int geometry, int defaultArea,
    const NavMeshBuildMarkup* markups, int markupCount, dynamic_array<NavMeshBuildSource>& results);

// Mesh renderers (exactly that class) of an active game object and its active descendants, in
// hierarchy order.
void CollectMeshRenderersInHierarchy(GameObject* gameObject, dynamic_array<MeshRenderer*>& out);
