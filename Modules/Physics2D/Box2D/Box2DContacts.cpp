// The layer's contacts. The library registers one creation function per pair of shape types; ours
// take over the pairs a capsule (a two-vertex polygon to the library) or a chain can be part of, make
// our contact where a capsule or a chain is involved and hand every other pair to the function the
// library had registered. Chains collide from the side the other shape is on, with their neighbours
// as ghosts and open ends rounded; capsules are rounded segments.
#include "Modules/Physics2D/Box2D/Box2DContacts.h"

#include "Modules/Physics2D/Box2D/Box2DShapes.h"

#include <algorithm>
#include <cmath>
#include <new>

namespace
{
    // Below this core distance the closest points give no usable normal: the separating axes decide.
    const float kCoreTouchDistance = 0.1f * b2_linearSlop;
    // A face takes the contact when its normal is this close to the closest points' direction and
    // the segment lies this flat along it: two points then hold a resting capsule level.
    const float kFaceAlignment = 0.95f;
    // Compared with the sine of the angle between segment and face: 0.1 allows about 5.7 degrees.
    // The 0.95 above is a cosine and allows about 18 degrees.
    const float kParallelTolerance = 0.1f;

    // The creation and destruction functions a pair of types had before ours replaced them. Both
    // stay null for a pair that was never taken over.
    struct LibraryRegister
    {
        b2ContactCreateFcn* create = nullptr;
        b2ContactDestroyFcn* destroy = nullptr;
    };
    // Indexed by the types in the order they are registered, so the row is the type of fixture A.
    LibraryRegister s_Library[b2Shape::e_typeCount][b2Shape::e_typeCount];
    // Guards against a second installation, which would save our own functions as the library's; a
    // pair without a capsule would then make CreateWithCapsule call itself without end.
    bool s_Installed = false;

    // Fills in everything but the point's position. The library matches points of successive steps
    // by this id to carry their impulses over, so the same geometric feature has to get the same
    // numbers each step. The indices are cut to eight bits.
    void SetFeature(b2ManifoldPoint& point, int indexA, int typeA, int indexB, int typeB)
    {
        point.id.key = 0;
        point.id.cf.indexA = uint8(indexA);
        point.id.cf.typeA = uint8(typeA);
        point.id.cf.indexB = uint8(indexB);
        point.id.cf.typeB = uint8(typeB);
        // A manifold point has no constructor to clear it, so the impulses start from zero here.
        point.normalImpulse = 0.0f;
        point.tangentImpulse = 0.0f;
    }

    // Fills a polygon directly instead of through the library's Set, which would rebuild the hull
    // and does not accept two vertices. The count must be at least one and fit the polygon's fixed
    // arrays; normal i belongs to the side from vertex i to the next one.
    void MakePolygon(b2PolygonShape& polygon, const b2Vec2* vertices, const b2Vec2* normals, int32 count, float radius)
    {
        polygon.m_count = count;
        polygon.m_radius = radius;
        polygon.m_centroid.SetZero();
        for (int32 i = 0; i < count; ++i)
        {
            polygon.m_vertices[i] = vertices[i];
            polygon.m_normals[i] = normals[i];
            // The average of the vertices, not the centre of area: a segment from (0, 0) to (2, 0)
            // gets (1, 0).
            polygon.m_centroid += (1.0f / float(count)) * vertices[i];
        }
    }

    // The two faces of a segment, as the capsule has them.
    void SegmentNormals(const b2Vec2& v1, const b2Vec2& v2, b2Vec2 normals[2])
    {
        b2Vec2 direction = v2 - v1;
        // Normalize returns zero and leaves the vector alone when it is too short, so a segment of
        // no length takes the x axis and still gets unit normals.
        if (direction.Normalize() < b2_epsilon)
            direction.Set(1.0f, 0.0f);
        // The normal lies to the right of the direction, as for a counter-clockwise polygon: from
        // (0, 0) to (2, 0) it is (0, -1). The second normal, (0, 1), belongs to the way back from
        // v2 to v1.
        normals[0].Set(direction.y, -direction.x);
        normals[1] = -normals[0];
    }

