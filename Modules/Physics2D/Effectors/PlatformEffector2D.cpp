// PlatformEffector2D: the stored form with its old names, the one-way and side judgement of a
// beginning contact, and the refresh that makes the library judge every contact again.
#include "Modules/Physics2D/Effectors/PlatformEffector2D.h"

#include "Modules/Physics2D/Physics2DStoredSnapshot.h"
#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DClamp.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

#include <cmath>

namespace
{
    // Judges a contact once, when it begins, and marks it as suppressed in the layer's world if
    // the other body may pass, so the verdict holds while the body moves on inside the platform.
    // Contacts that stay solid get their friction and bounce set according to whether they touch a
    // side. Since the verdict is not worked out again, each setter ends in RefreshContacts, which
    // destroys the recorded contacts so that new ones begin under the new values. Stored values
    // arrive through Transfer and are brought into range by CheckConsistency.
    Object* ProducePlatformEffector2D(MemLabel label, ObjectCreationMode)
    {
        void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(PlatformEffector2D), 16);
        return new (memory) PlatformEffector2D(label);
    }

    // Runs during static initialisation for its side effect, the registration; the bool only gives
    // the call a place to run.
    const bool s_PlatformEffector2DFunctions = SetEngineClassFunctions(
        kTypeRecordPlatformEffector2D, ProducePlatformEffector2D, sizeof(PlatformEffector2D), PlatformEffector2D::InitializeClass, nullptr, nullptr);

    // The float epsilon, used as the limit for an arc of zero and for an up direction with no
    // usable length.
    constexpr float kPlatformEpsilon = 1.1920929e-7f;

    // NaN and both infinities become 0 rather than the nearest bound, so an infinite surface arc
    // turns into 0, not 360. Zero lies inside every range used below.
    float ClampFinite(float value, float low, float high) { return std::isfinite(value) ? ClampPhysics2DValue(value, low, high) : 0.0f; }

    // EffectorOf gives null for a collider that is not used by an effector, which never equals a
    // live platform.
    bool IsOwnedBy(const Collider2D* collider, const PlatformEffector2D* effector)
    {
        return collider != nullptr && Effector2D::EffectorOf(collider) == effector;
    }
}

const TypeRecord* PlatformEffector2D::GetTypeRecord() { return &kTypeRecordPlatformEffector2D; }

void PlatformEffector2D::InitializeClass()
{
    // The second name of each pair must match the one Transfer uses, or data stored under the old
    // name would not reach its field.
    RegisterFieldRename("PlatformEffector2D", "m_OneWay", "m_UseOneWay");
    RegisterFieldRename("PlatformEffector2D", "m_SideFriction", "m_UseSideFriction");
    RegisterFieldRename("PlatformEffector2D", "m_SideBounce", "m_UseSideBounce");
    RegisterFieldRename("PlatformEffector2D", "m_SideAngleVariance", "m_SideArc");
}

void PlatformEffector2D::Reset()
{
    Effector2D::Reset();
    // Assigning through the stored-values base resets just these fields and leaves the contact
    // records alone.
    static_cast<PlatformEffector2DStoredValues&>(*this) = PlatformEffector2DStoredValues();
}

void PlatformEffector2D::CheckConsistency()
{
    // Unlike the setters, this does not refresh contacts, so those already judged keep their
    // verdict.
    Effector2D::CheckConsistency();
    m_RotationalOffset = ClampFinite(m_RotationalOffset, -359.9999f, 359.9999f);
    m_SurfaceArc = ClampFinite(m_SurfaceArc, 0.0f, 360.0f);
    m_SideArc = ClampFinite(m_SideArc, 0.0f, 180.0f);
}

