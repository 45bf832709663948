// The kit's convex and triangle meshes over the solver: their stored form (written by the
// cooking, read back by the physics object, every count and index checked), the hull's mass,
// the triangle mesh's shared solver tree, the solver shapes of mesh geometries and the exact
// mesh tests of the queries.
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btConvexHullShape.h>
#include <BulletCollision/CollisionShapes/btScaledBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletCollision/NarrowPhaseCollision/btRaycastCallback.h>
#include <LinearMath/btConvexHullComputer.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>
#include <cstring>

namespace
{
// The compact tree numbers triangles in 21 bits.
constexpr PxU32 kCompactTreeTriangleLimit = 1u << 21;
// Larger coordinates would overflow the tree's bounds arithmetic.
constexpr PxReal kMaximumCoordinate = 1e18f;
// A convex mesh has at most this many vertices (the cooking's largest vertex limit).
constexpr PxU32 kMaximumHullVertices = 256;
// At 2^28 elements the vertices (12 bytes each) and the indices (three of 4 bytes per triangle)
// each come to 3,221,225,472 bytes, so the 32-bit byte counts in the cooked writers do not wrap,
// and the counts still fit the signed ints the solver takes.
constexpr PxU32 kMaximumTriangleMeshElements = 1u << 28;
// Arrays read from a stream grow by at most this many elements per read, so that a count the
// data does not back costs no more memory than the data itself.
constexpr PxU32 kReadChunkElements = 16384;

// The magic, the kind numbers and the flag bits below are part of the stored data: changing one
// makes existing cooked meshes unreadable.
constexpr char kCookedMagic[4] = {'K', 'M', 'S', 'H'};
constexpr PxU32 kCookedKindConvex = 1;
constexpr PxU32 kCookedKindTriangles = 2;
constexpr PxU32 kTriangleFlagRemap = 1;
constexpr PxU32 kTriangleFlagCompactTree = 2;

// Written and read as raw bytes, so field order, field widths and the machine's byte order are the
// stored format. A change of layout needs a new kPxCookedMeshVersion, or ReadHeader would accept
// old data and misread it.
struct CookedHeader
{
    char magic[4];
    PxU32 version;
    PxU32 kind;
    PxU32 platform;
};
static_assert(sizeof(CookedHeader) == 16, "the cooked header is four words");

// The stored form of a KitHullFace. The cooked writer and reader convert it field by field, so
// KitHullFace may change its layout without changing the data; vertices and indices are stored as
// they lie in memory.
struct CookedFace
{
    PxReal normal[3];
    PxReal distance;
    PxU32 firstIndex;
    PxU32 indexCount;
};
static_assert(sizeof(CookedFace) == 24, "a cooked face is six words");

// isfinite refuses NaN and the infinities. Within the limit a coordinate's square is at most 1e36,
// which a float still holds.
bool IsUsableCoordinate(PxReal value)
{
    return std::isfinite(value) && std::fabs(value) <= kMaximumCoordinate;
}

bool IsUsablePoint(const PxVec3& v)
{
    return IsUsableCoordinate(v.x) && IsUsableCoordinate(v.y) && IsUsableCoordinate(v.z);
}

// The box starts as the first point, so the result does not depend on what a default box contains;
// that default is returned just for an empty array.
PxBounds3 BoundsOf(const KitArray<PxVec3>& points)
{
    if (points.empty())
        return PxBounds3();
    PxBounds3 bounds(points[0], points[0]);
    for (const PxVec3& p : points)
    {
        for (int axis = 0; axis < 3; ++axis)
        {
            bounds.minimum[axis] = p[axis] < bounds.minimum[axis] ? p[axis] : bounds.minimum[axis];
            bounds.maximum[axis] = p[axis] > bounds.maximum[axis] ? p[axis] : bounds.maximum[axis];
        }
    }
    return bounds;
}

// Zero bytes succeed without calling the stream, so the data pointer of an empty array is not
// handed over. A short write counts as failure, and what was written before it stays in the
// stream.
bool WriteAll(PxOutputStream& stream, const void* data, PxU32 bytes)
{
    return bytes == 0 || stream.write(data, bytes) == bytes;
}

// Copies the object's bytes, so T must be a plain value without pointers or padding.
template<class T>
bool WriteValue(PxOutputStream& stream, const T& value)
{
    return WriteAll(stream, &value, sizeof(T));
}

// Accepts exactly the requested number of bytes; a partial read is a failure, with data possibly
// half filled.
bool ReadAll(PxInputStream& stream, void* data, PxU32 bytes)
{
    return bytes == 0 || stream.read(data, bytes) == bytes;
}

template<class T>
bool ReadValue(PxInputStream& stream, T& value)
{
    return ReadAll(stream, &value, sizeof(T));
}

// Reads count elements, growing the array only as far as the data goes.
template<class T>
bool ReadArray(PxInputStream& stream, PxU32 count, KitArray<T>& out)
{
    out.clear();
    while (out.size() < count)
    {
        // A count of 40000 is read as 16384, 16384 and 7232 elements. A huge count over a short
        // stream fails on the first chunk the data cannot fill, before memory for the rest is
        // requested.
        const PxU32 chunk = count - out.size() < kReadChunkElements ? count - out.size() : kReadChunkElements;
        const PxU32 start = out.size();
        if (!out.resize(start + chunk))
            return false;
        if (!ReadAll(stream, out.data() + start, chunk * PxU32(sizeof(T))))
            return false;
    }
    return true;
}

// On success the stream stands just behind the header, where both mesh readers go on with their
// counts.
bool ReadHeader(PxInputStream& stream, PxU32 kind)
{
    CookedHeader header;
    if (!ReadValue(stream, header))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked mesh: the data ends inside its header");
        return false;
    }
    // Magic and kind come first, because the version and platform fields mean nothing in data of
    // another sort.
    if (std::memcmp(header.magic, kCookedMagic, 4) != 0 || header.kind != kind)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked mesh: not a cooked %s mesh", kind == kCookedKindConvex ? "convex" : "triangle");
        return false;
    }
    if (header.version != kPxCookedMeshVersion)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked mesh: version %u is not %u", header.version, kPxCookedMeshVersion);
        return false;
    }
    if (header.platform != PxPlatform::ePC)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked mesh: cooked for platform %u, not for this one", header.platform);
        return false;
    }
    return true;
}

