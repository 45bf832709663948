/*
 * Bounces an emitter's particles off whatever a physics raycast hits, and supplies the component's
 * type functions, defaults and stored form. Static initialisers put the update into the companion
 * table of the legacy particles. The update traces each particle's last step in world space,
 * writes the bounce back in the emitter's space, then takes energy and removes particles that are
 * spent or too slow. In between it may message both game objects, and since handlers can destroy
 * anything, objects are then found again by instance id.
 */
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"

#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Math/Ray.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/ParticleCollisionMessage.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cmath>
#include <type_traits>

namespace
{
// The constant exists only so that its initialiser runs the call before main.
const bool s_ColliderFunctions =
    SetEngineClassFunctions(kTypeRecordWorldParticleCollider, ProduceEngineObject<WorldParticleCollider>, sizeof(WorldParticleCollider), nullptr, nullptr, nullptr);

void UpdateColliderCompanion(Component& collider, ParticleEmitter& emitter, float deltaTime)
{
    // The cast is unchecked: the component passed in must be a WorldParticleCollider.
    static_cast<WorldParticleCollider&>(collider).UpdateParticleCollider(emitter, deltaTime);
}

const bool s_Companion = [] {
    GetLegacyParticleCompanions().updateCollider = UpdateColliderCompanion;
    return true;
}();

// The game object of a live component of this instance id, or null.
GameObject* GameObjectOf(int32_t componentID)
{
    // Id 0 stands for no component. The type is checked before the cast, as an id can belong to an
    // object that is not a component.
    Object* object = componentID != 0 ? FindObjectByInstanceID(componentID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordComponent))
        return nullptr;
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

void SendCollision(GameObject& receiver, GameObject& other)
{
    // The receiver is told of the other object, not of itself. The data lives on this stack frame,
    // so it is valid only during the send.
    MessageData data = {other.GetType(), reinterpret_cast<intptr_t>(&other), 0};
    receiver.SendMessage(kParticleCollisionMessage, &data);
}

} // namespace

// These defaults are repeated in Reset and must be changed in both places. The full mask lets the
// ray test every layer.
WorldParticleCollider::WorldParticleCollider(MemLabel label)
    : Component(label)
    , m_MinKillVelocity(0.0f)
    , m_BounceFactor(0.5f)
    , m_CollisionEnergyLoss(0.0f)
    , m_CollidesWith{0xFFFFFFFFu}
    , m_SendCollisionMessage(false)
{
}

const TypeRecord* WorldParticleCollider::GetTypeRecord() { return &kTypeRecordWorldParticleCollider; }

void WorldParticleCollider::Reset()
{
    Component::Reset();
    m_MinKillVelocity = 0.0f;
    m_BounceFactor = 0.5f;
    m_CollisionEnergyLoss = 0.0f;
    m_CollidesWith.m_Bits = 0xFFFFFFFFu;
    m_SendCollisionMessage = false;
}

template<typename TransferFunction>
void WorldParticleCollider::Transfer(TransferFunction& transfer)
{
    Component::Transfer(transfer);
    // The remap pass is about object references, and the fields below hold none, so the base
    // class's part is enough.
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return;
    else
    {
        // The order of these calls is the order of the stored stream, so moving one would misread
        // data already written.
        transfer.Transfer(m_BounceFactor, "m_BounceFactor");
        transfer.Transfer(m_CollisionEnergyLoss, "m_CollisionEnergyLoss");
        transfer.Transfer(m_CollidesWith, "m_CollidesWith");
        // The bool takes one byte; the alignment pads it so that the float after it starts on a
        // four-byte boundary.
        transfer.Transfer(m_SendCollisionMessage, "m_SendCollisionMessage", kAlignBytesFlag);
        transfer.Align();
        transfer.Transfer(m_MinKillVelocity, "m_MinKillVelocity");
    }
}

// The template's body is visible only here, so each transfer type used with it needs its
// instantiation in this file.
template void WorldParticleCollider::Transfer(StreamWriteTransfer& transfer);
template void WorldParticleCollider::Transfer(StreamReadTransfer& transfer);
template void WorldParticleCollider::Transfer(PPtrRemapTransfer& transfer);
template void WorldParticleCollider::Transfer(TypeTreeBuildTransfer& transfer);
template void WorldParticleCollider::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(WorldParticleCollider)