template<typename TransferFunction>
void PlatformEffector2D::Transfer(TransferFunction& transfer)
{
    // The base transfer below works on the object itself, so its values are saved first; a read
    // that fails later can then put them back.
    const Physics2DStoredSnapshot<Effector2DStoredValues> before(*this);
    Effector2D::Transfer(transfer);
    transfer.SetVersion(1);
    // Reading goes into a copy, so a failed read never leaves this object with half of the new
    // fields.
    PlatformEffector2DStoredValues values = *this;
    transfer.Transfer(values.m_RotationalOffset, "m_RotationalOffset");
    transfer.Transfer(values.m_UseOneWay, "m_UseOneWay");
    transfer.Transfer(values.m_UseOneWayGrouping, "m_UseOneWayGrouping");
    // Pads after the run of bools so that the next float starts aligned. The order of these calls
    // is the stored layout.
    transfer.Align();
    transfer.Transfer(values.m_SurfaceArc, "m_SurfaceArc");
    transfer.Transfer(values.m_UseSideFriction, "m_UseSideFriction");
    transfer.Transfer(values.m_UseSideBounce, "m_UseSideBounce");
    transfer.Align();
    transfer.Transfer(values.m_SideArc, "m_SideArc");
    if (TransferFunction::IsReading() && ReadFailed(transfer))
        before.Restore(*this);
    else if (TransferFunction::IsReading())
        static_cast<PlatformEffector2DStoredValues&>(*this) = values;
}

// The template's body is in this source file, so each transfer type used elsewhere has to be
// instantiated here to link.
template void PlatformEffector2D::Transfer(StreamWriteTransfer& transfer);
template void PlatformEffector2D::Transfer(StreamReadTransfer& transfer);
template void PlatformEffector2D::Transfer(PPtrRemapTransfer& transfer);
template void PlatformEffector2D::Transfer(TypeTreeBuildTransfer& transfer);
template void PlatformEffector2D::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(PlatformEffector2D)

void PlatformEffector2D::OnContactBegin(const EffectorContact& record)
{
    Box2DWorld* world = GetLayerWorld2D();
    if (world == nullptr || (!m_UseOneWay && m_UseSideFriction && m_UseSideBounce))
        return;
    b2Contact* contact = record.contact;
    // A sensor contact gets no collision response, so there is nothing to let through.
    if (contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor())
        return;
    if (m_UseOneWayGrouping && record.otherBody != nullptr)
    {
        // A body already passing through with one contact passes through with all of them.
        for (b2ContactEdge* edge = record.otherBody->GetContactList(); edge != nullptr; edge = edge->next)
        {
            b2Contact* other = edge->contact;
            if (!world->IsSuppressed(other))
                continue;
            if (IsOwnedBy(GetFixtureCollider(other->GetFixtureA()), this) || IsOwnedBy(GetFixtureCollider(other->GetFixtureB()), this))
            {
                // The library enables a contact again at each update, so disabling it covers only
                // the current step; the suppressed mark carries the verdict further.
                contact->SetEnabled(false);
                world->SetSuppressed(contact, true);
                break;
            }
        }
    }
    if (world->IsSuppressed(contact))
        return;
    // Arc 0 needs its own branch: cos(0) is 1, and a contact from straight above, with a dot
    // product of 1, would otherwise still count as solid.
    if (m_UseOneWay && m_SurfaceArc < kPlatformEpsilon)
    {
        contact->SetEnabled(false);
        world->SetSuppressed(contact, true);
        return;
    }
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform == nullptr)
        return;
    const float r = m_RotationalOffset * 0.017453292f;
    // An offset of 0 gives (0, 1) and 90 gives (-1, 0), so positive offsets turn counterclockwise.
    // The transform can scale the vector, hence the normalising below.
    const Vector3f turned = transform->TransformVector(Vector3f(-std::sin(r), std::cos(r), 0.0f));
    const float length = std::sqrt(turned.x * turned.x + turned.y * turned.y);
    // With a zero scale, or up pointing along z, no direction is left in the plane; the contact
    // then stays as the library made it.
    if (length < kPlatformEpsilon)
        return;
    const b2Vec2 up(turned.x / length, turned.y / length);
    b2WorldManifold manifold;
    contact->GetWorldManifold(&manifold);
    // The library's normal points from fixture A to fixture B; the flip makes n point from the
    // platform to the other body.
    const b2Vec2 n = record.ownIsA ? manifold.normal : -manifold.normal;
    // The arc is centred on up, so half of it lies to each side: 180 gives cos 90° = 0, and 90
    // gives 0.707.
    const float c1 = std::cos(0.5f * m_SurfaceArc * 0.017453292f);
    const float along = b2Dot(up, n);
    // A body from below has n = -up, so along is -1 and it is let through. The tolerance keeps
    // contacts on the arc's edge solid, and the negated form also lets a NaN through.
    if (m_UseOneWay && !(std::fabs(along - c1) <= 1e-6f || along > c1))
    {
        contact->SetEnabled(false);
        world->SetSuppressed(contact, true);
        return;
    }
    if (m_UseSideFriction && m_UseSideBounce)
        return;
    // This is the sine of the angle between n and up: 0 on top, 1 or -1 at a side. With a side arc
    // of 90, c2 is 0.707, so normals within 45 degrees of sideways count as sides.
    const float s = n.x * up.y - n.y * up.x;
    const float c2 = std::cos(0.5f * m_SideArc * 0.017453292f);
    if (s < -c2 || s > c2)
    {
        if (!m_UseSideFriction)
            contact->SetFriction(0.0f);
        if (!m_UseSideBounce)
            contact->SetRestitution(0.0f);
        return;
    }
    b2Fixture* a = contact->GetFixtureA();
    b2Fixture* b = contact->GetFixtureB();
    // Away from the sides the library's usual mixing is written back: the geometric mean of the
    // frictions, such as √(0.4 · 0.9) = 0.6, and the larger restitution.
    contact->SetFriction(std::sqrt(a->GetFriction() * b->GetFriction()));
    contact->SetRestitution(std::max(a->GetRestitution(), b->GetRestitution()));
}

