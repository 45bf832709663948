/*
 * Builds a plain Bullet world of boxes and hinge chains, steps it and answers ray and capsule
 * queries. The methods that add objects hand raw pointers to the world and keep the ownership in
 * the vectors of Impl, whose destructor takes everything out of the world again. Step moves the
 * bodies, UpdateBounds refreshes the bounding boxes, and the two queries turn Bullet's hit
 * fraction back into a distance. BuildMeshShapes stands apart: it needs no world and works on the
 * caller's arrays alone.
 */
#include "Modules/Physics/Kit/Bullet/BulletReferenceWorld.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletCollision/CollisionShapes/btBvhTriangleMeshShape.h>
#include <BulletCollision/CollisionShapes/btCapsuleShape.h>
#include <BulletCollision/CollisionShapes/btTriangleIndexVertexArray.h>
#include <BulletDynamics/ConstraintSolver/btHingeConstraint.h>
#include <LinearMath/btConvexHullComputer.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <vector>

// The members are declared in order of need: the dispatcher takes the configuration, the world
// takes the four parts above it. The vectors come after the world and are destroyed before it, so
// the destructor body has to empty the world first.
struct BulletReferenceWorld::Impl
{
    btDefaultCollisionConfiguration configuration;
    btCollisionDispatcher dispatcher{&configuration};
    bt32BitAxisSweep3 broadPhase{btVector3(-100000, -100000, -100000), btVector3(100000, 100000, 100000), 32768};
    btSequentialImpulseConstraintSolver solver;
    btDiscreteDynamicsWorld world{&dispatcher, &broadPhase, &solver, &configuration};
    std::vector<std::unique_ptr<btBoxShape>> shapes;
    std::vector<std::unique_ptr<btRigidBody>> bodies;
    std::vector<std::unique_ptr<btCollisionObject>> statics;
    std::vector<std::unique_ptr<btTypedConstraint>> constraints;

    Impl()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
    }
    ~Impl()
    {
        // Constraints go first because they refer to bodies. Removal only makes the world forget
        // the raw pointers; the vectors delete the objects afterwards.
        for (auto& constraint : constraints)
            world.removeConstraint(constraint.get());
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        for (auto& object : statics)
            world.removeCollisionObject(object.get());
    }
    btBoxShape* Shape(const PxVec3& halfExtents)
    {
        // The vector owns the box and the raw pointer stays good as long as Impl does: growing the
        // vector moves the unique_ptr, not the box.
        shapes.push_back(std::make_unique<btBoxShape>(btVector3(halfExtents.x, halfExtents.y, halfExtents.z)));
        return shapes.back().get();
    }
};

BulletReferenceWorld::BulletReferenceWorld() : m_Impl(std::make_unique<Impl>()) {}
BulletReferenceWorld::~BulletReferenceWorld() = default;

void BulletReferenceWorld::AddStaticBox(const PxVec3& centre, const PxVec3& halfExtents)
{
    auto object = std::make_unique<btCollisionObject>();
    object->setCollisionShape(m_Impl->Shape(halfExtents));
    object->setWorldTransform(btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z)));
    // The mask is every group but the static one, so two static boxes make no pair.
    m_Impl->world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    m_Impl->statics.push_back(std::move(object));
}

void BulletReferenceWorld::AddDynamicBox(const PxVec3& centre, const PxVec3& halfExtents, float mass)
{
    btBoxShape* shape = m_Impl->Shape(halfExtents);
    btVector3 inertia;
    // A rigid body does not work out its inertia from mass and shape by itself, so it is computed
    // here and passed in.
    shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z));
    m_Impl->bodies.push_back(std::make_unique<btRigidBody>(info));
    m_Impl->world.addRigidBody(m_Impl->bodies.back().get());
}

void BulletReferenceWorld::Step(float dt)
{
    // With zero sub-steps allowed, Bullet takes dt as one step instead of saving up time for fixed
    // ones.
    m_Impl->world.stepSimulation(dt, 0, dt);
}

void BulletReferenceWorld::UpdateBounds()
{
    m_Impl->world.updateAabbs();
}

