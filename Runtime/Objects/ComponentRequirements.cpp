// The built-in component requirement rows, conflict pairs and multiple-instances list, and the
// per-class lookup tables built from them over the numbered class tree.
#include "Runtime/Objects/ComponentRequirements.h"

#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>

// Component classes of other builds that this program never registers: their pairs are skipped.
static TypeRecord s_UnregisteredComponents[6];

// Each row names a component class and one class it needs. A class with several needs has several
// rows: the text mesh needs both a transform and a mesh renderer. Row order has no effect on the
// sets that Build makes, because inserting sorts them and drops repeats.
static const ComponentRequirement kBuiltinComponentRequirements[] = {
    {&kTypeRecordSpriteRenderer, &kTypeRecordTransform},
    {&kTypeRecordLight, &kTypeRecordTransform},
    {&kTypeRecordGUIElement, &kTypeRecordTransform},
    {&kTypeRecordGUITexture, &kTypeRecordTransform},
    {&kTypeRecordCamera, &kTypeRecordTransform},
    {&kTypeRecordBillboardRenderer, &kTypeRecordTransform},
    {&kTypeRecordSkinnedMeshRenderer, &kTypeRecordTransform},
    {&kTypeRecordRenderer, &kTypeRecordTransform},
    {&kTypeRecordTrailRenderer, &kTypeRecordTransform},
    {&kTypeRecordLineRenderer, &kTypeRecordTransform},
    {&kTypeRecordSortingGroup, &kTypeRecordTransform},
    {&kTypeRecordMeshFilter, &kTypeRecordTransform},
    {&kTypeRecordHalo, &kTypeRecordTransform},
    {&kTypeRecordMeshRenderer, &kTypeRecordTransform},
    {&kTypeRecordParticleSystem, &kTypeRecordTransform},
    {&kTypeRecordParticleSystemRenderer, &kTypeRecordTransform},
    {&kTypeRecordRigidbody, &kTypeRecordTransform},
    {&kTypeRecordCollider, &kTypeRecordTransform},
    {&kTypeRecordBoxCollider, &kTypeRecordTransform},
    {&kTypeRecordSphereCollider, &kTypeRecordTransform},
    {&kTypeRecordMeshCollider, &kTypeRecordTransform},
    {&kTypeRecordCapsuleCollider, &kTypeRecordTransform},
    {&kTypeRecordCharacterController, &kTypeRecordTransform},
    {&kTypeRecordWheelCollider, &kTypeRecordTransform},
    {&kTypeRecordCloth, &kTypeRecordTransform},
    {&kTypeRecordTextMesh, &kTypeRecordTransform},
    {&kTypeRecordTerrainCollider, &kTypeRecordTransform},
    {&kTypeRecordAudioListener, &kTypeRecordTransform},
    {&kTypeRecordAudioSource, &kTypeRecordTransform},
    {&kTypeRecordAudioReverbZone, &kTypeRecordTransform},
    {&kTypeRecordGrid, &kTypeRecordTransform},
    {&kTypeRecordGridLayout, &kTypeRecordTransform},
    {&kTypeRecordEllipsoidParticleEmitter, &kTypeRecordTransform},
    {&kTypeRecordParticleAnimator, &kTypeRecordTransform},
    {&kTypeRecordParticleRenderer, &kTypeRecordTransform},
    {&kTypeRecordWorldParticleCollider, &kTypeRecordTransform},
    {&kTypeRecordRigidbody2D, &kTypeRecordTransform},
    {&kTypeRecordCollider2D, &kTypeRecordTransform},
    {&kTypeRecordEdgeCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCompositeCollider2D, &kTypeRecordTransform},
    {&kTypeRecordPolygonCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCircleCollider2D, &kTypeRecordTransform},
    {&kTypeRecordCapsuleCollider2D, &kTypeRecordTransform},
    {&kTypeRecordBoxCollider2D, &kTypeRecordTransform},
    {&kTypeRecordJoint2D, &kTypeRecordTransform},
    {&kTypeRecordAnchoredJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSpringJoint2D, &kTypeRecordTransform},
    {&kTypeRecordDistanceJoint2D, &kTypeRecordTransform},
    {&kTypeRecordFrictionJoint2D, &kTypeRecordTransform},
    {&kTypeRecordHingeJoint2D, &kTypeRecordTransform},
    {&kTypeRecordRelativeJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSliderJoint2D, &kTypeRecordTransform},
    {&kTypeRecordTargetJoint2D, &kTypeRecordTransform},
    {&kTypeRecordFixedJoint2D, &kTypeRecordTransform},
    {&kTypeRecordWheelJoint2D, &kTypeRecordTransform},
    {&kTypeRecordSpriteMask, &kTypeRecordTransform},
    {&kTypeRecordTilemap, &kTypeRecordTransform},
    {&kTypeRecordTilemapRenderer, &kTypeRecordTransform},
    {&kTypeRecordTilemapCollider2D, &kTypeRecordTransform},
    {&kTypeRecordVideoPlayer, &kTypeRecordTransform},
    {&kTypeRecordFlareLayer, &kTypeRecordCamera},
    {&kTypeRecordGUILayer, &kTypeRecordCamera},
    {&kTypeRecordJoint, &kTypeRecordRigidbody},
    {&kTypeRecordConstantForce, &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[0], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[1], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[2], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[3], &kTypeRecordRigidbody},
    {&s_UnregisteredComponents[4], &kTypeRecordRigidbody},
    {&kTypeRecordCloth, &kTypeRecordSkinnedMeshRenderer},
    {&kTypeRecordTextMesh, &kTypeRecordMeshRenderer},
    {&kTypeRecordCanvas, &kTypeRecordRectTransform},
    {&kTypeRecordAudioLowPassFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioHighPassFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioDistortionFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioEchoFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioChorusFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordAudioReverbFilter, &kTypeRecordAudioBehaviour},
    {&kTypeRecordCompositeCollider2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordAnchoredJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordSpringJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordDistanceJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordFrictionJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordHingeJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordRelativeJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordSliderJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordTargetJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordFixedJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordWheelJoint2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordConstantForce2D, &kTypeRecordRigidbody2D},
    {&kTypeRecordTilemapRenderer, &kTypeRecordTilemap},
    {&kTypeRecordTilemapCollider2D, &kTypeRecordTilemap},
    {&s_UnregisteredComponents[5], &kTypeRecordTransform},
};

