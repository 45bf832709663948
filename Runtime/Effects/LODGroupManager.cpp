/*
 * Keeps one compact record per LOD group, holding its reference point, level distances and fade
 * parameters, and prepares LOD data from the records for a camera. The records, their group
 * pointers and each camera's masks and fades are parallel arrays, so adding, removing and clearing
 * must change them together. Slot 0 holds an empty record, which lets index 0 mean "no group".
 * Removal fills the gap with the last record and tells its group the new index.
 * PrepareCameraLODData applies pending transform changes to the global manager first and then
 * fetches the data manager by manager.
 */
#include "Runtime/Effects/LODGroupManager.h"

#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/SceneCulling.h"
#include "Runtime/Containers/VersionedIndexPool.h"
#include "Runtime/Effects/LODGroup.h"
#include "Runtime/Effects/LODSelection.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"
#include "Runtime/Graphics/QualitySettings.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/TerrainModuleInterface.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// Hands out ids to managers, and its slot count sizes the array that CollectLODGroupManagers
// fills.
VersionedIndexPool* s_ManagerIds = nullptr;
LODGroupIndexMovedFunction s_IndexMoved = nullptr;

// Copies the bits unchanged. A numeric conversion would turn 0x80000001 into about 2.1 billion
// instead of a float with exactly those bits.
float FloatFromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}
LODGroupManager* s_GlobalManager = nullptr;
int s_ReferencePointSystem = -1;
int s_SizeSystem = -1;

// Each step may be missing, from the hierarchy to the component, and the result is then null. Both
// transform update paths skip a null group.
LODGroup* LODGroupOf(const TransformHierarchyRef& ref)
{
    Transform* transform = ref.hierarchy != nullptr ? ref.hierarchy->m_Transforms[ref.index] : nullptr;
    GameObject* gameObject = transform != nullptr ? transform->GetGameObjectPtr() : nullptr;
    Component* component = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordLODGroup) : nullptr;
    return static_cast<LODGroup*>(component);
}

// On job workers, one batch of moved transforms each: only the moved group's own record is written.
void UpdateReferencePoints(void* userData, int, const TransformHierarchyRef* refs, const uint64_t*, int count)
{
    LODGroupManager& manager = *static_cast<LODGroupManager*>(userData);
    for (int i = 0; i < count; ++i)
    {
        LODGroup* group = LODGroupOf(refs[i]);
        // Index 0 means unregistered. The upper check keeps a worker from writing beyond this
        // manager's record array.
        if (group == nullptr || group->GetManagerIndex() == 0 || group->GetManagerIndex() >= manager.GetRecordCount())
            continue;
        // Position and rotation leave the world size alone, so the level distances stay valid and
        // only the point needs writing.
        manager.SetRecordReferencePoint(group->GetManagerIndex(), group->GetWorldReferencePoint());
    }
}

// Can be called repeatedly: a system is registered only while its id is negative. Watching and
// updating call it again, so a dispatch that was absent at startup is picked up later. Scale has a
// system of its own because it changes the size and with it the distances, which takes a full
// record update.
void RegisterTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr)
        return;
    if (s_ReferencePointSystem < 0)
        s_ReferencePointSystem = dispatch->RegisterSystem(kTransformInterestPosition | kTransformInterestRotation);
    if (s_SizeSystem < 0)
        s_SizeSystem = dispatch->RegisterSystem(kTransformInterestScale);
}

void UnregisterTransformSystems()
{
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch != nullptr)
    {
        if (s_SizeSystem >= 0)
            dispatch->UnregisterSystem(s_SizeSystem);
        if (s_ReferencePointSystem >= 0)
            dispatch->UnregisterSystem(s_ReferencePointSystem);
    }
    // Reset even without a dispatch, so that a later RegisterTransformSystems call registers anew
    // instead of keeping ids that are no longer valid.
    s_SizeSystem = -1;
    s_ReferencePointSystem = -1;
}

