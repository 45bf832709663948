// The kit's rigid-body helpers: mass, centre of mass and principal inertia from the shapes, forces
// applied away from the centre of mass, and point velocities.
#include "Modules/Physics/Kit/Bullet/BulletKitObjects.h"
#include "Modules/Physics/Kit/Bullet/BulletMeshes.h"

#include <LinearMath/btMatrix3x3.h>
#include <LinearMath/btTransform.h>

#include "Modules/Physics/Kit/Bullet/BulletConversions.h"

#include <cmath>

namespace
{
// Sums a body's shapes into one mass, centre and inertia about the actor origin, moves the inertia
// to the centre of mass, diagonalises it and writes the results to the body. Both mass entry
// points share this path: one sums with the caller's density, the other with density 1 and then
// rescales to the wanted mass. If no usable sum comes out, they write fallback values and return
// false. The force entry points bring their arguments to world space and share one helper. That
// helper and the point velocity read the centre of mass stored on the body, so a mass update
// changes their later results.
constexpr PxReal kPi = 3.14159265358979f;

struct MassProperties
{
    PxReal mass = 0;
    // Holds the mass-weighted sum of shape centres while shapes are being added; it is a position
    // only after ComputeMassProperties has divided it by the mass.
    PxVec3 centre;
    // About the actor origin, in the actor frame.
    btMatrix3x3 inertia = btMatrix3x3(0, 0, 0, 0, 0, 0, 0, 0, 0);
};

// A geometry's volume, centre and inertia per unit density about that centre, in the shape's
// frame; false for kinds without a volume of their own here (triangle meshes, planes).
bool GeometryMass(const PxGeometryHolder& geometry, PxReal& volume, PxVec3& centre, btMatrix3x3& inertia)
{
    centre = PxVec3(0, 0, 0);
    PxVec3 diagonal;
    switch (geometry.getType())
    {
        case PxGeometryType::eBOX:
        {
            const PxVec3 h = geometry.box().halfExtents;
            volume = 8.0f * h.x * h.y * h.z;
            // Half extents (1, 2, 3) give volume 48 and a diagonal of (13, 10, 5) * 16 = (208,
            // 160, 80).
            diagonal = PxVec3(h.y * h.y + h.z * h.z, h.x * h.x + h.z * h.z, h.x * h.x + h.y * h.y) * (volume / 3.0f);
            break;
        }
        case PxGeometryType::eSPHERE:
        {
            const PxReal r = geometry.sphere().radius;
            volume = 4.0f / 3.0f * kPi * r * r * r;
            diagonal = PxVec3(0.4f * volume * r * r);
            break;
        }
        case PxGeometryType::eCAPSULE:
        {
            const PxReal r = geometry.capsule().radius;
            const PxReal h = geometry.capsule().halfHeight;
            const PxReal cylinder = kPi * r * r * 2.0f * h;
            const PxReal caps = 4.0f / 3.0f * kPi * r * r * r;
            volume = cylinder + caps;
            const PxReal axial = cylinder * r * r * 0.5f + caps * 0.4f * r * r;
            // The capsule's axis is x. Each half ball has its centroid 3/8 r beyond the cylinder's
            // end, so moving its inertia to the capsule's centre adds h * h + 0.75 * h * r per
            // unit mass to the ball's own 0.4 * r * r.
            const PxReal across = cylinder * (r * r * 0.25f + (2.0f * h) * (2.0f * h) / 12.0f) + caps * (0.4f * r * r + h * h + 0.75f * h * r);
            diagonal = PxVec3(axial, across, across);
            break;
        }
        case PxGeometryType::eCONVEXMESH:
        {
            const PxConvexMeshGeometry& convex = geometry.convexMesh();
            if (!convex.isValid())
                return false;
            PxReal covariance[9];
            static_cast<const KitConvexMesh*>(convex.convexMesh)->ScaledMass(convex.scale, volume, centre, covariance);
            if (!(volume > 0))
                return false;
            const PxReal trace = covariance[0] + covariance[4] + covariance[8];
            // Inertia is the trace on the diagonal minus the covariance: a diagonal covariance of
            // (1, 2, 3) has trace 6 and gives (5, 4, 3).
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 3; ++c)
                    inertia[r][c] = (r == c ? trace : 0.0f) - covariance[r * 3 + c];
            return true;
        }
        default:
            return false;
    }
    inertia = btMatrix3x3(diagonal.x, 0, 0, 0, diagonal.y, 0, 0, 0, diagonal.z);
    return true;
}

