// The kit's height fields over the solver's height-field terrain: the samples kept as given, the
// solver's column-major copy of their heights, the solver shape in the field's own frame, and
// rays against the field's cells in the order the ray crosses them.
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <BulletCollision/CollisionShapes/btHeightfieldTerrainShape.h>
#include <BulletCollision/CollisionShapes/btTriangleCallback.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>

namespace
{
// The solver centres its terrain on the middle of its bounds; the kit's field starts at its first
// sample. The shape moves the terrain by that middle wherever the solver asks for its bounds or
// its triangles, so its frame is the field's (contacts name this shape itself, not a child).
class ShiftedTriangles final : public btTriangleCallback
{
public:
    ShiftedTriangles(btTriangleCallback& inner, const btVector3& shift) : m_Inner(inner), m_Shift(shift) {}
    void processTriangle(btVector3* triangle, int partId, int triangleIndex) override
    {
        btVector3 moved[3] = {triangle[0] + m_Shift, triangle[1] + m_Shift, triangle[2] + m_Shift};
        m_Inner.processTriangle(moved, partId, triangleIndex);
    }

private:
    btTriangleCallback& m_Inner;
    btVector3 m_Shift;
};

class KitTerrainShape final : public btHeightfieldTerrainShape
{
public:
    KitTerrainShape(const KitHeightField& field, const PxHeightFieldGeometry& geometry)
        : btHeightfieldTerrainShape(int(field.getNbRows()), int(field.getNbColumns()), field.SolverHeights(), geometry.heightScale,
              PxReal(field.LowestSample()) * geometry.heightScale, PxReal(field.HighestSample()) * geometry.heightScale, 1,
              // The solver splits every cell alike: the first sample's diagonal stands for all.
              field.Sample(0, 0).tessFlag()),
          m_Middle(0.5f * PxReal(field.getNbRows() - 1) * geometry.rowScale,
              0.5f * PxReal(int(field.LowestSample()) + int(field.HighestSample())) * geometry.heightScale,
              0.5f * PxReal(field.getNbColumns() - 1) * geometry.columnScale)
    {
        setLocalScaling(btVector3(geometry.rowScale, 1, geometry.columnScale));
    }
    void getAabb(const btTransform& transform, btVector3& aabbMin, btVector3& aabbMax) const override
    {
        btTransform centred = transform;
        centred.setOrigin(transform(m_Middle));
        btHeightfieldTerrainShape::getAabb(centred, aabbMin, aabbMax);
    }
    void processAllTriangles(btTriangleCallback* callback, const btVector3& aabbMin, const btVector3& aabbMax) const override
    {
        ShiftedTriangles shifted(*callback, m_Middle);
        btHeightfieldTerrainShape::processAllTriangles(&shifted, aabbMin - m_Middle, aabbMax - m_Middle);
    }

private:
    btVector3 m_Middle;
};

// One-sided Möller-Trumbore: a hit only on the side the corners wind anticlockwise about.
bool RayTriangleFront(const PxVec3& o, const PxVec3& d, const PxVec3& a, const PxVec3& b, const PxVec3& c, PxReal& t, PxReal& u, PxReal& v)
{
    const PxVec3 e1 = b - a;
    const PxVec3 e2 = c - a;
    const PxVec3 p = d.cross(e2);
    const PxReal det = e1.dot(p);
    if (!(det > 1e-12f))
        return false;
    const PxReal inverse = 1.0f / det;
    const PxVec3 s = o - a;
    u = s.dot(p) * inverse;
    if (u < 0 || u > 1)
        return false;
    const PxVec3 q = s.cross(e1);
    v = d.dot(q) * inverse;
    if (v < 0 || u + v > 1)
        return false;
    t = e2.dot(q) * inverse;
    return t >= 0;
}
}

KitHeightField::KitHeightField(KitPhysics& physics, const PxHeightFieldDesc& desc, KitArray<PxHeightFieldSample>& samples, KitArray<PxI16>& solverHeights)
    : m_Physics(physics), m_Rows(desc.nbRows), m_Columns(desc.nbColumns)
{
    m_Samples.swap(samples);
    m_SolverHeights.swap(solverHeights);
    m_Lowest = m_Highest = m_Samples[0].height;
    for (PxU32 i = 1; i < m_Samples.size(); ++i)
    {
        m_Lowest = std::min(m_Lowest, m_Samples[i].height);
        m_Highest = std::max(m_Highest, m_Samples[i].height);
    }
}

PxReal KitHeightField::getHeight(PxU32 row, PxU32 column) const
{
    return row < m_Rows && column < m_Columns ? PxReal(Sample(row, column).height) : 0.0f;
}

void KitHeightField::release()
{
    ReleaseReference();
}

void KitHeightField::ReleaseReference()
{
    if (m_References > 1)
    {
        --m_References;
        return;
    }
    m_Physics.ForgetHeightField(this);
    KitDelete(this);
}

PxHeightField* KitPhysics::createHeightField(const PxHeightFieldDesc& desc)
{
    if (!desc.isValid())
    {
        KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "createHeightField: the description is invalid");
        return nullptr;
    }
    const PxU32 count = desc.nbRows * desc.nbColumns;
    KitArray<PxHeightFieldSample> samples;
    KitArray<PxI16> solverHeights;
    if (!samples.resize(count) || !solverHeights.resize(count))
        return nullptr;
    const unsigned char* source = static_cast<const unsigned char*>(desc.samples.data);
    for (PxU32 row = 0; row < desc.nbRows; ++row)
    {
        for (PxU32 column = 0; column < desc.nbColumns; ++column)
        {
            const PxU32 index = row * desc.nbColumns + column;
            std::memcpy(&samples[index], source + size_t(index) * desc.samples.stride, sizeof(PxHeightFieldSample));
            solverHeights[column * desc.nbRows + row] = samples[index].height;
        }
    }
    KitHeightField* field = KitNew<KitHeightField>(*this, desc, samples, solverHeights);
    if (field == nullptr)
        return nullptr;
    if (!m_HeightFields.push_back(field))
    {
        KitDelete(field);
        return nullptr;
    }
    return field;
}

