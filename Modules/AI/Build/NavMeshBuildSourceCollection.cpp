// Build sources from the scene: the markup resolver, colliders through the physics module's
// interface, render meshes from a hierarchy or the scene's renderer table, and terrains through
// the terrain module's interface.
#include "Modules/AI/Build/NavMeshBuildSourceCollection.h"

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Graphics/SceneRendererTable.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>
#include <cstring>

namespace
{
    // Binary search, so entries must be sorted by ascending id, an order InsertEntry keeps. The
    // pointer goes into the array's storage and must not be held across an insertion.
    template<class Entry>
    Entry* FindEntry(dynamic_array<Entry>& entries, int32_t id)
    {
        Entry* position = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& entry, int32_t key) { return entry.id < key; });
        return position != entries.end() && position->id == id ? position : nullptr;
    }

    // Keeps ids sorted and unique. An id already present returns its entry with the old value,
    // which the caller then overwrites. With ids 3 and 8, a new 5 stops at 8, takes index 1 and
    // lands between them. The reference holds until the next insertion.
    template<class Entry>
    Entry& InsertEntry(dynamic_array<Entry>& entries, int32_t id)
    {
        Entry* position = std::lower_bound(entries.begin(), entries.end(), id, [](const Entry& entry, int32_t key) { return entry.id < key; });
        if (position != entries.end() && position->id == id)
            return *position;
        // Kept as an index because the insertion may move the storage and leave position dangling.
        const size_t index = size_t(position - entries.begin());
        Entry entry = {};
        entry.id = id;
        entries.insert(entries.begin() + index, entry);
        return entries[index];
    }

    // The colliders a box overlap finds, in the order they are reported.
    class NavMeshColliderList final : public OverlapColliderCallback
    {
    public:
        explicit NavMeshColliderList(dynamic_array<Component*>& colliders) : m_Colliders(colliders) {}
        // The physics module's Collider is a Component by single inheritance: same address.
        void OnCollider(Collider& collider) override { m_Colliders.push_back(reinterpret_cast<Component*>(&collider)); }

    private:
        // Refers to the caller's array, which must outlive this callback.
        dynamic_array<Component*>& m_Colliders;
    };

    // The unsigned cast keeps the shift well defined for masks such as -1, and & 31 keeps the
    // shift count below 32. Layer 9 with mask ~(1 << 9) gives 0, so it is left out.
    bool InLayerMask(const GameObject& gameObject, int includedLayerMask) { return ((uint32_t(includedLayerMask) >> (gameObject.GetLayer() & 31)) & 1u) != 0; }

    // The component's transform when its layer is included and no markup leaves it out (with its
    // area), else null.
    Transform* ResolveIncluded(const Component& component, int includedLayerMask, NavMeshMarkupResolver& resolver, int32_t& area)
    {
        GameObject* gameObject = component.GetGameObjectPtr();
        if (gameObject == nullptr || !InLayerMask(*gameObject, includedLayerMask))
            return nullptr;
        Transform* transform = gameObject->GetTransform();
        if (resolver.IsIgnored(transform))
            return nullptr;
        // Written only when the component is kept, so callers must not use area after a null
        // result.
        area = resolver.GetArea(transform);
        return transform;
    }

    NavMeshBuildSource MakeSource(const Matrix4x4f& transform, int32_t shape, const Vector3f& size, int32_t area, int32_t instanceID, int32_t componentID)
    {
        NavMeshBuildSource source = {};
        // Copies all 64 bytes in the matrix's own element order, which puts the translation in
        // elements 12 to 14.
        std::memcpy(source.transform, transform.m_Data, sizeof(source.transform));
        source.size[0] = size.x;
        source.size[1] = size.y;
        source.size[2] = size.z;
        source.shape = shape;
        source.area = area;
        source.instanceID = instanceID;
        source.componentID = componentID;
        return source;
    }

    // Gathers the colliders first, then turns each one that passes the filters into a source. The
    // colliders array stays filled on return, because the terrain pass searches it for terrain
    // colliders.
    void CollectColliderSources(PhysicsModuleInterface& physics, int includedLayerMask, const AABB& includedWorldBounds, Transform* root, bool useBounds,
        NavMeshMarkupResolver& resolver, dynamic_array<Component*>& colliders, dynamic_array<NavMeshBuildSource>& results)
    {
        if (root != nullptr)
            // A root collects its whole hierarchy: neither bounds nor layers restrict the query.
            physics.GetCollidersInChildren(root->GetGameObjectPtr(), false, false, colliders);
        else
        {
            const Vector3f center = useBounds ? includedWorldBounds.GetCenter() : Vector3f(0, 0, 0);
            // Without bounds, a huge box around the origin stands in for the whole scene.
            const Vector3f extents = useBounds ? includedWorldBounds.GetExtent() : Vector3f(1e10f, 1e10f, 1e10f);
            NavMeshColliderList list(colliders);
            physics.OverlapBoxWithCallback(center, extents, Quaternionf(0, 0, 0, 1), uint32_t(includedLayerMask), 0, list);
        }
        for (Component* collider : colliders)
        {
            PhysicsColliderShape shape = {};
            // A collider without a describable shape adds no source but stays in colliders, where
            // the terrain pass can still find it.
            if (!physics.DescribeColliderShape(collider, shape) || shape.collider == nullptr)
                continue;
            int32_t area = 0;
            // The root query did not filter by layer, so the mask has to be applied here; for the
            // overlap it repeats the test.
            if (ResolveIncluded(*collider, includedLayerMask, resolver, area) == nullptr)
                continue;
            Matrix4x4f matrix;
            if (shape.kind == 0)
            {
                // For a mesh the size acts as scale and goes into the matrix, so the record's own
                // size stays zero.
                matrix.SetTRS(shape.position, shape.rotation, shape.size);
                const int32_t meshID = shape.mesh != nullptr ? shape.mesh->GetInstanceID() : 0;
                results.push_back(MakeSource(matrix, kNavMeshSourceMesh, Vector3f(0, 0, 0), area, meshID, collider->GetInstanceID()));
                continue;
            }
            // Kind 2 is a sphere and 3 a capsule; any other nonzero kind becomes a box.
            const int32_t kind = shape.kind == 2 ? kNavMeshSourceSphere : shape.kind == 3 ? kNavMeshSourceCapsule : kNavMeshSourceBox;
            // No scale goes into this matrix: the dimensions travel in the record's size, and
            // scaling here would apply them twice.
            matrix.SetTranslationRotation(shape.position, shape.rotation);
            results.push_back(MakeSource(matrix, kind, shape.size, area, 0, collider->GetInstanceID()));
        }
    }

    // Takes candidates from the root's hierarchy or from the scene table, then puts both through
    // the same filters: enabled, mesh, layer, markups and bounds. Unlike the collider query, the
    // bounds here also restrict a root's hierarchy.
    void CollectRendererSources(int includedLayerMask, const AABB& includedWorldBounds, Transform* root, bool useBounds, NavMeshMarkupResolver& resolver,
        dynamic_array<NavMeshBuildSource>& results)
    {
        dynamic_array<MeshRenderer*> renderers(kMemTempAlloc);
        if (root != nullptr)
            CollectMeshRenderersInHierarchy(root->GetGameObjectPtr(), renderers);
        else if (SceneRendererTable* table = GetSceneRendererTable())
        {
            // World bounds read below must be those of this frame's transforms.
            if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
                registry->UpdateAllRenderers(*table);
            const SceneRendererEntry* entries = table->GetEntries();
            for (int32_t i = 0; i < table->GetEntryCount(); ++i)
            {
                Renderer* renderer = entries[i].provider != nullptr ? entries[i].provider->GetRendererComponent() : nullptr;
                // The exact type match is what makes the static_cast valid; renderers of other
                // classes, derived ones included, are passed over.
                if (renderer != nullptr && renderer->GetType() == &kTypeRecordMeshRenderer)
                    renderers.push_back(static_cast<MeshRenderer*>(renderer));
            }
        }
        for (MeshRenderer* renderer : renderers)
        {
            if (!renderer->GetEnabled())
                continue;
            const int32_t meshID = renderer->GetCachedMesh();
            // The pointer only proves that the mesh exists. The source stores the id, and an id
            // that resolves to nothing drops the renderer.
            Object* mesh = meshID != 0 ? FindOrLoadObject(meshID) : nullptr;
            if (mesh == nullptr)
                continue;
            int32_t area = 0;
            Transform* transform = ResolveIncluded(*renderer, includedLayerMask, resolver, area);
            if (transform == nullptr)
                continue;
            if (useBounds)
            {
                AABB bounds;
                // World space, like includedWorldBounds. Overlap is enough; the renderer need not
                // lie wholly inside.
                renderer->GetWorldAABB(bounds);
                if (!AABB::Overlaps(includedWorldBounds, bounds))
                    continue;
            }
            // The world matrix already holds the scale, so size stays zero.
            results.push_back(MakeSource(transform->GetLocalToWorldMatrix(), kNavMeshSourceMesh, Vector3f(0, 0, 0), area, meshID, renderer->GetInstanceID()));
        }
    }

    // Returns the first match and accepts derived classes, unlike the exact type test used for
    // mesh renderers.
    Component* FindTerrainCollider(const GameObject& gameObject)
    {
        for (size_t i = 0; i < gameObject.GetComponentCount(); ++i)
        {
            Component* component = gameObject.GetComponentAtIndex(i);
            if (component != nullptr && component->IsDerivedFrom(&kTypeRecordTerrainCollider))
                return component;
        }
        return nullptr;
    }

    // The root counts as inside its own hierarchy. A null transform gives false.
    bool IsSelfOrAncestor(const Transform* root, const Transform* transform)
    {
        for (const Transform* walk = transform; walk != nullptr; walk = walk->GetParent())
        {
            if (walk == root)
                return true;
        }
        return false;
    }

    // The module reports its active terrains without regard to the root, layers or markups, so
    // each of those filters is applied here. When collecting from colliders, a terrain also needs
    // its collider among those the physics query found.
    void CollectTerrainSources(TerrainModuleInterface& terrainModule, int includedLayerMask, const AABB& includedWorldBounds, Transform* root,
        bool useBounds, bool fromColliders, const dynamic_array<Component*>& colliders, NavMeshMarkupResolver& resolver,
        dynamic_array<NavMeshBuildSource>& results)
    {
        dynamic_array<Component*> terrains(kMemTempAlloc);
        terrainModule.GetActiveTerrains(terrains);
        for (Component* terrain : terrains)
        {
            Object* data = terrain != nullptr ? terrainModule.GetTerrainData(terrain) : nullptr;
            GameObject* gameObject = terrain != nullptr ? terrain->GetGameObjectPtr() : nullptr;
            if (data == nullptr || gameObject == nullptr)
                continue;
            if (fromColliders)
            {
                Component* collider = FindTerrainCollider(*gameObject);
                // A terrain collider the query did not report, for instance one outside the
                // overlap box, leaves its terrain out.
                if (collider == nullptr || std::find(colliders.begin(), colliders.end(), collider) == colliders.end())
                    continue;
            }
            if (!InLayerMask(*gameObject, includedLayerMask))
                continue;
            Transform* transform = gameObject->GetTransform();
            if (root != nullptr && !IsSelfOrAncestor(root, transform))
                continue;
            if (resolver.IsIgnored(transform))
                continue;
            const int32_t area = resolver.GetArea(transform);
            if (useBounds)
            {
                AABB bounds = AABB::zero;
                // With bounds in use, a terrain that cannot report its own is left out.
                if (!terrainModule.GetTerrainWorldBounds(terrain, bounds) || !AABB::Overlaps(includedWorldBounds, bounds))
                    continue;
            }
            Vector3f position(0, 0, 0);
            terrainModule.GetTerrainPosition(terrain, position);
            Matrix4x4f matrix;
            // Only the position is passed on; rotation and scale of the terrain's transform do not
            // reach the source.
            matrix.SetTranslate(position);
            // instanceID names the terrain data and componentID the terrain component.
            results.push_back(MakeSource(matrix, kNavMeshSourceTerrain, Vector3f(0, 0, 0), area, data->GetInstanceID(), terrain->GetInstanceID()));
        }
    }
}

