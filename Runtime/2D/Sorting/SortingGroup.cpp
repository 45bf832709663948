// Sorting groups: the component, the hierarchy resolution that gives renderers their group and
// order, the manager with its dirty list and per-frame records, and the seams it installs (the
// renderers' sorting-group functions, the records of the render loops' scene data, slot 90).
#include "Runtime/2D/Sorting/SortingGroup.h"

#include "Runtime/2D/Sorting/SortingGroupSort.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/RenderLoops/Common/RenderLoop.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/TagManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Utilities/Format.h"

#include <new>
#include <type_traits>

namespace
{
// Numbers the renderers and nested groups below a sorting group, so that they sort as one block.
// Changes to a group, a renderer or the hierarchy mark a group dirty, which links its node into
// the manager's dirty list. Once per player loop the manager empties that list: a dirty group
// passes the work up to its outermost live group, which collects its subtree, sorts it and writes
// ids and orders. The manager then rebuilds the records that the render loops copy. Group ids are
// positions in the manager's array, so whatever moves a group there must also rewrite the ids that
// refer to it.
SortingGroupManager* s_Manager = nullptr;
// System ids from the hierarchy change dispatch; -1 means not registered, which InitializeClass
// and SetGroupTransformInterest test for.
int s_ReparentSystem = -1;
int s_ChildrenSystem = -1;

Object* ProduceSortingGroup(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(SortingGroup), 16);
    return new (memory) SortingGroup(label);
}

// The variable exists for its initializer, which hands the class functions to the type record
// during static initialization.
const bool s_SortingGroupFunctions = SetEngineClassFunctions(kTypeRecordSortingGroup, ProduceSortingGroup, sizeof(SortingGroup),
    SortingGroup::InitializeClass, nullptr, SortingGroup::CleanupClass);

SortingGroup* FirstSortingGroupOn(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return nullptr;
    return static_cast<SortingGroup*>(gameObject->GetComponentOfType(&kTypeRecordSortingGroup));
}

// The first group on the transform's game object or above, with the transform it sits on.
SortingGroup* FindSortingGroupInSelfOrParents(Transform* transform, Transform*& at)
{
    // Handing back the transform as well lets a caller that rejects this group resume the search
    // at its parent.
    for (; transform != nullptr; transform = transform->GetParent())
        if (SortingGroup* group = FirstSortingGroupOn(transform->GetGameObjectPtr()))
        {
            at = transform;
            return group;
        }
    at = nullptr;
    return nullptr;
}

template<class Function>
void ForEachRendererOn(GameObject* gameObject, Function function)
{
    if (gameObject == nullptr)
        return;
    for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
    {
        Component* component = gameObject->GetComponentAtIndex(c);
        if (component != nullptr && component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
            function(*static_cast<Renderer*>(component));
    }
}

// A renderer can have several sortable elements, and they all take the same id;
// NotifyRendererSortingChanged relies on that when it asks element 0 alone.
void SetRendererGroupID(RenderNodeProvider& renderer, uint32_t id)
{
    for (int i = 0; i < renderer.GetSortableElementCount(); ++i)
        renderer.SetSortingGroupID(id, i);
}

// Every group and every renderer of the subtree, the transform's own first, depth first in child
// order, active or not.
void CollectSubtree(Transform& transform, dynamic_array<SortingGroup*>& groups, dynamic_array<Renderer*>& renderers)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr)
                continue;
            // Groups are matched by exact type, renderers by base type, so that derived renderers
            // are found too.
            if (component->GetType() == &kTypeRecordSortingGroup)
                groups.push_back(static_cast<SortingGroup*>(component));
            else if (component->GetType()->IsDerivedFrom(&kTypeRecordRenderer))
                renderers.push_back(static_cast<Renderer*>(component));
        }
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            CollectSubtree(*child, groups, renderers);
}

// A renderer's sort entry as the flattening reads it, gathered once per recompute: its key and the
// group it was given, so the ordering never goes back to the renderers until it writes them.
struct SortingGroupRendererEntry
{
    Renderer* renderer;
    uint32_t key;
    // Which of the renderer's sortable elements this is; the results are written back to that
    // element.
    uint32_t entryIndex;
    uint32_t group;
};

