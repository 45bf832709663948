// The kit's cooking over the solver's hull computer: convex hulls within a vertex limit (reduced
// and pushed out by the skin width when inflation is asked for), triangle meshes with flipped
// windings, cleaned of degenerate triangles with each kept triangle's source index, written in
// the kit's stored form or handed to the physics object directly.
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <LinearMath/btConvexHullComputer.h>
#include <LinearMath/btTransform.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>
#include <cstring>

namespace
{
// Radians turned between one direction and the next in ReducePoints, about 137.5 degrees;
// successive turns never line up, which spreads the directions evenly around the axis.
constexpr PxReal kGoldenAngle = 2.39996323f;
// A product of two coordinates at this bound is 1e36, so the sums of a few such products in the
// hull and normal arithmetic stay below a float's limit of about 3.4e38.
constexpr PxReal kMaximumCoordinate = 1e18f;

// Copies the strided points into a packed array and gives up at the first bad one, so after a
// failure out is only partly filled and must not be used.
bool ReadPoints(const PxBoundedData& points, KitArray<PxVec3>& out)
{
    if (!out.resize(points.count))
        return false;
    const PxU8* bytes = static_cast<const PxU8*>(points.data);
    for (PxU32 i = 0; i < points.count; ++i)
    {
        PxVec3 p;
        // The stride may leave a point unaligned, hence the byte copy; widening i to size_t keeps
        // the offset from wrapping at 32 bits on large inputs.
        std::memcpy(&p, bytes + size_t(i) * points.stride, sizeof(PxVec3));
        // The isFinite test is needed beside the range tests, because a comparison with NaN is
        // false and would let it through.
        if (!p.isFinite() || std::fabs(p.x) > kMaximumCoordinate || std::fabs(p.y) > kMaximumCoordinate || std::fabs(p.z) > kMaximumCoordinate)
        {
            KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cooking: point %u is not finite or too far out", i);
            return false;
        }
        out[i] = p;
    }
    return true;
}

// Replaces whatever hull held before. The cast reads each PxVec3 as three solver scalars, so it
// relies on btScalar and PxReal being the same type. The two zeros ask for no shrinking. The
// result must have three corners, but volume is not tested here.
bool ComputeHull(const KitArray<PxVec3>& points, btConvexHullComputer& hull)
{
    if (points.size() < 3)
        return false;
    return hull.compute(reinterpret_cast<const btScalar*>(points.data()), int(sizeof(PxVec3)), int(points.size()), 0, 0) >= 0 && hull.vertices.size() >= 3;
}

// Keeps the solver's vertex order, which ExtractHull relies on: the indices its edges give are
// positions in this same list.
void HullPoints(const btConvexHullComputer& hull, KitArray<PxVec3>& out)
{
    out.clear();
    for (int i = 0; i < hull.vertices.size(); ++i)
        out.push_back(FromSolver(hull.vertices[i]));
}

// At most limit points of the hull: the furthest one along each of limit directions spread over
// the sphere.
void ReducePoints(const KitArray<PxVec3>& points, PxU32 limit, KitArray<PxVec3>& out)
{
    out.clear();
    KitArray<PxU32> chosen;
    for (PxU32 k = 0; k < limit; ++k)
    {
        // Heights sit in the middle of equal slices from 1 down to -1, and equal slices cover
        // equal areas of the sphere. With limit 4 they are 0.75, 0.25, -0.25 and -0.75.
        const PxReal y = 1.0f - (PxReal(k) + 0.5f) * 2.0f / PxReal(limit);
        // Rounding could push 1 - y * y just below zero, and the square root would then be NaN.
        const PxReal radius = std::sqrt(1.0f - y * y > 0 ? 1.0f - y * y : 0);
        const PxReal angle = kGoldenAngle * PxReal(k);
        const PxVec3 direction(std::cos(angle) * radius, y, std::sin(angle) * radius);
        // Index 0 is the fallback, so points must not be empty; BuildConvex only passes the
        // corners of a hull that ComputeHull accepted.
        PxU32 best = 0;
        PxReal bestDot = -3.4e38f;
        for (PxU32 i = 0; i < points.size(); ++i)
        {
            const PxReal dot = points[i].dot(direction);
            // The strict comparison keeps the earliest point on a tie, so the same input gives the
            // same choice.
            if (dot > bestDot)
                bestDot = dot, best = i;
        }
        // Neighbouring directions often find the same corner, so the result can hold fewer points
        // than limit, never more.
        if (!chosen.contains(best))
            chosen.push_back(best);
    }
    for (PxU32 index : chosen)
        out.push_back(points[index]);
}

// The hull's faces as outward planes with their vertex loops.
bool ExtractHull(const btConvexHullComputer& hull, KitConvexMeshData& data)
{
    // Must come first: the face loops below store indices into data.vertices.
    HullPoints(hull, data.vertices);
    // The mean of the corners lies within the hull, which makes it the reference for telling a
    // face's outer side from its inner one. ComputeHull guarantees at least three vertices, so the
    // division is sound.
    PxVec3 centre(0, 0, 0);
    for (const PxVec3& v : data.vertices)
        centre += v;
    centre *= 1.0f / PxReal(data.vertices.size());
    data.faces.clear();
    data.faceIndices.clear();
    for (int f = 0; f < hull.faces.size(); ++f)
    {
        const btConvexHullComputer::Edge* first = &hull.edges[hull.faces[f]];
        const btConvexHullComputer::Edge* edge = first;
        KitHullFace face;
        face.firstIndex = data.faceIndices.size();
        face.indexCount = 0;
        // Bounds the walk by the number of edges, so a ring that never returns to its first edge
        // cannot hang the cooking.
        int guard = 0;
        do
        {
            // The loop lists where each edge ends, so it starts at the far end of the first edge;
            // the cyclic order is the same.
            data.faceIndices.push_back(PxU32(edge->getTargetVertex()));
            ++face.indexCount;
            edge = edge->getNextEdgeOfFace();
        } while (edge != first && ++guard < hull.edges.size());
        // A dropped face also takes back the indices it appended, so the ranges of the kept faces
        // stay contiguous in faceIndices.
        if (face.indexCount < 3)
        {
            data.faceIndices.resize(face.firstIndex);
            continue;
        }
        // Newell's normal of the loop.
        PxVec3 normal(0, 0, 0);
        // Summing over all the edges lets collinear or slightly uneven corners do no harm, unlike
        // a cross product of three chosen ones. The sum is twice the area along the normal: the
        // unit square (0,0), (1,0), (1,1), (0,1) in the xy plane gives (0, 0, 2).
        for (PxU32 k = 0; k < face.indexCount; ++k)
        {
            const PxVec3& a = data.vertices[data.faceIndices[face.firstIndex + k]];
            const PxVec3& b = data.vertices[data.faceIndices[face.firstIndex + (k + 1) % face.indexCount]];
            normal += PxVec3((a.y - b.y) * (a.z + b.z), (a.z - b.z) * (a.x + b.x), (a.x - b.x) * (a.y + b.y));
        }
        const PxReal length = normal.magnitude();
        // Written as a negation so that a NaN length is rejected along with zero.
        if (!(length > 0))
        {
            data.faceIndices.resize(face.firstIndex);
            continue;
        }
        normal *= 1.0f / length;
        // Rounded corners need not lie exactly in one plane, so the plane's distance is the
        // average of the corners' distances along the normal.
        PxReal distance = 0;
        for (PxU32 k = 0; k < face.indexCount; ++k)
            distance += normal.dot(data.vertices[data.faceIndices[face.firstIndex + k]]);
        distance /= PxReal(face.indexCount);
        // The planes are stored as normal.dot(x) = distance with the hull on the lower side. If
        // the centre lies above, the plane is facing inwards, and both signs change together to
        // describe the same plane.
        if (normal.dot(centre) > distance)
        {
            normal = -normal;
            distance = -distance;
        }
        face.normal = normal;
        face.distance = distance;
        data.faces.push_back(face);
    }
    return !data.faces.empty();
}

// Every face moved out along its normal by skin: the hull of the face corners moved so.
void InflatePoints(const KitConvexMeshData& hull, PxReal skin, KitArray<PxVec3>& out)
{
    // Each corner is emitted once per face that uses it. With skin 0.1, a cube corner at (1, 1, 1)
    // becomes (1.1, 1, 1), (1, 1.1, 1) and (1, 1, 1.1), so edges come out bevelled and the new
    // hull can have many more corners than the old.
    out.clear();
    for (const KitHullFace& face : hull.faces)
        for (PxU32 k = 0; k < face.indexCount; ++k)
            out.push_back(hull.vertices[hull.faceIndices[face.firstIndex + k]] + face.normal * skin);
}

// Both ways out, stream and insertion callback, share BuildConvex and BuildTriangles. Each call
// fills local data, so the parameters are the only state kept from one call to the next.
class KitCooking final : public PxCooking
{
public:
    explicit KitCooking(const PxCookingParams& params) : m_Params(params) {}
    ~KitCooking() override = default;
    void release() override { KitDelete(this); }
    const PxCookingParams& getParams() const override { return m_Params; }
    void setParams(const PxCookingParams& params) override { m_Params = params; }

