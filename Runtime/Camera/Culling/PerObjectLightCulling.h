// Per-object light lists: for every render node, the camera's visible lights that reach it, scored
// and sorted most important first, as one run of (visible light index, importance) pairs per node.
// Selected in parallel jobs of about 500 node-light pairs, each with its own pair array, and merged
// in job order by the batch's combine step.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Memory/MemoryLabels.h"

#include <cstdint>

class RenderNodeQueue;
class SharedLightData;
class VisibleLightList;
struct RenderNode;

inline constexpr int kObjectLightPairsPerJob = 500;
inline constexpr int kMaxObjectLightJobs = 16;
inline constexpr int kReservedPairsPerNode = 5;
// Set in a node's offset when its run holds an off-screen light; the low 31 bits are the first pair.
inline constexpr uint32_t kObjectLightsOffScreenBit = 0x80000000u;
inline constexpr uint16_t kNoStaticLightmap = 0xFFFF;
inline constexpr uint16_t kStaticLightmapLimit = 0xFFFE;

struct ObjectLightPair
{
    // Into the VisibleLightList.
    int32_t lightIndex;
    float importance;
};

struct PerObjectLightLists
{
    explicit PerObjectLightLists(MemLabel label = kMemTempJobAlloc);
    ~PerObjectLightLists();
    PerObjectLightLists(const PerObjectLightLists&) = delete;
    PerObjectLightLists& operator=(const PerObjectLightLists&) = delete;

    // Readers wait for it first.
    void Wait() { WaitForJobFence(fence); }
    // The node's run; count 0 for a node without lights.
    const ObjectLightPair* GetRun(uint32_t nodeIndex, int32_t* count, bool* hasOffScreen = nullptr) const;

    JobFence fence;
    dynamic_array<ObjectLightPair> pairs;
    // One per node plus the total pair count.
    dynamic_array<uint32_t> offsets;
};

// What the selection reads of the capabilities and of the nodes' materials, installed by the layers
// that own them. Without them the capabilities level is above 4 and no material needs forward lights.
struct ObjectLightSelectionQueries
{
    int32_t (*capabilitiesLevel)();
    // A material of the node draws after queue 2500 or its shader has no pass of the path's deferred
    // pass type (3 for path 2, 4 for path 3). Called from jobs: it must only read.
    bool (*materialsNeedForwardLights)(const RenderNode& node, int32_t renderingPath);
};
// Null restores the defaults.
void SetObjectLightSelectionQueries(const ObjectLightSelectionQueries* queries);

// What the selection reads of one visible light, packed once per selection so that the node loop
// reads a few lines instead of every light's whole entry.
struct ObjectLightCandidate
{
    Vector3f position;
    float range;
    uint32_t cullingMask;
    int32_t lightType;
    float importance;
    // The render mode's bonus (+1000 important, -1000 not important).
    float bonus;
    // Directional lights' factor: 16 with shadows, else 1.
    float directionalFactor;
    uint8_t skipWhenLightmapped;
    AABB bounds;
    const SharedLightData* lightData;
};

struct alignas(16) ObjectLightSelectionJob
{
    int32_t renderingPath;
    int32_t capabilitiesLevel;
    const RenderNode* nodes;
    const VisibleLightList* lights;
    int32_t nodeCount;
    BlockRange ranges[kMaxObjectLightJobs];
    int32_t rangeCount;
    dynamic_array<ObjectLightPair> jobPairs[kMaxObjectLightJobs];
    // One per visible light, in the list's order.
    dynamic_array<ObjectLightCandidate> candidates;
    // The candidates' box-apart test inputs in groups of four lights (x, y, z and range of four
    // lights, padded to a whole group): point lights' positions and ranges; other lights and the
    // padding take an infinite range, which no box is apart from.
    dynamic_array<float> apartLanes;
    // The output's offsets, n + 1 of them; each job writes its own slice.
    uint32_t* offsets;
    PerObjectLightLists* output;
};

// Nodes per job for n nodes and L lights: n / ((n x L + 499) / 500), at least 1. The product is
// taken in 64 bits so that large scenes cannot wrap it to a zero divisor.
int32_t ComputeObjectLightJobMinimum(int32_t nodeCount, int32_t lightCount);
// Paths 0 and 1 light every node; the deferred paths only nodes that draw forward.
bool NodeNeedsObjectLights(int32_t renderingPath, const RenderNode& node, const VisibleLightList& lights, int32_t capabilitiesLevel);
// Returns without work (the output untouched) when there are no nodes or no visible lights.
void ScheduleObjectLightSelection(int32_t renderingPath, const RenderNodeQueue& queue, const VisibleLightList& lights, PerObjectLightLists& out);
void ScheduleObjectLightSelection(int32_t renderingPath, const RenderNode* nodes, int32_t nodeCount, const VisibleLightList& lights,
    PerObjectLightLists& out);
void SelectObjectLightsJob(ObjectLightSelectionJob* job, unsigned jobIndex);
void MergeObjectLightLists(ObjectLightSelectionJob* job);
// The node's run into pairs, unsorted; returns whether an off-screen light joined it.
bool CollectObjectLights(const RenderNode& node, const AABB& localBounds, const VisibleLightList& lights, dynamic_array<ObjectLightPair>& pairs);
// The node's local bounds lie entirely outside the spot light's cone frustum.
bool IsOutsideSpotFrustum(const SharedLightData& light, const AABB& localBounds, const RenderNode& node);
// Most important first; equal importances in no defined order.
void SortObjectLightPairs(ObjectLightPair* first, ObjectLightPair* last);
// 1 / (1 + 25 d^2 / r^2).
float ComputeLightAttenuationFactor(float distance, float range);