void WorldParticleCollider::UpdateParticleCollider(ParticleEmitter& emitter, float deltaTime)
{
    // Settings and identities first: a message handler may destroy this collider or the emitter.
    const float kill2 = m_MinKillVelocity * m_MinKillVelocity;
    const float bounce = m_BounceFactor;
    const float energyLoss = m_CollisionEnergyLoss;
    const uint32_t layers = m_CollidesWith.m_Bits;
    const bool sendMessages = m_SendCollisionMessage;
    const int32_t selfID = GetInstanceID();
    const int32_t emitterID = emitter.GetInstanceID();
    const bool worldSpace = emitter.GetInfo().useWorldSpace;

    // Identity stays in place for a local-space emitter whose game object has no transform.
    Matrix4x4f toWorld = Matrix4x4f::identity;
    Matrix4x4f toLocal = Matrix4x4f::identity;
    if (!worldSpace)
    {
        GameObject* gameObject = GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
        {
            // Without scale the matrices keep lengths, so p.size and the speeds need no conversion
            // between the two spaces.
            toWorld = transform->GetLocalToWorldMatrixNoScale();
            toLocal = transform->GetWorldToLocalMatrixNoScale();
        }
    }

    size_t i = 0;
    // The size is read afresh on each pass, since removals and message handlers change it.
    while (i < emitter.GetParticles().size())
    {
        LegacyParticleArray& particles = emitter.GetParticles();
        LegacyParticle p = particles[i];
        const Vector3f step = p.velocity * deltaTime;
        Vector3f end = p.position;
        Vector3f dir = step;
        if (!worldSpace)
        {
            end = toWorld.MultiplyPoint3(p.position);
            dir = toWorld.MultiplyVector3(step);
        }
        // The stored position is the end of the step, so the ray starts one step back: at x = 5
        // with velocity 10 and a step of 0.1 s it runs from 4 to 5.
        const Vector3f start = end - dir;
        const float length = std::sqrt(Dot(dir, dir));
        // A particle that hardly moved has no direction, and dir / length would divide by about
        // zero; it is passed over, as when there is no physics module.
        IRaycast* raycast = length < 1e-5f ? nullptr : GetPhysicsRaycastModule();
        RaycastContact contact;
        // The ray reaches half a particle further than the step: a step of 1 with size 0.2 is
        // traced over 1.1.
        if (raycast == nullptr || !raycast->RaycastContactPoint(Ray(start, dir / length), length + 0.5f * p.size, layers, 0, contact))
        {
            ++i;
            continue;
        }
        const Vector3f& n = contact.normal;
        const Vector3f w = (worldSpace ? p.velocity : toWorld.MultiplyVector3(p.velocity)) * bounce;
        // Mirrors the velocity at the surface after the bounce factor has scaled all of it. With
        // factor 0.5 and normal (0, 1, 0), velocity (3, -4, 0) becomes (1.5, -2, 0) and then (1.5,
        // 2, 0).
        const Vector3f reflected = w - n * (2.0f * Dot(w, n));
        // Slightly more than half the size, so the particle's edge ends just clear of the surface.
        const Vector3f placed = contact.point + n * (0.51f * p.size);
        particles[i].velocity = worldSpace ? reflected : toLocal.MultiplyVector3(reflected);
        particles[i].position = worldSpace ? placed : toLocal.MultiplyPoint3(placed);

        if (sendMessages)
        {
            const int32_t hitID = contact.collider != nullptr ? contact.collider->GetInstanceID() : 0;
            GameObject* self = GameObjectOf(selfID);
            GameObject* hit = GameObjectOf(hitID);
            if (self != nullptr && hit != nullptr)
                SendCollision(*self, *hit);
            // The first message may have destroyed either object, so both are looked up again
            // before the second.
            self = GameObjectOf(selfID);
            hit = GameObjectOf(hitID);
            if (self != nullptr && hit != nullptr)
                SendCollision(*hit, *self);
            // The handlers ran scripts: the emitter may be gone, its array changed or shorter.
            Object* stillThere = FindObjectByInstanceID(emitterID);
            // Only the address is compared first; the emitter's array is touched only once the
            // lookup has shown that it still lives.
            if (stillThere != &emitter || i >= emitter.GetParticles().size())
                return;
        }

        LegacyParticleArray& now = emitter.GetParticles();
        LegacyParticle& q = now[i];
        q.energy -= energyLoss;
        // Squared speeds spare a root: a minimum of 2 gives 4, and the bounced (1.5, 2, 0) with
        // 6.25 stays. A minimum of 0 removes nothing by speed.
        if (q.energy <= 0.0f || Dot(q.velocity, q.velocity) < kill2)
        {
            // The last particle fills the gap, so order is not kept, and i stays put so that the
            // moved particle is tested next.
            q = now[now.size() - 1];
            now.resize_uninitialized(now.size() - 1);
            continue;
        }
        // The bounce moved the particle, so the bounds must take in its new position, which is in
        // the emitter's own space.
        GrowLegacyParticleBounds(emitter.GetInfo().bounds, q.position);
        ++i;
    }
}
