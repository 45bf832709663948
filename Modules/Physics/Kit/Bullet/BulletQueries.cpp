// Scene and geometry queries of the kit. Candidates come from the solver's broad phase; rays test
// the primitives exactly (the solver's iterative casts are good to about a millimetre), sweeps,
// overlaps and penetration use the solver's convex casts and GJK/EPA. Filtering, blocking and
// touching hits and the delivery of touches in batches of the callback's capacity are the kit's.
#include "Modules/Physics/Kit/Bullet/BulletKitScene.h"
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <BulletCollision/BroadphaseCollision/btBroadphaseInterface.h>
#include <BulletCollision/CollisionDispatch/btCollisionObject.h>
#include <BulletCollision/CollisionShapes/btConvexShape.h>
#include <BulletCollision/CollisionShapes/btSphereShape.h>
#include <BulletCollision/CollisionShapes/btTriangleShape.h>
#include <BulletCollision/NarrowPhaseCollision/btContinuousConvexCollision.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpa2.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkEpaPenetrationDepthSolver.h>
#include <BulletCollision/NarrowPhaseCollision/btGjkPairDetector.h>
#include <BulletCollision/NarrowPhaseCollision/btPointCollector.h>
#include <BulletCollision/NarrowPhaseCollision/btVoronoiSimplexSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cfloat>
#include <cmath>

namespace
{
// Broad-phase rays stop here; the exact tests measure the full length.
constexpr PxReal kBroadPhaseRayLength = 1e10f;

// ---- exact ray tests in the geometry's own frame --------------------------------------------

struct LocalRayHit
{
    // Measured along the ray in the geometry's frame. A pose only rotates and moves, so the value
    // holds unchanged in world space.
    PxReal distance;
    PxVec3 normal;
};

// Puts o + d * t into the sphere's equation, which gives t * t + 2 * b * t + c = 0. The factor of
// t * t is left out because d must have unit length. With o = (-5, 0, 0), d = (1, 0, 0) and radius
// 1, b is -5, c is 24 and the discriminant is 1, so t is 4 and the normal is (-1, 0, 0).
bool RaySphere(const PxVec3& o, const PxVec3& d, PxReal radius, PxReal maxDist, LocalRayHit& hit)
{
    const PxReal b = o.dot(d);
    const PxReal c = o.magnitudeSquared() - radius * radius;
    // A positive c puts the origin outside and a positive b means the ray moves away from the
    // centre, so both roots lie behind the origin.
    if (c > 0 && b > 0)
        return false;
    const PxReal discriminant = b * b - c;
    if (discriminant < 0)
        return false;
    PxReal t = -b - std::sqrt(discriminant);
    // From inside the sphere the near root is negative. Clamping it makes a start inside count as
    // a hit at distance 0 rather than a miss or a hit on the far side.
    if (t < 0)
        t = 0;
    if (t > maxDist)
        return false;
    hit.distance = t;
    hit.normal = (o + d * t).getNormalized();
    return true;
}

// Cuts the ray with the three pairs of parallel faces and keeps the latest entry and the earliest
// exit; the ray meets the box when entry comes no later than exit. With h = (1, 1, 1), o = (-5,
// 0.5, 0) and d = (1, 0, 0), the X faces give entry 4 and exit 6, the other axes are skipped, and
// the hit is at 4 with normal (-1, 0, 0).
bool RayBox(const PxVec3& o, const PxVec3& d, const PxVec3& h, PxReal maxDist, LocalRayHit& hit)
{
    PxReal tEnter = -FLT_MAX, tExit = FLT_MAX;
    int enterAxis = -1;
    PxReal enterSign = 0;
    for (int axis = 0; axis < 3; ++axis)
    {
        // A ray parallel to this pair of faces never crosses them, and the division below would
        // blow up. It either runs between them, so the axis sets no limit, or misses the box
        // altogether.
        if (std::fabs(d[axis]) < 1e-12f)
        {
            if (o[axis] < -h[axis] || o[axis] > h[axis])
                return false;
            continue;
        }
        const PxReal inverse = 1.0f / d[axis];
        PxReal t0 = (-h[axis] - o[axis]) * inverse;
        PxReal t1 = (h[axis] - o[axis]) * inverse;
        // Travelling in the positive direction the ray enters through the face at -h, whose
        // outward normal is negative. The swap below flips the sign for the opposite direction.
        PxReal sign = -1;
        if (t0 > t1)
        {
            const PxReal swap = t0;
            t0 = t1;
            t1 = swap;
            sign = 1;
        }
        // The strict comparison keeps the first axis on a tie, so a ray that enters exactly
        // through an edge or corner reports the face of the lowest axis.
        if (t0 > tEnter)
        {
            tEnter = t0;
            enterAxis = axis;
            enterSign = sign;
        }
        if (t1 < tExit)
            tExit = t1;
        if (tEnter > tExit)
            return false;
    }
    // The exit lies behind the origin, so the whole box does.
    if (tExit < 0)
        return false;
    // An entry at or behind the origin with the exit still ahead means the ray starts in the box
    // or on its surface. enterAxis stays -1 when all three axes were skipped as parallel, and the
    // origin is then inside as well.
    if (tEnter <= 0 || enterAxis < 0)
    {
        hit.distance = 0;
        hit.normal = -d;
        return true;
    }
    if (tEnter > maxDist)
        return false;
    hit.distance = tEnter;
    hit.normal = PxVec3(0, 0, 0);
    hit.normal[enterAxis] = enterSign;
    return true;
}

// Treats the capsule as a cylinder along X closed by two spheres. A start inside is settled first,
// then the cylinder and both caps compete for the nearest hit.
bool RayCapsule(const PxVec3& o, const PxVec3& d, PxReal radius, PxReal halfHeight, PxReal maxDist, LocalRayHit& hit)
{
    // Inside: the distance to the segment is within the radius.
    const PxReal clampedX = o.x < -halfHeight ? -halfHeight : (o.x > halfHeight ? halfHeight : o.x);
    // Clamping o.x gives the nearest point of the inner segment. Settling this case first lets the
    // code below look at near roots alone, since the origin is then known to be outside.
    if ((o - PxVec3(clampedX, 0, 0)).magnitudeSquared() <= radius * radius)
    {
        hit.distance = 0;
        hit.normal = -d;
        return true;
    }
    bool found = false;
    // Starts as the range limit and shrinks to the nearest hit so far, so one comparison serves
    // both purposes.
    PxReal best = maxDist;
    // The cylinder about the X axis between the two caps.
    const PxReal a = d.y * d.y + d.z * d.z;
    // This is the squared length of the direction's part across the axis. For a ray along X it is
    // close to zero and cannot be divided by; such a ray can enter only through a cap.
    if (a > 1e-12f)
    {
        const PxReal b = o.y * d.y + o.z * d.z;
        const PxReal c = o.y * o.y + o.z * o.z - radius * radius;
        const PxReal discriminant = b * b - a * c;
        if (discriminant >= 0)
        {
            // With radius 1, halfHeight 2, o = (0, 5, 0) and d = (0, -1, 0), a is 1, b is -5 and c
            // is 24, so t is (5 - 1) / 1 = 4. There x is 0, between the ends, and the normal is
            // (0, 1, 0).
            const PxReal t = (-b - std::sqrt(discriminant)) / a;
            const PxReal x = o.x + d.x * t;
            if (t >= 0 && t <= best && x >= -halfHeight && x <= halfHeight)
            {
                best = t;
                found = true;
                hit.distance = t;
                const PxVec3 p = o + d * t;
                hit.normal = PxVec3(0, p.y, p.z).getNormalized();
            }
        }
    }
    for (PxReal capX : {-halfHeight, halfHeight})
    {
        LocalRayHit cap;
        const PxVec3 centre(capX, 0, 0);
        // The ray is moved so that the cap's centre becomes the origin RaySphere expects. Passing
        // best as the range drops a cap that lies behind the cylinder hit.
        if (RaySphere(o - centre, d, radius, best, cap) && cap.distance <= best)
        {
            const PxReal x = o.x + d.x * cap.distance;
            // A cap counts only beyond its end of the cylinder.
            if ((capX < 0 && x <= -halfHeight) || (capX > 0 && x >= halfHeight))
            {
                best = cap.distance;
                found = true;
                hit = cap;
            }
        }
    }
    return found;
}

// The plane is the surface x = 0 with its normal along +X, and everything at x <= 0 counts as
// solid. With o.x = 3 and d.x = -0.6 the hit is at 3 / 0.6 = 5.
bool RayPlane(const PxVec3& o, const PxVec3& d, PxReal maxDist, LocalRayHit& hit)
{
    if (o.x <= 0)
    {
        hit.distance = 0;
        hit.normal = -d;
        return true;
    }
    // The origin is in front here, so a ray that runs parallel to the surface or away from it
    // cannot reach it. This also keeps zero out of the division.
    if (d.x >= 0)
        return false;
    const PxReal t = -o.x / d.x;
    if (t > maxDist)
        return false;
    hit.distance = t;
    hit.normal = PxVec3(1, 0, 0);
    return true;
}

// Moves the ray into the geometry's frame, lets the test for its type find the distance and normal
// there, then builds the world hit. The actor and shape are left to the caller. unitDir must have
// unit length, since the tests use it as such.
bool RayGeometry(const PxVec3& origin, const PxVec3& unitDir, const PxGeometryHolder& geometry, const PxTransform& pose, PxReal maxDist,
    PxHitFlags hitFlags, PxRaycastHit& hit)
{
    const PxVec3 o = pose.transformInv(origin);
    // A direction is rotated but not moved, so it keeps its unit length and the local distance
    // equals the world distance.
    const PxVec3 d = pose.q.rotateInv(unitDir);
    LocalRayHit local;
    bool found = false;
    // Stays at this value for the primitives, which have no faces to name.
    PxU32 faceIndex = 0xFFFFFFFFu;
    PxReal u = 0, v = 0;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE: found = RaySphere(o, d, geometry.sphere().radius, maxDist, local); break;
        case PxGeometryType::eBOX: found = RayBox(o, d, geometry.box().halfExtents, maxDist, local); break;
        case PxGeometryType::eCAPSULE: found = RayCapsule(o, d, geometry.capsule().radius, geometry.capsule().halfHeight, maxDist, local); break;
        case PxGeometryType::ePLANE: found = RayPlane(o, d, maxDist, local); break;
        case PxGeometryType::eCONVEXMESH:
        case PxGeometryType::eTRIANGLEMESH:
        case PxGeometryType::eHEIGHTFIELD:
        {
            // Each mesh type is tested only when its geometry reports itself valid; otherwise
            // found stays false and the ray misses.
            KitMeshRayHit meshHit;
            if (geometry.getType() == PxGeometryType::eCONVEXMESH)
                found = geometry.convexMesh().isValid() && RayConvexMesh(o, d, geometry.convexMesh(), maxDist, meshHit);
            else if (geometry.getType() == PxGeometryType::eTRIANGLEMESH)
                found = geometry.triangleMesh().isValid() &&
                        RayTriangleMesh(o, d, geometry.triangleMesh(), maxDist, (hitFlags & PxHitFlag::eMESH_BOTH_SIDES) != 0, meshHit);
            else
                found = geometry.heightField().isValid() && RayHeightField(o, d, geometry.heightField(), maxDist, meshHit);
            if (found)
            {
                local.distance = meshHit.distance;
                local.normal = meshHit.normal;
                faceIndex = meshHit.faceIndex;
                u = meshHit.u;
                v = meshHit.v;
            }
            break;
        }
        default: break;
    }
    if (!found)
        return false;
    hit.distance = local.distance;
    // Taken along the world ray instead of transforming the local point back, so the position
    // agrees with the distance.
    hit.position = origin + unitDir * local.distance;
    const bool surface = geometry.getType() == PxGeometryType::eTRIANGLEMESH || geometry.getType() == PxGeometryType::eHEIGHTFIELD;
    // A start inside a solid has no entry face, so the normal faces back along the ray. A triangle
    // mesh or height field is a surface without an inside, and a hit at distance 0 keeps the
    // normal of its triangle.
    hit.normal = local.distance == 0 && !surface ? -unitDir : pose.q.rotate(local.normal);
    hit.u = u;
    hit.v = v;
    hit.faceIndex = faceIndex;
    // Reports those of the requested flags that this function can satisfy. The fields themselves
    // are filled whether they were requested or not.
    hit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE | PxHitFlag::eUV);
    return true;
}

