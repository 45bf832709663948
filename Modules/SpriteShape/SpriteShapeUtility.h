// The sprite-shape generator: a path of control points becomes a mesh of edge strips textured with
// sprites chosen by direction, corner sprites at sharp turns and, for closed paths, a textured fill.
// Nothing is kept between calls.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class Mesh;
struct SpriteShapeBuildReport;

class SpriteShapeUtility
{
public:
    // The shape's parameters, with the fill texture as an instance id (0 = no fill).
    struct ShapeParams
    {
        Matrix4x4f transform;
        int32_t fillTexture;
        uint32_t fillPixelsPerUnit;
        int32_t splineDetail;
        float cornerAngleThreshold;
        float fillOffset;
        float defaultBevelCutoff;
        float defaultBevelSize;
        bool closedLoop;
        bool cornersDisabled;
        bool fitWholeTiles;
        bool endCaps;
    };
    static_assert(sizeof(ShapeParams) == 96, "the shape parameters");

    // Tangents are offsets from the position; mode 0 linear, 1 continuous, 2 curved.
    struct ControlPoint
    {
        Vector3f position;
        Vector3f leftTangent;
        Vector3f rightTangent;
        int32_t mode;
    };
    static_assert(sizeof(ControlPoint) == 40, "one control point");

    struct PointMetaData
    {
        float height;
        float bevelCutoff;
        float bevelSize;
        uint32_t spriteIndex;
        bool corner;
        uint8_t padding[3];
    };
    static_assert(sizeof(PointMetaData) == 20, "one point's metadata");

    // Degrees, 0 along +x, growing clockwise; the sprites are indices into the sprite list.
    struct AngleRange
    {
        float start;
        float end;
        int32_t order;
        const int32_t* spriteIndices;
        uint32_t spriteIndexCount;
    };

    enum Failure
    {
        kNoFailure,
        kMetaDataSizeMismatch,
        kSplineDetailOutOfRange,
        kTooManyCorners,
        kTooManyVertices,
        kMissingMesh,
    };

    struct Input
    {
        ShapeParams params;
        const ControlPoint* points = nullptr;
        uint32_t pointCount = 0;
        const PointMetaData* metaData = nullptr;
        uint32_t metaDataCount = 0;
        const AngleRange* ranges = nullptr;
        uint32_t rangeCount = 0;
        // Sprite instance ids.
        const int32_t* sprites = nullptr;
        uint32_t spriteCount = 0;
        const int32_t* corners = nullptr;
        uint32_t cornerCount = 0;
    };

    // Rewrites the mesh and returns, per sub-mesh written, the bucket it came from (0 the fill,
    // 1 + i edge sprite i of the flattened range sprites, then the corners). On a failure the mesh
    // is untouched, the list is empty and failure says why (FailureMessage gives the text).
    static dynamic_array<int32_t> Generate(Mesh* mesh, const Input& input, Failure& failure, SpriteShapeBuildReport* report = nullptr);
    static const char* FailureMessage(Failure failure);
};

// What a generation built on the way, for checks of the path and corner stages.
struct SpriteShapeBuildReport
{
    uint32_t pointCount = 0;
    uint32_t pathVertexCount = 0;
    uint32_t heightCount = 0;
    bool caps = false;
    // The corner kind (0-7) of each point that received one, in point order.
    dynamic_array<int32_t> cornerTypes{kMemTempAlloc};
};

// 16-bit indices and vertex bases: a shape never writes more vertices than this.
inline constexpr uint32_t kSpriteShapeMaxVertices = 65536;

void RegisterSpriteShapeInternalCalls();
