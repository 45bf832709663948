#include "Modules/Physics/Kit/Bullet/BulletReferenceWorld.h"

#include <BulletCollision/BroadphaseCollision/btAxisSweep3.h>
#include <BulletCollision/CollisionDispatch/btCollisionDispatcher.h>
#include <BulletCollision/CollisionDispatch/btDefaultCollisionConfiguration.h>
#include <BulletCollision/CollisionShapes/btBoxShape.h>
#include <BulletDynamics/ConstraintSolver/btSequentialImpulseConstraintSolver.h>
#include <BulletDynamics/Dynamics/btDiscreteDynamicsWorld.h>
#include <BulletDynamics/Dynamics/btRigidBody.h>

#include <vector>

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

    Impl()
    {
        world.setGravity(btVector3(0, -9.81f, 0));
        world.getSolverInfo().m_numIterations = 10;
    }
    ~Impl()
    {
        for (auto& body : bodies)
            world.removeRigidBody(body.get());
        for (auto& object : statics)
            world.removeCollisionObject(object.get());
    }
    btBoxShape* Shape(const PxVec3& halfExtents)
    {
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
    m_Impl->world.addCollisionObject(object.get(), btBroadphaseProxy::StaticFilter, btBroadphaseProxy::AllFilter ^ btBroadphaseProxy::StaticFilter);
    m_Impl->statics.push_back(std::move(object));
}

void BulletReferenceWorld::AddDynamicBox(const PxVec3& centre, const PxVec3& halfExtents, float mass)
{
    btBoxShape* shape = m_Impl->Shape(halfExtents);
    btVector3 inertia;
    shape->calculateLocalInertia(mass, inertia);
    btRigidBody::btRigidBodyConstructionInfo info(mass, nullptr, shape, inertia);
    info.m_startWorldTransform = btTransform(btQuaternion::getIdentity(), btVector3(centre.x, centre.y, centre.z));
    m_Impl->bodies.push_back(std::make_unique<btRigidBody>(info));
    m_Impl->world.addRigidBody(m_Impl->bodies.back().get());
}

void BulletReferenceWorld::Step(float dt)
{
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
    hitDistance = callback.m_closestHitFraction * distance;
    return true;
}