// What is sorted: the key and where the member is (below the entry count: a renderer entry;
// from it on: a group). Small, so the sort moves little.
struct SortingGroupSortSlot
{
    uint32_t key;
    uint32_t member;
};

SortingGroup* GroupAt(const TransformHierarchyRef& ref)
{
    Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
    return transform != nullptr ? FirstSortingGroupOn(transform->GetGameObjectPtr()) : nullptr;
}


// A re-parented group: the hierarchy around it is evaluated again.
void OnGroupsReparented(const TransformHierarchyRef* refs, int32_t count)
{
    // Refresh rather than SetDirty, because a move can change which group encloses this one.
    for (int32_t i = 0; i < count; ++i)
        if (SortingGroup* group = GroupAt(refs[i]))
            group->Refresh();
}

// Something below a group changed: it is re-ordered at the next update.
void OnGroupChildrenChanged(const TransformHierarchyRef* refs, int32_t count)
{
    // Marking is enough here: the recompute walks the whole subtree again and so picks up added
    // and removed children.
    for (int32_t i = 0; i < count; ++i)
        if (SortingGroup* group = GroupAt(refs[i]))
            group->SetDirty(true);
}

void SortingGroupsUpdate()
{
    if (s_Manager != nullptr)
        s_Manager->Update();
}

void CopySortingGroupRecords(dynamic_array<SortingGroupRenderData>& out)
{
    // Cleared first, so that without a manager the caller gets an empty list and not last frame's
    // records.
    out.clear();
    if (s_Manager == nullptr)
        return;
    const dynamic_array<SortingGroupRecord>& records = s_Manager->GetRecords();
    out.resize_uninitialized(records.size());
    for (size_t i = 0; i < records.size(); ++i)
        out[i] = SortingGroupRenderData{records[i].center, records[i].extent, records[i].sortKey};
}

void ReevaluateRendererSortingGroup(Renderer& renderer)
{
    // Cleared before the search: a renderer that has left its group must not keep the old index
    // when no live group is found above. Otherwise the recompute of the found group gives it a new
    // id.
    ClearRendererSortingGroup(renderer);
    GameObject* gameObject = renderer.GetGameObjectPtr();
    if (SortingGroup* group = gameObject != nullptr ? FindLiveSortingGroupInParents(gameObject->GetTransform()) : nullptr)
        group->SetDirty(true);
}

void UpdateRendererSortingGroup(Renderer& renderer) { NotifyRendererSortingChanged(renderer); }

const RendererSortingGroupFunctions kSortingGroupFunctions = {UpdateRendererSortingGroup, ReevaluateRendererSortingGroup};
}

// The recompute's two steps, friends of the group for its ids, orders and dirty flag.
struct SortingGroupFlattening
{
    // scope is the value of the live group above, or kNoScope above the first one.
    static constexpr uint64_t kNoScope = ~uint64_t(0);
    static void Collect(Transform& transform, uint64_t scope, bool top, dynamic_array<SortingGroup*>& groups,
        dynamic_array<SortingGroupRendererEntry>& entries);
    // Orders the members of group c (renderer entries given c, groups enclosed by c) from order a
    // on, giving renderers the id b; nested live groups are flattened in place.
    static int32_t Flatten(int32_t a, uint32_t b, uint32_t c, const dynamic_array<SortingGroupRendererEntry>& entries,
        const dynamic_array<SortingGroup*>& groups);
};