// ---- the solver's convex tests ----------------------------------------------------------------

// The solver shape for a query geometry, built in the caller's storage.
struct QueryShape
{
    // Owned from construction to destruction, which is why copying is deleted: a second owner
    // would destroy the same shape again.
    btCollisionShape* shape = nullptr;
    explicit QueryShape(const PxGeometry& geometry) { shape = CreateSolverShape(geometry); }
    ~QueryShape() { DestroySolverShape(shape); }
    QueryShape(const QueryShape&) = delete;
    QueryShape& operator=(const QueryShape&) = delete;
    // Gives null both when there is no solver shape and when the shape is not convex, so callers
    // need a single test. The cast relies on the isConvex check before it. The pointer lives no
    // longer than this object.
    const btConvexShape* Convex() const { return shape != nullptr && shape->isConvex() ? static_cast<const btConvexShape*>(shape) : nullptr; }
};

// Signed distance between two placed shapes: positive for a gap, negative for the depth of an
// overlap.
btScalar ConvexDistance(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb)
{
    btVoronoiSimplexSolver simplex;
    // GJK alone measures gaps. With this solver the detector can also give a depth once the shapes
    // overlap.
    btGjkEpaPenetrationDepthSolver penetration;
    btGjkPairDetector detector(a, b, &simplex, &penetration);
    btGjkPairDetector::ClosestPointInput input;
    input.m_transformA = ta;
    input.m_transformB = tb;
    btPointCollector output;
    detector.getClosestPoints(input, output, nullptr);
    // Without a result the shapes are treated as far apart, so ConvexOverlap answers no.
    return output.m_hasResult ? output.m_distance : btScalar(BT_LARGE_FLOAT);
}