    // Turns a chain's child to face the other shape's centre and gives an open end a ghost that
    // makes it a convex corner, which the library's one-sided collision rounds.
    void OrientChildEdge(const b2ChainShape& chain, int32 childIndex, b2EdgeShape& edge, const b2Vec2& otherCentre)
    {
        // A chain of four vertices has children 0 to 2, so only the first and the last can have an
        // open end; in a chain of two vertices child 0 can have both.
        bool startOpen = childIndex == 0 && IsChainStartOpen(chain);
        bool endOpen = childIndex == chain.m_count - 2 && IsChainEndOpen(chain);
        b2Vec2 direction = edge.m_vertex2 - edge.m_vertex1;
        direction.Normalize();
        // The side on which a one-sided edge collides, to the right of the way from vertex 1 to
        // vertex 2. The other centre has to be in the chain's frame for the test below.
        b2Vec2 normal(direction.y, -direction.x);
        if (b2Dot(normal, otherCentre - edge.m_vertex1) < 0.0f)
        {
            // Reversing the edge turns its normal over. The ghosts and the open flags must change
            // places with the vertices, or a ghost would end up at the wrong end. With an edge
            // from (0, 0) to (2, 0) and a centre at (1, 1), the normal (0, -1) gives -1, so the
            // edge becomes (2, 0) to (0, 0) with normal (0, 1).
            std::swap(edge.m_vertex1, edge.m_vertex2);
            std::swap(edge.m_vertex0, edge.m_vertex3);
            std::swap(startOpen, endOpen);
            normal = -normal;
        }
        // The ghost goes one unit behind the face, so it depends on the normal after any turn. In
        // the example above a start open after the swap gets its ghost at (2, -1).
        if (startOpen)
            edge.m_vertex0 = edge.m_vertex1 - normal;
        if (endOpen)
            edge.m_vertex3 = edge.m_vertex2 - normal;
        edge.m_oneSided = true;
    }

    // A contact whose manifold comes from EvaluatePrimary. It derives from the library's contact
    // also to reach the registry, which is protected there.
    class LayerContact : public b2Contact
    {
    public:
        LayerContact(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB) : b2Contact(fixtureA, indexA, fixtureB, indexB) {}

        void Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB) override;

        static void Install();

    private:
        // The memory comes from the world's block allocator, so the contact is built in place and
        // has to go back through Free, never through delete.
        static b2Contact* Make(b2Fixture* fixtureA, int32 indexA, b2Fixture* fixtureB, int32 indexB, b2BlockAllocator* allocator)
        {
            void* memory = allocator->Allocate(sizeof(LayerContact));
            return new (memory) LayerContact(fixtureA, indexA, fixtureB, indexB);
        }
        static void Free(b2Contact* contact, b2BlockAllocator* allocator)
        {
            // The destructor is called by hand because the contact was built in place. The
            // allocator finds the block's pool by its size, so the size must equal the one asked
            // for in Make.
            static_cast<LayerContact*>(contact)->~LayerContact();
            allocator->Free(contact, sizeof(LayerContact));
        }
        // Asked once when a contact is made and again when it is destroyed. Both answers must
        // agree, or a contact would be released by the wrong side's function; a fixture's shape
        // must therefore not turn into or out of a capsule while it has contacts.
        static bool HasCapsule(const b2Fixture* a, const b2Fixture* b) { return IsCapsuleShape(*a->GetShape()) || IsCapsuleShape(*b->GetShape()); }

        // The registry holds plain function pointers that carry no data, so the pair is passed as
        // template arguments to find the saved library entry again.
        template<b2Shape::Type TypeA, b2Shape::Type TypeB>
        static b2Contact* CreateWithCapsule(b2Fixture* a, int32 ia, b2Fixture* b, int32 ib, b2BlockAllocator* allocator)
        {
            if (HasCapsule(a, b))
                return Make(a, ia, b, ib, allocator);
            const LibraryRegister& library = s_Library[TypeA][TypeB];
            return library.create != nullptr ? library.create(a, ia, b, ib, allocator) : nullptr;
        }
        template<b2Shape::Type TypeA, b2Shape::Type TypeB>
        static void DestroyWithCapsule(b2Contact* contact, b2BlockAllocator* allocator)
        {
            if (HasCapsule(contact->GetFixtureA(), contact->GetFixtureB()))
                Free(contact, allocator);
            else if (s_Library[TypeA][TypeB].destroy != nullptr)
                s_Library[TypeA][TypeB].destroy(contact, allocator);
        }