// Gives a view of the static array with its row count. Nothing is copied, and the caller has
// nothing to free.
ComponentRequirementTable GetBuiltinComponentRequirements()
{
    return ComponentRequirementTable{kBuiltinComponentRequirements, sizeof(kBuiltinComponentRequirements) / sizeof(kBuiltinComponentRequirements[0])};
}

namespace
{
    // One direction of a conflict: the first class excludes the second. AddComponentConflict
    // spreads the row over the classes derived from the first, while the second is stored just as
    // it is written.
    struct ConflictRow
    {
        const TypeRecord* a;
        const TypeRecord* b;
    };

    // In entry order; each direction that holds has its own row.
    const ConflictRow kConflictRows[] = {
        {&kTypeRecordMeshFilter, &kTypeRecordTextMesh},
        {&kTypeRecordTextMesh, &kTypeRecordMeshFilter},
        {&kTypeRecordMeshFilter, &kTypeRecordSpriteRenderer},
        {&kTypeRecordMeshRenderer, &kTypeRecordSpriteRenderer},
        {&kTypeRecordSpriteRenderer, &kTypeRecordMeshFilter},
        {&kTypeRecordSpriteRenderer, &kTypeRecordMeshRenderer},
        // 3D physics against 2D physics.
        {&kTypeRecordRigidbody, &kTypeRecordRigidbody2D},
        {&kTypeRecordRigidbody, &kTypeRecordCollider2D},
        {&kTypeRecordRigidbody, &kTypeRecordJoint2D},
        {&kTypeRecordCollider, &kTypeRecordRigidbody2D},
        {&kTypeRecordCollider, &kTypeRecordCollider2D},
        {&kTypeRecordCollider, &kTypeRecordJoint2D},
        {&kTypeRecordJoint, &kTypeRecordRigidbody2D},
        {&kTypeRecordJoint, &kTypeRecordCollider2D},
        {&kTypeRecordJoint, &kTypeRecordJoint2D},
        {&kTypeRecordConstantForce, &kTypeRecordRigidbody2D},
        {&kTypeRecordConstantForce, &kTypeRecordCollider2D},
        {&kTypeRecordConstantForce, &kTypeRecordJoint2D},
        // 2D physics against 3D physics.
        {&kTypeRecordRigidbody2D, &kTypeRecordRigidbody},
        {&kTypeRecordRigidbody2D, &kTypeRecordCollider},
        {&kTypeRecordRigidbody2D, &kTypeRecordJoint},
        {&kTypeRecordRigidbody2D, &kTypeRecordConstantForce},
        {&kTypeRecordCollider2D, &kTypeRecordRigidbody},
        {&kTypeRecordCollider2D, &kTypeRecordCollider},
        {&kTypeRecordCollider2D, &kTypeRecordJoint},
        {&kTypeRecordCollider2D, &kTypeRecordConstantForce},
        {&kTypeRecordJoint2D, &kTypeRecordRigidbody},
        {&kTypeRecordJoint2D, &kTypeRecordCollider},
        {&kTypeRecordJoint2D, &kTypeRecordJoint},
        {&kTypeRecordJoint2D, &kTypeRecordConstantForce},
        {&kTypeRecordPhysicsUpdateBehaviour2D, &kTypeRecordRigidbody},
        {&kTypeRecordPhysicsUpdateBehaviour2D, &kTypeRecordCollider},
        {&kTypeRecordPhysicsUpdateBehaviour2D, &kTypeRecordJoint},
        // An effector also excludes every other effector.
        {&kTypeRecordEffector2D, &kTypeRecordRigidbody},
        {&kTypeRecordEffector2D, &kTypeRecordCollider},
        {&kTypeRecordEffector2D, &kTypeRecordEffector2D},
        {&kTypeRecordMeshFilter, &kTypeRecordTilemapRenderer},
        {&kTypeRecordMeshRenderer, &kTypeRecordTilemapRenderer},
        {&kTypeRecordSpriteRenderer, &kTypeRecordTilemapRenderer},
        {&kTypeRecordTilemapRenderer, &kTypeRecordMeshFilter},
        {&kTypeRecordTilemapRenderer, &kTypeRecordMeshRenderer},
        {&kTypeRecordTilemapRenderer, &kTypeRecordSpriteRenderer},
    };