// Every group and renderer of the subtree, the transform's own first, depth first in child order,
// active or not; on the way down the renderers take the index of the live group they sit under
// and the live nested groups that of their enclosing one (as the groups' AssignRenderers would,
// in one walk). scope is the value of the live group above, or kNoScope above the first one.
void SortingGroupFlattening::Collect(Transform& transform, uint64_t scope, bool top, dynamic_array<SortingGroup*>& groups,
    dynamic_array<SortingGroupRendererEntry>& entries)
{
    GameObject* gameObject = transform.GetGameObjectPtr();
    if (gameObject != nullptr)
    {
        // A group that is not live is passed over, and its renderers stay with the group above.
        if (SortingGroup* first = FirstSortingGroupOn(gameObject); first != nullptr && first->IsLive())
        {
            // A nested group takes the index of its enclosing group. This must come before scope
            // changes in the next step, or the group would be given its own index.
            if (!top && scope != kNoScope)
                first->m_SortingGroupID = uint32_t(scope);
            scope = first->GetEnabled() && first->IsAddedToManager() ? first->GetIndex() : kSortingGroupIndexNone;
        }
        for (size_t c = 0; c < gameObject->GetComponentCount(); ++c)
        {
            Component* component = gameObject->GetComponentAtIndex(c);
            if (component == nullptr)
                continue;
            const TypeRecord* type = component->GetType();
            if (type == &kTypeRecordSortingGroup)
            {
                // Groups that are not live are listed as well; Flatten picks its members by their
                // stored group id.
                groups.push_back(static_cast<SortingGroup*>(component));
                continue;
            }
            if (!type->IsDerivedFrom(&kTypeRecordRenderer))
                continue;
            Renderer* renderer = static_cast<Renderer*>(component);
            const int count = renderer->GetSortableElementCount();
            for (int i = 0; i < count; ++i)
            {
                // Above the first live group there is no id to give, so the renderers keep theirs.
                if (scope != kNoScope)
                    renderer->SetSortingGroupID(uint32_t(scope), i);
                // The group id is read back after it was set, so the entry holds the new id.
                entries.push_back(SortingGroupRendererEntry{renderer, uint32_t(renderer->GetSortingKey(i)), uint32_t(i), renderer->GetSortingGroupID(i)});
            }
        }
    }
    // scope is passed by value, so a group found under one child does not leak to its siblings.
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            Collect(*child, scope, false, groups, entries);
}

// Picks the members whose group id is c, sorts them by key and numbers them from a on, recursing
// where a nested group comes up. The returned value is the next free order, from which the caller
// carries on. With a = 1 and the sorted members renderer, group of two renderers, renderer, the
// orders are 1, then 2 for the group, 3 and 4 inside it, and 5.
int32_t SortingGroupFlattening::Flatten(int32_t a, uint32_t b, uint32_t c, const dynamic_array<SortingGroupRendererEntry>& entries,
    const dynamic_array<SortingGroup*>& groups)
{
    const uint32_t entryCount = uint32_t(entries.size());
    dynamic_array<SortingGroupSortSlot> slots(kMemTempAlloc);
    // Reserved for the largest case, in which everything belongs to this one group.
    slots.reserve(entries.size() + groups.size());
    for (uint32_t i = 0; i < entryCount; ++i)
        if (entries[i].group == c)
            slots.push_back(SortingGroupSortSlot{entries[i].key, i});
    // Groups are numbered after the entries: with 5 entries, groups[1] becomes member 6, and the
    // loop below gets it back as 6 - 5.
    for (uint32_t g = 0; g < uint32_t(groups.size()); ++g)
        if (groups[g]->GetSortingGroupID() == c)
            slots.push_back(SortingGroupSortSlot{groups[g]->GetSortKey(), entryCount + g});
    SortSortingGroupEntries(slots.data(), slots.data() + slots.size(), [](const SortingGroupSortSlot& slot) { return slot.key; });
    for (const SortingGroupSortSlot& slot : slots)
    {
        if (slot.member >= entryCount)
        {
            SortingGroup* group = groups[slot.member - entryCount];
            // The nested group uses up an order of its own before its members get theirs.
            group->m_SortingGroupOrder = uint32_t(a) & 0xFFF;
            ++a;
            // The renderers inside keep the id of the outermost group b, while the group's own
            // index selects them. Only when b is none does the nested group's index become the id.
            if (group->IsLive())
                a = Flatten(a, b != kSortingGroupIndexNone ? b : group->m_Index, group->m_Index, entries, groups);
            // The group has been handled with its outer one, so if its node is still in the dirty
            // list it is merely unlinked there.
            group->m_Dirty = false;
            continue;
        }
        const SortingGroupRendererEntry& entry = entries[slot.member];
        // Replaces the nearest group's id, which Collect wrote, with that of the outermost group;
        // the next Collect sets it back before sorting.
        entry.renderer->SetSortingGroupID(b, int(entry.entryIndex));
        entry.renderer->SetSortingGroupOrder(uint32_t(a) & 0xFFF, int(entry.entryIndex));
        ++a;
    }
    return a;
}