    bool cookConvexMesh(const PxConvexMeshDesc& desc, PxOutputStream& stream, PxConvexMeshCookingResult::Enum* condition) override
    {
        KitConvexMeshData data;
        // Building finishes before anything is written, so a rejected description leaves the
        // stream untouched.
        if (!BuildConvex(desc, data, condition))
            return false;
        return WriteCookedConvexMesh(data, m_Params.targetPlatform, stream);
    }

    bool cookTriangleMesh(const PxTriangleMeshDesc& desc, PxOutputStream& stream) override
    {
        KitTriangleMeshData data;
        if (!BuildTriangles(desc, data))
            return false;
        return WriteCookedTriangleMesh(data, m_Params.targetPlatform, stream);
    }

    PxTriangleMesh* createTriangleMesh(const PxTriangleMeshDesc& desc, PxPhysicsInsertionCallback& insertionCallback) override
    {
        KitTriangleMeshData data;
        if (!BuildTriangles(desc, data))
            return nullptr;
        // The data travels as an untyped pointer, so the concrete type passed must match the
        // structure behind it. It is a local, and the pointer is dead once this call returns.
        return static_cast<PxTriangleMesh*>(insertionCallback.buildObjectFromData(PxConcreteType::eTRIANGLE_MESH, &data));
    }

