// The LOD group manager: one compact record per registered LOD group, which per-camera LOD
// selection evaluates without touching the component, and the settings shared by every group it
// manages (LOD bias, maximum LOD level, cross-fade duration). One global manager serves the LOD
// group components; terrain tree renderers make further managers of the same class. Record 0
// belongs to no group, so that group index 0 in a renderer's scene entry means "no LOD group".
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstddef>
#include <cstdint>

class LODGroup;

enum { kMaximumLODLevels = 8 };

struct LODGroupRecord
{
    Vector3f worldReferencePoint;
    float worldSize;
    // The largest level distance: at or beyond it the group is culled.
    float maxDistance;
    // The three bytes share one word, and the record's group lives beside the records
    // (GetRecordGroup): the camera pass streams every record, so a smaller record is a faster pass.
    uint8_t lodCount;
    // 0, or the level mask a forced LOD applies for every camera.
    uint8_t forcedMask;
    // The group's transform is watched by the manager's transform-change systems.
    uint8_t followsTransform;
    // Level i ends at worldSize / its relative screen height.
    float lodDistances[kMaximumLODLevels];
    // Tagged by bit pattern: +0 no fade, a positive band width, -0 progress fade, or the
    // animated cross-fade patterns 0x80000001 / 0x80000003.
    float fadeParameters[kMaximumLODLevels];
};

// Per camera: one mask byte and one fade value per record, so its arrays always have as many
// entries as the manager's records.
struct CameraLODData
{
    CameraLODData(MemLabel label, int32_t camera) : cameraInstanceID(camera), lastUpdateTime(-1.0), masks(label), fades(label) {}
    int32_t cameraInstanceID;
    // Real time of the last evaluation (LODSelection.h); before the first, a time long enough ago
    // that a camera culled within the first millisecond of the run is still evaluated.
    double lastUpdateTime;
    dynamic_array<uint8_t> masks;
    dynamic_array<float> fades;
};

// What the manager reads of a group to fill its record: the group component hands it over (the
// manager never reaches into the component), the terrain's trees describe their own groups alike.
struct LODLevelDescription
{
    float screenRelativeHeight;
    float fadeTransitionWidth;
    int32_t rendererCount;
};

enum LODFadeMode : int32_t
{
    kLODFadeModeNone = 0,
    kLODFadeModeCrossFade = 1,
    kLODFadeModeSpeedTree = 2,
};

struct LODGroupDescription
{
    LODGroup* group;
    // For the warnings.
    int32_t instanceID;
    int32_t fadeMode;
    bool animateCrossFading;
    // The last level lists exactly one renderer and it is a billboard.
    bool lastIsBillboard;
    int32_t lodCount;
    const LODLevelDescription* levels;
};

// The group whose record moved to another index (a removal moved the last record into a freed
// slot) learns its new index through this hook, installed by the group component.
typedef void (*LODGroupIndexMovedFunction)(LODGroup* group, size_t newIndex);
void SetLODGroupIndexMovedFunction(LODGroupIndexMovedFunction function);

class LODGroupManager
{
public:
    // Group indices are stored in 28 bits of a scene entry.
    static constexpr size_t kMaxRecords = size_t(1) << 28;

    explicit LODGroupManager(MemLabel label);
    ~LODGroupManager();
    LODGroupManager(const LODGroupManager&) = delete;
    LODGroupManager& operator=(const LODGroupManager&) = delete;

    // 0 for the global manager; the index renderers' entries and the per-camera manager list use.
    int32_t GetManagerId() const { return m_ManagerId; }

    float GetLODBias() const { return m_LODBias; }
    void SetLODBias(float bias) { m_LODBias = bias; }
    int32_t GetMaximumLODLevel() const { return m_MaximumLODLevel; }
    void SetMaximumLODLevel(int32_t level) { m_MaximumLODLevel = level; }
    float GetCrossFadeAnimationDuration() const { return m_CrossFadeAnimationDuration; }
    // Refuses values <= 0 (and NaN) and keeps the old one.
    bool SetCrossFadeAnimationDuration(float seconds);

    size_t GetRecordCount() const { return m_GroupRecords.size(); }
    const LODGroupRecord& GetRecord(size_t index) const { return m_GroupRecords[index]; }
    // The component a record was made for (null for record 0 and for descriptions without one).
    LODGroup* GetRecordGroup(size_t index) const { return m_RecordGroups[index]; }
    // Writes a record's forced mask; indices outside the records (record 0 included) are ignored.
    void SetForcedMask(size_t index, uint8_t mask);
    // Only the point: a moved (not scaled) group keeps its distances.
    void SetRecordReferencePoint(size_t index, const Vector3f& point) { m_GroupRecords[index].worldReferencePoint = point; }