bool ConvexOverlap(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb)
{
    // Shapes that just touch, at distance 0, count as overlapping.
    return ConvexDistance(a, ta, b, tb) <= 0;
}

// Sweeps a along dir for maxDist against b; the hit distance, point and normal (facing a).
bool ConvexSweep(const btConvexShape* a, const PxTransform& poseA, const PxVec3& dir, PxReal maxDist, const btConvexShape* b,
    const PxTransform& poseB, PxHitFlags hitFlags, PxSweepHit& hit)
{
    const btTransform from = ToSolver(poseA);
    const btTransform target = ToSolver(poseB);
    // A start overlap is settled before the cast and reported at distance 0 against the direction
    // of travel. A caller that passes the flag skips this extra GJK run and must know that the
    // shapes start apart.
    if ((hitFlags & PxHitFlag::eASSUME_NO_INITIAL_OVERLAP) == 0 && ConvexOverlap(a, from, b, target))
    {
        hit.distance = 0;
        // The position of the swept shape itself, not a contact point; a start overlap has no
        // single first contact.
        hit.position = poseA.p;
        hit.normal = -dir;
        return true;
    }
    // The path is cut to where the target's bounds (grown by the swept shape) can be reached, so
    // that the fraction keeps its precision on long sweeps.
    btVector3 minB, maxB, minA, maxA;
    b->getAabb(target, minB, maxB);
    // Taken with the shape's rotation but at the origin, so the box holds offsets from the shape's
    // position. The sweep can then be handled as that position moving along a line.
    a->getAabb(btTransform(from.getBasis(), btVector3(0, 0, 0)), minA, maxA);
    const btVector3 grownMin = minB + minA, grownMax = maxB + maxA;
    // The same face-pair cut as in RayBox, but begun with the range 0 to maxDist. If the grown box
    // spans 8 to 12 ahead on a sweep of 1000, start becomes 8 and end 12, and the cast works over
    // 4 units instead of 1000.
    PxReal start = 0, end = maxDist;
    for (int axis = 0; axis < 3; ++axis)
    {
        const PxReal o = poseA.p[axis];
        const PxReal d = dir[axis];
        // The position does not move along this axis, so it must already lie within the box there;
        // the division below would have no useful result.
        if (std::fabs(d) < 1e-12f)
        {
            if (o < grownMin[axis] || o > grownMax[axis])
                return false;
            continue;
        }
        PxReal t0 = (PxReal(grownMin[axis]) - o) / d, t1 = (PxReal(grownMax[axis]) - o) / d;
        if (t0 > t1)
        {
            const PxReal swap = t0;
            t0 = t1;
            t1 = swap;
        }
        start = t0 > start ? t0 : start;
        end = t1 < end ? t1 : end;
        // The span is empty: the path passes beside the box, ends before it, or has the box behind
        // it.
        if (start > end)
            return false;
    }
    // Backs off a little so that the cast begins just before the boxes meet, with the shapes still
    // apart, but not behind the real start of the sweep.
    start = start > 1e-4f ? start - 1e-4f : 0;
    // Both ends keep the starting rotation, so the shape slides without turning. The target is
    // later passed twice with the same transform because it stands still.
    const btTransform fromClipped(from.getBasis(), ToSolver(poseA.p + dir * start));
    const btTransform toClipped(from.getBasis(), ToSolver(poseA.p + dir * end));
    btVoronoiSimplexSolver simplex;
    btGjkEpaPenetrationDepthSolver penetration;
    btContinuousConvexCollision caster(a, b, &simplex, &penetration);
    btConvexCast::CastResult result;
    result.m_fraction = 1;
    if (!caster.calcTimeOfImpact(fromClipped, toClipped, target, target, result) || result.m_fraction > 1)
        return false;
    // The fraction counts along the shortened path and is mapped back to the full one. With start
    // 8, end 12 and fraction 0.25 the distance is 8 + 0.25 * 4 = 9.
    hit.distance = start + PxReal(result.m_fraction) * (end - start);
    if (hit.distance > maxDist)
        return false;
    PxVec3 normal = FromSolver(result.m_normal).getNormalized();
    // Turns the normal against the motion, so it faces the swept shape whichever sign the solver
    // gave it.
    if (normal.dot(dir) > 0)
        normal = -normal;
    hit.normal = normal;
    hit.position = FromSolver(result.m_hitPoint);
    return true;
}

// ---- the solver's convex tests against the triangles of a mesh ---------------------------------

// The geometry-frame box of a world box.
PxBounds3 FrameBox(const PxTransform& pose, const btVector3& minimum, const btVector3& maximum)
{
    // All eight corners are brought into the geometry's frame and boxed again. Under a rotation
    // the new box is larger than the old one, so triangles may be offered needlessly but none in
    // reach is lost.
    const PxTransform inverse = pose.getInverse();
    PxBounds3 box;
    for (int corner = 0; corner < 8; ++corner)
    {
        // The bits of corner choose maximum or minimum for each axis. Corner 5 is binary 101, so
        // it takes maximum x, minimum y and maximum z.
        const PxVec3 p((corner & 1) != 0 ? PxReal(maximum.x()) : PxReal(minimum.x()), (corner & 2) != 0 ? PxReal(maximum.y()) : PxReal(minimum.y()),
            (corner & 4) != 0 ? PxReal(maximum.z()) : PxReal(minimum.z()));
        const PxVec3 local = inverse.transform(p);
        // The first corner starts the box as a single point, so that the comparisons below have
        // real values to grow from.
        if (corner == 0)
            box = PxBounds3(local, local);
        for (int axis = 0; axis < 3; ++axis)
        {
            box.minimum[axis] = local[axis] < box.minimum[axis] ? local[axis] : box.minimum[axis];
            box.maximum[axis] = local[axis] > box.maximum[axis] ? local[axis] : box.maximum[axis];
        }
    }
    return box;
}

// The corners are in the mesh's own frame, so the triangle must be used with the mesh's pose. The
// shape keeps copies and does not depend on the array afterwards.
btTriangleShape MakeTriangle(const PxVec3 corners[3])
{
    btTriangleShape triangle(ToSolver(corners[0]), ToSolver(corners[1]), ToSolver(corners[2]));
    // Triangles are exact: no rounding margin.
    triangle.setMargin(0);
    return triangle;
}

