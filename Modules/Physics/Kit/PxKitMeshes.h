// The kit's collision meshes and their cooking: byte streams, the mesh descriptions the cooking
// takes, convex and triangle meshes (shared by the shapes that use them: a mesh lives while its
// creator's reference or a shape holds it), the cooking object with its parameters and the
// insertion callback through which cooked data becomes a mesh of the physics object.
#pragma once

#include "Modules/Physics/Kit/PxKitTypes.h"

// Reads count bytes into dest; the number read (fewer at the end of the data).
class PxInputStream
{
public:
    virtual ~PxInputStream() {}
    virtual PxU32 read(void* dest, PxU32 count) = 0;
};

// Appends count bytes; the number written.
class PxOutputStream
{
public:
    virtual ~PxOutputStream() {}
    virtual PxU32 write(const void* src, PxU32 count) = 0;
};

// What the meshes and joints share: their kind and their release.
class PxBase
{
public:
    virtual void release() = 0;
    virtual PxU32 getConcreteType() const = 0;

protected:
    virtual ~PxBase() {}
};

typedef PxU32 PxConvexFlags;
typedef PxU32 PxMeshFlags;
typedef PxU32 PxMeshPreprocessingFlags;

struct PxConvexFlag
{
    enum Enum : PxU32
    {
        // The points are a cloud: the hull is computed from them.
        eCOMPUTE_CONVEX = 1 << 1,
        // The hull is pushed out by the cooking's skin width.
        eINFLATE_CONVEX = 1 << 2,
    };
};
struct PxMeshFlag
{
    enum Enum : PxU32
    {
        // Every triangle's winding is reversed, and with it its front.
        eFLIPNORMALS = 1 << 0,
        e16_BIT_INDICES = 1 << 1,
    };
};
struct PxMeshPreprocessingFlag
{
    enum Enum : PxU32
    {
        // Degenerate triangles are kept (no cleaning of the mesh).
        eDISABLE_CLEAN_MESH = 8,
    };
};
struct PxMeshCookingHint
{
    enum Enum : PxU32 { eSIM_PERFORMANCE = 0, eCOOKING_PERFORMANCE = 1 };
};
struct PxPlatform
{
    enum Enum : PxU32 { ePC = 0, eXENON = 1, ePLAYSTATION3 = 2, eARM = 3 };
};

struct PxBoundedData
{
    PxU32 count = 0;
    PxU32 stride = 0;
    const void* data = nullptr;
};

struct PxConvexMeshDesc
{
    PxBoundedData points;
    // Given polygons are not used: the kit always computes the hull itself.
    PxBoundedData polygons;
    PxBoundedData indices;
    PxConvexFlags flags = 0;
    PxU16 vertexLimit = 256;
    bool isValid() const
    {
        return points.count >= 4 && points.data != nullptr && points.stride >= 12 && vertexLimit >= 4 && (flags & PxConvexFlag::eCOMPUTE_CONVEX) != 0;
    }
};

struct PxTriangleMeshDesc
{
    PxBoundedData points;
    // count triangles of three indices, 16-bit ones with PxMeshFlag::e16_BIT_INDICES.
    PxBoundedData triangles;
    PxMeshFlags flags = 0;
    PxReal convexEdgeThreshold = 0.001f;
    bool isValid() const
    {
        const PxU32 indexSize = (flags & PxMeshFlag::e16_BIT_INDICES) != 0 ? 2 : 4;
        return points.count >= 3 && points.data != nullptr && points.stride >= 12 && triangles.count >= 1 && triangles.data != nullptr &&
               triangles.stride >= 3 * indexSize;
    }
};

// Why a convex cooking failed.
struct PxConvexMeshCookingResult
{
    enum Enum : PxU32 { eSUCCESS = 0, eZERO_AREA_TEST_FAILED = 1, ePOLYGONS_LIMIT_REACHED = 2, eFAILURE = 3 };
};

class PxConvexMesh : public PxBase
{
public:
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbPolygons() const = 0;
    // The hull's volume, centre and inertia about the centre for a density of 1.
    virtual void getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual void acquireReference() = 0;
};

class PxTriangleMesh : public PxBase
{
public:
    virtual PxU32 getNbVertices() const = 0;
    virtual const PxVec3* getVertices() const = 0;
    virtual PxU32 getNbTriangles() const = 0;
    // Three 32-bit indices per triangle.
    virtual const void* getTriangles() const = 0;
    virtual PxMeshFlags getTriangleMeshFlags() const = 0;
    // Per kept triangle, its index among the triangles the mesh was cooked from.
    virtual const PxU32* getTrianglesRemap() const = 0;
    virtual PxBounds3 getLocalBounds() const = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual void acquireReference() = 0;
};