        // Saves the current entry before AddType overwrites it. AddType also fills the mirrored
        // entry and marks it as reversed, so the library swaps the fixtures and our functions
        // receive them in the order typeA, typeB.
        static void Take(b2Shape::Type typeA, b2Shape::Type typeB, b2ContactCreateFcn* create, b2ContactDestroyFcn* destroy)
        {
            s_Library[typeA][typeB] = LibraryRegister{s_registers[typeA][typeB].createFcn, s_registers[typeA][typeB].destroyFcn};
            AddType(create, destroy, typeA, typeB);
        }

    };

    // Has to run before any contact exists for these pairs: the destroy function is looked up when
    // the contact dies, so one made earlier by the library would be released by ours.
    void LayerContact::Install()
    {
        if (s_Installed)
            return;
        // The library fills its registry at its first contact; fill it now so that ours replace it.
        if (!s_initialized)
        {
            // Setting the flag afterwards keeps the library from filling the registry again at its
            // first contact, which would put its own functions back.
            InitializeRegisters();
            s_initialized = true;
        }
        // Polygon against circle is not taken, so a capsule touching a circle stays with the
        // library's contact.
        Take(b2Shape::e_polygon, b2Shape::e_polygon, CreateWithCapsule<b2Shape::e_polygon, b2Shape::e_polygon>,
            DestroyWithCapsule<b2Shape::e_polygon, b2Shape::e_polygon>);
        Take(b2Shape::e_edge, b2Shape::e_polygon, CreateWithCapsule<b2Shape::e_edge, b2Shape::e_polygon>,
            DestroyWithCapsule<b2Shape::e_edge, b2Shape::e_polygon>);
        // Every contact of these two chain pairs is ours, so no choice is needed and Make and Free
        // are registered directly.
        Take(b2Shape::e_chain, b2Shape::e_polygon, Make, Free);
        Take(b2Shape::e_chain, b2Shape::e_circle, Make, Free);
        s_Installed = true;
    }

    // A chain's child against a circle, polygon or capsule.
    void CollideChainChild(b2Manifold* manifold, const b2ChainShape& chain, int32 childIndex, const b2Transform& xfA, const b2Shape& other,
        const b2Transform& xfB)
    {
        // The child is built anew for each call, so turning it later does not touch the chain.
        b2EdgeShape edge;
        chain.GetChildEdge(&edge, childIndex);
        if (IsCapsuleShape(other))
        {
            const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(other);
            const b2Vec2 vertices[2] = {edge.m_vertex1, edge.m_vertex2};
            b2Vec2 normals[2];
            // Both faces are passed on, so a capsule can rest on either side and the edge needs no
            // turning.
            SegmentNormals(vertices[0], vertices[1], normals);
            CollideRoundedSegment(manifold, vertices, normals, 2, edge.m_radius, xfA, capsule.GetCenter1(), capsule.GetCenter2(), capsule.m_radius, xfB, true);
            return;
        }
        // Still in the other shape's own frame; the next step carries it through the world into
        // the chain's frame. Whatever is not a circle is read as a polygon, so the caller must let
        // no other type through.
        const b2Vec2 centre = other.GetType() == b2Shape::e_circle ? static_cast<const b2CircleShape&>(other).m_p
                                                                   : static_cast<const b2PolygonShape&>(other).m_centroid;
        OrientChildEdge(chain, childIndex, edge, b2MulT(xfA, b2Mul(xfB, centre)));
        if (other.GetType() == b2Shape::e_circle)
            b2CollideEdgeAndCircle(manifold, &edge, xfA, static_cast<const b2CircleShape*>(&other), xfB);
        else
            b2CollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<const b2PolygonShape*>(&other), xfB);
    }

    // Whether a pair of types is evaluated in this order: the library registers each pair once,
    // chains first, then edges, then polygons, then circles.
    int PrimaryRank(b2Shape::Type type)
    {
        switch (type)
        {
        case b2Shape::e_chain: return 3;
        case b2Shape::e_edge: return 2;
        case b2Shape::e_polygon: return 1;
        default: return 0;
        }
    }
    // Equal ranks count as in order, so two shapes of one type are never swapped. A circle and a
    // polygon give 0 and 1 and are out of order.
    bool IsPrimaryOrder(b2Shape::Type typeA, b2Shape::Type typeB) { return PrimaryRank(typeA) >= PrimaryRank(typeB); }

    // The manifold of shapes in primary order, as the registry's contacts make it.
    bool EvaluatePrimary(b2Manifold* manifold, const b2Shape& shapeA, int32 childA, const b2Transform& xfA, const b2Shape& shapeB, const b2Transform& xfB)
    {
        manifold->pointCount = 0;
        const b2Shape::Type typeA = shapeA.GetType();
        const b2Shape::Type typeB = shapeB.GetType();
        // Excluding edges and chains leaves circles and polygons, the types CollideChainChild can
        // cast to.
        if (typeA == b2Shape::e_chain && typeB != b2Shape::e_edge && typeB != b2Shape::e_chain)
        {
            CollideChainChild(manifold, static_cast<const b2ChainShape&>(shapeA), childA, xfA, shapeB, xfB);
            return true;
        }
        if (typeA == b2Shape::e_edge && typeB == b2Shape::e_circle)
        {
            b2CollideEdgeAndCircle(manifold, static_cast<const b2EdgeShape*>(&shapeA), xfA, static_cast<const b2CircleShape*>(&shapeB), xfB);
            return true;
        }
        if (typeA == b2Shape::e_edge && typeB == b2Shape::e_polygon)
        {
            const b2EdgeShape& edge = static_cast<const b2EdgeShape&>(shapeA);
            if (IsCapsuleShape(shapeB))
            {
                const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shapeB);
                const b2Vec2 vertices[2] = {edge.m_vertex1, edge.m_vertex2};
                b2Vec2 normals[2];
                SegmentNormals(vertices[0], vertices[1], normals);
                CollideRoundedSegment(manifold, vertices, normals, 2, edge.m_radius, xfA, capsule.GetCenter1(), capsule.GetCenter2(), capsule.m_radius, xfB, true);
            }
            else
                b2CollideEdgeAndPolygon(manifold, &edge, xfA, static_cast<const b2PolygonShape*>(&shapeB), xfB);
            return true;
        }
        if (typeA == b2Shape::e_polygon && typeB == b2Shape::e_circle)
        {
            // A capsule keeps the library's polygon manifold: it rounds a two-vertex polygon's ends.
            b2CollidePolygonAndCircle(manifold, static_cast<const b2PolygonShape*>(&shapeA), xfA, static_cast<const b2CircleShape*>(&shapeB), xfB);
            return true;
        }
        if (typeA == b2Shape::e_circle && typeB == b2Shape::e_circle)
        {
            b2CollideCircles(manifold, static_cast<const b2CircleShape*>(&shapeA), xfA, static_cast<const b2CircleShape*>(&shapeB), xfB);
            return true;
        }
        if (typeA == b2Shape::e_polygon && typeB == b2Shape::e_polygon)
        {
            const b2PolygonShape& polygonA = static_cast<const b2PolygonShape&>(shapeA);
            const b2PolygonShape& polygonB = static_cast<const b2PolygonShape&>(shapeB);
            // Asked for side B first, so of two capsules B is the segment and A serves as a core
            // with two vertices and two faces.
            if (IsCapsuleShape(shapeB))
            {
                const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shapeB);
                CollideRoundedSegment(manifold, polygonA.m_vertices, polygonA.m_normals, polygonA.m_count, polygonA.m_radius, xfA, capsule.GetCenter1(),
                    capsule.GetCenter2(), capsule.m_radius, xfB, true);
            }
            else if (IsCapsuleShape(shapeA))
            {
                // The polygon is the core, on side B.
                const b2CapsuleShape& capsule = static_cast<const b2CapsuleShape&>(shapeA);
                // Core and segment trade sides here: the core goes with xfB, the capsule with xfA,
                // and the last argument makes the manifold still read from A to B.
                CollideRoundedSegment(manifold, polygonB.m_vertices, polygonB.m_normals, polygonB.m_count, polygonB.m_radius, xfB, capsule.GetCenter1(),
                    capsule.GetCenter2(), capsule.m_radius, xfA, false);
            }
            else
                b2CollidePolygons(manifold, &polygonA, xfA, &polygonB, xfB);
            return true;
        }
        // Edges and chains make no contacts with each other.
        return false;
    }

    void LayerContact::Evaluate(b2Manifold* manifold, const b2Transform& xfA, const b2Transform& xfB)
    {
        // The registry delivers the fixtures in primary order, so a chain can only be A and the
        // child index of B is not needed.
        EvaluatePrimary(manifold, *m_fixtureA->GetShape(), m_indexA, xfA, *m_fixtureB->GetShape(), xfB);
    }
}