// Zeroes the whole record: no levels, no forced mask, no transform following. It serves both as
// slot 0 and as the starting state of a new record.
LODGroupRecord MakeEmptyRecord()
{
    LODGroupRecord record;
    std::memset(&record, 0, sizeof(record));
    return record;
}

// Does nothing if the pool exists, which lets the manager constructor call it as well as the
// runtime startup.
void CreateManagerIdPool(void*)
{
    if (s_ManagerIds == nullptr)
        s_ManagerIds = KAVRI_NEW(VersionedIndexPool, kMemRenderer)(kMemUtility);
}

void DestroyManagerIdPool(void*)
{
    KAVRI_DELETE(s_ManagerIds, kMemRenderer);
    s_ManagerIds = nullptr;
}

// The quality settings call this through a plain function pointer, so it reaches the manager
// through the global and does nothing while there is none.
void PushLODBias(float bias)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetLODBias(bias);
}

void PushMaximumLODLevel(int32_t level)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->SetMaximumLODLevel(level);
}

void CreateGlobalManager(void*)
{
    s_GlobalManager = KAVRI_NEW(LODGroupManager, kMemRenderer)(kMemRenderer);
    // The quality levels push their LOD settings here whenever a level is applied.
    QualitySettingsTargetsProvider targets = GetQualitySettingsTargetsProvider();
    // The current provider is read, changed in two places and written back, so its other targets
    // keep their values.
    targets.setLODBias = PushLODBias;
    targets.setMaximumLODLevel = PushMaximumLODLevel;
    SetQualitySettingsTargetsProvider(targets);
    RegisterTransformSystems();
    // Set last, so that a camera can ask for LOD data only once the manager exists.
    SetCameraLODDataProvider(PrepareCameraLODData);
}

void DestroyGlobalManager(void*)
{
    // Camera requests are cut off before the manager goes away. The quality targets are cleared
    // only if they still hold this file's functions, which leaves a replacement set by other code
    // in place.
    SetCameraLODDataProvider(nullptr);
    QualitySettingsTargetsProvider targets = GetQualitySettingsTargetsProvider();
    if (targets.setLODBias == PushLODBias)
        targets.setLODBias = nullptr;
    if (targets.setMaximumLODLevel == PushMaximumLODLevel)
        targets.setMaximumLODLevel = nullptr;
    SetQualitySettingsTargetsProvider(targets);
    KAVRI_DELETE(s_GlobalManager, kMemRenderer);
    s_GlobalManager = nullptr;
    // Follows the deletion, because the manager's destructor hands its id back and needs the slot
    // to be there.
    if (s_ManagerIds != nullptr)
        s_ManagerIds->Clear();
    UnregisterTransformSystems();
}

// The pool has the lower order value because the manager draws an id from it when built and
// returns the id when destroyed.
RegisterRuntimeInitializeAndCleanup s_ManagerIdPoolRegistration(CreateManagerIdPool, DestroyManagerIdPool, -1);
RegisterRuntimeInitializeAndCleanup s_GlobalManagerRegistration(CreateGlobalManager, DestroyGlobalManager, 0);
}

LODGroupManager::LODGroupManager(MemLabel label)
    : m_ManagerId(0)
    , m_Label(label)
    , m_GroupRecords(label)
    , m_RecordGroups(label)
    , m_LODBias(1.0f)
    , m_MaximumLODLevel(0)
    , m_CrossFadeAnimationDuration(0.5f)
    , m_CameraData(label)
    , m_MaxRecords(kMaxRecords)
{
    // A manager made outside the runtime's lifetime (a test) still gets a pool to draw from.
    CreateManagerIdPool(nullptr);
    // The stored id is the pool's value minus one; the destructor adds the one back before
    // freeing.
    m_ManagerId = int32_t(s_ManagerIds->Allocate()) - 1;
    // Fills slot 0 in both arrays, so the first group added gets index 1 and the zero result of
    // AddLODGroup stays free to mean failure.
    m_GroupRecords.push_back(MakeEmptyRecord());
    m_RecordGroups.push_back(nullptr);
}