void PlatformEffector2D::RefreshContacts()
{
    // Bodies are woken while the records still name them, since destroying the contacts can remove
    // those records.
    WakeContactBodies();
    Box2DWorld* world = GetLayerWorld2D();
    if (world != nullptr && !m_Contacts.empty())
    {
        // The layer refuses (and reports) a locked world: setters run between steps.
        dynamic_array<b2Contact*> contacts(kMemTempAlloc);
        // The pointers are copied first because ending a contact can remove its record from
        // m_Contacts, which must not change while it is walked.
        for (const EffectorContact& record : m_Contacts)
            contacts.push_back(record.contact);
        for (b2Contact* contact : contacts)
            world->DestroyContact(contact);
    }
    Effector2D::RefreshContacts();
}

void PlatformEffector2D::SetUseOneWay(bool value)
{
    m_UseOneWay = value;
    // Without this, a body already resting on or passing through the platform would keep the
    // verdict made under the old value.
    RefreshContacts();
}

void PlatformEffector2D::SetUseOneWayGrouping(bool value)
{
    m_UseOneWayGrouping = value;
    RefreshContacts();
}

void PlatformEffector2D::SetUseSideFriction(bool value)
{
    m_UseSideFriction = value;
    RefreshContacts();
}

void PlatformEffector2D::SetUseSideBounce(bool value)
{
    m_UseSideBounce = value;
    RefreshContacts();
}

void PlatformEffector2D::SetSurfaceArc(float value)
{
    m_SurfaceArc = ClampPhysics2DValue(value, 0.0f, 360.0f);
    RefreshContacts();
}

void PlatformEffector2D::SetSideArc(float value)
{
    // The arc applies to the left and right sides alike, so 180 already covers the full circle.
    m_SideArc = ClampPhysics2DValue(value, 0.0f, 180.0f);
    RefreshContacts();
}

void PlatformEffector2D::SetRotationalOffset(float value)
{
    m_RotationalOffset = ClampPhysics2DValue(value, -359.9999f, 359.9999f);
    RefreshContacts();
}