// A null next means the node is in no list, so unlinking twice does nothing. The neighbours are
// joined without a test for the ends, because the list is a ring through the manager's head.
void SortingGroupDirtyNode::Unlink()
{
    if (next == nullptr)
        return;
    previous->next = next;
    next->previous = previous;
    previous = next = nullptr;
}

SortingGroupManager* GetSortingGroupManager() { return s_Manager; }

const TypeRecord* SortingGroup::GetTypeRecord() { return &kTypeRecordSortingGroup; }

// Can be called again: the manager and the two systems are created only while they are missing. If
// there is no dispatch the system ids stay -1, and the groups then register no interest in
// hierarchy changes.
void SortingGroup::InitializeClass()
{
    if (s_Manager == nullptr)
        s_Manager = KAVRI_NEW(SortingGroupManager, kMemManager)();
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        if (s_ReparentSystem < 0)
            s_ReparentSystem = dispatch->RegisterSystem(kHierarchyChangeReparented, OnGroupsReparented);
        if (s_ChildrenSystem < 0)
            s_ChildrenSystem = dispatch->RegisterSystem(kHierarchyChangeChildrenChanged, OnGroupChildrenChanged);
    }
    SetRendererSortingGroupFunctions(&kSortingGroupFunctions);
    SetSortingGroupRecordsFunction(CopySortingGroupRecords);
    PlayerLoopSlot(kPlayerLoopSortingGroups) = SortingGroupsUpdate;
}

void SortingGroup::CleanupClass()
{
    // The slot is emptied only if it still holds this function, so another function installed
    // later stays.
    if (PlayerLoopSlot(kPlayerLoopSortingGroups) == SortingGroupsUpdate)
        PlayerLoopSlot(kPlayerLoopSortingGroups) = nullptr;
    // The seams are withdrawn before the manager is deleted, since the functions behind them use
    // it.
    SetSortingGroupRecordsFunction(nullptr);
    SetRendererSortingGroupFunctions(nullptr);
    if (TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch())
    {
        if (s_ReparentSystem >= 0)
            dispatch->UnregisterSystem(s_ReparentSystem);
        if (s_ChildrenSystem >= 0)
            dispatch->UnregisterSystem(s_ChildrenSystem);
    }
    // Back to -1, so that a later InitializeClass registers the systems again.
    s_ReparentSystem = s_ChildrenSystem = -1;
    if (s_Manager != nullptr)
        KAVRI_DELETE(s_Manager, kMemManager);
    s_Manager = nullptr;
}

SortingGroup::SortingGroup(MemLabel label) : Behaviour(label)
{
    // The owner leads from a list node back to its group; MoveToFront refuses nodes without one.
    m_DirtyNode.owner = this;
}

SortingGroup::~SortingGroup()
{
    // A node still linked here would leave the list pointing into freed memory.
    m_DirtyNode.Unlink();
}

// The index alone does not decide: RemoveFromManager runs Refresh while the index is still set.
bool SortingGroup::IsLive() const
{
    return GetEnabled() && IsAddedToManager() && m_Index != kSortingGroupIndexNone;
}

uint32_t SortingGroup::GetSortKey() const
{
    // Adding 0x8000 shifts the signed values into unsigned order, with the layer above the order.
    // Layer 0, order 0 gives 0x80008000 and order -1 gives 0x80007FFF; layer -1, order 5 gives
    // 0x7FFF8005, below both.
    return (uint32_t(uint16_t(m_SortingLayer + 0x8000)) << 16) | uint32_t(uint16_t(m_SortingOrder + 0x8000));
}

