// The records the canvas batch jobs pass along: elements (one drawable submesh or nested-canvas
// placeholder each), the batches and draw calls the canvas draws from, the geometry instructions
// of the writer and the settings a canvas hands to its build.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshTopology.h"

#include <cstdint>

class PropertySheet;
struct SharedMeshData;

// The canvas's extra vertex channels beyond position, colour and texcoord0.
enum AdditionalShaderChannels : int32_t
{
    kAdditionalShaderChannelsNone = 0,
    kAdditionalShaderChannelsTexCoord1 = 1,
    kAdditionalShaderChannelsTexCoord2 = 2,
    kAdditionalShaderChannelsTexCoord3 = 4,
    kAdditionalShaderChannelsNormal = 8,
    kAdditionalShaderChannelsTangent = 16,
};

// Indices are 16 bits relative to a draw call's base vertex.
inline constexpr int32_t kMaxUIDrawCallVertices = 65535;

// A canvas-space box as min x, y, z then max x, y, z; the empty box is +inf / -inf.
struct UIBounds
{
    float min[3];
    float max[3];

    static UIBounds Empty();
    bool IsEmpty() const;
    void Encapsulate(const UIBounds& other);
};

struct UIRenderElement
{
    int32_t materialID;
    int32_t textureID;
    int32_t alphaTextureID;
    float texelSize[4];
    // One reference, taken over by the element's geometry instruction.
    SharedMeshData* mesh;
    SubMesh subMesh;
    int32_t index;
    Matrix4x4f transform;
    // (xMin, yMin, -xMax, -yMax) and (xMax, yMax, -xMin, -yMin): the strict overlap test of two
    // rectangles is then one four-component comparison.
    float rectMin[4];
    float rectMax[4];
    UIBounds bounds;
    float color[4];
    float groupAlpha;
    float clipRect[4];
    uint8_t isAlphaOnlyTexture;
    uint8_t hasRectClipping;
    uint8_t isNestedCanvas;
    uint8_t isCoplanar;
    uint8_t isValid;
};

inline bool UIRectsOverlap(const float aMin[4], const float bMax[4])
{
    return aMin[0] < bMax[0] && aMin[1] < bMax[1] && aMin[2] < bMax[2] && aMin[3] < bMax[3];
}

bool ClipRectsEqual(const float a[4], const float b[4]);
// Whether e may share a draw call with the earlier element s.
bool UIElementsBatchCompatible(const UIRenderElement& s, const UIRenderElement& e);

enum CanvasBatchKind : uint8_t
{
    kCanvasBatchDraw = 0,
    kCanvasBatchNestedCanvas = 1,
};

struct CanvasBatch
{
    uint8_t kind;
    int32_t materialID;
    int32_t firstDrawCall;
    int32_t drawCallCount;
};

// Kept from one build to the next; its sheet is refilled in place while nobody else holds it.
struct CanvasDrawCall
{
    PropertySheet* properties;
    DrawBuffersRange range;
};

struct UIGeometryInstruction
{
    // Taken over from the element; the writer releases it whether or not it writes.
    SharedMeshData* mesh;
    int32_t firstVertex;
    int32_t vertexCount;
    int32_t firstIndexByte;
    int32_t indexCount;
    int32_t baseVertex;
    Matrix4x4f transform;
    float color[4];
    int32_t drawCallBaseVertex;
    uint8_t isValid;
};

struct CanvasBatchSettings
{
    uint8_t cullEmptyRects;
    float bucketNormalizedSize;
    int32_t minCellSize;
    int32_t additionalShaderChannels;
};

int32_t GetUIVertexStride(int32_t additionalShaderChannels);
uint32_t GetUIVertexChannelMask(int32_t additionalShaderChannels);

// One scheduling's shared state, from the collect jobs to the writer (label "TempJobAlloc").
struct UIBatchBuildContext
{
    int32_t vertexCount;
    int32_t indexCount;
    int32_t elementCount;
    // Room for 8 per record; freed by the sort job.
    UIRenderElement* elements;
    // Freed by the build job.
    UIRenderElement* sortedElements;
    // Freed by the writer.
    UIGeometryInstruction* instructions;
    UIBounds bounds;
};

// A build that cannot go on drops its elements: their mesh references go and none are left.
void AbandonUIElements(UIBatchBuildContext& context, const UIRenderElement* elements);