// The caller's platform is stored as given. ReadHeader takes just PxPlatform::ePC, so a mesh
// written for another platform cannot be loaded here.
bool WriteHeader(PxOutputStream& stream, PxU32 kind, PxU32 platform)
{
    CookedHeader header;
    std::memcpy(header.magic, kCookedMagic, 4);
    header.version = kPxCookedMeshVersion;
    header.kind = kind;
    header.platform = platform;
    return WriteValue(stream, header);
}

// ---- hull mass ---------------------------------------------------------------------------------

struct Moments
{
    // Integrals over the solid at density one, taken about a reference point: the volume, the
    // integral of each coordinate, and the row-major integral of each product of two coordinates.
    // They are summed with sign, so partial sums may be negative.
    double volume = 0;
    double first[3] = {0, 0, 0};
    double second[9] = {0, 0, 0, 0, 0, 0, 0, 0, 0};
};

// The tetrahedron (0, a, b, c) relative to the reference point.
void AddTetrahedron(const double a[3], const double b[3], const double c[3], Moments& m)
{
    // The determinant is six times the signed volume, positive when a, b, c run anticlockwise seen
    // from outside. With the three unit axis points det is 1, the volume 1/6, and each first
    // moment grows by 1/6 * 1/4 = 1/24.
    const double det = a[0] * (b[1] * c[2] - b[2] * c[1]) - a[1] * (b[0] * c[2] - b[2] * c[0]) + a[2] * (b[0] * c[1] - b[1] * c[0]);
    const double volume = det / 6.0;
    m.volume += volume;
    double sum[3];
    for (int i = 0; i < 3; ++i)
    {
        sum[i] = a[i] + b[i] + c[i];
        m.first[i] += volume * sum[i] / 4.0;
    }
    // The exact second moment of a tetrahedron; its fourth corner is the reference point and adds
    // nothing. For the unit axis points the xx entry grows by (1/6)/20 * (1 + 1) = 1/60.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            m.second[r * 3 + col] += volume / 20.0 * (a[r] * a[col] + b[r] * b[col] + c[r] * c[col] + sum[r] * sum[col]);
}

// Splits the solid into tetrahedra between the reference point and the triangles of its faces; the
// parts outside cancel by sign, which needs a closed hull with consistently wound faces. The sums
// are added to out, so it must arrive zeroed. The matrix acts on the vertices, so shear from a
// rotated scale is covered too.
void HullMoments(const KitConvexMeshData& data, const PxReal matrix[9], Moments& out, PxVec3& reference)
{
    auto apply = [&](const PxVec3& v) {
        return PxVec3(matrix[0] * v.x + matrix[1] * v.y + matrix[2] * v.z, matrix[3] * v.x + matrix[4] * v.y + matrix[5] * v.z,
            matrix[6] * v.x + matrix[7] * v.y + matrix[8] * v.z);
    };
    // The reference is the mean of the transformed vertices. Measuring from there rather than from
    // the origin keeps the products small, so a hull far from its origin does not lose its
    // precision to cancellation.
    reference = PxVec3(0, 0, 0);
    for (const PxVec3& v : data.vertices)
        reference += apply(v);
    if (!data.vertices.empty())
        reference *= 1.0f / PxReal(data.vertices.size());
    for (const KitHullFace& face : data.faces)
    {
        if (face.indexCount < 3)
            continue;
        const PxVec3 p0 = apply(data.vertices[data.faceIndices[face.firstIndex]]) - reference;
        // The face is fanned from its first corner: five indices give the triangles (0,1,2),
        // (0,2,3) and (0,3,4).
        for (PxU32 k = 1; k + 1 < face.indexCount; ++k)
        {
            const PxVec3 p1 = apply(data.vertices[data.faceIndices[face.firstIndex + k]]) - reference;
            const PxVec3 p2 = apply(data.vertices[data.faceIndices[face.firstIndex + k + 1]]) - reference;
            const double a[3] = {p0.x, p0.y, p0.z}, b[3] = {p1.x, p1.y, p1.z}, c[3] = {p2.x, p2.y, p2.z};
            AddTetrahedron(a, b, c, out);
        }
    }
    // A mirroring scale turns every face inside out: the signed sums change sign together.
    if (out.volume < 0)
    {
        out.volume = -out.volume;
        for (double& f : out.first)
            f = -f;
        for (double& s : out.second)
            s = -s;
    }
}