bool ComputeMassProperties(PxRigidBody& body, PxReal density, bool includeNonSimShapes, MassProperties& out)
{
    const PxU32 count = body.getNbShapes();
    for (PxU32 i = 0; i < count; ++i)
    {
        PxShape* shape = nullptr;
        body.getShapes(&shape, 1, i);
        if (shape == nullptr)
            continue;
        const PxShapeFlags flags = shape->getFlags();
        // Triggers are left out even when includeNonSimShapes is set.
        if ((flags & PxShapeFlag::eTRIGGER_SHAPE) != 0)
            continue;
        if ((flags & PxShapeFlag::eSIMULATION_SHAPE) == 0 && !includeNonSimShapes)
            continue;
        PxReal volume;
        PxVec3 centre;
        btMatrix3x3 inertia;
        // On false the outputs may be unset, so the shape has to be skipped before they are read.
        if (!GeometryMass(shape->getGeometry(), volume, centre, inertia))
            continue;
        const PxReal mass = volume * density;
        const PxTransform local = shape->getLocalPose();
        const btMatrix3x3 rotation(ToSolver(local.q));
        // Turns the tensor from the shape's axes to the actor's. Tensors can be added only when
        // they share both axes and reference point, hence this step and the shift below.
        btMatrix3x3 atOrigin = rotation * (inertia * btScalar(density)) * rotation.transpose();
        // Parallel axes to the actor origin.
        const PxVec3 shapeCentre = local.transform(centre);
        const btVector3 p = ToSolver(shapeCentre);
        const btScalar p2 = p.length2();
        // A mass of 2 centred at (0, 3, 0) adds 18 to the xx and zz entries and nothing to yy.
        for (int r = 0; r < 3; ++r)
            for (int c = 0; c < 3; ++c)
                atOrigin[r][c] += mass * ((r == c ? p2 : 0) - p[r] * p[c]);
        out.inertia = btMatrix3x3(out.inertia[0] + atOrigin[0], out.inertia[1] + atOrigin[1], out.inertia[2] + atOrigin[2]);
        out.centre += shapeCentre * mass;
        out.mass += mass;
    }
    if (out.mass <= 0)
        return false;
    // Masses 1 at x = 0 and 3 at x = 4 sum to 12, and dividing by 4 puts the centre at x = 3.
    out.centre *= 1.0f / out.mass;
    return true;
}

// Applies the properties scaled to the given mass, about the given (or computed) centre.
bool ApplyMassProperties(PxRigidBody& body, const MassProperties& properties, PxReal mass, const PxVec3* massLocalPose)
{
    // The divisor is above zero because callers come here only after ComputeMassProperties
    // succeeded. With density 1 it equals the total volume: volume 4 and a wanted mass of 10 scale
    // the inertia by 2.5.
    const PxReal scale = mass / properties.mass;
    const btVector3 c = ToSolver(massLocalPose != nullptr ? *massLocalPose : properties.centre);
    btMatrix3x3 inertia = properties.inertia;
    const btScalar c2 = c.length2();
    for (int r = 0; r < 3; ++r)
        for (int col = 0; col < 3; ++col)
            inertia[r][col] = (inertia[r][col] - properties.mass * ((r == col ? c2 : 0) - c[r] * c[col])) * scale;
    btMatrix3x3 rotation;
    rotation.setIdentity();
    // Leaves the principal moments on the diagonal of inertia and the principal axes in rotation,
    // which becomes the orientation of the mass frame.
    inertia.diagonalize(rotation, btScalar(1e-9), 32);
    btQuaternion orientation;
    rotation.getRotation(orientation);
    body.setMass(mass);
    body.setCMassLocalPose(PxTransform(FromSolver(c), FromSolver(orientation).getNormalized()));
    const PxVec3 diagonal{PxReal(inertia[0][0]), PxReal(inertia[1][1]), PxReal(inertia[2][2])};
    // Rounding can leave a tiny negative moment for very thin shapes; anything not above zero is
    // written as 0.
    body.setMassSpaceInertiaTensor(PxVec3(diagonal.x > 0 ? diagonal.x : 0, diagonal.y > 0 ? diagonal.y : 0, diagonal.z > 0 ? diagonal.z : 0));
    return true;
}