    // Appends a record filled from the description and returns its index; 0, with the warning
    // "Reaching maximum allowed number of LODGroups. Skipping.", when the manager is full. With
    // followTransform the group's transform joins the manager's transform-change systems, so that
    // moving or scaling it updates the record before the next camera is culled.
    size_t AddLODGroup(const LODGroupDescription& group, const Vector3f& worldPoint, float worldSize, bool followTransform = false);
    // The last record (and every camera's last mask and fade) moves into the removed slot; its
    // group is told its new index.
    void RemoveLODGroup(size_t index);
    // Recomputes the record's distances and fade parameters from the description; indices outside
    // the records (record 0 included) are ignored.
    void UpdateLODGroup(size_t index, const LODGroupDescription& group, const Vector3f& worldPoint, float worldSize);
    // The record limit (kMaxRecords; tests lower it to reach "full"). 0 restores the default.
    void SetMaxRecordsForTests(size_t count) { m_MaxRecords = count != 0 ? count : kMaxRecords; }

    // The records of the groups whose transforms moved (their reference points, in jobs) or scaled
    // (their whole records) since the last call; culling calls it before a camera's LODs.
    void UpdateChangedTransforms();

    // Room for count records here and in every camera's arrays.
    void Reserve(size_t count);
    // Back to the single record 0, storage kept (terrain tree managers refill themselves).
    void ClearLODGroups();

    // The camera's arrays, made sized to the records (all zero) when it has none yet; the manager
    // owns and frees them.
    CameraLODData& FindOrAddCameraData(int32_t cameraInstanceID);
    // A destroyed camera's arrays go; the last camera's take their place.
    void RemoveCameraLODData(int32_t cameraInstanceID);
    size_t GetCameraDataCount() const { return m_CameraData.size(); }
    CameraLODData& GetCameraDataAt(size_t index) { return *m_CameraData[index]; }
    // Frees the entry; the last entry takes its place.
    void RemoveCameraDataAt(size_t index);

private:
    void WatchGroupTransform(LODGroup& group, bool watch);

    int32_t m_ManagerId;
    MemLabel m_Label;
    dynamic_array<LODGroupRecord> m_GroupRecords;
    // In step with m_GroupRecords.
    dynamic_array<LODGroup*> m_RecordGroups;
    float m_LODBias;
    int32_t m_MaximumLODLevel;
    float m_CrossFadeAnimationDuration;
    dynamic_array<CameraLODData*> m_CameraData;
    size_t m_MaxRecords;
};

// The global manager: null before the runtime's initialisation and after its cleanup.
LODGroupManager* GetLODGroupManager();
// Drops a camera's per-camera LOD state from every manager: the global one here, the terrain
// module's tree managers through the module while it is present.
void ReleaseCameraLODState(int32_t cameraInstanceID);
// The shared manager-id pool's slot count: the size of the per-camera manager list.
size_t GetLODGroupManagerSlotCount();

struct CameraLODParameters;
struct CullingLODData;
// The managers culling evaluates for a camera, indexed by manager id (the pool's slot count
// entries, null where no manager is): the global one at 0 and, unless globalOnly, the terrain
// module's tree managers at theirs.
void CollectLODGroupManagers(const CameraLODParameters& parameters, dynamic_array<LODGroupManager*>& out, bool globalOnly);
// Everything culling does for a camera's LODs, in order: the global manager's transform changes,
// the managers collected, each manager's arrays for the camera evaluated and stale cameras
// expired. out gets one entry per manager id (empty arrays where there is no manager): the
// culling parameters' lodData.
void PrepareCameraLODData(int32_t cameraInstanceID, const CameraLODParameters& parameters, dynamic_array<CullingLODData>& out);
// The frame's delta time that animated cross-fades advance by: the camera's frame time unless a
// test installs its own (null restores it).
typedef float (*LODDeltaTimeFunction)();
void SetLODDeltaTimeFunction(LODDeltaTimeFunction function);
// The transform-change systems of the global manager's groups (-1 while unregistered).
int GetLODReferencePointSystem();
int GetLODSizeSystem();