// Turns the sums about the reference point into volume, centre of mass and the second moments
// about that centre.
void CentredMass(const Moments& m, const PxVec3& reference, PxReal& volume, PxVec3& centre, PxReal covariance[9])
{
    volume = PxReal(m.volume);
    // Written as a negation so that a NaN volume lands here too. A flat or empty hull gets zero
    // volume and covariance, with the mean vertex as its centre, and the divisions below are
    // avoided.
    if (!(m.volume > 0))
    {
        centre = reference;
        for (int i = 0; i < 9; ++i)
            covariance[i] = 0;
        volume = 0;
        return;
    }
    double c[3];
    for (int i = 0; i < 3; ++i)
        c[i] = m.first[i] / m.volume;
    centre = reference + PxVec3(PxReal(c[0]), PxReal(c[1]), PxReal(c[2]));
    // Moves the second moments to the centre by taking off volume * c * c. For the unit axis
    // tetrahedron about its corner, c is 1/4 and the xx entry becomes 1/60 - 1/6 * 1/16 = 1/160.
    // Here c is still relative to the reference, as the moments are.
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            covariance[r * 3 + col] = PxReal(m.second[r * 3 + col] - m.volume * c[r] * c[col]);
}

void ScaleMatrix(const PxMeshScale& scale, PxReal out[9])
{
    // R S R^-1 as rows.
    for (int col = 0; col < 3; ++col)
    {
        // The image of a unit axis under a linear map is that column of its matrix, so three
        // transforms give the whole matrix, stored by rows as HullMoments expects.
        PxVec3 axis(0, 0, 0);
        axis[col] = 1;
        const PxVec3 image = scale.transform(axis);
        out[0 * 3 + col] = image.x;
        out[1 * 3 + col] = image.y;
        out[2 * 3 + col] = image.z;
    }
}

// ---- ray against a triangle, for the tree's walk -----------------------------------------------

class TriangleRayCallback final : public btTriangleRaycastCallback
{
public:
    // The ray runs in the mesh's unscaled frame, while dir is the direction in the scaled frame,
    // because the facing test uses scaled corners. The scale and the mesh are held by reference
    // and must outlive the walk.
    TriangleRayCallback(const btVector3& from, const btVector3& to, const KitTriangleMesh& mesh, const PxMeshScale& scale, const PxVec3& dir, bool bothSides)
        : btTriangleRaycastCallback(from, to, 0), m_Mesh(mesh), m_Scale(scale), m_Direction(dir), m_BothSides(bothSides)
    {
    }
    // The base class calls this for a hit nearer than m_hitFraction and takes the return value as
    // the new limit. Returning hitFraction accepts the triangle and shortens the ray; returning
    // m_hitFraction ignores it, so that a culled triangle does not hide one behind it.
    btScalar reportHit(const btVector3&, btScalar hitFraction, int, int triangleIndex) override
    {
        if (triangleIndex < 0 || PxU32(triangleIndex) >= m_Mesh.getNbTriangles())
            return m_hitFraction;
        const KitTriangleMeshData& data = m_Mesh.Data();
        PxVec3 corners[3];
        // The corners are scaled before the normal is taken, since a normal from the unscaled
        // triangle would be wrong under uneven scale.
        for (int k = 0; k < 3; ++k)
            corners[k] = m_Scale.transform(data.vertices[data.indices[PxU32(triangleIndex) * 3 + PxU32(k)]]);
        PxVec3 normal = (corners[1] - corners[0]).cross(corners[2] - corners[0]);
        const PxReal facing = normal.dot(m_Direction);
        // The front is the side the winding turns towards.
        if (!m_BothSides && facing >= 0)
            return m_hitFraction;
        // A back side hit, possible when both sides count: the normal is turned so that it points
        // against the ray.
        if (facing > 0)
            normal = -normal;
        // Accepted hits overwrite one another. As the limit shrinks with each of them, the last
        // one stored is the nearest.
        found = true;
        fraction = PxReal(hitFraction);
        hitNormal = normal.getNormalized();
        triangle = PxU32(triangleIndex);
        for (int k = 0; k < 3; ++k)
            hitCorners[k] = corners[k];
        return hitFraction;
    }

    bool found = false;
    PxReal fraction = 1;
    PxVec3 hitNormal;
    PxU32 triangle = 0;
    PxVec3 hitCorners[3];

private:
    const KitTriangleMesh& m_Mesh;
    const PxMeshScale& m_Scale;
    PxVec3 m_Direction;
    bool m_BothSides;
};

class TriangleVisitCallback final : public btTriangleCallback
{
public:
    TriangleVisitCallback(const KitTriangleMesh& mesh, const PxMeshScale& scale, KitTriangleVisitor& visitor) : m_Mesh(mesh), m_Scale(scale), m_Visitor(visitor) {}
    void processTriangle(btVector3* triangle, int, int triangleIndex) override
    {
        // The tree's walk cannot be cut short from here, so after the visitor returns false the
        // remaining triangles are still delivered and dropped at this test.
        if (m_Stopped)
            return;
        PxVec3 corners[3];
        for (int k = 0; k < 3; ++k)
            corners[k] = m_Scale.transform(FromSolver(triangle[k]));
        if (!m_Visitor.Visit(corners, PxU32(triangleIndex)))
            m_Stopped = true;
    }

private:
    const KitTriangleMesh& m_Mesh;
    const PxMeshScale& m_Scale;
    KitTriangleVisitor& m_Visitor;
    bool m_Stopped = false;
};

