// Billboard drawing: render nodes of billboard renderers drawn one by one, or batched by asset
// with their geometry filled by device-scheduled jobs (one job per full 512 instances). Every
// vertex carries the instance's world position, the card vertex and the instance's scale, yaw and
// extra value; the billboard shader builds the camera-facing card from them and the asset's
// properties.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstddef>
#include <cstdint>

class BillboardData;
class PropertySheet;
class RenderNodeQueue;
class VertexFormat;

struct BillboardVertex
{
    Vector3f position;
    float cardX;
    float cardY;
    float scaleX;
    float scaleY;
    float yaw;
    float extra;
};
static_assert(sizeof(BillboardVertex) == 36, "billboard vertices are 36 bytes");

// Position, texcoord 0 (the card vertex) and texcoord 1 widened to four floats.
inline constexpr uint32_t kBillboardVertexChannels = (1u << 0) | (1u << 3) | (1u << 4);
inline constexpr uint32_t kBillboardVertexStride = 36;
inline constexpr uint32_t kBillboardInstancesPerJob = 512;

// What a billboard render node carries; it holds one reference on data.
struct BillboardNodeData
{
    BillboardData* data;
    Vector3f position;
    float scaleX;
    float scaleY;
    float yaw;
    float extra;
    int32_t instanceID;
};

struct BillboardInstance
{
    BillboardData* data;
    Vector3f position;
    float scaleX;
    float scaleY;
    float yaw;
    float extra;
};

// A run of same-asset instances in the ordered list that one draw call covers.
struct BillboardBatchRange
{
    BillboardData* data;
    uint32_t first;
    uint32_t count;
};

// Groups instances by asset in order of first appearance, at most 65535 / vertex count per batch
// so that every index fits 16 bits; instances with a scale that is not positive, and assets that
// cannot be drawn (no vertices, no indices, an index past the vertices), are left out.
void PlanBillboardBatches(const BillboardInstance* instances, size_t count, dynamic_array<BillboardInstance>& ordered,
    dynamic_array<BillboardBatchRange>& batches);
// The jobs of a batch of m instances: max(1, m / 512) jobs of m / jobs each, the last taking the rest.
uint32_t GetBillboardJobCount(uint32_t instances);
void GetBillboardJobRange(uint32_t instances, uint32_t job, uint32_t& first, uint32_t& end);
// Instances [first, end) of a batch as one job writes them: each instance's indices raised by the
// running base vertex, then every instance's vertices.
void WriteBillboardRange(const BillboardData& data, const BillboardInstance* instances, uint32_t first, uint32_t end, uint32_t baseVertex,
    uint16_t* indices, BillboardVertex* vertices);
// One instance's indices (raised by baseVertex) and vertices.
void WriteBillboardInstance(const BillboardData& data, const BillboardInstance& instance, uint32_t baseVertex, uint16_t* indices,
    BillboardVertex* vertices);

// The three asset properties the shader reads: "kavri_BillboardInfo", "kavri_BillboardSize" and
// "kavri_BillboardImageTexCoords".
void SetBillboardAssetProperties(PropertySheet& sheet, const BillboardData& data);
// A script's property block for drawing the asset itself: the sheet emptied (its memory kept), the
// three asset properties, the view's card plane ("kavri_BillboardTangent", "kavri_BillboardNormal",
// w 0) and "kavri_BillboardCameraParams" (the camera position with the yaw), then the hash.
void MakeBillboardMaterialProperties(PropertySheet& sheet, const BillboardData& data, const Matrix4x4f& worldToCamera,
    const Vector3f& cameraPosition);

// Render-node callbacks.
void DrawBillboardNode(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
void DrawBillboardNodes(const RenderNodeQueue& queue, const RenderNodeBatch& batch, int32_t channels);
void ReleaseBillboardNodeData(RenderNodeQueue& queue, uint32_t nodeIndex);
// Draws the instances, batched as planned, through the device's geometry jobs.
void DrawBillboardInstances(const BillboardInstance* instances, size_t count, uint32_t channels);

// The shared format (resolved at graphics start-up; null before).
VertexFormat* GetBillboardVertexFormat();