btCollisionShape* CreateHeightFieldSolverShape(const PxHeightFieldGeometry& geometry)
{
    if (!geometry.isValid())
        return nullptr;
    void* memory = btAlignedAlloc(sizeof(KitTerrainShape), 16);
    if (memory == nullptr)
        return nullptr;
    return new (memory) KitTerrainShape(*static_cast<const KitHeightField*>(geometry.heightField), geometry);
}

bool RayHeightField(const PxVec3& o, const PxVec3& d, const PxHeightFieldGeometry& geometry, PxReal maxDist, KitMeshRayHit& hit)
{
    const KitHeightField& field = *static_cast<const KitHeightField*>(geometry.heightField);
    const PxReal rowScale = geometry.rowScale;
    const PxReal columnScale = geometry.columnScale;
    const PxReal extentX = PxReal(field.getNbRows() - 1) * rowScale;
    const PxReal extentZ = PxReal(field.getNbColumns() - 1) * columnScale;
    // The part of the ray above the field's rectangle.
    PxReal enter = 0, leave = maxDist;
    const PxReal origins[2] = {o.x, o.z};
    const PxReal directions[2] = {d.x, d.z};
    const PxReal extents[2] = {extentX, extentZ};
    for (int axis = 0; axis < 2; ++axis)
    {
        if (std::fabs(directions[axis]) < 1e-12f)
        {
            if (origins[axis] < 0 || origins[axis] > extents[axis])
                return false;
            continue;
        }
        PxReal near = (0 - origins[axis]) / directions[axis];
        PxReal far = (extents[axis] - origins[axis]) / directions[axis];
        if (near > far)
            std::swap(near, far);
        enter = std::max(enter, near);
        leave = std::min(leave, far);
    }
    if (!(enter <= leave))
        return false;
    const PxVec3 start = o + d * enter;
    const int lastRow = int(field.getNbRows()) - 2;
    const int lastColumn = int(field.getNbColumns()) - 2;
    int row = std::clamp(int(std::floor(start.x / rowScale)), 0, lastRow);
    int column = std::clamp(int(std::floor(start.z / columnScale)), 0, lastColumn);
    // Cells in the order the ray crosses them: the first cell with a hit holds the nearest one.
    const int stepRow = d.x > 0 ? 1 : -1;
    const int stepColumn = d.z > 0 ? 1 : -1;
    const PxReal infinity = std::numeric_limits<PxReal>::infinity();
    const PxReal deltaRow = std::fabs(d.x) > 1e-12f ? rowScale / std::fabs(d.x) : infinity;
    const PxReal deltaColumn = std::fabs(d.z) > 1e-12f ? columnScale / std::fabs(d.z) : infinity;
    PxReal nextRow = std::fabs(d.x) > 1e-12f ? (PxReal(row + (stepRow > 0 ? 1 : 0)) * rowScale - o.x) / d.x : infinity;
    PxReal nextColumn = std::fabs(d.z) > 1e-12f ? (PxReal(column + (stepColumn > 0 ? 1 : 0)) * columnScale - o.z) / d.z : infinity;
    const PxReal heightScale = geometry.heightScale;
    auto corner = [&](int r, int c) {
        return PxVec3(PxReal(r) * rowScale, field.getHeight(PxU32(r), PxU32(c)) * heightScale, PxReal(c) * columnScale);
    };
    for (int guard = lastRow + lastColumn + 4; guard > 0; --guard)
    {
        const PxVec3 a = corner(row, column), b = corner(row, column + 1), c = corner(row + 1, column), e = corner(row + 1, column + 1);
        // Both triangles wind anticlockwise seen from above (+y).
        PxVec3 triangles[2][3];
        if (field.Sample(PxU32(row), PxU32(column)).tessFlag())
        {
            triangles[0][0] = a, triangles[0][1] = b, triangles[0][2] = e;
            triangles[1][0] = a, triangles[1][1] = e, triangles[1][2] = c;
        }
        else
        {
            triangles[0][0] = a, triangles[0][1] = b, triangles[0][2] = c;
            triangles[1][0] = b, triangles[1][1] = e, triangles[1][2] = c;
        }
        bool found = false;
        for (int i = 0; i < 2; ++i)
        {
            PxReal t, u, v;
            if (!RayTriangleFront(o, d, triangles[i][0], triangles[i][1], triangles[i][2], t, u, v) || t > maxDist || (found && t >= hit.distance))
                continue;
            found = true;
            hit.distance = t;
            hit.normal = (triangles[i][1] - triangles[i][0]).cross(triangles[i][2] - triangles[i][0]).getNormalized();
            hit.faceIndex = 2u * (PxU32(row) * field.getNbColumns() + PxU32(column)) + PxU32(i);
            hit.u = u;
            hit.v = v;
        }
        if (found)
            return true;
        // On to the next cell the ray enters, while it is still over the field and in reach.
        if (nextRow < nextColumn)
        {
            if (nextRow > leave)
                return false;
            row += stepRow;
            nextRow += deltaRow;
        }
        else
        {
            if (nextColumn > leave)
                return false;
            column += stepColumn;
            nextColumn += deltaColumn;
        }
        if (row < 0 || row > lastRow || column < 0 || column > lastColumn)
            return false;
    }
    return false;
}