// Finds u and v with p = corners[0] + u * e1 + v * e2, leaving corner 0 the weight 1 - u - v. For
// corners (0,0,0), (2,0,0), (0,4,0) and p = (1,1,0) the denominator is 4 * 16 = 64, u = 16 * 2 /
// 64 = 0.5 and v = 4 * 4 / 64 = 0.25.
void Barycentric(const PxVec3& p, const PxVec3 corners[3], PxReal& u, PxReal& v)
{
    const PxVec3 e1 = corners[1] - corners[0], e2 = corners[2] - corners[0], q = p - corners[0];
    const PxReal d11 = e1.dot(e1), d12 = e1.dot(e2), d22 = e2.dot(e2), q1 = q.dot(e1), q2 = q.dot(e2);
    const PxReal denominator = d11 * d22 - d12 * d12;
    // The denominator vanishes when the triangle has no area; the test also catches NaN.
    if (!(std::fabs(denominator) > 0))
    {
        u = v = 0;
        return;
    }
    u = (d22 * q1 - d12 * q2) / denominator;
    v = (d11 * q2 - d12 * q1) / denominator;
}
}

// ---------------------------------------------------------------------------------------------
// Mesh objects

KitConvexMesh::KitConvexMesh(KitPhysics& physics, KitConvexMeshData& data) : m_Physics(physics)
{
    // Takes over the arrays by swapping, so the caller's data is used up. The data must have
    // passed ValidateConvexMeshData, because HullMoments follows the face indices unchecked.
    m_Data.vertices.swap(data.vertices);
    m_Data.faces.swap(data.faces);
    m_Data.faceIndices.swap(data.faceIndices);
    m_Bounds = BoundsOf(m_Data.vertices);
    const PxReal identity[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    Moments moments;
    PxVec3 reference;
    HullMoments(m_Data, identity, moments, reference);
    CentredMass(moments, reference, m_Volume, m_Centre, m_Covariance);
}

void KitConvexMesh::release()
{
    ReleaseReference();
}

// Dropping the last reference destroys the mesh, so neither this method nor its caller may touch
// the object afterwards. The physics object is told first, while the pointer is still good.
void KitConvexMesh::ReleaseReference()
{
    if (m_References > 1)
    {
        --m_References;
        return;
    }
    m_Physics.ForgetConvexMesh(this);
    KitDelete(this);
}

// Mass is at density one and so equals the volume. The inertia is the covariance's trace on the
// diagonal minus the covariance: a diagonal of 1, 2, 3 has trace 6 and gives 5, 4, 3.
void KitConvexMesh::getMassInformation(PxReal& mass, PxReal localInertia[9], PxVec3& localCenterOfMass) const
{
    mass = m_Volume;
    localCenterOfMass = m_Centre;
    const PxReal trace = m_Covariance[0] + m_Covariance[4] + m_Covariance[8];
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 3; ++c)
            localInertia[r * 3 + c] = (r == c ? trace : 0.0f) - m_Covariance[r * 3 + c];
}

// An unscaled mesh answers from the values stored by the constructor; another scale walks all
// faces again, so callers should not do this per step.
void KitConvexMesh::ScaledMass(const PxMeshScale& scale, PxReal& volume, PxVec3& centre, PxReal covariance[9]) const
{
    if (scale.isIdentity())
    {
        volume = m_Volume;
        centre = m_Centre;
        for (int i = 0; i < 9; ++i)
            covariance[i] = m_Covariance[i];
        return;
    }
    PxReal matrix[9];
    ScaleMatrix(scale, matrix);
    Moments moments;
    PxVec3 reference;
    HullMoments(m_Data, matrix, moments, reference);
    CentredMass(moments, reference, volume, centre, covariance);
}

KitTriangleMesh::KitTriangleMesh(KitPhysics& physics, KitTriangleMeshData& data) : m_Physics(physics)
{
    // As with the convex mesh, the arrays are swapped out of the caller's data, which must already
    // be validated.
    m_Data.vertices.swap(data.vertices);
    m_Data.indices.swap(data.indices);
    m_Data.remap.swap(data.remap);
    m_Data.compactTree = data.compactTree;
    m_Bounds = BoundsOf(m_Data.vertices);
    // Allocating apart from the construction lets a failure be seen as null. The constructor then
    // returns early with m_Tree unset, and MakeTriangleMesh discards the mesh.
    void* arraysMemory = btAlignedAlloc(sizeof(btTriangleIndexVertexArray), 16);
    if (arraysMemory == nullptr)
        return;
    static_assert(sizeof(PxVec3) == 3 * sizeof(btScalar), "the solver reads the kit's vertices in place");
    // The solver keeps these pointers and does not copy the arrays: m_Data.vertices and
    // m_Data.indices must not be resized or swapped while the tree lives.
    m_Arrays = new (arraysMemory) btTriangleIndexVertexArray(int(getNbTriangles()), reinterpret_cast<int*>(m_Data.indices.data()), 3 * int(sizeof(PxU32)),
        int(m_Data.vertices.size()), reinterpret_cast<btScalar*>(m_Data.vertices.data()), int(sizeof(PxVec3)));
    void* treeMemory = btAlignedAlloc(sizeof(btBvhTriangleMeshShape), 16);
    if (treeMemory == nullptr)
        return;
    // A mesh of 2^21 = 2,097,152 triangles or more gets the uncompressed tree even if the compact
    // one was asked for, since its triangle numbers would not fit.
    const bool compact = m_Data.compactTree && getNbTriangles() < kCompactTreeTriangleLimit;
    m_Tree = new (treeMemory) btBvhTriangleMeshShape(m_Arrays, compact, true);
}