LODGroupManager::~LODGroupManager()
{
    // The array holds owning pointers, so the entries must be deleted one by one with the label
    // they were allocated under.
    for (CameraLODData* data : m_CameraData)
        KAVRI_DELETE(data, m_Label);
    m_CameraData.clear_dealloc();
    m_GroupRecords.clear_dealloc();
    m_RecordGroups.clear_dealloc();
    // A manager outliving the runtime's cleanup finds the pool cleared and has nothing to return.
    if (s_ManagerIds != nullptr && m_ManagerId >= 0 && size_t(m_ManagerId) + 1 < s_ManagerIds->GetSlotCount())
        s_ManagerIds->Free(uint32_t(m_ManagerId + 1));
}

void SetLODGroupIndexMovedFunction(LODGroupIndexMovedFunction function) { s_IndexMoved = function; }

// Appends a record and returns its index, or 0 with a warning when the manager is full. Slot 0
// counts towards the limit, so a limit of 4 leaves room for three groups. The caller must keep the
// index, as updates and removal go by it.
size_t LODGroupManager::AddLODGroup(const LODGroupDescription& group, const Vector3f& worldPoint, float worldSize, bool followTransform)
{
    if (m_GroupRecords.size() >= m_MaxRecords)
    {
        ReportLogEntry("Reaching maximum allowed number of LODGroups. Skipping.", 0, __FILE__, __LINE__, kLogModeWarning, group.instanceID);
        return 0;
    }
    const size_t index = m_GroupRecords.size();
    m_GroupRecords.push_back(MakeEmptyRecord());
    m_RecordGroups.push_back(nullptr);
    if (followTransform && group.group != nullptr)
    {
        WatchGroupTransform(*group.group, true);
        // RemoveLODGroup reads this mark to decide whether the transform watch has to be ended.
        m_GroupRecords[index].followsTransform = 1;
    }
    UpdateLODGroup(index, group, worldPoint, worldSize);
    // Camera arrays grow in step with the records, so the new index is valid for cameras that
    // already have data.
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.push_back(0);
        data->fades.push_back(0.0f);
    }
    m_GroupRecords[index].forcedMask = 0;
    return index;
}

// Removes in constant time per camera by moving the last record into the gap. With records 0 to 4,
// removing 2 tells the group of record 4 that its index is now 2, copies record 4 there and
// shortens the arrays to 4. Indexes held outside are therefore valid only until a removal. Slot 0
// and indexes out of range are ignored.
void LODGroupManager::RemoveLODGroup(size_t index)
{
    if (index == 0 || index >= m_GroupRecords.size())
        return;
    const size_t last = m_GroupRecords.size() - 1;
    // Must come before the copy below, which replaces the pointer to the group being removed.
    if (m_RecordGroups[index] != nullptr && m_GroupRecords[index].followsTransform != 0)
        WatchGroupTransform(*m_RecordGroups[index], false);
    // Told even when the last record is the removed one, as the group resets its own index after.
    if (s_IndexMoved != nullptr && m_RecordGroups[last] != nullptr)
        s_IndexMoved(m_RecordGroups[last], index);
    m_GroupRecords[index] = m_GroupRecords[last];
    m_GroupRecords.pop_back();
    m_RecordGroups[index] = m_RecordGroups[last];
    m_RecordGroups.pop_back();
    // An animated fade in progress moves with its group.
    for (CameraLODData* data : m_CameraData)
    {
        data->masks[index] = data->masks[last];
        data->fades[index] = data->fades[last];
        data->masks.pop_back();
        data->fades.pop_back();
    }
}