    // Exactly these classes, not their derived ones.
    const TypeRecord* const kMultipleInstanceClasses[] = {
        &kTypeRecordSpringJoint2D, &kTypeRecordDistanceJoint2D, &kTypeRecordFixedJoint2D, &kTypeRecordFrictionJoint2D,
        &kTypeRecordHingeJoint2D, &kTypeRecordRelativeJoint2D, &kTypeRecordTargetJoint2D, &kTypeRecordSliderJoint2D,
        &kTypeRecordWheelJoint2D, &kTypeRecordConstantForce2D, &kTypeRecordHingeJoint, &kTypeRecordFixedJoint,
        &kTypeRecordCharacterJoint, &kTypeRecordConfigurableJoint, &kTypeRecordSpringJoint, &kTypeRecordAudioSource,
        &kTypeRecordVideoPlayer, &kTypeRecordOffMeshLink, &kTypeRecordSkybox, &kTypeRecordMonoBehaviour,
        &kTypeRecordNetworkView, &kTypeRecordBoxCollider, &kTypeRecordSphereCollider, &kTypeRecordCapsuleCollider,
        &kTypeRecordMeshCollider, &kTypeRecordCircleCollider2D, &kTypeRecordBoxCollider2D, &kTypeRecordEdgeCollider2D,
        &kTypeRecordPolygonCollider2D, &kTypeRecordCapsuleCollider2D,
    };
    // The count is fixed on purpose, so adding or removing a class stops the build until this
    // number is changed with it.
    static_assert(sizeof(kMultipleInstanceClasses) / sizeof(kMultipleInstanceClasses[0]) == 30, "the multiple-instances list");