KitTriangleMesh::~KitTriangleMesh()
{
    // The tree refers to the vertex arrays, so it goes first. Both were built by placement new in
    // btAlignedAlloc memory and need the explicit destructor call and btAlignedFree. After a
    // failed construction one or both may be null.
    if (m_Tree != nullptr)
    {
        m_Tree->~btBvhTriangleMeshShape();
        btAlignedFree(m_Tree);
    }
    if (m_Arrays != nullptr)
    {
        m_Arrays->~btTriangleIndexVertexArray();
        btAlignedFree(m_Arrays);
    }
}

void KitTriangleMesh::release()
{
    ReleaseReference();
}

// Same contract as the convex mesh: the last reference deletes the object. Solver shapes made from
// this mesh use its tree, so they have to be gone by then.
void KitTriangleMesh::ReleaseReference()
{
    if (m_References > 1)
    {
        --m_References;
        return;
    }
    m_Physics.ForgetTriangleMesh(this);
    KitDelete(this);
}

// ---------------------------------------------------------------------------------------------
// Validation and the stored form

bool ValidateConvexMeshData(const KitConvexMeshData& data)
{
    // Three vertices are enough here, so a flat hull passes; the mass and solver shape code deal
    // with it.
    if (data.vertices.size() < 3 || data.vertices.size() > kMaximumHullVertices || data.faces.empty())
        return false;
    for (const PxVec3& v : data.vertices)
        if (!IsUsablePoint(v))
            return false;
    for (PxU32 index : data.faceIndices)
        if (index >= data.vertices.size())
            return false;
    for (const KitHullFace& face : data.faces)
    {
        // The sum is taken in 64 bits: a firstIndex of 4294967295 with 3 indices would wrap to 2
        // in 32 bits and pass.
        if (face.indexCount < 3 || uint64_t(face.firstIndex) + face.indexCount > data.faceIndices.size())
            return false;
        if (!face.normal.isFinite() || !std::isfinite(face.distance))
            return false;
    }
    return true;
}

bool ValidateTriangleMeshData(const KitTriangleMeshData& data)
{
    if (data.vertices.empty() || data.indices.empty() || data.indices.size() % 3 != 0)
        return false;
    if (data.vertices.size() > kMaximumTriangleMeshElements || data.indices.size() / 3 > kMaximumTriangleMeshElements)
        return false;
    // The remap table is optional, but when present it has one entry per triangle; the reader
    // relies on this, as the table's length is not stored.
    if (!data.remap.empty() && data.remap.size() != data.indices.size() / 3)
        return false;
    for (const PxVec3& v : data.vertices)
        if (!IsUsablePoint(v))
            return false;
    for (PxU32 index : data.indices)
        if (index >= data.vertices.size())
            return false;
    return true;
}

// The order is header, the vertex, face and index counts, then vertices, faces and indices;
// ReadCookedConvexMesh must follow the same order. The reader takes each count as a PxU32, so
// size() has to return that width. False may leave a partly written stream.
bool WriteCookedConvexMesh(const KitConvexMeshData& data, PxU32 platform, PxOutputStream& stream)
{
    if (!WriteHeader(stream, kCookedKindConvex, platform) || !WriteValue(stream, data.vertices.size()) || !WriteValue(stream, data.faces.size()) ||
        !WriteValue(stream, data.faceIndices.size()))
        return false;
    if (!WriteAll(stream, data.vertices.data(), data.vertices.size() * PxU32(sizeof(PxVec3))))
        return false;
    for (const KitHullFace& face : data.faces)
    {
        const CookedFace stored = {{face.normal.x, face.normal.y, face.normal.z}, face.distance, face.firstIndex, face.indexCount};
        if (!WriteValue(stream, stored))
            return false;
    }
    return WriteAll(stream, data.faceIndices.data(), data.faceIndices.size() * PxU32(sizeof(PxU32)));
}

bool WriteCookedTriangleMesh(const KitTriangleMeshData& data, PxU32 platform, PxOutputStream& stream)
{
    const PxU32 triangles = data.indices.size() / 3;
    // The flags tell the reader whether a remap table follows the indices. An empty table leaves
    // its bit clear and writes no bytes at the end, so the two stay in step; with both options the
    // value is 3.
    const PxU32 flags = (data.remap.empty() ? 0u : kTriangleFlagRemap) | (data.compactTree ? kTriangleFlagCompactTree : 0u);
    if (!WriteHeader(stream, kCookedKindTriangles, platform) || !WriteValue(stream, data.vertices.size()) || !WriteValue(stream, triangles) ||
        !WriteValue(stream, flags))
        return false;
    if (!WriteAll(stream, data.vertices.data(), data.vertices.size() * PxU32(sizeof(PxVec3))))
        return false;
    if (!WriteAll(stream, data.indices.data(), data.indices.size() * PxU32(sizeof(PxU32))))
        return false;
    return WriteAll(stream, data.remap.data(), data.remap.size() * PxU32(sizeof(PxU32)));
}