// A height field's sample: a 16-bit height and two material bytes, whose top bit (of the first)
// picks the diagonal of the cell the sample starts.
struct PxHeightFieldSample
{
    PxI16 height = 0;
    PxU8 materialIndex0 = 0;
    PxU8 materialIndex1 = 0;
    // Set: the cell's diagonal runs from this sample to the one a row and a column further.
    bool tessFlag() const { return (materialIndex0 & 0x80) != 0; }
};
static_assert(sizeof(PxHeightFieldSample) == 4, "samples are four bytes");

struct PxHeightFieldFormat
{
    enum Enum : PxU32 { eS16_TM = 1 };
};

struct PxStridedData
{
    PxU32 stride = 0;
    const void* data = nullptr;
};

// Rows run along x, columns along z; samples row after row (row * nbColumns + column).
struct PxHeightFieldDesc
{
    PxU32 nbRows = 0;
    PxU32 nbColumns = 0;
    PxHeightFieldFormat::Enum format = PxHeightFieldFormat::eS16_TM;
    PxStridedData samples;
    PxReal thickness = -1.0f;
    PxReal convexEdgeThreshold = 0.0f;
    PxU32 flags = 0;
    bool isValid() const
    {
        return nbRows >= 2 && nbColumns >= 2 && format == PxHeightFieldFormat::eS16_TM && samples.data != nullptr &&
               samples.stride >= sizeof(PxHeightFieldSample) && PxU64(nbRows) * nbColumns <= kMaxSamples;
    }
    // Keeps the sample count and the solver's int indices well inside 32 bits.
    static constexpr PxU64 kMaxSamples = PxU64(1) << 26;
};

class PxHeightField : public PxBase
{
public:
    virtual PxU32 getNbRows() const = 0;
    virtual PxU32 getNbColumns() const = 0;
    // The sample's height (0 outside the field).
    virtual PxReal getHeight(PxU32 row, PxU32 column) const = 0;
    virtual PxU32 getReferenceCount() const = 0;
    virtual void acquireReference() = 0;
};

// How cooked data becomes an object of a physics object without a stream.
class PxPhysicsInsertionCallback
{
public:
    virtual PxBase* buildObjectFromData(PxU32 type, void* data) = 0;

protected:
    virtual ~PxPhysicsInsertionCallback() {}
};

struct PxCookingParams
{
    explicit PxCookingParams(const PxTolerancesScale& scale)
        : scale(scale), skinWidth(0.025f * scale.length), areaTestEpsilon(0.06f * scale.length * scale.length), meshWeldTolerance(0.0f),
          meshSizePerformanceTradeOff(0.55f)
    {
    }
    bool operator==(const PxCookingParams& o) const
    {
        return targetPlatform == o.targetPlatform && skinWidth == o.skinWidth && areaTestEpsilon == o.areaTestEpsilon &&
               meshWeldTolerance == o.meshWeldTolerance && meshSizePerformanceTradeOff == o.meshSizePerformanceTradeOff &&
               suppressTriangleMeshRemapTable == o.suppressTriangleMeshRemapTable && buildTriangleAdjacencies == o.buildTriangleAdjacencies &&
               meshPreprocessParams == o.meshPreprocessParams && meshCookingHint == o.meshCookingHint && scale.length == o.scale.length &&
               scale.mass == o.scale.mass && scale.speed == o.scale.speed;
    }
    PxU32 targetPlatform = PxPlatform::ePC;
    PxTolerancesScale scale;
    // How far an inflated hull is pushed out.
    PxReal skinWidth;
    PxReal areaTestEpsilon;
    PxReal meshWeldTolerance;
    PxReal meshSizePerformanceTradeOff;
    bool suppressTriangleMeshRemapTable = false;
    bool buildTriangleAdjacencies = false;
    PxMeshPreprocessingFlags meshPreprocessParams = 0;
    // Simulation performance builds the compact (quantised) tree of a triangle mesh.
    PxMeshCookingHint::Enum meshCookingHint = PxMeshCookingHint::eSIM_PERFORMANCE;
};

// Cooks into the kit's own stored form (a header with its version, then the mesh), which the
// physics object's createConvexMesh and createTriangleMesh read back.
class PxCooking
{
public:
    virtual void release() = 0;
    virtual const PxCookingParams& getParams() const = 0;
    virtual void setParams(const PxCookingParams& params) = 0;
    // False when the hull cannot be made within the vertex limit (or from degenerate points).
    virtual bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxConvexMeshCookingResult::Enum* condition = nullptr) = 0;
    // False for an invalid description or an index past the points.
    virtual bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) = 0;
    virtual PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback& insertionCallback) = 0;
    virtual PxConvexMesh* createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertionCallback) = 0;

protected:
    virtual ~PxCooking() {}
};

// The version written into cooked data; other versions are refused when read.
inline constexpr PxU32 kPxCookedMeshVersion = 1;