    // The single order that all component class sets share. Searching and inserting must both use
    // it, and the type indices must not change while a set exists, or the binary search would look
    // in the wrong place.
    bool IndexLess(const TypeRecord* a, const TypeRecord* b)
    {
        return a->runtimeTypeIndex < b->runtimeTypeIndex;
    }
}

// Binary search for exactly this class. A class derived from a member, or a base of one, doesn't
// count as contained.
bool ComponentClassSetContains(const ComponentClassSet& set, const TypeRecord* type)
{
    // Checked first because the comparison reads the type's index.
    if (type == nullptr)
        return false;
    auto position = std::lower_bound(set.begin(), set.end(), type, IndexLess);
    // The search gives the first entry whose index isn't lower, which may be another class. In a
    // set with indices 3, 7 and 9, looking for 8 stops at 9, and the pointer comparison then
    // answers no.
    return position != set.end() && *position == type;
}

// Adds the class at its sorted place and tells whether it was new. CollectRequiredRecursive uses
// that answer to decide whether to go deeper. The type must not be null, since there is no check
// for it here.
bool ComponentClassSetInsert(ComponentClassSet& set, const TypeRecord* type)
{
    auto position = std::lower_bound(set.begin(), set.end(), type, IndexLess);
    if (position != set.end() && *position == type)
        return false;
    // The position found is the first entry that isn't lower, so inserting there keeps the order:
    // 7 goes into {3, 9} before the 9.
    set.insert(position, type);
    return true;
}

// All the arrays use the one memory label. m_Empty is never filled: it exists so that lookups
// without a result can still return a reference.
ComponentRequirementTables::ComponentRequirementTables(MemLabel label)
    : m_Label(label), m_Required(label), m_Conflicting(label), m_Multiple(label), m_Empty(label)
{
}

// Drops the per-class sets altogether, so lookups give the empty set until the tables are filled
// again. References handed out earlier by GetRequired or GetConflicting are no longer valid after
// this.
void ComponentRequirementTables::Clear()
{
    m_Required.clear();
    m_Conflicting.clear();
    m_Multiple.clear();
}

// Makes sure there is one set for each runtime type index, so the index can be used directly as
// the position. It only grows the array: with as many sets as types already there, it changes
// nothing.
dynamic_array<ComponentClassSet>& ComponentRequirementTables::SetsFor(dynamic_array<ComponentClassSet>& sets, const TypeRegistry& registry)
{
    if (sets.size() < registry.GetRuntimeTypeCount())
        sets.resize_initialized(registry.GetRuntimeTypeCount(), ComponentClassSet(m_Label));
    return sets;
}