// Keeps a positive mass from the caller, so a request for 5 still sets 5 with unit inertia. The
// centre-of-mass pose stays as it was.
void FallBack(PxRigidBody& body, PxReal mass, const char* what)
{
    KIT_ERROR(PxErrorCode::eINVALID_PARAMETER, "%s: no shape gives a mass; mass and inertia fall back to 1 and (1, 1, 1)", what);
    body.setMass(mass > 0 ? mass : 1.0f);
    body.setMassSpaceInertiaTensor(PxVec3(1, 1, 1));
}

PxVec3 CentreOfMassWorld(const PxRigidBody& body)
{
    return body.getGlobalPose().transform(body.getCMassLocalPose().p);
}

void AddForceAndTorque(PxRigidBody& body, const PxVec3& force, const PxVec3& worldPoint, PxForceMode::Enum mode, bool wakeup)
{
    // The lever arm runs from the centre of mass, not the actor origin. A force of (0, 10, 0)
    // applied 2 along x from it gives a torque of (0, 0, 20).
    const PxVec3 torque = (worldPoint - CentreOfMassWorld(body)).cross(force);
    body.addForce(force, mode, wakeup);
    body.addTorque(torque, mode, wakeup);
}
}

bool PxRigidBodyExt::updateMassAndInertia(PxRigidBody& body, PxReal density, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    MassProperties properties;
    // Written as a negated comparison so that a NaN density is refused along with zero and
    // negative ones.
    if (!(density > 0) || !ComputeMassProperties(body, density, includeNonSimShapes, properties))
    {
        FallBack(body, 1.0f, "PxRigidBodyExt::updateMassAndInertia");
        return false;
    }
    return ApplyMassProperties(body, properties, properties.mass, massLocalPose);
}

bool PxRigidBodyExt::setMassAndUpdateInertia(PxRigidBody& body, PxReal mass, const PxVec3* massLocalPose, bool includeNonSimShapes)
{
    MassProperties properties;
    if (!(mass > 0) || !ComputeMassProperties(body, 1.0f, includeNonSimShapes, properties))
    {
        FallBack(body, mass, "PxRigidBodyExt::setMassAndUpdateInertia");
        return false;
    }
    return ApplyMassProperties(body, properties, mass, massLocalPose);
}

void PxRigidBodyExt::addForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    AddForceAndTorque(body, force, pos, mode, wakeup);
}

void PxRigidBodyExt::addForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    AddForceAndTorque(body, force, body.getGlobalPose().transform(pos), mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    // The force is a direction, so it is only rotated; the point is already in world space.
    AddForceAndTorque(body, body.getGlobalPose().q.rotate(force), pos, mode, wakeup);
}

void PxRigidBodyExt::addLocalForceAtLocalPos(PxRigidBody& body, const PxVec3& force, const PxVec3& pos, PxForceMode::Enum mode, bool wakeup)
{
    const PxTransform pose = body.getGlobalPose();
    AddForceAndTorque(body, pose.q.rotate(force), pose.transform(pos), mode, wakeup);
}

PxVec3 PxRigidBodyExt::getVelocityAtPos(const PxRigidBody& body, const PxVec3& pos)
{
    // Spin adds angular velocity cross lever arm: (0, 0, 2) at a point 3 along x from the centre
    // of mass adds (0, 6, 0).
    return body.getLinearVelocity() + body.getAngularVelocity().cross(pos - CentreOfMassWorld(body));
}