// The closest hit of a convex shape swept against the mesh's triangles (either side of each).
bool SweepTriangleMesh(const btConvexShape* a, const PxTransform& poseA, const PxVec3& dir, PxReal maxDist, const PxTriangleMeshGeometry& geometry,
    const PxTransform& meshPose, PxHitFlags hitFlags, PxSweepHit& hit)
{
    if (!geometry.isValid())
        return false;
    // The shape moves in a straight line without turning, so the boxes at its start and end,
    // merged, cover everything it passes through.
    btVector3 minimum, maximum, endMinimum, endMaximum;
    a->getAabb(ToSolver(poseA), minimum, maximum);
    a->getAabb(ToSolver(PxTransform(poseA.p + dir * maxDist, poseA.q)), endMinimum, endMaximum);
    minimum.setMin(endMinimum);
    maximum.setMax(endMaximum);
    // Holds the sweep's inputs and the best hit so far. The fields without defaults must be set
    // before VisitTriangles runs.
    struct Visitor final : KitTriangleVisitor
    {
        bool Visit(const PxVec3 corners[3], PxU32 faceIndex) override
        {
            const btTriangleShape triangle = MakeTriangle(corners);
            PxSweepHit candidate;
            // Once there is a hit its distance becomes the range, so later triangles are cast over
            // an ever shorter path. The strict comparison keeps the first of two equally near
            // triangles. best is read only after found is set.
            if (ConvexSweep(shape, pose, direction, found ? best.distance : distance, &triangle, meshPose, flags, candidate) &&
                (!found || candidate.distance < best.distance))
            {
                best = candidate;
                best.faceIndex = faceIndex;
                found = true;
            }
            // Goes on after a hit, because a later triangle may be nearer.
            return true;
        }
        const btConvexShape* shape;
        PxTransform pose, meshPose;
        PxVec3 direction;
        PxReal distance;
        PxHitFlags flags;
        PxSweepHit best;
        bool found = false;
    } visitor;
    visitor.shape = a;
    visitor.pose = poseA;
    visitor.meshPose = meshPose;
    visitor.direction = dir;
    visitor.distance = maxDist;
    visitor.flags = hitFlags;
    VisitTriangles(geometry, FrameBox(meshPose, minimum, maximum), visitor);
    // hit is written only on success, so a miss leaves the caller's value as it was.
    if (!visitor.found)
        return false;
    hit = visitor.best;
    return true;
}

// Tests the convex shape against the triangles near its box until one overlaps. As the mesh is a
// surface, a shape wholly enclosed by it without touching a triangle does not count.
bool OverlapTriangleMesh(const btConvexShape* a, const btTransform& poseA, const PxTriangleMeshGeometry& geometry, const PxTransform& meshPose)
{
    if (!geometry.isValid())
        return false;
    btVector3 minimum, maximum;
    a->getAabb(poseA, minimum, maximum);
    struct Visitor final : KitTriangleVisitor
    {
        bool Visit(const PxVec3 corners[3], PxU32) override
        {
            const btTriangleShape triangle = MakeTriangle(corners);
            overlaps = ConvexOverlap(shape, pose, &triangle, meshPose);
            // One overlapping triangle settles the answer, so the visit ends there.
            return !overlaps;
        }
        const btConvexShape* shape;
        btTransform pose, meshPose;
        bool overlaps = false;
    } visitor;
    visitor.shape = a;
    visitor.pose = poseA;
    visitor.meshPose = ToSolver(meshPose);
    VisitTriangles(geometry, FrameBox(meshPose, minimum, maximum), visitor);
    return visitor.overlaps;
}

// Gives the direction and depth that carry the first shape's deepest point onto the matching point
// of the second. Both outputs are left alone when the function returns false.
bool ConvexPenetration(const btConvexShape* a, const btTransform& ta, const btConvexShape* b, const btTransform& tb, PxVec3& direction, PxReal& depth)
{
    if (!ConvexOverlap(a, ta, b, tb))
        return false;
    btGjkEpaSolver2::sResults results;
    // The line between the two origins is only the first guess from which the search starts.
    if (!btGjkEpaSolver2::Penetration(a, ta, b, tb, tb.getOrigin() - ta.getOrigin(), results))
        return false;
    // Runs from the witness point on the first shape to the one on the second, so its length is
    // the depth and its direction the way to move the first shape.
    const btVector3 separation = results.witnesses[1] - results.witnesses[0];
    const btScalar length = separation.length();
    depth = PxReal(length);
    // Shapes that merely touch have coinciding witness points and no vector to normalise. The
    // solver's normal, negated to match the sign of the separation, stands in.
    direction = length > 0 ? FromSolver(separation / length) : FromSolver(-results.normal);
    return true;
}

// The deepest penetration of a convex shape into the mesh's triangles.
bool PenetrationTriangleMesh(const btConvexShape* a, const btTransform& poseA, const PxTriangleMeshGeometry& geometry, const PxTransform& meshPose,
    PxVec3& direction, PxReal& depth)
{
    if (!geometry.isValid())
        return false;
    btVector3 minimum, maximum;
    a->getAabb(poseA, minimum, maximum);
    struct Visitor final : KitTriangleVisitor
    {
        bool Visit(const PxVec3 corners[3], PxU32) override
        {
            const btTriangleShape triangle = MakeTriangle(corners);
            PxVec3 candidateDirection;
            PxReal candidateDepth;
            // The first penetrating triangle is taken even at depth 0; after that only a deeper
            // one replaces it. The result therefore belongs to one triangle and is not a sum over
            // several.
            if (ConvexPenetration(shape, pose, &triangle, meshPose, candidateDirection, candidateDepth) && (!found || candidateDepth > depth))
            {
                depth = candidateDepth;
                direction = candidateDirection;
                found = true;
            }
            return true;
        }
        const btConvexShape* shape;
        btTransform pose, meshPose;
        PxVec3 direction;
        PxReal depth = 0;
        bool found = false;
    } visitor;
    visitor.shape = a;
    visitor.pose = poseA;
    visitor.meshPose = ToSolver(meshPose);
    VisitTriangles(geometry, FrameBox(meshPose, minimum, maximum), visitor);
    if (!visitor.found)
        return false;
    direction = visitor.direction;
    depth = visitor.depth;
    return true;
}

// ---- broad-phase candidates -------------------------------------------------------------------

struct CandidateShape
{
    // Both pointers are borrowed from the scene and are meant for the query that collected them.
    // The actor comes along because the filters and the finished hit need it.
    KitShape* shape;
    KitActorCore* actor;
};

// The broad phase's ray callback is also a box callback, so this one class serves both aabbTest
// and rayTest.
class CandidateCollector final : public btBroadphaseRayCallback
{
public:
    explicit CandidateCollector(KitArray<CandidateShape>& out) : m_Out(out) {}
    bool process(const btBroadphaseProxy* proxy) override
    {
        const btCollisionObject* object = static_cast<const btCollisionObject*>(proxy->m_clientObject);
        KitActorCore* core = static_cast<KitActorCore*>(object->getUserPointer());
        // The proxy stands for a whole actor, so all of its shapes become candidates, even those
        // the ray or box does not come near; the exact tests sort them out. Objects without a user
        // pointer add nothing.
        if (core != nullptr)
            for (KitShape* shape : core->shapes)
                m_Out.push_back(CandidateShape{shape, core});
        // Keeps the broad phase going, since its order says nothing reliable about which shape is
        // hit first.
        return true;
    }

private:
    // Hits are appended and the array is not cleared here, so callers empty it before collecting.
    KitArray<CandidateShape>& m_Out;
};