// Fills the tables from nothing, so conflicts added separately before this call are lost. The
// registry must already have numbered its types, because the indices serve both as array positions
// and as sort keys.
void ComponentRequirementTables::Build(const TypeRegistry& registry, ComponentRequirementTable rows)
{
    Clear();
    SetsFor(m_Required, registry);
    SetsFor(m_Conflicting, registry);
    // One temporary list, emptied for each row, instead of a new allocation every time.
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    for (size_t i = 0; i < rows.count; ++i)
    {
        const ComponentRequirement& row = rows.entries[i];
        // Both sides need an index: the component's chooses the slots to fill and the required
        // class's gives its place in the sorted set. Rows for classes that were never registered
        // are passed over here.
        if (!row.component->HasValidRuntimeTypeIndex() || !row.required->HasValidRuntimeTypeIndex())
            continue;
        derived.clear();
        // A row written for a base class reaches the classes derived from it, so a row for the
        // collider class also gives box colliders their transform.
        registry.FindAllDerivedTypes(row.component, derived, kAllDerivedTypes);
        for (const TypeRecord* type : derived)
            ComponentClassSetInsert(m_Required[type->runtimeTypeIndex], row.required);
    }
    // Goes through the same method that callers use for their own pairs, so the checks for
    // unregistered classes are made there.
    for (const ConflictRow& row : kConflictRows)
        AddComponentConflict(registry, row.a, row.b);
    // No derived classes are gathered here: permission to appear more than once isn't inherited.
    for (const TypeRecord* type : kMultipleInstanceClasses)
    {
        // A class without a valid index has no place in the sort order, so it is left out.
        if (type->HasValidRuntimeTypeIndex())
            ComponentClassSetInsert(m_Multiple, type);
    }
}

// Records one direction only. For two classes that exclude each other, call it twice with the
// arguments swapped. It can be used before or after Build, but a later Build clears what was
// added.
void ComponentRequirementTables::AddComponentConflict(const TypeRegistry& registry, const TypeRecord* a, const TypeRecord* b)
{
    if (a == nullptr || b == nullptr || !a->HasValidRuntimeTypeIndex() || !b->HasValidRuntimeTypeIndex())
        return;
    // Makes the slots when the tables haven't been built yet. During Build they are already there
    // and this does nothing.
    SetsFor(m_Conflicting, registry);
    dynamic_array<const TypeRecord*> derived(kMemTempAlloc);
    registry.FindAllDerivedTypes(a, derived, kAllDerivedTypes);
    for (const TypeRecord* type : derived)
    {
        // The array is only as long as the registry's type count, so a class with a higher index
        // has no slot and is passed over.
        if (type->runtimeTypeIndex < m_Conflicting.size())
            ComponentClassSetInsert(m_Conflicting[type->runtimeTypeIndex], b);
    }
}

// The shared path of both lookups. A null type, one without an index, or one beyond the array
// gives the empty set, so callers can loop over the result without checking it. The array is empty
// before Build, so the last test covers that state too.
const ComponentClassSet& ComponentRequirementTables::Lookup(const dynamic_array<ComponentClassSet>& sets, const TypeRecord* type) const
{
    if (type == nullptr || !type->HasValidRuntimeTypeIndex() || type->runtimeTypeIndex >= sets.size())
        return m_Empty;
    return sets[type->runtimeTypeIndex];
}

// Gives the requirements recorded for the class itself, one step deep. What those classes need in
// turn comes from CollectRequiredRecursive.
const ComponentClassSet& ComponentRequirementTables::GetRequired(const TypeRecord* type) const
{
    return Lookup(m_Required, type);
}

// Gives the classes named in the conflict rows. Their derived classes aren't listed, so a collider
// entry stands in the set as the collider class and not as each kind of collider.
const ComponentClassSet& ComponentRequirementTables::GetConflicting(const TypeRecord* type) const
{
    return Lookup(m_Conflicting, type);
}

// Asks about exactly this class. A null type gives false.
bool ComponentRequirementTables::AllowsMultiple(const TypeRecord* type) const
{
    return ComponentClassSetContains(m_Multiple, type);
}