// Recomputes a record from a description: point, size, level distances and fade parameters. The
// forced mask and the transform mark are left alone, so a forced level survives a change of size
// or levels.
void LODGroupManager::UpdateLODGroup(size_t index, const LODGroupDescription& group, const Vector3f& worldPoint, float worldSize)
{
    if (index == 0 || index >= m_GroupRecords.size())
        return;
    LODGroupRecord& record = m_GroupRecords[index];
    // The group component keeps at most eight levels; a description with more is cut here too.
    const int32_t count = std::min<int32_t>(std::max<int32_t>(group.lodCount, 0), kMaximumLODLevels);
    record.worldReferencePoint = worldPoint;
    record.worldSize = worldSize;
    m_RecordGroups[index] = group.group;
    record.lodCount = uint8_t(count);
    float maxDistance = 0.0f;
    int32_t firstCrossFade = 0;
    // In the speed tree mode cross-fading starts at the last level, or one earlier when that is a
    // billboard: four levels give 3 without a billboard and 2 with one. The inner max keeps a
    // single billboard level at 0 instead of -1. Other modes start at level 0.
    if (group.fadeMode == kLODFadeModeSpeedTree && count > 0)
        firstCrossFade = group.lastIsBillboard ? std::max(count, 2) - 2 : count - 1;
    // Clears the full fixed arrays, so levels left from a longer earlier list do not linger beyond
    // the new count.
    for (int32_t i = 0; i < kMaximumLODLevels; ++i)
    {
        record.lodDistances[i] = 0.0f;
        record.fadeParameters[i] = 0.0f;
    }
    for (int32_t i = 0; i < count; ++i)
    {
        const float h = group.levels[i].screenRelativeHeight;
        const float w = group.levels[i].fadeTransitionWidth;
        // Distance is size over relative height: size 2 at height 0.5 gives 4, and at height 0.1
        // gives 20. Lower heights thus reach further.
        record.lodDistances[i] = worldSize / h;
        maxDistance = std::max(maxDistance, worldSize / h);
        // Without a fade mode, or with a size of practically zero, the parameter keeps the plain 0
        // set above.
        if (std::fabs(worldSize) <= 1e-6f || group.fadeMode == kLODFadeModeNone)
            continue;
        if (i < firstCrossFade)
        {
            // Negative zero equals 0 in a comparison; only its sign bit sets these levels apart
            // from those without a fade.
            if (group.fadeMode == kLODFadeModeSpeedTree)
                record.fadeParameters[i] = -0.0f;
            continue;
        }
        if (i < kMaximumLODLevels - 1)
        {
            // Animated fading has no distance band, so the parameter carries a bit pattern with
            // the sign bit set instead of a length. The first cross-fading level gets a different
            // pattern from the later ones.
            if (group.animateCrossFading)
                record.fadeParameters[i] = FloatFromBits(i == firstCrossFade ? 0x80000001u : 0x80000003u);
            else if (w > 1e-5f)
            {
                const float p = i == 0 ? 1.0f : group.levels[i - 1].screenRelativeHeight;
                // The band length is the distance at the level's own height minus the distance at
                // the height where fading begins. With size 2, height 0.2, previous height 0.6 and
                // width 0.5, fading begins at height 0.4, so the length is 10 - 5 = 5. Level 0
                // takes 1 as the previous height. The max turns a negative length, from heights
                // that do not descend, into 0.
                record.fadeParameters[i] = std::max(0.0f, worldSize / h - worldSize / (h + (p - h) * w));
            }
            continue;
        }
        // The eighth level would fade to culled, which needs a ninth band.
        if (group.animateCrossFading)
            record.fadeParameters[i] = FloatFromBits(i == firstCrossFade ? 0x80000001u : 0x80000003u);
        // An eighth level without renderers has nothing to show, so no warning is given for it.
        if (group.levels[i].rendererCount > 0)
            ReportLogEntry(Format("Cross-fading from LOD%d to Culled is disabled.", i).c_str(), 0, __FILE__, __LINE__, kLogModeWarning,
                group.instanceID);
    }
    // The largest of the level distances, which need not be the last level's since the heights are
    // not checked for order. It is 0 for a group without levels.
    record.maxDistance = maxDistance;
}

