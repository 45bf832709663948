// The capsule kind's own geometry (point test, ray cast, bounds, mass), the chain helpers and the
// bounds and user radius of every kind.
#include "Modules/Physics2D/Box2D/Box2DShapes.h"

#include "Modules/Physics2D/Box2D/Box2DWorld.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>

namespace
{
    // The entering hit of the ray p + t·d with the disc (c, r), for t in [0, maxFraction]; false
    // when the ray starts inside or misses.
    bool RayCastDisc(const b2Vec2& p, const b2Vec2& d, const b2Vec2& c, float r, float maxFraction, float& t, b2Vec2& normal)
    {
        // Solves |s + t·d|² = r² as a·t² + 2·half·t + b = 0. For p (5, 0), d (-10, 0), c (1, 0)
        // and r 0.5: b = 15.75, a = 100, half = -40, sigma = 25, so root = 35 / 100 = 0.35.
        const b2Vec2 s = p - c;
        const float b = b2Dot(s, s) - r * r;
        const float a = b2Dot(d, d);
        // b at or below zero puts the start on or in the disc; a near zero is a ray without
        // direction, which the division by a could not take.
        if (b <= 0.0f || a < b2_epsilon * b2_epsilon)
            return false;
        const float half = b2Dot(s, d);
        const float sigma = half * half - a * b;
        if (sigma < 0.0f)
            return false;
        // a is positive, so this is the smaller of the two roots, the entry. The negated range
        // test also turns away a NaN.
        const float root = -(half + std::sqrt(sigma)) / a;
        if (!(root >= 0.0f && root <= maxFraction))
            return false;
        t = root;
        // The hit relative to the centre, of length r, so normalizing it gives the outward normal.
        normal = s + root * d;
        normal.Normalize();
        return true;
    }

    // The entering hit of the ray with the rectangle around the segment a-b (axis u, length L,
    // half height r), by slab clipping.
    bool RayCastBand(const b2Vec2& p, const b2Vec2& d, const b2Vec2& a, const b2Vec2& u, float length, float r, float maxFraction,
        float& t, b2Vec2& normal)
    {
        // In the frame (u, side) with origin a, the rectangle is [0, length] by [-r, r] and can be
        // clipped one axis at a time.
        const b2Vec2 side(-u.y, u.x);
        const float origin[2] = {b2Dot(p - a, u), b2Dot(p - a, side)};
        const float direction[2] = {b2Dot(d, u), b2Dot(d, side)};
        const float low[2] = {0.0f, -r};
        const float high[2] = {length, r};
        float enter = -b2_maxFloat, exit = b2_maxFloat;
        int axis = -1;
        float sign = 0.0f;
        for (int i = 0; i < 2; ++i)
        {
            // A ray parallel to a slab never crosses its faces: it either misses altogether or
            // leaves the interval as it is. This also keeps the division below away from zero.
            if (std::fabs(direction[i]) < b2_epsilon)
            {
                if (origin[i] < low[i] || origin[i] > high[i])
                    return false;
                continue;
            }
            float t0 = (low[i] - origin[i]) / direction[i];
            float t1 = (high[i] - origin[i]) / direction[i];
            // Moving up an axis, the ray enters by the low face, whose normal points down the
            // axis. The swap means it moves down and enters by the high face.
            float s = -1.0f;
            if (t0 > t1)
            {
                std::swap(t0, t1);
                s = 1.0f;
            }
            // The ray is inside once it has entered both slabs, so the later entry gives the hit
            // and its face. For the ray (0, 5) to (0, -5) and r 0.5, the side slab gives 0.55 and
            // 0.45, swapped to enter = 0.45 with sign 1.
            if (t0 > enter)
            {
                enter = t0;
                axis = i;
                sign = s;
            }
            exit = std::min(exit, t1);
        }
        // axis stays -1 when both directions are near zero. A negative enter means the rectangle
        // is behind the start or around it.
        if (axis < 0 || enter > exit || !(enter >= 0.0f && enter <= maxFraction))
            return false;
        t = enter;
        normal = axis == 0 ? sign * u : sign * side;
        return true;
    }

    // Compared with squared lengths, hence the square.
    const float kDistanceSquaredEpsilon = b2_epsilon * b2_epsilon;
}

// The count is two even before Set, so IsCapsuleShape holds from construction on; until then it is
// a point of radius zero.
b2CapsuleShape::b2CapsuleShape()
{
    m_count = 2;
    m_radius = 0.0f;
    m_vertices[0].SetZero();
    m_vertices[1].SetZero();
    m_normals[0].Set(0.0f, 1.0f);
    m_normals[1].Set(0.0f, -1.0f);
}