// Applies the markups in order. For one root a later area replaces an earlier one, but ignored is
// only ever set to true here, so a later markup cannot bring a root back. A null markups pointer
// is allowed and gives no entries.
NavMeshMarkupResolver::NavMeshMarkupResolver(int32_t defaultArea, const NavMeshBuildMarkup* markups, int markupCount)
    : m_DefaultArea(defaultArea), m_Ignored(kMemTempAlloc), m_Areas(kMemTempAlloc), m_Passed(kMemTempAlloc)
{
    for (int i = 0; markups != nullptr && i < markupCount; ++i)
    {
        if (markups[i].ignoreFromBuild != 0)
            SetIgnored(markups[i].root, true);
        // A separate flag decides, so area 0 can be a real override.
        if (markups[i].overrideArea != 0)
            SetArea(markups[i].root, markups[i].area);
    }
}

// Markups and cached answers share this array and look the same in it. Ignoring a root after a
// query therefore does not reach descendants whose answer is already cached.
void NavMeshMarkupResolver::SetIgnored(int32_t transformID, bool ignored) { InsertEntry(m_Ignored, transformID).ignored = ignored; }

// Shares its array with cached answers too, so areas should be set before the first query below
// that transform.
void NavMeshMarkupResolver::SetArea(int32_t transformID, int32_t area) { InsertEntry(m_Areas, transformID).area = area; }