// Fills the fields that the broad phase reads from the callback during a ray test, so it must run
// before rayTest.
void SetRay(btBroadphaseRayCallback& callback, const btVector3& from, const btVector3& to)
{
    btVector3 direction = to - from;
    const btScalar length = direction.length();
    // A ray of length 0 keeps a zero direction instead of dividing by zero.
    if (length > 0)
        direction /= length;
    for (int axis = 0; axis < 3; ++axis)
    {
        // An axis without movement gets a huge inverse in place of a division by zero. From (0, 0,
        // 0) to (0, 0, -10) the last inverse is -1 and its sign 1, while the other two are huge
        // with sign 0.
        callback.m_rayDirectionInverse[axis] = direction[axis] == btScalar(0) ? btScalar(BT_LARGE_FLOAT) : btScalar(1.0) / direction[axis];
        callback.m_signs[axis] = callback.m_rayDirectionInverse[axis] < 0.0;
    }
    // With a unit direction this product is the length of the ray, 10 in the example above.
    callback.m_lambda_max = direction.dot(to - from);
}

// Query-only scratch arrays of the main thread (queries never run concurrently). Made with the
// foundation's allocator, so it goes with the foundation (ReleaseQueryScratch).
KitArray<CandidateShape>* s_CandidateScratch = nullptr;

// Makes the array on first use and again after a release. One array serves all scene queries, and
// it is in use from the clear until the candidate loop ends, so a filter callback must not start
// another scene query.
KitArray<CandidateShape>& CandidateScratch()
{
    if (s_CandidateScratch == nullptr)
        s_CandidateScratch = KitNew<KitArray<CandidateShape>>();
    return *s_CandidateScratch;
}

// The world box of objects that meet an actor box, from the broad phase.
void CollectAabbCandidates(btBroadphaseInterface* broadPhase, const btVector3& minimum, const btVector3& maximum, KitArray<CandidateShape>& out)
{
    CandidateCollector collector(out);
    broadPhase->aabbTest(minimum, maximum, collector);
}

void CollectRayCandidates(btBroadphaseInterface* broadPhase, const PxVec3& origin, const PxVec3& dir, PxReal distance, const btVector3& grow,
    KitArray<CandidateShape>& out)
{
    // A caller may pass an enormous distance to mean no limit. The end point is kept at 1e10 so
    // that the squares of its coordinates still fit a float.
    const PxReal length = distance < kBroadPhaseRayLength ? distance : kBroadPhaseRayLength;
    const btVector3 from = ToSolver(origin);
    const btVector3 to = ToSolver(origin + dir * length);
    CandidateCollector collector(out);
    SetRay(collector, from, to);
    // Widening the boxes by the reach of the swept shape lets a sweep be handled as a ray from its
    // centre. A plain ray passes zero.
    broadPhase->rayTest(from, to, collector, -grow, grow);
}

// ---- filtering and delivery -------------------------------------------------------------------