// Switches both transform systems on or off for the group's transform. Without a dispatch,
// transform or hierarchy it returns without a report, and the record then keeps the placement it
// was given.
void LODGroupManager::WatchGroupTransform(LODGroup& group, bool watch)
{
    RegisterTransformSystems();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    GameObject* gameObject = group.GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (dispatch == nullptr || transform == nullptr || s_ReferencePointSystem < 0 || s_SizeSystem < 0)
        return;
    const TransformHierarchyRef ref = transform->GetTransformHierarchyRef();
    if (ref.hierarchy == nullptr)
        return;
    // Both systems are switched together, so asking the first is enough to know whether there is
    // interest to remove.
    if (!watch && !dispatch->GetSystemInterested(ref.hierarchy, ref.index, s_ReferencePointSystem))
        return;
    dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_ReferencePointSystem, watch);
    dispatch->SetSystemInterested(ref.hierarchy, ref.index, s_SizeSystem, watch);
}

// Works in two passes: moved or rotated transforms update reference points in batches, then scaled
// ones get a full update on the calling thread. The second pass also passes a new world point,
// because scaling shifts a reference point that is not at the transform's origin.
void LODGroupManager::UpdateChangedTransforms()
{
    RegisterTransformSystems();
    TransformChangeDispatch* dispatch = GetTransformChangeDispatch();
    if (dispatch == nullptr || s_ReferencePointSystem < 0 || s_SizeSystem < 0)
        return;
    dispatch->ForEachChangedTransform(TransformChangeDispatch::SystemBit(s_ReferencePointSystem), UpdateReferencePoints, this, nullptr);
    dynamic_array<TransformHierarchyRef> scaled(kMemTempAlloc);
    dispatch->GetChangedTransforms(s_SizeSystem, scaled);
    for (const TransformHierarchyRef& ref : scaled)
    {
        LODGroup* group = LODGroupOf(ref);
        if (group == nullptr || group->GetManagerIndex() == 0)
            continue;
        LODLevelDescription levels[kMaximumLODLevels];
        UpdateLODGroup(group->GetManagerIndex(), group->Describe(levels), group->GetWorldReferencePoint(), group->GetWorldSpaceSize());
    }
}

bool LODGroupManager::SetCrossFadeAnimationDuration(float seconds)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative values;
    // the earlier duration then stays.
    if (!(seconds > 0.0f))
        return false;
    m_CrossFadeAnimationDuration = seconds;
    return true;
}

void LODGroupManager::SetForcedMask(size_t index, uint8_t mask)
{
    if (index == 0 || index >= m_GroupRecords.size())
        return;
    m_GroupRecords[index].forcedMask = mask;
}

// The count includes slot 0. A request beyond kMaxRecords is lowered to it, and the camera arrays
// reserve the same amount as the records they run parallel to.
void LODGroupManager::Reserve(size_t count)
{
    if (count > kMaxRecords)
        count = kMaxRecords;
    m_GroupRecords.reserve(count);
    m_RecordGroups.reserve(count);
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.reserve(count);
        data->fades.reserve(count);
    }
}

// Cuts the parallel arrays back to slot 0 and rewrites that slot. Camera entries stay allocated
// and keep their camera ids.
void LODGroupManager::ClearLODGroups()
{
    m_GroupRecords.resize_uninitialized(1);
    m_GroupRecords[0] = MakeEmptyRecord();
    m_RecordGroups.resize_uninitialized(1);
    m_RecordGroups[0] = nullptr;
    for (CameraLODData* data : m_CameraData)
    {
        data->masks.resize_uninitialized(1);
        data->fades.resize_uninitialized(1);
        data->masks[0] = 0;
        data->fades[0] = 0.0f;
    }
}

CameraLODData& LODGroupManager::FindOrAddCameraData(int32_t cameraInstanceID)
{
    for (CameraLODData* data : m_CameraData)
        if (data->cameraInstanceID == cameraInstanceID)
            return *data;
    CameraLODData* data = KAVRI_NEW(CameraLODData, m_Label)(m_Label, cameraInstanceID);
    // Sized to the current records at once, so record indexes work from the start. The returned
    // reference stays valid when more cameras are added, because the array holds pointers;
    // removing this camera's data ends it.
    data->masks.resize_initialized(m_GroupRecords.size(), 0);
    data->fades.resize_initialized(m_GroupRecords.size(), 0.0f);
    m_CameraData.push_back(data);
    return *data;
}