bool ReadCookedConvexMesh(PxInputStream& stream, KitConvexMeshData& data)
{
    if (!ReadHeader(stream, kCookedKindConvex))
        return false;
    // The check of these counts multiplies in 64 bits: 1431655766 faces times 3 would wrap to 2 in
    // 32 bits and let a tiny index count through.
    PxU32 vertexCount = 0, faceCount = 0, indexCount = 0;
    if (!ReadValue(stream, vertexCount) || !ReadValue(stream, faceCount) || !ReadValue(stream, indexCount))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked convex mesh: the data ends inside its counts");
        return false;
    }
    // A face has three indices at least, and every index names a vertex.
    if (vertexCount < 3 || vertexCount > kMaximumHullVertices || faceCount == 0 || indexCount < 3 * uint64_t(faceCount) ||
        indexCount > kMaximumTriangleMeshElements)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked convex mesh: impossible counts (%u vertices, %u faces, %u indices)", vertexCount, faceCount, indexCount);
        return false;
    }
    // Faces are read in their stored layout and converted once all arrays have arrived.
    KitArray<CookedFace> faces;
    if (!ReadArray(stream, vertexCount, data.vertices) || !ReadArray(stream, faceCount, faces) || !ReadArray(stream, indexCount, data.faceIndices))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked convex mesh: the data is shorter than its counts");
        return false;
    }
    if (!data.faces.resize(faceCount))
        return false;
    for (PxU32 i = 0; i < faceCount; ++i)
        data.faces[i] = KitHullFace{PxVec3(faces[i].normal[0], faces[i].normal[1], faces[i].normal[2]), faces[i].distance, faces[i].firstIndex, faces[i].indexCount};
    // The counts were plausible, but the contents are still unchecked. MakeConvexMesh validates
    // again without a message; checking here lets the error name the cooked data.
    if (!ValidateConvexMeshData(data))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked convex mesh: an index, face or value is out of range");
        return false;
    }
    return true;
}

bool ReadCookedTriangleMesh(PxInputStream& stream, KitTriangleMeshData& data)
{
    if (!ReadHeader(stream, kCookedKindTriangles))
        return false;
    PxU32 vertexCount = 0, triangleCount = 0, flags = 0;
    if (!ReadValue(stream, vertexCount) || !ReadValue(stream, triangleCount) || !ReadValue(stream, flags))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked triangle mesh: the data ends inside its counts");
        return false;
    }
    // Limiting triangleCount before it is multiplied by 3 keeps the index count at or below
    // 805,306,368, within 32 bits. Flag bits other than the two known ones are refused.
    if (vertexCount == 0 || triangleCount == 0 || vertexCount > kMaximumTriangleMeshElements || triangleCount > kMaximumTriangleMeshElements ||
        (flags & ~(kTriangleFlagRemap | kTriangleFlagCompactTree)) != 0)
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked triangle mesh: impossible counts or flags (%u vertices, %u triangles, flags %u)", vertexCount,
            triangleCount, flags);
        return false;
    }
    // The arrays are read in the order they were written. The remap table is read only when its
    // flag is set; otherwise data.remap stays as the caller passed it.
    if (!ReadArray(stream, vertexCount, data.vertices) || !ReadArray(stream, triangleCount * 3, data.indices) ||
        ((flags & kTriangleFlagRemap) != 0 && !ReadArray(stream, triangleCount, data.remap)))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked triangle mesh: the data is shorter than its counts");
        return false;
    }
    data.compactTree = (flags & kTriangleFlagCompactTree) != 0;
    if (!ValidateTriangleMeshData(data))
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooked triangle mesh: an index or vertex is out of range");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------------------------------------
// The physics object's meshes

KitConvexMesh* KitPhysics::MakeConvexMesh(KitConvexMeshData& data)
{
    // A refusal here leaves the caller's data untouched; once the mesh is constructed, its arrays
    // belong to the mesh and are lost if a later step fails.
    if (!ValidateConvexMeshData(data))
        return nullptr;
    KitConvexMesh* mesh = KitNew<KitConvexMesh>(*this, data);
    // A mesh that could not be listed is deleted directly instead of released, because the physics
    // object does not know it yet.
    if (mesh != nullptr && !m_ConvexMeshes.push_back(mesh))
    {
        KitDelete(mesh);
        return nullptr;
    }
    return mesh;
}

KitTriangleMesh* KitPhysics::MakeTriangleMesh(KitTriangleMeshData& data)
{
    if (!ValidateTriangleMeshData(data))
        return nullptr;
    KitTriangleMesh* mesh = KitNew<KitTriangleMesh>(*this, data);
    if (mesh == nullptr)
        return nullptr;
    // IsValid comes first, so a mesh whose solver memory could not be allocated does not enter the
    // list.
    if (!mesh->IsValid() || !m_TriangleMeshes.push_back(mesh))
    {
        KitDelete(mesh);
        return nullptr;
    }
    return mesh;
}

PxConvexMesh* KitPhysics::createConvexMesh(PxInputStream& stream)
{
    KitConvexMeshData data;
    if (!ReadCookedConvexMesh(stream, data))
        return nullptr;
    return MakeConvexMesh(data);
}

PxTriangleMesh* KitPhysics::createTriangleMesh(PxInputStream& stream)
{
    KitTriangleMeshData data;
    if (!ReadCookedTriangleMesh(stream, data))
        return nullptr;
    return MakeTriangleMesh(data);
}

