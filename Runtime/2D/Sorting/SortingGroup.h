// SortingGroup: a behaviour that makes every renderer below its game object sort as one unit with
// the group's sorting layer, order and position; inside the unit the members keep an order of
// their own (a flattened, depth-first order by sort key). Groups nest. The manager lists the live
// groups, re-orders the groups flagged dirty once per frame (player-loop slot 90) and publishes one
// record per top-level group for the render-object sorting.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class Renderer;
class RenderNodeProvider;
class Transform;
class SortingGroup;

inline constexpr uint32_t kSortingGroupIndexNone = 0xFFFFF;
// Members (renderer sort entries and nested groups) one top-level group can order: group orders
// are 12 bits and start at 1.
inline constexpr int32_t kSortingGroupMemberLimit = 4095;
inline constexpr char kSortingGroupLimitMessage[] =
    "Number of renderers and sorting groups handled (%d) is greater than the limit (%d), Sorting Group is disabled.";

struct SortingGroupDirtyNode
{
    SortingGroupDirtyNode* previous = nullptr;
    SortingGroupDirtyNode* next = nullptr;
    SortingGroup* owner = nullptr;
    bool IsLinked() const { return next != nullptr; }
    void Unlink();
};

class SortingGroup : public Behaviour
{
public:
    explicit SortingGroup(MemLabel label);
    ~SortingGroup() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void ScriptReset();
    void AddToManager() override;
    void RemoveFromManager() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void SetSortingLayerID(int32_t uniqueID);
    void SetSortingLayerName(const char* name);
    int32_t GetSortingLayerID() const;
    EngineString GetSortingLayerName() const;
    void SetSortingOrder(int16_t order);
    int16_t GetSortingOrder() const { return m_SortingOrder; }
    int16_t GetSortingLayer() const { return m_SortingLayer; }
    uint32_t GetSortKey() const;

    uint32_t GetSortingGroupID() const { return m_SortingGroupID; }
    uint32_t GetSortingGroupOrder() const { return m_SortingGroupOrder; }
    uint32_t GetIndex() const { return m_Index; }
    bool IsDirty() const { return m_Dirty; }
    // Enabled, added and listed.
    bool IsLive() const;

    void SetDirty(bool dirty);
    // Re-evaluates the hierarchy around the group after a change to it.
    void Refresh();
    // The renderers directly under the group (down to the next live group) take its index; the
    // live nested groups take it as their enclosing group.
    void AssignRenderers();
    // Re-orders the whole top-level group that holds this one.
    void Recompute();
    // The manager's per-frame step for a group in the dirty list: recompute when dirty, unlink.
    void UpdateFromDirtyList();

    // Stored members.
    int32_t m_SortingLayerID = 0;
    int16_t m_SortingLayer = 0;
    int16_t m_SortingOrder = 0;

private:
    friend class SortingGroupManager;
    friend int32_t FlattenSortingGroup(int32_t, uint32_t, uint32_t, const dynamic_array<Renderer*>&, const dynamic_array<SortingGroup*>&);
    friend void AssignSortingGroupInChildren(Transform&, uint32_t);
    friend struct SortingGroupFlattening;

    bool m_Dirty = false;
    uint32_t m_SortingGroupID = kSortingGroupIndexNone;
    uint32_t m_SortingGroupOrder = 0;
    uint32_t m_Index = kSortingGroupIndexNone;
    SortingGroupDirtyNode m_DirtyNode;
};

struct SortingGroupRecord
{
    Vector3f center;
    Vector3f extent;
    uint32_t sortKey;
};

class SortingGroupManager
{
public:
    SortingGroupManager();
    ~SortingGroupManager();

    void Add(SortingGroup& group);
    void Remove(SortingGroup& group);
    void MoveToFront(SortingGroupDirtyNode& node);
    void SetDirtyByIndex(uint32_t index);
    // Player-loop slot 90: the dirty groups re-ordered, then one record per top-level group.
    void Update();
    void CopyRecords(dynamic_array<SortingGroupRecord>& out) const;

    size_t GetGroupCount() const { return m_Groups.size(); }
    SortingGroup* GetGroup(size_t index) const { return m_Groups[index]; }
    const dynamic_array<SortingGroupRecord>& GetRecords() const { return m_Records; }
    bool IsDirtyListEmpty() const { return m_DirtyHead.next == &m_DirtyHead; }

private:
    dynamic_array<SortingGroup*> m_Groups;
    dynamic_array<SortingGroupRecord> m_Records;
    SortingGroupDirtyNode m_DirtyHead;
};

// Null before the class is initialised and after its cleanup.
SortingGroupManager* GetSortingGroupManager();

// The live group on the transform's game object or the nearest one above; null when none.
SortingGroup* FindLiveSortingGroupInParents(Transform* transform);
// Sets the enclosing group of the live groups and the group of the renderers below the transform.
void AssignSortingGroupInChildren(Transform& transform, uint32_t value);
// Orders the members of group c (renderer sort entries with group id c, groups enclosed by c) by
// key from order a on, giving renderers the id b; nested live groups are flattened in place.
// Returns the next free order.
int32_t FlattenSortingGroup(int32_t a, uint32_t b, uint32_t c, const dynamic_array<Renderer*>& renderers, const dynamic_array<SortingGroup*>& groups);
// A renderer whose sorting layer or order changed: its group is flagged dirty.
void NotifyRendererSortingChanged(RenderNodeProvider& renderer);
// Every sort entry of the renderer leaves its group.
void ClearRendererSortingGroup(RenderNodeProvider& renderer);