// Adds the class itself and then, depth first, all it needs. Starting from the flare layer it adds
// that class, then the camera, then the camera's transform. Because the set is sorted by type
// index, its final order says nothing about which class must be created first.
void ComponentRequirementTables::CollectRequiredRecursive(const TypeRecord* type, ComponentClassSet& set) const
{
    // A set that already holds classes is extended, but the requirements of those classes aren't
    // followed when they are met again.
    if (type == nullptr || !ComponentClassSetInsert(set, type))
        return;
    // A class already in the set is not visited again, which ends cycles.
    const ComponentClassSet& required = GetRequired(type);
    // The loop reads the table's own set while the recursion grows only the caller's, so the
    // caller must not pass a set that belongs to the tables.
    for (size_t i = 0; i < required.size(); ++i)
        CollectRequiredRecursive(required[i], set);
}

// ---------------------------------------------------------------------------------------------
// The process's tables

static ComponentRequirementTables* s_Tables = nullptr;
// Kept apart from the pointer because the tables are allocated at start-up but filled at the first
// lookup, by which time the types can have been registered.
static bool s_TablesBuilt = false;

// Can be called repeatedly: an existing object is kept, and only the flag is reset. The next
// lookup then builds the contents anew, which is also how to make the tables follow a changed
// registry.
void InitComponentRequirementTables()
{
    if (s_Tables == nullptr)
        s_Tables = KAVRI_NEW(ComponentRequirementTables, kMemResource)(kMemResource);
    s_TablesBuilt = false;
}

// Uses the same memory label as the allocation. Sets returned by the lookup functions belong to
// the tables and end here. A lookup made afterwards would allocate and build new ones.
void CleanupComponentRequirementTables()
{
    if (s_Tables != nullptr)
        KAVRI_DELETE(s_Tables, kMemResource);
    s_Tables = nullptr;
    s_TablesBuilt = false;
}

// Called at the start of each lookup below, so none of them depends on start-up having run first.
// After the first build it costs two comparisons.
void EnsureComponentRequirementTables()
{
    if (s_Tables == nullptr)
        InitComponentRequirementTables();
    if (s_TablesBuilt)
        return;
    // Set whether or not a registry exists. Without one the tables stay empty and lookups give
    // empty sets until InitComponentRequirementTables resets the flag.
    s_TablesBuilt = true;
    s_Tables->Clear();
    if (const TypeRegistry* registry = GetTypeRegistry())
        s_Tables->Build(*registry, GetBuiltinComponentRequirements());
}

// The returned set belongs to the process's tables and lasts until they are rebuilt or cleaned up.
// Copy it if it has to live longer.
const ComponentClassSet& FindRequiredComponents(const TypeRecord* type)
{
    EnsureComponentRequirementTables();
    return s_Tables->GetRequired(type);
}

// Answers for one direction: the set holds what this class excludes. What excludes this class is
// found by asking about the other one.
const ComponentClassSet& FindConflictingComponents(const TypeRecord* type)
{
    EnsureComponentRequirementTables();
    return s_Tables->GetConflicting(type);
}

// A class that isn't in the built-in list, or has no valid type index, gets false.
bool AllowsMultipleInstances(const TypeRecord* type)
{
    EnsureComponentRequirementTables();
    return s_Tables->AllowsMultiple(type);
}

// Adds to the caller's set without emptying it, so the requirements of several classes can be
// gathered by calling this once for each.
void CollectRequiredComponentsRecursive(const TypeRecord* type, ComponentClassSet& set)
{
    EnsureComponentRequirementTables();
    s_Tables->CollectRequiredRecursive(type, set);
}

// Only adapts the signature: the registration passes a user data pointer, which isn't needed here.
static void InitComponentRequirementTablesCallback(void*)
{
    InitComponentRequirementTables();
}

static void CleanupComponentRequirementTablesCallback(void*)
{
    CleanupComponentRequirementTables();
}

// Constructing this static registers both callbacks before main runs, so no other code has to name
// these tables for them to be set up and torn down.
static RegisterRuntimeInitializeAndCleanup s_ComponentRequirementTables(InitComponentRequirementTablesCallback, CleanupComponentRequirementTablesCallback, 0);
