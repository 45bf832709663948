// The kit's convex and triangle meshes as the solver back end keeps them: the data the cooking
// makes (and the stored form carries), the shared solver tree of a triangle mesh, and the mesh
// tests the queries use. Solver classes appear only as forward declarations.
#pragma once

#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"

class btBvhTriangleMeshShape;
class btTriangleIndexVertexArray;
class btCollisionShape;
class btConvexShape;
class btTransform;

// One face of a hull: its outward plane (normal . x = distance) and its loop of vertex indices.
struct KitHullFace
{
    PxVec3 normal;
    PxReal distance;
    PxU32 firstIndex;
    PxU32 indexCount;
};

struct KitConvexMeshData
{
    KitArray<PxVec3> vertices;
    KitArray<KitHullFace> faces;
    KitArray<PxU32> faceIndices;
};

struct KitTriangleMeshData
{
    KitArray<PxVec3> vertices;
    // Three per triangle.
    KitArray<PxU32> indices;
    // Per triangle, its index in the cooked source; empty when the remap table was suppressed.
    KitArray<PxU32> remap;
    bool compactTree = true;
};

class KitConvexMesh final : public PxConvexMesh
{
public:
    KitConvexMesh(KitPhysics& physics, KitConvexMeshData& data);
    ~KitConvexMesh() override = default;
    void release() override;
    PxU32 getConcreteType() const override { return PxConcreteType::eCONVEX_MESH; }
    PxU32 getNbVertices() const override { return m_Data.vertices.size(); }
    const PxVec3* getVertices() const override { return m_Data.vertices.data(); }
    PxU32 getNbPolygons() const override { return m_Data.faces.size(); }
    void getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const override;
    PxBounds3 getLocalBounds() const override { return m_Bounds; }
    PxU32 getReferenceCount() const override { return m_References; }
    void acquireReference() override { ++m_References; }
    // Drops one reference; the last one destroys the mesh.
    void ReleaseReference();

    const KitConvexMeshData& Data() const { return m_Data; }
    // Volume and second moment about the centre (per unit density) of the hull under a scale.
    void ScaledMass(const PxMeshScale& scale, PxReal& volume, PxVec3& centre, PxReal covariance[9]) const;

private:
    KitPhysics& m_Physics;
    KitConvexMeshData m_Data;
    PxBounds3 m_Bounds;
    PxReal m_Volume = 0;
    PxVec3 m_Centre;
    // Second moment about the centre, row-major.
    PxReal m_Covariance[9] = {};
    PxU32 m_References = 1;
};

class KitTriangleMesh final : public PxTriangleMesh
{
public:
    KitTriangleMesh(KitPhysics& physics, KitTriangleMeshData& data);
    ~KitTriangleMesh() override;
    bool IsValid() const { return m_Tree != nullptr; }
    void release() override;
    PxU32 getConcreteType() const override { return PxConcreteType::eTRIANGLE_MESH; }
    PxU32 getNbVertices() const override { return m_Data.vertices.size(); }
    const PxVec3* getVertices() const override { return m_Data.vertices.data(); }
    PxU32 getNbTriangles() const override { return m_Data.indices.size() / 3; }
    const void* getTriangles() const override { return m_Data.indices.data(); }
    PxMeshFlags getTriangleMeshFlags() const override { return 0; }
    const PxU32* getTrianglesRemap() const override { return m_Data.remap.empty() ? nullptr : m_Data.remap.data(); }
    PxBounds3 getLocalBounds() const override { return m_Bounds; }
    PxU32 getReferenceCount() const override { return m_References; }
    void acquireReference() override { ++m_References; }
    void ReleaseReference();

    const KitTriangleMeshData& Data() const { return m_Data; }
    btBvhTriangleMeshShape* Tree() const { return m_Tree; }

private:
    KitPhysics& m_Physics;
    KitTriangleMeshData m_Data;
    PxBounds3 m_Bounds;
    btTriangleIndexVertexArray* m_Arrays = nullptr;
    btBvhTriangleMeshShape* m_Tree = nullptr;
    PxU32 m_References = 1;
};

