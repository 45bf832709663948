// The layer's shapes: the capsule kind (a rounded segment in the library's own polygon kind), the
// kind numbers the module sees, open and closed chains and their two-sided child edges, and the
// bounds and user radius of every kind.
#pragma once

#include <box2d/b2_distance.h>
#include <box2d/b2_time_of_impact.h>
#include <box2d/box2d.h>

#include <cstdint>

// The kinds as the module numbers them: the library's four, then the capsule.
enum Box2DShapeKind : int32_t
{
    kShapeKindCircle = 0,
    kShapeKindEdge = 1,
    kShapeKindPolygon = 2,
    kShapeKindChain = 3,
    kShapeKindCapsule = 4,
};

// A segment between two centres swept by a radius. To the library it is a polygon of two vertices
// whose radius is the capsule's: its distance proxy, time of impact and overlap test read that as
// the rounded segment. It adds no member, so the library frees it as the polygon it believes it is.
class b2CapsuleShape : public b2PolygonShape
{
public:
    b2CapsuleShape();

    void Set(float radius, const b2Vec2& center1, const b2Vec2& center2);
    const b2Vec2& GetCenter1() const { return m_vertices[0]; }
    const b2Vec2& GetCenter2() const { return m_vertices[1]; }

    b2Shape* Clone(b2BlockAllocator* allocator) const override;
    bool TestPoint(const b2Transform& transform, const b2Vec2& point) const override;
    bool RayCast(b2RayCastOutput* output, const b2RayCastInput& input, const b2Transform& transform, int32 childIndex) const override;
    void ComputeAABB(b2AABB* aabb, const b2Transform& transform, int32 childIndex) const override;
    void ComputeMass(b2MassData* massData, float density) const override;
};
static_assert(sizeof(b2CapsuleShape) == sizeof(b2PolygonShape), "the library frees a capsule as a polygon");

// Every polygon the module builds has at least three vertices: two mark the capsule.
inline bool IsCapsuleShape(const b2Shape& shape)
{
    return shape.GetType() == b2Shape::e_polygon && static_cast<const b2PolygonShape&>(shape).m_count == 2;
}
int32_t GetShapeKind(const b2Shape& shape);

// A chain that keeps its radius when the library copies it into a fixture (the library's own copy
// starts again from the default skin). It adds no member, so the library frees it as a chain.
class b2SkinnedChainShape : public b2ChainShape
{
public:
    b2Shape* Clone(b2BlockAllocator* allocator) const override;
};
static_assert(sizeof(b2SkinnedChainShape) == sizeof(b2ChainShape), "the library frees a skinned chain as a chain");

// Chains. An open chain's ghost at each end is that end's own vertex, which marks the end open for
// the layer's contacts (a loop's ghosts are its neighbours). Both need points at least
// b2_linearSlop apart.
void CreateOpenChain(b2ChainShape& chain, const b2Vec2* points, int32_t count);
void CreateClosedChain(b2ChainShape& chain, const b2Vec2* points, int32_t count);
bool IsChainStartOpen(const b2ChainShape& chain);
bool IsChainEndOpen(const b2ChainShape& chain);
// A child of a chain as an edge that collides and is hit from both sides.
void GetTwoSidedChildEdge(const b2ChainShape& chain, int32_t childIndex, b2EdgeShape& out);

// The bounds with or without the skin of polygons, edges and chains (circles and capsules are their
// radius either way), and the radius a user gave (circles and capsules their radius; skinned shapes
// their skin beyond the default).
void ComputeShapeAABB(const b2Shape& shape, b2AABB& out, const b2Transform& transform, int32_t childIndex, bool includeSkin);
float GetShapeUserRadius(const b2Shape& shape);

// The closest point of the segment a-b to p.
b2Vec2 ClosestPointOnSegment(const b2Vec2& a, const b2Vec2& b, const b2Vec2& p);