void SortingGroup::OnLoaded()
{
    Behaviour::OnLoaded();
    // Loading writes the fields without going through the setters, so the refresh they would do is
    // done here.
    Refresh();
}

void SortingGroup::CleanupBeforeDestroy()
{
    // Remove comes before the unlink: once the index is none, MoveToFront no longer accepts the
    // node, so it cannot get back into the list.
    if (s_Manager != nullptr && m_Index != kSortingGroupIndexNone)
        s_Manager->Remove(*this);
    m_DirtyNode.Unlink();
    Behaviour::CleanupBeforeDestroy();
}

void SortingGroup::ScriptReset()
{
    // The fields are written directly, so that one Refresh serves for all of them.
    m_SortingLayerID = 0;
    m_SortingLayer = 0;
    m_SortingOrder = 0;
    Refresh();
}

namespace
{
// Switches both hierarchy systems on or off for the slot of the group's transform. Without a
// dispatch, transform or hierarchy there is no slot to mark, and a system with id -1 is left out.
void SetGroupTransformInterest(SortingGroup& group, bool interested)
{
    TransformHierarchyChangeDispatch* dispatch = GetTransformHierarchyChangeDispatch();
    GameObject* gameObject = group.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (dispatch == nullptr || transform == nullptr || transform->GetHierarchy() == nullptr)
        return;
    for (int system : {s_ReparentSystem, s_ChildrenSystem})
        if (system >= 0)
            dispatch->SetSystemInterested(transform->GetHierarchy(), transform->GetSlot(), system, interested);
}
}

// Add must come first: it gives the group its index, without which IsLive is false and Refresh
// would treat the group as switched off.
void SortingGroup::AddToManager()
{
    if (s_Manager != nullptr)
        s_Manager->Add(*this);
    Refresh();
    SetGroupTransformInterest(*this, true);
}

// Refresh must run before Remove, because it finds the groups enclosed by this one through
// m_Index, and Remove resets that to none. Remove leaves the dirty list alone, hence the unlink at
// the end.
void SortingGroup::RemoveFromManager()
{
    SetGroupTransformInterest(*this, false);
    Refresh();
    if (s_Manager != nullptr)
        s_Manager->Remove(*this);
    m_DirtyNode.Unlink();
}

void SortingGroup::SetSortingLayerID(int32_t uniqueID)
{
    TagManager* tags = GetTagManagerIfPresent();
    // Without a tag manager no layers are known, and 0 is the one id accepted.
    const bool valid = tags != nullptr ? tags->IsSortingLayerIDValid(uint32_t(uniqueID)) : uniqueID == 0;
    if (!valid)
    {
        ErrorString(kInvalidSortingLayerMessage);
        return;
    }
    // Kept as the layer's value, which GetSortKey orders by. A rejected id returns earlier and
    // leaves the old layer in place.
    m_SortingLayer = int16_t(tags != nullptr ? tags->GetSortingLayerValueFromID(uint32_t(uniqueID)) : 0);
    Refresh();
}

void SortingGroup::SetSortingLayerName(const char* name)
{
    TagManager* tags = GetTagManagerIfPresent();
    SetSortingLayerID(tags != nullptr ? int32_t(tags->GetSortingLayerIDFromName(EngineString(name != nullptr ? name : "", kMemTempAlloc))) : 0);
}

int32_t SortingGroup::GetSortingLayerID() const
{
    TagManager* tags = GetTagManagerIfPresent();
    return tags != nullptr ? int32_t(tags->GetSortingLayerIDFromValue(m_SortingLayer)) : 0;
}

EngineString SortingGroup::GetSortingLayerName() const
{
    TagManager* tags = GetTagManagerIfPresent();
    if (tags != nullptr)
        return tags->GetSortingLayerNameFromValue(m_SortingLayer);
    return EngineString(m_SortingLayer == 0 ? "Default" : "<unknown layer>", kMemTempAlloc);
}

void SortingGroup::SetSortingOrder(int16_t order)
{
    if (order == m_SortingOrder)
        return;
    m_SortingOrder = order;
    Refresh();
}