namespace
{
    // The walk up from transform to the first one with an entry: its value, or fallback at the top.
    // Every transform passed on the way is entered with the answer.
    template<class Entry, class Value, class Set>
    Value ResolveUpwards(dynamic_array<Entry>& entries, dynamic_array<int32_t>& passed, const Transform* transform, Value Entry::*field, Value fallback,
        Set set)
    {
        // The array is a member reused as scratch space between walks, so leftovers must go first.
        passed.clear();
        Value answer = fallback;
        // A null transform skips the loop and gives the fallback, with nothing cached.
        for (const Transform* walk = transform; walk != nullptr; walk = walk->GetParent())
        {
            if (const Entry* entry = FindEntry(entries, walk->GetInstanceID()))
            {
                answer = entry->*field;
                break;
            }
            // Only noted here, since the answer for these transforms is not known until the walk
            // ends.
            passed.push_back(walk->GetInstanceID());
        }
        // With an area on a root and a query two levels below, the queried transform and its
        // parent both get the root's value, and a later query on either stops at its first step. A
        // fallback reached at the top is cached the same way.
        for (int32_t id : passed)
            set(id, answer);
        return answer;
    }
}

bool NavMeshMarkupResolver::IsIgnored(const Transform* transform)
{
    // Without an ignore entry no walk could find one, so nothing is walked or cached.
    if (m_Ignored.empty())
        return false;
    return ResolveUpwards(m_Ignored, m_Passed, transform, &IgnoreEntry::ignored, false, [this](int32_t id, bool value) { SetIgnored(id, value); });
}