bool PassesFixedFilter(const KitActorCore& actor, const KitShape& shape, const PxQueryFilterData& filterData)
{
    // Shapes that do not take part in scene queries are dropped before any callback is asked.
    if ((shape.m_Flags & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
        return false;
    const PxQueryFlags kind = actor.isDynamic ? PxQueryFlag::eDYNAMIC : PxQueryFlag::eSTATIC;
    if ((filterData.flags & kind) == 0)
        return false;
    const PxFilterData& q = filterData.data;
    // Query data that is entirely zero switches the word test off, so every shape passes it.
    if ((q.word0 | q.word1 | q.word2 | q.word3) != 0)
    {
        const PxFilterData& s = shape.m_QueryFilterData;
        // One common bit in one pair of words is enough. A query word0 of 6 meets a shape word0 of
        // 4 in bit 4 and passes; against 1, with nothing shared in the other words, it fails.
        if (((q.word0 & s.word0) | (q.word1 & s.word1) | (q.word2 & s.word2) | (q.word3 & s.word3)) == 0)
            return false;
    }
    return true;
}

inline PxReal HitDistance(const PxLocationHit& hit)
{
    return hit.distance;
}
// Overlaps have no distance. With 0 for all of them the first block stays, and no touch is dropped
// for lying beyond it.
inline PxReal HitDistance(const PxOverlapHit&)
{
    return 0;
}

// Sorts the hits of one query and hands them to the caller's callback. A query constructs it, asks
// PreFilter for each candidate, passes each tested hit to Add, and ends with one call of Finish on
// every way out.
template<class Hit>
class HitDelivery
{
public:
    HitDelivery(PxHitCallback<Hit>& callback, PxQueryFlags flags) : m_Callback(callback), m_Flags(flags)
    {
        // Clears what an earlier query may have left in a reused callback, so an early Finish
        // reports no hits.
        m_Callback.hasBlock = false;
        m_Callback.nbTouches = 0;
    }
    // The hit type the filters give a candidate (eNONE: drop it).
    PxQueryHitType::Enum PreFilter(PxQueryFilterCallback* filter, const PxFilterData& data, const KitShape& shape, const KitActorCore& actor, PxHitFlags& hitFlags)
    {
        // Without an active pre-filter each candidate that passed the fixed filter blocks.
        if (filter == nullptr || (m_Flags & PxQueryFlag::ePREFILTER) == 0)
            return PxQueryHitType::eBLOCK;
        // The filter gets hitFlags by reference and may change them for this shape, which is why
        // the queries pass a fresh copy for each candidate.
        return filter->preFilter(data, &shape, &actor.owner, hitFlags);
    }
    // Adds one tested hit; false when the query is over.
    bool Add(PxQueryFilterCallback* filter, const PxFilterData& data, const Hit& hit, PxQueryHitType::Enum type)
    {
        // The post-filter sees the finished hit, and its answer replaces that of the pre-filter.
        if (filter != nullptr && (m_Flags & PxQueryFlag::ePOSTFILTER) != 0)
            type = filter->postFilter(data, hit);
        if (type == PxQueryHitType::eNONE)
            return true;
        // The first accepted hit ends the query and is stored as the block, whatever its type. It
        // need not be the nearest.
        if ((m_Flags & PxQueryFlag::eANY_HIT) != 0)
        {
            m_Callback.block = hit;
            m_Callback.hasBlock = true;
            return false;
        }
        // Comes after the test for eNONE, so blocks turn into touches while dropped hits stay
        // dropped.
        if ((m_Flags & PxQueryFlag::eNO_BLOCK) != 0)
            type = PxQueryHitType::eTOUCH;
        if (type == PxQueryHitType::eBLOCK)
        {
            // Keeps the nearest block; of two at the same distance the first one found stays.
            if (!m_Callback.hasBlock || HitDistance(hit) < HitDistance(m_Callback.block))
            {
                m_Callback.block = hit;
                m_Callback.hasBlock = true;
            }
            return true;
        }
        // Joining with true makes the result true whatever push_back returns, so recording a touch
        // does not end the query.
        return m_Touches.push_back(hit) || true;
    }
    // Touches are held back until here because the closest block is known only after all
    // candidates have been tested.
    bool Finish()
    {
        // Touches beyond the closest block are dropped; the rest go out in batches.
        for (const Hit& touch : m_Touches)
        {
            // A touch at exactly the distance of the block is still delivered.
            if (m_Callback.hasBlock && HitDistance(touch) > HitDistance(m_Callback.block))
                continue;
            // The caller gave no room for touches, so there is nowhere to put this one or the
            // following ones.
            if (m_Callback.maxNbTouches == 0 || m_Callback.touches == nullptr)
                break;
            // The full buffer goes out only when another touch needs room. Five touches with a
            // capacity of 2 give two batches here and a last one of 1 below; four give one batch
            // here and the last two below.
            if (m_Callback.nbTouches == m_Callback.maxNbTouches)
            {
                if (!m_Callback.processTouches(m_Callback.touches, m_Callback.nbTouches))
                {
                    // Remembers that the callback asked to stop, so that the batch it has just
                    // seen is not sent again below.
                    m_Stopped = true;
                    break;
                }
                m_Callback.nbTouches = 0;
            }
            m_Callback.touches[m_Callback.nbTouches++] = touch;
        }
        // nbTouches is not reset after this last batch, so a caller that reads the buffer after
        // the query still finds it there.
        if (!m_Stopped && m_Callback.nbTouches > 0)
            m_Callback.processTouches(m_Callback.touches, m_Callback.nbTouches);
        m_Callback.finalizeQuery();
        m_Touches.clear();
        return m_Callback.hasAnyHits();
    }

private:
    PxHitCallback<Hit>& m_Callback;
    PxQueryFlags m_Flags;
    KitArray<Hit> m_Touches;
    bool m_Stopped = false;
};

PxBounds3 SolverBounds(const btCollisionShape* shape, const PxTransform& pose)
{
    btVector3 minimum, maximum;
    shape->getAabb(ToSolver(pose), minimum, maximum);
    return PxBounds3(FromSolver(minimum), FromSolver(maximum));
}
}

// ---------------------------------------------------------------------------------------------
// Scene queries

bool KitScene::raycast(const PxVec3& origin, const PxVec3& unitDir, PxReal distance, PxRaycastCallback& hitCall, PxHitFlags hitFlags,
    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*) const
{
    HitDelivery<PxRaycastHit> delivery(hitCall, filterData.flags);
    // Written as a negated comparison so that a NaN distance is rejected along with negative ones.
    // Bad input still goes through Finish, which completes the callback with no hits.
    if (!origin.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return delivery.Finish();
    KitArray<CandidateShape>& candidates = CandidateScratch();
    candidates.clear();
    CollectRayCandidates(m_BroadPhase, origin, unitDir, distance, btVector3(0, 0, 0), candidates);
    for (const CandidateShape& candidate : candidates)
    {
        if (!PassesFixedFilter(*candidate.actor, *candidate.shape, filterData))
            continue;
        PxHitFlags flags = hitFlags;
        // Asked before the exact test, so a shape the filter drops costs no geometry work.
        const PxQueryHitType::Enum type = delivery.PreFilter(filterCall, filterData.data, *candidate.shape, *candidate.actor, flags);
        if (type == PxQueryHitType::eNONE)
            continue;
        PxRaycastHit hit;
        // Each candidate is tested over the full distance. Touches and blocks come in no order of
        // distance, and Finish cuts the touches at the closest block.
        if (!RayGeometry(origin, unitDir, candidate.shape->m_Geometry, GetShapeWorldPose(*candidate.shape), distance, flags, hit))
            continue;
        hit.actor = &candidate.actor->owner;
        hit.shape = candidate.shape;
        if (!delivery.Add(filterCall, filterData.data, hit, type))
            break;
    }
    return delivery.Finish();
}

bool KitScene::sweep(const PxGeometry& geometry, const PxTransform& pose, const PxVec3& unitDir, PxReal distance, PxSweepCallback& hitCall,
    PxHitFlags hitFlags, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*, PxReal) const
{
    HitDelivery<PxSweepHit> delivery(hitCall, filterData.flags);
    QueryShape query(geometry);
    const btConvexShape* convex = query.Convex();
    // Only a convex shape can be swept. The delivery was made before this check, so a query that
    // is turned away still ends with a completed, empty result.
    if (convex == nullptr || !pose.p.isFinite() || !unitDir.isFinite() || !(distance >= 0))
        return delivery.Finish();
    btVector3 minimum, maximum;
    convex->getAabb(btTransform(ToSolver(pose.q), btVector3(0, 0, 0)), minimum, maximum);
    // The furthest reach from the shape's position on either side of each axis. Bounds from (-1,
    // -2, -1) to (3, 2, 1) give (3, 2, 1), which covers both sides.
    btVector3 grow = maximum.absolute();
    grow.setMax(minimum.absolute());
    KitArray<CandidateShape>& candidates = CandidateScratch();
    candidates.clear();
    CollectRayCandidates(m_BroadPhase, pose.p, unitDir, distance, grow, candidates);
    for (const CandidateShape& candidate : candidates)
    {
        if (!PassesFixedFilter(*candidate.actor, *candidate.shape, filterData))
            continue;
        const btCollisionShape* target = candidate.shape->m_SolverShape;
        const bool triangles = candidate.shape->m_Geometry.getType() == PxGeometryType::eTRIANGLEMESH;
        // The remaining tests need a convex target or a triangle mesh. Other shapes are passed
        // over before the pre-filter, so the callback does not hear of them.
        if (!target->isConvex() && !triangles)
            continue;
        PxHitFlags flags = hitFlags;
        const PxQueryHitType::Enum type = delivery.PreFilter(filterCall, filterData.data, *candidate.shape, *candidate.actor, flags);
        if (type == PxQueryHitType::eNONE)
            continue;
        PxSweepHit hit;
        const PxTransform targetPose = GetShapeWorldPose(*candidate.shape);
        if (triangles)
        {
            if (!SweepTriangleMesh(convex, pose, unitDir, distance, candidate.shape->m_Geometry.triangleMesh(), targetPose, flags, hit))
                continue;
        }
        else
        {
            if (!ConvexSweep(convex, pose, unitDir, distance, static_cast<const btConvexShape*>(target), targetPose, flags, hit))
                continue;
            // A convex target is hit as a whole, so no face is named; a mesh hit already carries
            // its triangle's index.
            hit.faceIndex = 0xFFFFFFFFu;
        }
        hit.actor = &candidate.actor->owner;
        hit.shape = candidate.shape;
        hit.flags = flags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
        if (!delivery.Add(filterCall, filterData.data, hit, type))
            break;
    }
    return delivery.Finish();
}

bool KitScene::overlap(const PxGeometry& geometry, const PxTransform& pose, PxOverlapCallback& hitCall, const PxQueryFilterData& filterData,
    PxQueryFilterCallback* filterCall) const
{
    HitDelivery<PxOverlapHit> delivery(hitCall, filterData.flags);
    QueryShape query(geometry);
    const btConvexShape* convex = query.Convex();
    if (convex == nullptr || !pose.p.isFinite())
        return delivery.Finish();
    const btTransform queryTransform = ToSolver(pose);
    btVector3 minimum, maximum;
    convex->getAabb(queryTransform, minimum, maximum);
    KitArray<CandidateShape>& candidates = CandidateScratch();
    candidates.clear();
    // The box of the query shape in its pose picks the candidates, and the tests below decide on
    // the shapes themselves.
    CollectAabbCandidates(m_BroadPhase, minimum, maximum, candidates);
    for (const CandidateShape& candidate : candidates)
    {
        if (!PassesFixedFilter(*candidate.actor, *candidate.shape, filterData))
            continue;
        const btCollisionShape* target = candidate.shape->m_SolverShape;
        const bool triangles = candidate.shape->m_Geometry.getType() == PxGeometryType::eTRIANGLEMESH;
        if (!target->isConvex() && !triangles)
            continue;
        // An overlap measures nothing that hit flags could select. The variable is there because
        // PreFilter takes the flags by reference.
        PxHitFlags flags = 0;
        const PxQueryHitType::Enum type = delivery.PreFilter(filterCall, filterData.data, *candidate.shape, *candidate.actor, flags);
        if (type == PxQueryHitType::eNONE)
            continue;
        const PxTransform targetPose = GetShapeWorldPose(*candidate.shape);
        const bool overlaps = triangles ? OverlapTriangleMesh(convex, queryTransform, candidate.shape->m_Geometry.triangleMesh(), targetPose)
                                        : ConvexOverlap(convex, queryTransform, static_cast<const btConvexShape*>(target), ToSolver(targetPose));
        if (!overlaps)
            continue;
        PxOverlapHit hit;
        hit.actor = &candidate.actor->owner;
        hit.shape = candidate.shape;
        if (!delivery.Add(filterCall, filterData.data, hit, type))
            break;
    }
    return delivery.Finish();
}

// ---------------------------------------------------------------------------------------------
// Geometry queries

PxU32 PxGeometryQuery::raycast(const PxVec3& origin, const PxVec3& unitDir, const PxGeometry& geometry, const PxTransform& pose, PxReal maxDist,
    PxHitFlags hitFlags, PxU32 maxHits, PxRaycastHit* rayHits)
{
    // The single hit needs one slot, so without a buffer there is nothing to report.
    if (maxHits == 0 || rayHits == nullptr)
        return 0;
    // Writes at most one hit, to the first slot, however large maxHits is.
    return RayGeometry(origin, unitDir, PxGeometryHolder(geometry), pose, maxDist, hitFlags, rayHits[0]) ? 1 : 0;
}

bool PxGeometryQuery::sweep(const PxVec3& unitDir, PxReal maxDist, const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1,
    const PxTransform& pose1, PxSweepHit& sweepHit, PxHitFlags hitFlags, PxReal)
{
    QueryShape a(geometry0), b(geometry1);
    // The swept geometry must be convex; a triangle mesh is accepted only as the second geometry.
    if (a.Convex() == nullptr)
        return false;
    // A mesh is recognised by its type, which is also what makes the cast to the mesh geometry
    // valid.
    if (geometry1.getType() == PxGeometryType::eTRIANGLEMESH)
    {
        if (!SweepTriangleMesh(a.Convex(), pose0, unitDir, maxDist, static_cast<const PxTriangleMeshGeometry&>(geometry1), pose1, hitFlags, sweepHit))
            return false;
    }
    else if (b.Convex() == nullptr || !ConvexSweep(a.Convex(), pose0, unitDir, maxDist, b.Convex(), pose1, hitFlags, sweepHit))
        return false;
    sweepHit.flags = hitFlags & (PxHitFlag::ePOSITION | PxHitFlag::eNORMAL | PxHitFlag::eDISTANCE);
    // For a start overlap of depth 0.2 the distance becomes -0.2 and the normal the direction that
    // leads out. If no penetration is found, the hit keeps distance 0 and the normal against the
    // sweep.
    if (sweepHit.distance == 0 && (hitFlags & PxHitFlag::eMTD) != 0)
    {
        // The way out of the start overlap: the distance is the negative depth.
        PxVec3 direction;
        PxReal depth;
        if (computePenetration(direction, depth, geometry0, pose0, geometry1, pose1))
        {
            sweepHit.distance = -depth;
            sweepHit.normal = direction;
        }
    }
    return true;
}

bool PxGeometryQuery::overlap(const PxGeometry& geometry0, const PxTransform& pose0, const PxGeometry& geometry1, const PxTransform& pose1)
{
    QueryShape a(geometry0), b(geometry1);
    // The first geometry has to be convex and only the second may be a triangle mesh, so swapping
    // the arguments can change the answer.
    if (a.Convex() == nullptr)
        return false;
    if (geometry1.getType() == PxGeometryType::eTRIANGLEMESH)
        return OverlapTriangleMesh(a.Convex(), ToSolver(pose0), static_cast<const PxTriangleMeshGeometry&>(geometry1), pose1);
    if (b.Convex() == nullptr)
        return false;
    return ConvexOverlap(a.Convex(), ToSolver(pose0), b.Convex(), ToSolver(pose1));
}

bool PxGeometryQuery::computePenetration(PxVec3& direction, PxReal& depth, const PxGeometry& geometry0, const PxTransform& pose0,
    const PxGeometry& geometry1, const PxTransform& pose1)
{
    QueryShape a(geometry0), b(geometry1);
    // On every false return direction and depth keep whatever the caller had in them.
    if (a.Convex() == nullptr)
        return false;
    const btTransform ta = ToSolver(pose0);
    if (geometry1.getType() == PxGeometryType::eTRIANGLEMESH)
        return PenetrationTriangleMesh(a.Convex(), ta, static_cast<const PxTriangleMeshGeometry&>(geometry1), pose1, direction, depth);
    if (b.Convex() == nullptr)
        return false;
    return ConvexPenetration(a.Convex(), ta, b.Convex(), ToSolver(pose1), direction, depth);
}

// Clamps the point to the geometry in the geometry's frame and measures how far it moved. A point
// inside does not move, so the distance is 0.
PxReal PxGeometryQuery::pointDistance(const PxVec3& point, const PxGeometry& geometry, const PxTransform& pose, PxVec3* closestPoint)
{
    const PxVec3 local = pose.transformInv(point);
    PxVec3 closest = local;
    switch (geometry.getType())
    {
        case PxGeometryType::eSPHERE:
        {
            const PxReal radius = static_cast<const PxSphereGeometry&>(geometry).radius;
            const PxReal length = local.magnitude();
            // For radius 2 and a local point (0, 5, 0) the scale is 0.4, which gives (0, 2, 0) and
            // a distance of 3. The test also keeps a point at the centre away from a division by
            // zero.
            if (length > radius)
                closest = local * (radius / length);
            break;
        }
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = static_cast<const PxBoxGeometry&>(geometry).halfExtents;
            // Each axis is clamped on its own. With half extents of 1 the point (3, 0.5, -2) goes
            // to (1, 0.5, -1), about 2.24 away.
            for (int axis = 0; axis < 3; ++axis)
                closest[axis] = local[axis] < -h[axis] ? -h[axis] : (local[axis] > h[axis] ? h[axis] : local[axis]);
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxCapsuleGeometry& capsule = static_cast<const PxCapsuleGeometry&>(geometry);
            // Finds the nearest point on the inner segment; from there the capsule behaves like a
            // sphere around that point.
            const PxReal x = local.x < -capsule.halfHeight ? -capsule.halfHeight : (local.x > capsule.halfHeight ? capsule.halfHeight : local.x);
            const PxVec3 axisPoint(x, 0, 0);
            const PxVec3 offset = local - axisPoint;
            const PxReal length = offset.magnitude();
            if (length > capsule.radius)
                closest = axisPoint + offset * (capsule.radius / length);
            break;
        }
        default:
        {
            // Other convex geometries go through the solver, with the point as a sphere of radius
            // 0. Geometries without a convex solver shape give 0.
            QueryShape shape(geometry);
            if (shape.Convex() == nullptr)
                return 0;
            btGjkEpaSolver2::sResults results;
            const btScalar distance = btGjkEpaSolver2::SignedDistance(ToSolver(point), 0, shape.Convex(), ToSolver(pose), results);
            // In this branch closestPoint is written only for a positive distance, while the
            // primitives above write it for a point inside too.
            if (distance <= 0)
                return 0;
            if (closestPoint != nullptr)
                *closestPoint = FromSolver(results.witnesses[1]);
            return PxReal(distance);
        }
    }
    const PxReal distance = (local - closest).magnitude();
    if (closestPoint != nullptr)
        *closestPoint = pose.transform(closest);
    return distance;
}

PxBounds3 PxGeometryQuery::getWorldBounds(const PxGeometry& geometry, const PxTransform& pose, PxReal inflation)
{
    QueryShape shape(geometry);
    // Without a solver shape the bounds shrink to the single point of the pose.
    if (shape.shape == nullptr)
        return PxBounds3(pose.p, pose.p);
    const PxBounds3 bounds = SolverBounds(shape.shape, pose);
    const PxVec3 centre = bounds.getCenter();
    // The inflation is a factor about the centre, not a margin: 1 leaves the bounds as they are,
    // and 1.5 turns an extent of 2 into 3.
    const PxVec3 extents = bounds.getExtents() * inflation;
    return PxBounds3(centre - extents, centre + extents);
}

// ---------------------------------------------------------------------------------------------
// Sweeps of a body's own shapes

bool PxRigidBodyExt::linearSweepSingle(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
    PxSweepHit& closestHit, PxU32& shapeIndex, const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*, PxReal inflation)
{
    // Sweeps the body's shapes one after another through the scene and keeps the nearest block.
    // Nothing here leaves out the body itself, so the filter has to drop its own shapes.
    bool found = false;
    const PxU32 count = body.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        if (shape == nullptr || (shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
            continue;
        // Has no room for touches, since only the block counts. A fresh one for each shape keeps
        // the results apart.
        PxSweepBuffer buffer;
        const PxTransform pose = body.getGlobalPose() * shape->getLocalPose();
        // closestHit is compared only once found is set, so its incoming value does not matter,
        // and it stays untouched if nothing blocks.
        if (scene.sweep(shape->getGeometry().any(), pose, unitDir, distance, buffer, outputFlags, filterData, filterCall, nullptr, inflation) &&
            buffer.hasBlock && (!found || buffer.block.distance < closestHit.distance))
        {
            closestHit = buffer.block;
            // The index counts all shapes of the body, including those skipped above, so it can be
            // passed to getShapes.
            shapeIndex = i;
            found = true;
        }
    }
    return found;
}

PxI32 PxRigidBodyExt::linearSweepMultiple(PxRigidBody& body, PxScene& scene, const PxVec3& unitDir, PxReal distance, PxHitFlags outputFlags,
    PxSweepHit* touchHitBuffer, PxU32* touchHitShapeIndices, PxU32 touchHitBufferSize, PxSweepHit& block, PxI32& blockingShapeIndex, bool& overflow,
    const PxQueryFilterData& filterData, PxQueryFilterCallback* filterCall, const void*, PxReal inflation)
{
    overflow = false;
    // -1 means that nothing blocks yet, and it is what the caller sees if that remains so.
    blockingShapeIndex = -1;
    PxU32 written = 0;
    // Touches of every shape are collected first, so that they can be cut at the closest block.
    struct Collector final : PxSweepCallback
    {
        // The base gets only the address of storage, which is constructed after it.
        Collector() : PxSweepCallback(storage, kKitEventBatchSize) {}
        bool processTouches(const PxSweepHit* hits, PxU32 count) override
        {
            // The hits are copied out because the next batch reuses the same storage.
            for (PxU32 i = 0; i < count; ++i)
                collected.push_back(hits[i]);
            return true;
        }
        PxSweepHit storage[kKitEventBatchSize];
        KitArray<PxSweepHit> collected;
    };
    // Runs parallel to touchShapes: the same index gives a touch and the body shape that produced
    // it.
    KitArray<PxSweepHit> touches;
    KitArray<PxU32> touchShapes;
    const PxU32 count = body.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        if (shape == nullptr || (shape->getFlags() & PxShapeFlag::eSCENE_QUERY_SHAPE) == 0)
            continue;
        Collector collector;
        const PxTransform pose = body.getGlobalPose() * shape->getLocalPose();
        scene.sweep(shape->getGeometry().any(), pose, unitDir, distance, collector, outputFlags, filterData, filterCall, nullptr, inflation);
        // Keeps the nearest block over all shapes. block is read only once an index has been set.
        if (collector.hasBlock && (blockingShapeIndex < 0 || collector.block.distance < block.distance))
        {
            block = collector.block;
            blockingShapeIndex = PxI32(i);
        }
        for (const PxSweepHit& hit : collector.collected)
        {
            touches.push_back(hit);
            touchShapes.push_back(i);
        }
    }
    // Each shape's touches were cut at its own block, but another shape may block sooner. If shape
    // 0 touches at 4 and blocks at 5 while shape 1 blocks at 3, the body stops at 3 and the touch
    // at 4 is dropped.
    for (PxU32 i = 0; i < touches.size(); ++i)
    {
        if (blockingShapeIndex >= 0 && touches[i].distance > block.distance)
            continue;
        // Checked after the distance test, so a buffer that is exactly full is no overflow; it
        // takes one more touch that would count.
        if (written == touchHitBufferSize)
        {
            overflow = true;
            break;
        }
        touchHitBuffer[written] = touches[i];
        if (touchHitShapeIndices != nullptr)
            touchHitShapeIndices[written] = touchShapes[i];
        ++written;
    }
    // On overflow the count is replaced by -1, but the buffer is filled up to its size, and the
    // block and its index are still valid.
    return overflow ? -1 : PxI32(written);
}

void ReleaseQueryScratch()
{
    KitDelete(s_CandidateScratch);
    // Cleared so that a later query makes a new array instead of using the deleted one.
    s_CandidateScratch = nullptr;
}