void LODGroupManager::RemoveCameraLODData(int32_t cameraInstanceID)
{
    for (size_t i = 0; i < m_CameraData.size(); ++i)
    {
        if (m_CameraData[i]->cameraInstanceID != cameraInstanceID)
            continue;
        RemoveCameraDataAt(i);
        return;
    }
}

// Expects an index in range. The last entry takes the freed place, so camera order changes, and a
// loop that removes as it goes must look at the same index again.
void LODGroupManager::RemoveCameraDataAt(size_t index)
{
    KAVRI_DELETE(m_CameraData[index], m_Label);
    m_CameraData[index] = m_CameraData.back();
    m_CameraData.pop_back();
}

// A camera can have state in the global manager and in those of the terrain module, so both are
// told; either may be absent.
void ReleaseCameraLODState(int32_t cameraInstanceID)
{
    if (s_GlobalManager != nullptr)
        s_GlobalManager->RemoveCameraLODData(cameraInstanceID);
    if (TerrainModuleInterface* terrain = GetTerrainModule())
        terrain->ReleaseCameraLODState(cameraInstanceID);
}

LODGroupManager* GetLODGroupManager()
{
    return s_GlobalManager;
}

size_t GetLODGroupManagerSlotCount()
{
    return s_ManagerIds != nullptr ? s_ManagerIds->GetSlotCount() : 0;
}

int GetLODReferencePointSystem() { return s_ReferencePointSystem; }
int GetLODSizeSystem() { return s_SizeSystem; }

// Fills the array so that a position is a manager id, with null where an id has no manager. Slot 0
// is the global manager.
void CollectLODGroupManagers(const CameraLODParameters& parameters, dynamic_array<LODGroupManager*>& out, bool globalOnly)
{
    // At least one slot is needed, since out[0] is written even when no pool exists.
    const size_t slots = std::max<size_t>(GetLODGroupManagerSlotCount(), 1);
    out.resize_initialized(slots, nullptr);
    // The array may come in with entries from an earlier call, so they are cleared before the
    // terrain module adds its own.
    for (LODGroupManager*& entry : out)
        entry = nullptr;
    out[0] = s_GlobalManager;
    if (!globalOnly)
        if (TerrainModuleInterface* terrain = GetTerrainModule())
            terrain->CollectTreeLODGroupManagers(parameters, out.data(), out.size());
}

namespace
{
LODDeltaTimeFunction s_DeltaTime = nullptr;
}

void SetLODDeltaTimeFunction(LODDeltaTimeFunction function) { s_DeltaTime = function; }

// Produces one entry per manager id for a camera, with null pointers where no manager exists, so
// the result can be indexed by id.
void PrepareCameraLODData(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out)
{
    const float inverse = GetCameraInverseFrameTime();
    // An installed time function takes precedence. Otherwise the inverse frame time is turned
    // round: 50 gives 0.02 seconds, and zero or less gives 0, which avoids a division by zero.
    const float deltaTime = s_DeltaTime != nullptr ? s_DeltaTime() : (inverse > 0.0f ? 1.0f / inverse : 0.0f);
    // Done before the managers are read, so the data is computed from current positions and sizes.
    if (s_GlobalManager != nullptr)
        s_GlobalManager->UpdateChangedTransforms();
    dynamic_array<LODGroupManager*> managers(kMemTempAlloc);
    CollectLODGroupManagers(parameters, managers, false);
    out.resize_initialized(managers.size(), CullingLODData{nullptr, nullptr});
    for (size_t id = 0; id < managers.size(); ++id)
    {
        out[id] = CullingLODData{nullptr, nullptr};
        if (managers[id] == nullptr)
            continue;
        out[id] = GetCameraLODData(*managers[id], cameraInstanceID, parameters, deltaTime);
        ExpireCameraLODData(*managers[id]);
    }
}