int32_t NavMeshMarkupResolver::GetArea(const Transform* transform)
{
    if (m_Areas.empty())
        return m_DefaultArea;
    // When no ancestor has an entry, the default area itself is cached as an ordinary entry.
    return ResolveUpwards(m_Areas, m_Passed, transform, &AreaEntry::area, m_DefaultArea, [this](int32_t id, int32_t value) { SetArea(id, value); });
}

// Runs the collider or renderer pass, then the terrain pass, over one resolver, so terrains reuse
// answers cached by the first pass. The results are cleared before anything can fail, and the
// colliders found are handed on to the terrain pass.
bool CollectNavMeshBuildSources(int includedLayerMask, const AABB& includedWorldBounds, Transform* root, bool useBounds, int geometry, int defaultArea,
    const NavMeshBuildMarkup* markups, int markupCount, dynamic_array<NavMeshBuildSource>& results)
{
    results.clear();
    NavMeshMarkupResolver resolver(defaultArea, markups, markupCount);
    // Any other geometry value selects render meshes.
    const bool fromColliders = geometry == kNavMeshCollectPhysicsColliders;
    dynamic_array<Component*> colliders(kMemTempAlloc);
    if (fromColliders)
    {
        PhysicsModuleInterface* physics = GetPhysicsModule();
        if (physics == nullptr)
            return false;
        CollectColliderSources(*physics, includedLayerMask, includedWorldBounds, root, useBounds, resolver, colliders, results);
    }
    else
        CollectRendererSources(includedLayerMask, includedWorldBounds, root, useBounds, resolver, results);
    // Terrains are optional: without the module the collection still succeeds.
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        CollectTerrainSources(*terrain, includedLayerMask, includedWorldBounds, root, useBounds, fromColliders, colliders, resolver, results);
    return true;
}

// Walks depth first, an object's own components before its children, and appends to out without
// clearing it.
void CollectMeshRenderersInHierarchy(GameObject* gameObject, dynamic_array<MeshRenderer*>& out)
{
    // Stopping here skips the whole subtree, even children that are active themselves.
    if (gameObject == nullptr || !gameObject->IsActive())
        return;
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        // Disabled renderers and those without a mesh are listed too; CollectRendererSources drops
        // them later.
        if (component != nullptr && component->GetType() == &kTypeRecordMeshRenderer)
            out.push_back(static_cast<MeshRenderer*>(component));
    }
    Transform* transform = gameObject->GetTransform();
    if (transform == nullptr)
        return;
    for (Transform* child : transform->GetChildren())
        CollectMeshRenderersInHierarchy(child->GetGameObjectPtr(), out);
}