    PxConvexMesh* createConvexMesh(const PxConvexMeshDesc& desc, PxPhysicsInsertionCallback& insertionCallback) override
    {
        KitConvexMeshData data;
        // No condition is passed, so the caller learns of a failure only through the null result.
        if (!BuildConvex(desc, data, nullptr))
            return nullptr;
        return static_cast<PxConvexMesh*>(insertionCallback.buildObjectFromData(PxConcreteType::eCONVEX_MESH, &data));
    }

private:
    // Works in a fixed order: hull, reduction to the limit, faces, inflation, second reduction,
    // faces again, validation. If condition is given, it is set on every way out.
    bool BuildConvex(const PxConvexMeshDesc& desc, KitConvexMeshData& data, PxConvexMeshCookingResult::Enum* condition)
    {
        auto fail = [condition](PxConvexMeshCookingResult::Enum why) {
            if (condition != nullptr)
                *condition = why;
            return false;
        };
        if (!desc.isValid())
        {
            KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cookConvexMesh: the description is invalid");
            return fail(PxConvexMeshCookingResult::eFAILURE);
        }
        // Caps the limit at 256 whatever was asked for: 300 becomes 256, while 64 stays 64.
        const PxU32 limit = desc.vertexLimit > 256 ? 256u : PxU32(desc.vertexLimit);
        const bool inflate = (desc.flags & PxConvexFlag::eINFLATE_CONVEX) != 0;
        KitArray<PxVec3> points;
        if (!ReadPoints(desc.points, points))
            return fail(PxConvexMeshCookingResult::eFAILURE);
        btConvexHullComputer hull;
        if (!ComputeHull(points, hull))
            return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED);
        // The limit applies to the hull's corners, not to the input points: a thousand points pass
        // a limit of 64 if all but a few lie inside.
        if (PxU32(hull.vertices.size()) > limit)
        {
            // Without inflation a hull over the limit cannot be cooked.
            if (!inflate)
                return fail(PxConvexMeshCookingResult::ePOLYGONS_LIMIT_REACHED);
            KitArray<PxVec3> all, reduced;
            HullPoints(hull, all);
            ReducePoints(all, limit, reduced);
            if (!ComputeHull(reduced, hull))
                return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED);
        }
        if (!ExtractHull(hull, data))
            return fail(PxConvexMeshCookingResult::eZERO_AREA_TEST_FAILED);
        // Inflation needs the face normals, so it can only follow the first ExtractHull.
        if (inflate && m_Params.skinWidth > 0)
        {
            KitArray<PxVec3> moved;
            InflatePoints(data, m_Params.skinWidth, moved);
            if (!ComputeHull(moved, hull))
                return fail(PxConvexMeshCookingResult::eFAILURE);
            // Inflation multiplies corners, so the limit has to be checked again. A cube passes a
            // limit of 16 with 8 corners, but moving its six faces out gives 24 points, and these
            // are reduced once more.
            if (PxU32(hull.vertices.size()) > limit)
            {
                KitArray<PxVec3> all, reduced;
                HullPoints(hull, all);
                ReducePoints(all, limit, reduced);
                if (!ComputeHull(reduced, hull))
                    return fail(PxConvexMeshCookingResult::eFAILURE);
            }
            // Overwrites the vertices, faces and indices of the hull before inflation.
            if (!ExtractHull(hull, data))
                return fail(PxConvexMeshCookingResult::eFAILURE);
        }
        if (!ValidateConvexMeshData(data))
            return fail(PxConvexMeshCookingResult::eFAILURE);
        if (condition != nullptr)
            *condition = PxConvexMeshCookingResult::eSUCCESS;
        return true;
    }

    // Vertices are copied whole and stay even when cleaning drops the triangles that used them, so
    // indices need no renumbering. On failure data may be partly filled.
    bool BuildTriangles(const PxTriangleMeshDesc& desc, KitTriangleMeshData& data)
    {
        if (!desc.isValid())
        {
            KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: the description is invalid");
            return false;
        }
        if (!ReadPoints(desc.points, data.vertices))
            return false;
        const bool sixteen = (desc.flags & PxMeshFlag::e16_BIT_INDICES) != 0;
        const bool flip = (desc.flags & PxMeshFlag::eFLIPNORMALS) != 0;
        const bool clean = (m_Params.meshPreprocessParams & PxMeshPreprocessingFlag::eDISABLE_CLEAN_MESH) == 0;
        const bool keepRemap = !m_Params.suppressTriangleMeshRemapTable;
        const PxU8* bytes = static_cast<const PxU8*>(desc.triangles.data);
        data.indices.clear();
        data.remap.clear();
        for (PxU32 t = 0; t < desc.triangles.count; ++t)
        {
            PxU32 corner[3];
            const PxU8* at = bytes + size_t(t) * desc.triangles.stride;
            for (int k = 0; k < 3; ++k)
            {
                if (sixteen)
                {
                    PxU16 value;
                    std::memcpy(&value, at + 2 * k, 2);
                    corner[k] = value;
                }
                else
                    std::memcpy(&corner[k], at + 4 * k, 4);
                // Checked whether or not cleaning is on, and before the corners are used to look
                // up vertices below.
                if (corner[k] >= data.vertices.size())
                {
                    KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: index %u of triangle %u is past the %u vertices", corner[k], t,
                        data.vertices.size());
                    return false;
                }
            }
            // Swapping the last two corners reverses the winding, and so the normal: (0, 1, 2)
            // becomes (0, 2, 1).
            if (flip)
            {
                const PxU32 swap = corner[1];
                corner[1] = corner[2];
                corner[2] = swap;
            }
            if (clean)
            {
                // Repeated indices are the cheap case. The cross product below also catches
                // distinct indices at equal positions and corners on one line, such as x = 0, 1
                // and 2 on the x axis.
                if (corner[0] == corner[1] || corner[1] == corner[2] || corner[0] == corner[2])
                    continue;
                const PxVec3& a = data.vertices[corner[0]];
                const PxVec3 n = (data.vertices[corner[1]] - a).cross(data.vertices[corner[2]] - a);
                if (!(n.magnitudeSquared() > 0))
                    continue;
            }
            for (PxU32 k : corner)
                if (!data.indices.push_back(k))
                    return false;
            // One entry per kept triangle, in step with indices: if the second of three triangles
            // is dropped, remap holds 0 and 2.
            if (keepRemap && !data.remap.push_back(t))
                return false;
        }
        if (data.indices.empty())
        {
            KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "cookTriangleMesh: no triangle is left after cleaning");
            return false;
        }
        data.compactTree = m_Params.meshCookingHint == PxMeshCookingHint::eSIM_PERFORMANCE;
        return ValidateTriangleMeshData(data);
    }

    // Read while a mesh is being built, so setParams affects later calls only.
    PxCookingParams m_Params;
};
}

// The caller owns the result and gives it back through release().
PxCooking* CreateKitCooking(const PxCookingParams& params)
{
    return KitNew<KitCooking>(params);
}