// Marking also moves the group to the front of the dirty list, provided it has an index. Clearing
// leaves the node linked; the next update then unlinks it without a recompute.
void SortingGroup::SetDirty(bool dirty)
{
    m_Dirty = dirty;
    if (dirty && s_Manager != nullptr && m_Index != kSortingGroupIndexNone)
        s_Manager->MoveToFront(m_DirtyNode);
}

// Starts at the transform itself, so a group on the same game object counts. When the nearest
// group is not live, the search goes on from the parent of the transform it sits on.
SortingGroup* FindLiveSortingGroupInParents(Transform* transform)
{
    while (transform != nullptr)
    {
        Transform* at = nullptr;
        SortingGroup* group = FindSortingGroupInSelfOrParents(transform, at);
        if (group == nullptr)
            return nullptr;
        if (group->IsLive())
            return group;
        transform = at->GetParent();
    }
    return nullptr;
}

// Gives value to the renderers below, down to the next live group. That group takes value as its
// enclosing id and its subtree is left alone, while a group that is not live is passed through.
void AssignSortingGroupInChildren(Transform& transform, uint32_t value)
{
    for (Transform* child : transform.GetChildren())
    {
        if (child == nullptr)
            continue;
        SortingGroup* group = FirstSortingGroupOn(child->GetGameObjectPtr());
        if (group != nullptr && group->IsLive())
        {
            group->m_SortingGroupID = value;
            continue;
        }
        ForEachRendererOn(child->GetGameObjectPtr(), [value](Renderer& renderer) { SetRendererGroupID(renderer, value); });
        AssignSortingGroupInChildren(*child, value);
    }
}

// Writes the nearest group's id to the renderers at once but no orders; those come with the next
// recompute.
void SortingGroup::AssignRenderers()
{
    const uint32_t value = GetEnabled() && IsAddedToManager() ? m_Index : kSortingGroupIndexNone;
    GameObject* gameObject = GetGameObjectPtr();
    ForEachRendererOn(gameObject, [value](Renderer& renderer) { SetRendererGroupID(renderer, value); });
    if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        AssignSortingGroupInChildren(*transform, value);
}