// Coinciding centres are allowed: the capsule is then a disc, but its normals must still be unit
// vectors.
void b2CapsuleShape::Set(float radius, const b2Vec2& center1, const b2Vec2& center2)
{
    m_radius = radius;
    m_count = 2;
    m_vertices[0] = center1;
    m_vertices[1] = center2;
    m_centroid = 0.5f * (center1 + center2);
    // The two faces of the segment, outward as the library's polygons have them: the first to the
    // right of centre1 -> centre2.
    b2Vec2 direction = center2 - center1;
    // Normalize returns the old length and leaves a vector shorter than b2_epsilon unscaled, so a
    // fixed direction replaces it. Centres (-1, 0) and (1, 0) give a first normal of (0, -1).
    if (direction.Normalize() < b2_epsilon)
        direction.Set(1.0f, 0.0f);
    m_normals[0].Set(direction.y, -direction.x);
    m_normals[1] = -m_normals[0];
}

b2Shape* b2CapsuleShape::Clone(b2BlockAllocator* allocator) const
{
    void* memory = allocator->Allocate(sizeof(b2PolygonShape));
    // Constructing in place gives the memory the capsule's virtual functions; the assignment after
    // it copies data only.
    b2CapsuleShape* clone = new (memory) b2CapsuleShape();
    *clone = *this;
    return clone;
}

// Works in the shape's frame on squared distances; a point exactly on the outline counts as
// inside.
bool b2CapsuleShape::TestPoint(const b2Transform& transform, const b2Vec2& point) const
{
    const b2Vec2 local = b2MulT(transform, point);
    const b2Vec2 closest = ClosestPointOnSegment(m_vertices[0], m_vertices[1], local);
    return b2DistanceSquared(local, closest) <= m_radius * m_radius;
}

bool b2CapsuleShape::RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32) const
{
    const b2Vec2 p = b2MulT(transform, input.p1);
    // d is the whole ray, not a unit vector, so every t below is already a fraction of p1 to p2,
    // in the unit of maxFraction.
    const b2Vec2 d = b2MulT(transform, input.p2) - p;
    // A ray that starts inside finds nothing, as with the library's own shapes.
    if (b2DistanceSquared(p, ClosestPointOnSegment(m_vertices[0], m_vertices[1], p)) <= m_radius * m_radius)
        return false;
    // The capsule is the union of two discs and a band. As the start is outside all three, the
    // smallest entry among them lies on the outline, never on a seam inside.
    float best = b2_maxFloat;
    b2Vec2 bestNormal(0.0f, 0.0f);
    float t;
    b2Vec2 normal;
    for (int i = 0; i < 2; ++i)
        if (RayCastDisc(p, d, m_vertices[i], m_radius, input.maxFraction, t, normal) && t < best)
        {
            best = t;
            bestNormal = normal;
        }
    b2Vec2 axis = m_vertices[1] - m_vertices[0];
    const float length = axis.Normalize();
    // With coinciding centres there is no axis to build a band on, and the discs alone are the
    // shape.
    if (length > b2_epsilon && RayCastBand(p, d, m_vertices[0], axis, length, m_radius, input.maxFraction, t, normal) && t < best)
    {
        best = t;
        bestNormal = normal;
    }
    if (best == b2_maxFloat)
        return false;
    output->fraction = best;
    // A direction is turned back to the world by the rotation alone, without the position.
    output->normal = b2Mul(transform.q, bestNormal);
    return true;
}

void b2CapsuleShape::ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32) const
{
    const b2Vec2 a = b2Mul(transform, m_vertices[0]);
    const b2Vec2 b = b2Mul(transform, m_vertices[1]);
    const b2Vec2 r(m_radius, m_radius);
    // Bounds of the two end discs, which also hold the band between them, so the box is tight.
    aabb->lowerBound = b2Min(a, b) - r;
    aabb->upperBound = b2Max(a, b) + r;
}

