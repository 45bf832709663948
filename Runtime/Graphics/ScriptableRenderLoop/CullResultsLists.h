// What a scriptable pipeline's cull hands to scripts besides the light indices: the checks of the
// culling parameters, the visible light and visible reflection probe records shared with managed
// code, the split of the visible lights into the on-screen and off-screen lists, and the order of
// the visible reflection probes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

struct Plane;
class VisibleLightList;
struct ReflectionProbeData;
struct VisibleLightEntry;

// The managed VisibleLight record.
struct VisibleLight
{
    int32_t lightType;
    float finalColor[4];
    // x, y, width, height.
    float screenRect[4];
    Matrix4x4f localToWorld;
    float range;
    float spotAngle;
    int32_t lightInstanceID;
    // Bit 0: the light reaches the near plane; bit 1: the far plane.
    int32_t flags;
};

// The managed VisibleReflectionProbe record.
struct VisibleReflectionProbe
{
    AABB bounds;
    Matrix4x4f localToWorld;
    float hdr[4];
    Vector3f boxOffset;
    float blendDistance;
    int32_t importance;
    int32_t boxProjection;
    int32_t probeInstanceID;
    int32_t textureInstanceID;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(VisibleLight) == 116, "the managed VisibleLight is 116 bytes");
static_assert(sizeof(VisibleReflectionProbe) == 136, "the managed VisibleReflectionProbe is 136 bytes");
#endif

enum VisibleLightFlags : int32_t
{
    kVisibleLightIntersectsNearPlane = 1 << 0,
    kVisibleLightIntersectsFarPlane = 1 << 1,
};

inline constexpr char kNoValidCullingPlanesMessage[] = "Culling parameters has no valid culling planes";
inline constexpr char kCullNeedsCameraMessage[] =
    "A valid camera must be specified to provided for per-camera intermediate renderers & LOD fade";

// A plane count of 1 to 10 and a camera are needed; anything else is reported as an error and
// nothing is culled (false).
bool ValidateCullingParameters(int32_t cullingPlaneCount, int32_t cameraInstanceID);

// The record scripts see of a visible light, returned; a light without light data keeps its
// entry's type and an identity matrix, the rest zero.
VisibleLight& FillVisibleLightRecord(const VisibleLightEntry& entry, VisibleLight& out);
// The records of the lights whose off-screen flag equals the list number (0 or 1), in visible order.
void CollectVisibleLights(const VisibleLightList& lights, int32_t listNumber, dynamic_array<VisibleLight>& out);

// ReflectionProbeSortOption.
enum ReflectionProbeSortOption : int32_t
{
    kReflectionProbeSortNone = 0,
    kReflectionProbeSortImportance = 1,
    kReflectionProbeSortSize = 2,
    kReflectionProbeSortImportanceThenSize = 3,
};

// What the probe order reads of a probe.
struct ReflectionProbeSortKey
{
    int32_t importance;
    Vector3f extents;
};

// Lower importance first (options 1 and 3), then, for option 3 between equal importances and for
// any other non-zero option, larger probes (squared extents) first.
struct ReflectionProbeComparator
{
    const ReflectionProbeSortKey* keys;
    int32_t option;
    bool operator()(int32_t a, int32_t b) const;
};

// Orders the indices of the visible probes for the option, keeping equal probes in their order;
// option 0 leaves them as they are.
void SortVisibleReflectionProbes(dynamic_array<int32_t>& indices, const ReflectionProbeSortKey* keys, int32_t option);

// A cull's candidate reflection probe: the record scripts see of it and whether its bounds meet
// the cull's planes.
struct ReflectionProbeCandidate
{
    VisibleReflectionProbe record;
    uint8_t visible;
};
// Every given probe as a candidate, in their order.
void CollectReflectionProbeCandidates(const ReflectionProbeData* const* probes, size_t probeCount, const Plane* planes, int32_t planeCount,
    dynamic_array<ReflectionProbeCandidate>& out);
// The visible candidates' records in the sort option's order.
void CollectVisibleReflectionProbes(const dynamic_array<ReflectionProbeCandidate>& candidates, int32_t sortOption,
    dynamic_array<VisibleReflectionProbe>& out);