// The type number alone decides the cast, so data must really point to the kit's mesh data of that
// type. Its arrays are moved into the new mesh. Types other than the two mesh kinds give null.
PxBase* KitInsertionCallback::buildObjectFromData(PxU32 type, void* data)
{
    if (data == nullptr)
        return nullptr;
    if (type == PxConcreteType::eCONVEX_MESH)
        return m_Physics.MakeConvexMesh(*static_cast<KitConvexMeshData*>(data));
    if (type == PxConcreteType::eTRIANGLE_MESH)
        return m_Physics.MakeTriangleMesh(*static_cast<KitTriangleMeshData*>(data));
    return nullptr;
}

// ---------------------------------------------------------------------------------------------
// Solver shapes

btCollisionShape* CreateConvexMeshSolverShape(const PxConvexMeshGeometry& geometry)
{
    if (!geometry.isValid())
        return nullptr;
    const KitConvexMesh& mesh = *static_cast<const KitConvexMesh*>(geometry.convexMesh);
    KitArray<PxVec3> points;
    if (!points.resize(mesh.getNbVertices()))
        return nullptr;
    // The scale is baked into the points, so the solver shape carries none of its own and has to
    // be made anew when the scale changes.
    for (PxU32 i = 0; i < points.size(); ++i)
        points[i] = geometry.scale.transform(mesh.getVertices()[i]);
    const PxBounds3 bounds = BoundsOf(points);
    const PxVec3 size = bounds.maximum - bounds.minimum;
    // The margin is 5 percent of the smallest extent, capped at 0.01: an extent of 0.1 gives
    // 0.005, an extent of 2 gives 0.01. A flat hull has extent 0 and so no margin.
    const PxReal smallest = size.x < size.y ? (size.x < size.z ? size.x : size.z) : (size.y < size.z ? size.y : size.z);
    // The solver rounds a hull by its margin: the faces are moved in by as much first, so that
    // the rounded hull keeps the mesh's size.
    btScalar margin = btScalar(smallest * 0.05f < 0.01f ? smallest * 0.05f : 0.01f);
    btConvexHullComputer shrunk;
    const btScalar* source = reinterpret_cast<const btScalar*>(points.data());
    int count = int(points.size());
    // A negative result means nothing was left after moving the faces in, and fewer than four
    // vertices enclose no volume. In these cases the original points are used with margin 0, so
    // the hull does not grow.
    if (margin > 0 && shrunk.compute(source, int(sizeof(PxVec3)), count, margin, btScalar(0.25)) >= 0 && shrunk.vertices.size() >= 4)
    {
        source = &shrunk.vertices[0][0];
        count = shrunk.vertices.size();
    }
    else
        margin = 0;
    void* memory = btAlignedAlloc(sizeof(btConvexHullShape), 16);
    if (memory == nullptr)
        return nullptr;
    // The two point sources have different strides: packed PxVec3 or the padded btVector3 of the
    // hull computer. The shape copies the points, so both local arrays may go when this returns.
    btConvexHullShape* hull = new (memory) btConvexHullShape(source, count, source == reinterpret_cast<const btScalar*>(points.data()) ? int(sizeof(PxVec3)) : int(sizeof(btVector3)));
    // The constructor computed the local box with the default margin, so the box must be computed
    // again after the margin is set.
    hull->setMargin(margin);
    hull->recalcLocalAabb();
    return hull;
}

btCollisionShape* CreateTriangleMeshSolverShape(const PxTriangleMeshGeometry& geometry)
{
    if (!geometry.isValid())
        return nullptr;
    KitTriangleMesh& mesh = *static_cast<KitTriangleMesh*>(geometry.triangleMesh);
    void* memory = btAlignedAlloc(sizeof(btScaledBvhTriangleMeshShape), 16);
    if (memory == nullptr)
        return nullptr;
    // The new shape adds the scale around the mesh's shared tree without owning it, so the mesh
    // must outlive the shape.
    return new (memory) btScaledBvhTriangleMeshShape(mesh.Tree(), ToSolver(geometry.scale.scale));
}

// Takes one reference on the mesh or height field a geometry names; other geometries and null
// meshes are left alone. Each call needs a matching ReleaseGeometryMeshes with the same geometry.
void AcquireGeometryMeshes(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH && geometry.convexMesh().convexMesh != nullptr)
        geometry.convexMesh().convexMesh->acquireReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH && geometry.triangleMesh().triangleMesh != nullptr)
        geometry.triangleMesh().triangleMesh->acquireReference();
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD && geometry.heightField().heightField != nullptr)
        geometry.heightField().heightField->acquireReference();
}

// This may destroy the mesh, so solver shapes that use it must be destroyed before the call.
void ReleaseGeometryMeshes(const PxGeometryHolder& geometry)
{
    if (geometry.getType() == PxGeometryType::eCONVEXMESH && geometry.convexMesh().convexMesh != nullptr)
        static_cast<KitConvexMesh*>(geometry.convexMesh().convexMesh)->ReleaseReference();
    else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH && geometry.triangleMesh().triangleMesh != nullptr)
        static_cast<KitTriangleMesh*>(geometry.triangleMesh().triangleMesh)->ReleaseReference();
    else if (geometry.getType() == PxGeometryType::eHEIGHTFIELD && geometry.heightField().heightField != nullptr)
        static_cast<KitHeightField*>(geometry.heightField().heightField)->ReleaseReference();
}

// ---------------------------------------------------------------------------------------------
// Mesh tests