void b2CapsuleShape::ComputeMass(b2MassData* massData, float density) const
{
    const float length = b2Distance(m_vertices[0], m_vertices[1]);
    const float r = m_radius;
    // The half discs at the ends add up to one full disc. Radius 0.5, length 1 and density 1 give
    // a mass of 1 + pi/4, about 1.785.
    const float rectangleMass = density * 2.0f * r * length;
    const float discMass = density * b2_pi * r * r;
    massData->mass = rectangleMass + discMass;
    massData->center = 0.5f * (m_vertices[0] + m_vertices[1]);
    massData->I = rectangleMass * (length * length + r * r) / 12.0f + discMass * (r * r / 2.0f + length * length / 4.0f) +
                  massData->mass * b2Dot(massData->center, massData->center);
}

b2Shape* b2SkinnedChainShape::Clone(b2BlockAllocator* allocator) const
{
    // Copied member by member: a plain assignment would share the vertex array, and both
    // destructors would free it.
    b2SkinnedChainShape* clone = new (allocator->Allocate(sizeof(b2ChainShape))) b2SkinnedChainShape();
    clone->m_radius = m_radius;
    clone->m_count = m_count;
    // The ghosts are copied exactly, since the open-end tests compare them with the end vertices.
    clone->m_prevVertex = m_prevVertex;
    clone->m_nextVertex = m_nextVertex;
    if (m_count > 0)
    {
        // The library's allocation, which its destructor frees.
        clone->m_vertices = static_cast<b2Vec2*>(b2Alloc(m_count * int32(sizeof(b2Vec2))));
        std::memcpy(clone->m_vertices, m_vertices, size_t(m_count) * sizeof(b2Vec2));
    }
    return clone;
}

// The capsule is asked for first because its library type is polygon; the other types have the
// same numbers as the module's kinds.
int32_t GetShapeKind(const b2Shape& shape)
{
    if (IsCapsuleShape(shape))
        return kShapeKindCapsule;
    return int32_t(shape.GetType());
}

void CreateOpenChain(b2ChainShape& chain, const b2Vec2* points, int32_t count)
{
    // count must be at least 2; with zero points the last index would fall before the array.
    chain.CreateChain(points, count, points[0], points[count - 1]);
}

// The library stores the first point again at the end, so four points make five vertices and four
// children.
void CreateClosedChain(b2ChainShape& chain, const b2Vec2* points, int32_t count) { chain.CreateLoop(points, count); }

// Exact comparison is enough, because CreateOpenChain passes the end point itself as the ghost.
bool IsChainStartOpen(const b2ChainShape& chain) { return chain.m_count > 0 && chain.m_prevVertex == chain.m_vertices[0]; }

bool IsChainEndOpen(const b2ChainShape& chain) { return chain.m_count > 0 && chain.m_nextVertex == chain.m_vertices[chain.m_count - 1]; }

void GetTwoSidedChildEdge(const b2ChainShape& chain, int32_t childIndex, b2EdgeShape& out)
{
    chain.GetChildEdge(&out, childIndex);
    // GetChildEdge marks the edge one-sided, so the flag must be cleared after the call.
    out.m_oneSided = false;
}

void ComputeShapeAABB(const b2Shape& shape, b2AABB& out, const b2Transform& transform, int32_t childIndex, bool includeSkin)
{
    shape.ComputeAABB(&out, transform, childIndex);
    if (shape.GetType() == b2Shape::e_circle || IsCapsuleShape(shape))
        return;
    // The library widens every box by the skin; the vertex box is that box less the skin.
    const float skin = shape.m_radius;
    const float widen = includeSkin ? GetShapeUserRadius(shape) : 0.0f;
    // Usually negative, which pulls the box in: without the skin, a radius of 0.05 gives -0.05 on
    // each side.
    const b2Vec2 delta(widen - skin, widen - skin);
    out.lowerBound -= delta;
    out.upperBound += delta;
}

float GetShapeUserRadius(const b2Shape& shape)
{
    if (shape.GetType() == b2Shape::e_circle || IsCapsuleShape(shape))
        return shape.m_radius;
    return shape.m_radius > b2_polygonRadius ? shape.m_radius - b2_polygonRadius : shape.m_radius;
}

b2Vec2 ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p)
{
    const b2Vec2 ab = b - a;
    const float lengthSquared = b2Dot(ab, ab);
    // Ends that nearly coincide would make the division blow up; either end is the answer then.
    if (lengthSquared < kDistanceSquaredEpsilon)
        return a;
    // Clamping sends points beyond an end to that end: for a (0, -0.5), b (0, 0.5) and p (0.3, 2),
    // 2.5 is cut to 1 and b is returned.
    const float t = std::min(std::max(b2Dot(p - a, ab) / lengthSquared, 0.0f), 1.0f);
    return a + t * ab;
}