bool BulletReferenceWorld::Raycast(const PxVec3& origin, const PxVec3& direction, float distance, float& hitDistance)
{
    const btVector3 from(origin.x, origin.y, origin.z);
    const btVector3 to = from + btVector3(direction.x, direction.y, direction.z) * distance;
    btCollisionWorld::ClosestRayResultCallback callback(from, to);
    m_Impl->world.rayTest(from, to, callback);
    if (!callback.hasHit())
        return false;
    // The fraction runs from 0 at the origin to 1 at the end of the segment: 0.25 over a distance
    // of 50 gives 12.5. On a miss hitDistance keeps its old value.
    hitDistance = callback.m_closestHitFraction * distance;
    return true;
}

void BulletReferenceWorld::AddHingeChains(int chains, int links)
{
    for (int chain = 0; chain < chains; ++chain)
    {
        btRigidBody* above = nullptr;
        for (int link = 0; link < links; ++link)
        {
            // Ten chains make a row, three units apart, and links go down by one unit. Chain 23,
            // link 2 lands at x = 9, y = 28, z = 6.
            const PxVec3 centre(float(chain % 10) * 3.0f, 30.0f - float(link), float(chain / 10) * 3.0f);
            AddDynamicBox(centre, PxVec3(0.2f, 0.5f, 0.2f), 1.0f);
            btRigidBody* body = m_Impl->bodies.back().get();
            btHingeConstraint* hinge = nullptr;
            // The pivot is the top of the link: its own (0, 0.5, 0), the bottom of the link above.
            if (above == nullptr)
                hinge = new btHingeConstraint(*body, btVector3(0, 0.5f, 0), btVector3(0, 0, 1));
            else
                hinge = new btHingeConstraint(*body, *above, btVector3(0, 0.5f, 0), btVector3(0, -0.5f, 0), btVector3(0, 0, 1), btVector3(0, 0, 1));
            m_Impl->constraints.emplace_back(hinge);
            // The flag turns off collision between the two joined bodies, whose boxes meet face to
            // face at the pivot.
            m_Impl->world.addConstraint(hinge, true);
            // Swinging, so that no link comes to rest during the measurement.
            body->setLinearVelocity(btVector3(1, 0, 0));
            above = body;
        }
    }
}

bool BulletReferenceWorld::SweepCapsule(float radius, float halfHeight, const PxVec3& from, const PxVec3& direction, float distance, float& hitDistance)
{
    // Bullet wants the full distance between the cap centres, hence the doubling.
    btCapsuleShape capsule(radius, 2 * halfHeight);
    const btTransform start(btQuaternion::getIdentity(), btVector3(from.x, from.y, from.z));
    const btTransform end(btQuaternion::getIdentity(), btVector3(from.x, from.y, from.z) + btVector3(direction.x, direction.y, direction.z) * distance);
    btCollisionWorld::ClosestConvexResultCallback callback(start.getOrigin(), end.getOrigin());
    m_Impl->world.convexSweepTest(&capsule, start, end, callback);
    if (!callback.hasHit())
        return false;
    hitDistance = callback.m_closestHitFraction * distance;
    return true;
}

int BulletReferenceWorld::BuildMeshShapes(const float* positions, int vertexCount, const uint32_t* indices, int indexCount)
{
    btIndexedMesh part;
    // Three indices make a triangle, so 36 give 12; a remainder is dropped by the division.
    part.m_numTriangles = indexCount / 3;
    part.m_triangleIndexBase = reinterpret_cast<const unsigned char*>(indices);
    part.m_triangleIndexStride = 3 * sizeof(uint32_t);
    part.m_numVertices = vertexCount;
    part.m_vertexBase = reinterpret_cast<const unsigned char*>(positions);
    part.m_vertexStride = 3 * sizeof(float);
    part.m_indexType = PHY_INTEGER;
    part.m_vertexType = PHY_FLOAT;
    btTriangleIndexVertexArray arrays;
    arrays.addIndexedMesh(part, PHY_INTEGER);
    // The tree reads the triangles through arrays, which points into the caller's buffers, so both
    // have to outlive it. The last flag builds the tree right here.
    btBvhTriangleMeshShape tree(&arrays, true, true);
    btConvexHullComputer hull;
    hull.compute(positions, 3 * sizeof(float), vertexCount, 0, 0);
    return hull.vertices.size();
}