// A height field: its samples as given (row after row) and the heights the solver reads, laid out
// column after column (the solver's first index runs along x, which is the field's row).
class KitHeightField final : public PxHeightField
{
public:
    KitHeightField(KitPhysics& physics, const PxHeightFieldDesc& desc, KitArray<PxHeightFieldSample>& samples, KitArray<PxI16>& solverHeights);
    ~KitHeightField() override = default;
    void release() override;
    PxU32 getConcreteType() const override { return PxConcreteType::eHEIGHTFIELD; }
    PxU32 getNbRows() const override { return m_Rows; }
    PxU32 getNbColumns() const override { return m_Columns; }
    PxReal getHeight(PxU32 row, PxU32 column) const override;
    PxU32 getReferenceCount() const override { return m_References; }
    void acquireReference() override { ++m_References; }
    void ReleaseReference();

    const PxHeightFieldSample& Sample(PxU32 row, PxU32 column) const { return m_Samples[row * m_Columns + column]; }
    const PxI16* SolverHeights() const { return m_SolverHeights.data(); }
    PxI16 LowestSample() const { return m_Lowest; }
    PxI16 HighestSample() const { return m_Highest; }

private:
    KitPhysics& m_Physics;
    PxU32 m_Rows;
    PxU32 m_Columns;
    KitArray<PxHeightFieldSample> m_Samples;
    KitArray<PxI16> m_SolverHeights;
    PxI16 m_Lowest = 0;
    PxI16 m_Highest = 0;
    PxU32 m_References = 1;
};

// The solver shape of a height-field geometry (null for an invalid one); a ray against it in the
// geometry's frame, from above only (the surface is one-sided), with the field's triangle index
// (two per cell: 2 * (row * columns + column), the second +1) and its barycentric coordinates.
btCollisionShape* CreateHeightFieldSolverShape(const PxHeightFieldGeometry& geometry);
struct KitMeshRayHit;
bool RayHeightField(const PxVec3& o, const PxVec3& d, const PxHeightFieldGeometry& geometry, PxReal maxDist, KitMeshRayHit& hit);

// The back end's cooking object.
PxCooking* CreateKitCooking(const PxCookingParams& params);

// The stored form of cooked meshes.
bool WriteCookedConvexMesh(const KitConvexMeshData& data, PxU32 platform, PxOutputStream& stream);
bool WriteCookedTriangleMesh(const KitTriangleMeshData& data, PxU32 platform, PxOutputStream& stream);
// False (with a report) for damaged data: counts beyond what the stream holds, an index past the
// vertices, a face outside the index list, a value that is not finite, another version or kind.
bool ReadCookedConvexMesh(PxInputStream& stream, KitConvexMeshData& data);
bool ReadCookedTriangleMesh(PxInputStream& stream, KitTriangleMeshData& data);
// Checks cooked or read data once more before it becomes a mesh.
bool ValidateConvexMeshData(const KitConvexMeshData& data);
bool ValidateTriangleMeshData(const KitTriangleMeshData& data);

// Solver shapes of the mesh geometries (each shape its own; a triangle mesh's tree is shared).
btCollisionShape* CreateConvexMeshSolverShape(const PxConvexMeshGeometry& geometry);
btCollisionShape* CreateTriangleMeshSolverShape(const PxTriangleMeshGeometry& geometry);
// Shapes hold a reference on the meshes of their geometry.
void AcquireGeometryMeshes(const PxGeometryHolder& geometry);
void ReleaseGeometryMeshes(const PxGeometryHolder& geometry);

// A ray in the geometry's frame (origin o, unit direction d) against a mesh; the hit distance,
// frame normal (facing the ray), face index (the mesh's own triangle index; its remap names the
// source triangle) and barycentric coordinates.
struct KitMeshRayHit
{
    PxReal distance;
    PxVec3 normal;
    PxU32 faceIndex;
    PxReal u, v;
};
bool RayConvexMesh(const PxVec3& o, const PxVec3& d, const PxConvexMeshGeometry& geometry, PxReal maxDist, KitMeshRayHit& hit);
bool RayTriangleMesh(const PxVec3& o, const PxVec3& d, const PxTriangleMeshGeometry& geometry, PxReal maxDist, bool bothSides, KitMeshRayHit& hit);

// Visits the triangles of a triangle-mesh geometry (in its scaled frame) whose bounds meet the
// frame box; the visitor gets the three corners and the mesh's triangle index, and returns false
// to stop.
class KitTriangleVisitor
{
public:
    virtual bool Visit(const PxVec3 corners[3], PxU32 faceIndex) = 0;

protected:
    ~KitTriangleVisitor() = default;
};
void VisitTriangles(const PxTriangleMeshGeometry& geometry, const PxBounds3& frameBox, KitTriangleVisitor& visitor);