bool RayConvexMesh(const PxVec3& o, const PxVec3& d, const PxConvexMeshGeometry& geometry, PxReal maxDist, KitMeshRayHit& hit)
{
    const KitConvexMesh& mesh = *static_cast<const KitConvexMesh*>(geometry.convexMesh);
    const KitConvexMeshData& data = mesh.Data();
    // Planes carried through the scale: the normal by the inverse transpose.
    const PxMeshScale inverse(PxVec3(1.0f / geometry.scale.scale.x, 1.0f / geometry.scale.scale.y, 1.0f / geometry.scale.scale.z), geometry.scale.rotation);
    // The ray is clipped against the face planes: tEnter is the last entry into a half space and
    // tExit the first way out. These are multiples of d, so d must have unit length for
    // hit.distance to be a length.
    PxReal tEnter = 0, tExit = maxDist;
    PxVec3 enterNormal(0, 0, 0);
    bool inside = true;
    for (const KitHullFace& face : data.faces)
    {
        PxVec3 normal = inverse.transform(face.normal);
        const PxReal length = normal.magnitude();
        if (!(length > 0))
            continue;
        normal *= 1.0f / length;
        // The distance is divided by the same length as the normal, or the plane would move. With
        // scale 2 along x, the face x = 1 gives normal (0.5, 0, 0) and length 0.5, hence the
        // normal (1, 0, 0) at distance 2.
        const PxReal distance = face.distance / length;
        const PxReal outside = normal.dot(o) - distance;
        const PxReal along = normal.dot(d);
        if (outside > 0)
            inside = false;
        // The ray runs parallel to the plane: it either misses the hull altogether or this face
        // does not limit it, and the division below is avoided.
        if (std::fabs(along) < 1e-12f)
        {
            if (outside > 0)
                return false;
            continue;
        }
        // Where the ray meets the plane: 3 outside with along = -1 gives t = 3. A negative along
        // heads into the half space, a positive one out of it.
        const PxReal t = -outside / along;
        if (along < 0)
        {
            if (t > tEnter)
            {
                tEnter = t;
                enterNormal = normal;
            }
        }
        else if (t < tExit)
            tExit = t;
        if (tEnter > tExit)
            return false;
    }
    // An origin inside or on the surface counts as a hit at distance 0, with the normal facing
    // back along the ray since no face was entered.
    if (inside)
    {
        hit.distance = 0;
        hit.normal = -d;
        hit.faceIndex = 0xFFFFFFFFu;
        hit.u = hit.v = 0;
        return true;
    }
    if (enterNormal.isZero() || tEnter > maxDist)
        return false;
    hit.distance = tEnter;
    hit.normal = enterNormal;
    hit.faceIndex = 0xFFFFFFFFu;
    hit.u = hit.v = 0;
    return true;
}

bool RayTriangleMesh(const PxVec3& o, const PxVec3& d, const PxTriangleMeshGeometry& geometry, PxReal maxDist, bool bothSides, KitMeshRayHit& hit)
{
    const KitTriangleMesh& mesh = *static_cast<const KitTriangleMesh*>(geometry.triangleMesh);
    // The negated comparison refuses a NaN length along with zero and negative ones.
    if (mesh.Tree() == nullptr || !(maxDist > 0))
        return false;
    const PxVec3 s = geometry.scale.scale;
    const PxVec3 inverse(1.0f / s.x, 1.0f / s.y, 1.0f / s.z);
    const PxVec3 end = o + d * maxDist;
    // Both ends are divided by the scale so that the shared unscaled tree can be walked. A linear
    // map keeps fractions along a line, so a hit at 0.3 of the ray is at 0.3 * maxDist in the
    // scaled frame, whatever the scale.
    const btVector3 from = ToSolver(o.multiply(inverse));
    const btVector3 to = ToSolver(end.multiply(inverse));
    TriangleRayCallback callback(from, to, mesh, geometry.scale, d, bothSides || (geometry.meshFlags & PxMeshGeometryFlag::eDOUBLE_SIDED) != 0);
    mesh.Tree()->performRaycast(&callback, from, to);
    if (!callback.found)
        return false;
    hit.distance = callback.fraction * maxDist;
    hit.normal = callback.hitNormal;
    hit.faceIndex = callback.triangle;
    // Point and corners are both in the scaled frame here, as Barycentric requires.
    Barycentric(o + d * hit.distance, callback.hitCorners, hit.u, hit.v);
    return true;
}

// The tree picks triangles by their boxes, so the visitor can receive some that do not touch
// frameBox and must do its own exact test. Corners reach it scaled, in the same frame as frameBox.
void VisitTriangles(const PxTriangleMeshGeometry& geometry, const PxBounds3& frameBox, KitTriangleVisitor& visitor)
{
    const KitTriangleMesh& mesh = *static_cast<const KitTriangleMesh*>(geometry.triangleMesh);
    if (mesh.Tree() == nullptr)
        return;
    // The box in the mesh's own (unscaled) frame; a negative axis swaps its ends.
    btVector3 minimum, maximum;
    for (int axis = 0; axis < 3; ++axis)
    {
        const PxReal a = frameBox.minimum[axis] / geometry.scale.scale[axis];
        const PxReal b = frameBox.maximum[axis] / geometry.scale.scale[axis];
        // With scale -2 on an axis, a box from 2 to 6 gives a = -1 and b = -3, so the minimum
        // becomes -3 and the maximum -1; unsorted, the box would overlap nothing.
        minimum[axis] = a < b ? a : b;
        maximum[axis] = a < b ? b : a;
    }
    TriangleVisitCallback callback(mesh, geometry.scale, visitor);
    mesh.Tree()->processAllTriangles(&callback, minimum, maximum);
}