// Handles three cases. A live group marks itself; one that is not live marks the nearest live
// group above, whose recompute takes over its members; with none above, the members are released
// here.
void SortingGroup::Refresh()
{
    // The enclosing group's recompute sets this again if the group is still nested.
    m_SortingGroupID = kSortingGroupIndexNone;
    if (IsLive())
    {
        SetDirty(true);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (SortingGroup* above = FindLiveSortingGroupInParents(transform))
    {
        above->SetDirty(true);
        return;
    }
    if (transform != nullptr)
    {
        // The groups this one enclosed become top-level.
        dynamic_array<SortingGroup*> groups(kMemTempAlloc);
        dynamic_array<Renderer*> renderers(kMemTempAlloc);
        CollectSubtree(*transform, groups, renderers);
        // The match on m_Index has to be made while the index is still valid. Each group released
        // here is marked, so that it recomputes as an outermost group.
        for (SortingGroup* group : groups)
            if (group->m_SortingGroupID == m_Index)
            {
                group->m_SortingGroupID = kSortingGroupIndexNone;
                group->SetDirty(true);
            }
    }
    // The group is not live at this point, so its renderers get none as their id.
    AssignRenderers();
}

// The outermost live group does the work for the whole nest: with A above B above C, a recompute
// of C goes to B and from there to A. Numbering C alone would give orders that clash with those of
// its surroundings.
void SortingGroup::Recompute()
{
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
    {
        m_Dirty = false;
        return;
    }
    if (Transform* parent = transform->GetParent())
        if (SortingGroup* outer = FindLiveSortingGroupInParents(parent))
        {
            outer->Recompute();
            return;
        }
    // One walk gathers the members and gives every renderer and nested group its nearest group.
    dynamic_array<SortingGroup*> groups(kMemTempAlloc);
    dynamic_array<SortingGroupRendererEntry> entries(kMemTempAlloc);
    SortingGroupFlattening::Collect(*transform, SortingGroupFlattening::kNoScope, true, groups, entries);
    // Cleared for the nested groups as well, so that their nodes in the dirty list do not start
    // the same recompute again.
    for (SortingGroup* group : groups)
        if (group->IsLive())
            group->m_Dirty = false;
    // The limit counts sort entries (a mask has two) and groups, so orders stay within 12 bits.
    const int32_t members = int32_t(groups.size() + entries.size());
    if (members > kSortingGroupMemberLimit)
    {
        // Past the limit no new orders are written. The ids from Collect stand, and as the flags
        // are already cleared, the next attempt waits for another change.
        ErrorString(Format(kSortingGroupLimitMessage, members, kSortingGroupMemberLimit).c_str());
        return;
    }
    // Orders start at 1, and the group's own index is both the id given out and the one that
    // selects its members.
    SortingGroupFlattening::Flatten(1, GetEnabled() && IsAddedToManager() ? m_Index : kSortingGroupIndexNone, m_Index, entries, groups);
}

// The node is unlinked whether or not there was work, which lets the manager's loop move on.
void SortingGroup::UpdateFromDirtyList()
{
    if (m_Dirty)
        Recompute();
    m_DirtyNode.Unlink();
}

// The numbering step on lists the caller brings. Renderers and groups must already carry the ids
// of their enclosing groups, since members are picked by them.
int32_t FlattenSortingGroup(int32_t a, uint32_t b, uint32_t c, const dynamic_array<Renderer*>& renderers, const dynamic_array<SortingGroup*>& groups)
{
    dynamic_array<SortingGroupRendererEntry> entries(kMemTempAlloc);
    for (Renderer* renderer : renderers)
        for (int i = 0; i < renderer->GetSortableElementCount(); ++i)
            entries.push_back(SortingGroupRendererEntry{renderer, uint32_t(renderer->GetSortingKey(i)), uint32_t(i), renderer->GetSortingGroupID(i)});
    return SortingGroupFlattening::Flatten(a, b, c, entries, groups);
}

// A renderer with an id marks that group directly, without a walk up the hierarchy; after a
// recompute the id is that of the outermost group. One without an id may have just come under a
// group, so its parents are searched.
void NotifyRendererSortingChanged(RenderNodeProvider& provider)
{
    const uint32_t id = provider.GetSortingGroupID(0);
    if (id != kSortingGroupIndexNone)
    {
        if (s_Manager != nullptr)
            s_Manager->SetDirtyByIndex(id);
        return;
    }
    Renderer* renderer = provider.GetRendererComponent();
    GameObject* gameObject = renderer != nullptr ? renderer->GetGameObjectPtr() : nullptr;
    if (SortingGroup* group = gameObject != nullptr ? FindLiveSortingGroupInParents(gameObject->GetTransform()) : nullptr)
    {
        group->SetDirty(true);
        return;
    }
    SetRendererGroupID(provider, kSortingGroupIndexNone);
}

void ClearRendererSortingGroup(RenderNodeProvider& renderer)
{
    SetRendererGroupID(renderer, kSortingGroupIndexNone);
}

SortingGroupManager::SortingGroupManager() : m_Groups(kMemDynamicArray), m_Records(kMemDynamicArray)
{
    // An empty list is the head linked to itself, so inserting and unlinking need no case for the
    // first or last node.
    m_DirtyHead.previous = m_DirtyHead.next = &m_DirtyHead;
}

// Groups can outlive the manager. Their nodes are unlinked so that none points at the dead head,
// and their indices are reset so that they no longer count as live.
SortingGroupManager::~SortingGroupManager()
{
    while (!IsDirtyListEmpty())
        m_DirtyHead.next->Unlink();
    for (SortingGroup* group : m_Groups)
        group->m_Index = kSortingGroupIndexNone;
}

void SortingGroupManager::Add(SortingGroup& group)
{
    // The index is the group's position in m_Groups, which Remove and SetDirtyByIndex use for
    // direct access.
    group.m_Index = uint32_t(m_Groups.size());
    m_Groups.push_back(&group);
}

// Fills the gap with the last group instead of shifting the rest. Removing index 1 of four moves
// the group at 3 to 1; the others keep their indices, and so the ids that refer to them stay
// right.
void SortingGroupManager::Remove(SortingGroup& group)
{
    const uint32_t index = group.m_Index;
    if (index == kSortingGroupIndexNone || index >= m_Groups.size())
        return;
    const uint32_t last = uint32_t(m_Groups.size() - 1);
    SortingGroup* moved = m_Groups[last];
    m_Groups[index] = moved;
    m_Groups.pop_back();
    group.m_Index = kSortingGroupIndexNone;
    if (index != last)
    {
        moved->m_Index = index;
        if (moved->IsLive())
        {
            // The moved group's members still carry its old index, which the next Add would give
            // to another group. The ids are rewritten at once, and the mark has the orders
            // computed again.
            moved->AssignRenderers();
            moved->SetDirty(true);
        }
    }
}

void SortingGroupManager::MoveToFront(SortingGroupDirtyNode& node)
{
    // A group without an index is not in the manager, and one already in front needs no move.
    if (node.owner == nullptr || node.owner->m_Index == kSortingGroupIndexNone || m_DirtyHead.next == &node)
        return;
    // Unlinked before the head's next is read, and the old first node is relinked before the head
    // is changed; otherwise the ring would lose it.
    node.Unlink();
    node.previous = &m_DirtyHead;
    node.next = m_DirtyHead.next;
    m_DirtyHead.next->previous = &node;
    m_DirtyHead.next = &node;
}

void SortingGroupManager::SetDirtyByIndex(uint32_t index)
{
    // An id that is none or past the end of the array is ignored.
    if (index != kSortingGroupIndexNone && index < m_Groups.size())
        m_Groups[index]->SetDirty(true);
}

void SortingGroupManager::Update()
{
    if (m_Groups.empty())
        return;
    // Each step unlinks its own node; a recompute only clears the flags of the groups it reaches.
    while (!IsDirtyListEmpty())
    {
        SortingGroupDirtyNode* node = m_DirtyHead.next;
        if (node->owner == nullptr)
        {
            node->Unlink();
            continue;
        }
        node->owner->UpdateFromDirtyList();
        // Makes sure that the loop advances even if the step left the node in front.
        if (m_DirtyHead.next == node)
            node->Unlink();
    }
    // Comes after the dirty loop, because the test for nested groups below needs the ids that the
    // recomputes have just set.
    m_Records.resize_uninitialized(m_Groups.size());
    for (size_t i = 0; i < m_Groups.size(); ++i)
    {
        SortingGroup& group = *m_Groups[i];
        if (group.m_SortingGroupID != kSortingGroupIndexNone)
            continue;
        GameObject* gameObject = group.GetGameObjectPtr();
        Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
        m_Records[i] = SortingGroupRecord{transform != nullptr ? transform->GetPosition() : Vector3f(0, 0, 0), Vector3f(1, 1, 1), group.GetSortKey()};
    }
}

void SortingGroupManager::CopyRecords(dynamic_array<SortingGroupRecord>& out) const
{
    out.resize_uninitialized(m_Records.size());
    for (size_t i = 0; i < m_Records.size(); ++i)
        out[i] = m_Records[i];
}

template<typename TransferFunction>
void SortingGroup::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    // The remap transfer deals with object references, and these fields hold plain numbers.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_SortingLayerID, "m_SortingLayerID", kHideInEditorMask);
        transfer.Transfer(m_SortingLayer, "m_SortingLayer", kHideInEditorMask);
        transfer.Transfer(m_SortingOrder, "m_SortingOrder", kHideInEditorMask);
        // The 16-bit fields before this can leave the stream off its alignment for whatever
        // follows.
        transfer.Align();
    }
}

// The template body is in this source file, so every transfer type used with the class needs its
// instantiation here.
template void SortingGroup::Transfer(StreamWriteTransfer& transfer);
template void SortingGroup::Transfer(StreamReadTransfer& transfer);
template void SortingGroup::Transfer(PPtrRemapTransfer& transfer);
template void SortingGroup::Transfer(TypeTreeBuildTransfer& transfer);
template void SortingGroup::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(SortingGroup)