// Collides two shapes without fixtures or contacts. When swapped comes back true, the manifold's
// side A is shapeB, and the caller must read normals, local points and feature ids that way round.
// False means the pair of types has no collision.
bool Box2DCollideShapes(b2Manifold& manifold, const b2Shape& shapeA, int32 childA, const b2Transform& xfA, const b2Shape& shapeB, int32 childB,
    const b2Transform& xfB, bool& swapped)
{
    manifold.pointCount = 0;
    swapped = !IsPrimaryOrder(shapeA.GetType(), shapeB.GetType());
    if (swapped)
        return EvaluatePrimary(&manifold, shapeB, childB, xfB, shapeA, xfA);
    return EvaluatePrimary(&manifold, shapeA, childA, xfA, shapeB, xfB);
}

void InstallBox2DContacts() { LayerContact::Install(); }

// Collides a convex core, possibly a bare segment, with a rounded segment. The distance between
// the unrounded cores picks one of three ways: polygon axes when the cores meet, two points when
// the segment lies along a face, otherwise one point. s1 and s2 are in the segment's frame, the
// core's vertices and normals in its own. coreIsA says which side of the manifold the core takes.
void CollideRoundedSegment(b2Manifold* manifold, const b2Vec2* coreVertices, const b2Vec2* coreNormals, int32 coreCount, float coreRadius,
    const b2Transform& xfCore, const b2Vec2& s1, const b2Vec2& s2, float segmentRadius, const b2Transform& xfSegment, bool coreIsA)
{
    manifold->pointCount = 0;
    // Everything in the core's frame.
    const b2Transform segmentToCore = b2MulT(xfCore, xfSegment);
    const b2Vec2 a = b2Mul(segmentToCore, s1);
    const b2Vec2 b = b2Mul(segmentToCore, s2);
    const float totalRadius = coreRadius + segmentRadius;

    b2DistanceInput input;
    // Both radii are left out so that the distance is that of the cores. With radii 0.01 and 0.5 a
    // distance of 0.4 is a contact 0.11 deep.
    input.proxyA.Set(coreVertices, coreCount, 0.0f);
    // The proxy keeps a pointer to these points, so the array must live until b2Distance has
    // returned.
    const b2Vec2 segment[2] = {a, b};
    input.proxyB.Set(segment, 2, 0.0f);
    input.transformA.SetIdentity();
    input.transformB.SetIdentity();
    input.useRadii = false;
    b2SimplexCache cache;
    // b2Distance reads the cache as a starting guess; a count of zero tells it there is none.
    cache.count = 0;
    b2DistanceOutput output;
    b2Distance(&output, &cache, &input);
    if (output.distance > totalRadius)
        return;

    if (output.distance < kCoreTouchDistance)
    {
        // The cores cross: the separating axes of both as polygons.
        b2PolygonShape core, rounded;
        MakePolygon(core, coreVertices, coreNormals, coreCount, coreRadius);
        // The segment's own frame again, since b2CollidePolygons receives both transforms.
        const b2Vec2 segmentVertices[2] = {s1, s2};
        b2Vec2 segmentNormals[2];
        SegmentNormals(s1, s2, segmentNormals);
        MakePolygon(rounded, segmentVertices, segmentNormals, 2, segmentRadius);
        if (coreIsA)
            b2CollidePolygons(manifold, &core, xfCore, &rounded, xfSegment);
        else
            b2CollidePolygons(manifold, &rounded, xfSegment, &core, xfCore);
        return;
    }

    // Points from the core to the segment, in the core's frame. The branch above has already taken
    // the distances too small to divide by.
    const b2Vec2 normal = (1.0f / output.distance) * (output.pointB - output.pointA);
    int32 face = 0;
    float alignment = -b2_maxFloat;
    for (int32 i = 0; i < coreCount; ++i)
    {
        const float d = b2Dot(coreNormals[i], normal);
        if (d > alignment)
        {
            alignment = d;
            face = i;
        }
    }
    b2Vec2 along = b - a;
    const float segmentLength = along.Normalize();
    const b2Vec2& faceNormal = coreNormals[face];
    // A capsule hardly longer than the slop has no usable direction and is left to the single
    // point.
    if (alignment > kFaceAlignment && segmentLength > b2_linearSlop && std::fabs(b2Dot(along, faceNormal)) < kParallelTolerance)
    {
        // A segment lying along a face: its part over the face, clipped to the face's ends.
        const b2Vec2& v1 = coreVertices[face];
        // Face i runs from vertex i to the next, and the last face closes back to vertex 0.
        const b2Vec2& v2 = coreVertices[face + 1 < coreCount ? face + 1 : 0];
        b2Vec2 tangent = v2 - v1;
        const float faceLength = tangent.Normalize();
        // Positions of the segment's ends along the face, measured from v1. The swap below makes
        // them ascend, so the clipped points follow the face whichever way the segment points.
        float sa = b2Dot(a - v1, tangent), sb = b2Dot(b - v1, tangent);
        b2Vec2 from = a, to = b;
        if (sa > sb)
        {
            std::swap(sa, sb);
            std::swap(from, to);
        }
        const float low = std::max(sa, 0.0f), high = std::min(sb, faceLength);
        if (high - low > b2_linearSlop && sb - sa > b2_epsilon)
        {
            // On a face of length 2, ends at 1 and 3 give low 1 and high 2: the first point is the
            // near end itself, the second lies (2 - 1) / (3 - 1), half way along the segment.
            const b2Vec2 clip[2] = {from + ((low - sa) / (sb - sa)) * (to - from), from + ((high - sa) / (sb - sa)) * (to - from)};
            int32 count = 0;
            for (int32 k = 0; k < 2; ++k)
            {
                // On a tilted segment one end can be beyond both radii. It is dropped, and with
                // fewer than two points left the single point below takes over.
                if (b2Dot(faceNormal, clip[k] - v1) > totalRadius)
                    continue;
                b2ManifoldPoint& point = manifold->points[count++];
                // A face manifold keeps its points in the frame of the shape that does not own the
                // face, here the segment.
                point.localPoint = b2MulT(segmentToCore, clip[k]);
                if (coreIsA)
                    SetFeature(point, face, b2ContactFeature::e_face, k, b2ContactFeature::e_vertex);
                else
                    SetFeature(point, k, b2ContactFeature::e_vertex, face, b2ContactFeature::e_face);
            }
            if (count == 2)
            {
                manifold->pointCount = 2;
                // The face belongs to the core, so its side names the type; normal and reference
                // point stay in the core's frame, without the radii.
                manifold->type = coreIsA ? b2Manifold::e_faceA : b2Manifold::e_faceB;
                manifold->localNormal = faceNormal;
                manifold->localPoint = v1;
                return;
            }
        }
    }

    // One point: the closest points of the cores, rounded by both radii.
    manifold->pointCount = 1;
    // In this type each side stores a centre in its own frame and the normal is worked out from
    // the two, so the local normal goes unused.
    manifold->type = b2Manifold::e_circles;
    manifold->localNormal.SetZero();
    const b2Vec2 onSegment = b2MulT(segmentToCore, output.pointB);
    // pointA is already in the core's frame, while the segment's point had to be taken back to its
    // own. A's point belongs in the manifold, B's in its first point.
    manifold->localPoint = coreIsA ? output.pointA : onSegment;
    manifold->points[0].localPoint = coreIsA ? onSegment : output.pointA;
    SetFeature(manifold->points[0], 0, b2ContactFeature::e_vertex, 0, b2ContactFeature::e_vertex);
}
