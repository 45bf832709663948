// Effector2D: the stored mask, the manager registration, the contact records kept from the
// listener's begin and end, the pre-solve notification and the collider-mask test.
#include "Modules/Physics2D/Effectors/Effector2D.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Physics2DContacts.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectSerialize.h"
#include "Runtime/Serialization/TransferReadChecks.h"

namespace
{
    // Keeps records of the contacts that an effector's colliders take part in, and decides by
    // layer mask which colliders may touch. RecordContactBegin adds records and
    // RemoveContactRecords drops them, both finding the effector through EffectorOf; derived
    // effectors read m_Contacts in their step update. The records hold raw pointers to the
    // contact, fixtures and bodies, so a record must go before its contact does. Changing the mask
    // runs RefreshContacts, which has existing pairs filtered again.
    Object* ProduceNoEffector2D(MemLabel, ObjectCreationMode) { return nullptr; }

    const bool s_Effector2DFunctions = SetEngineClassFunctions(kTypeRecordEffector2D, ProduceNoEffector2D, sizeof(Effector2D));

    // A collider without a body of its own counts as part of the ground body.
    b2Body* ColliderBody(const Collider2D* collider)
    {
        b2Body* body = collider->GetBody();
        return body != nullptr ? body : GetGroundBody2D();
    }

    // Describes the contact from one side: with ownIsA false, fixture B and its child index are
    // the own ones. Returns false, leaving out as it was, if either fixture has no collider.
    bool BuildRecord(b2Contact* contact, bool ownIsA, EffectorContact& out)
    {
        b2Fixture* ownFixture = ownIsA ? contact->GetFixtureA() : contact->GetFixtureB();
        b2Fixture* otherFixture = ownIsA ? contact->GetFixtureB() : contact->GetFixtureA();
        Collider2D* own = GetFixtureCollider(ownFixture);
        Collider2D* other = GetFixtureCollider(otherFixture);
        if (own == nullptr || other == nullptr)
            return false;
        out.ownBody = ColliderBody(own);
        out.ownCollider = own;
        out.ownFixture = ownFixture;
        out.ownChildIndex = ownIsA ? contact->GetChildIndexA() : contact->GetChildIndexB();
        out.otherBody = ColliderBody(other);
        out.otherCollider = other;
        out.otherFixture = otherFixture;
        out.otherChildIndex = ownIsA ? contact->GetChildIndexB() : contact->GetChildIndexA();
        out.contact = contact;
        out.ownIsA = ownIsA;
        return true;
    }

    bool LayerBitSet(const Effector2D& effector, const Collider2D* other)
    {
        GameObject* gameObject = other->GetGameObjectPtr();
        const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
        // The range test comes first because shifting a 32-bit value by 32 or more is undefined.
        // Layer 5 needs bit 0x20 in the mask; a collider without a GameObject counts as layer 0.
        return layer < 32 && (uint32_t(effector.GetColliderMask()) & (1u << layer)) != 0;
    }
}

const TypeRecord* Effector2D::GetTypeRecord() { return &kTypeRecordEffector2D; }

Effector2D::Effector2D(MemLabel label) : Behaviour(label), m_Contacts(kMemPhysics2D)
{
    m_ManagerLink.owner = this;
}

// Unlinks here too, for an effector destroyed without CleanupBeforeDestroy, so that no list is
// left pointing into freed memory.
Effector2D::~Effector2D()
{
    m_ManagerLink.Unlink();
}

void Effector2D::CleanupBeforeDestroy()
{
    m_ManagerLink.Unlink();
    Behaviour::CleanupBeforeDestroy();
}

void Effector2D::Reset()
{
    Behaviour::Reset();
    static_cast<Effector2DStoredValues&>(*this) = Effector2DStoredValues();
}

template<typename TransferFunction>
void Effector2D::Transfer(TransferFunction& transfer)
{
    Behaviour::Transfer(transfer);
    Effector2DStoredValues values = *this;
    transfer.Transfer(values.m_UseColliderMask, "m_UseColliderMask");
    transfer.Align();
    transfer.Transfer(values.m_ColliderMask, "m_ColliderMask");
    if (TransferFunction::IsReading() && !ReadFailed(transfer))
        static_cast<Effector2DStoredValues&>(*this) = values;
}

template void Effector2D::Transfer(StreamWriteTransfer& transfer);
template void Effector2D::Transfer(StreamReadTransfer& transfer);
template void Effector2D::Transfer(PPtrRemapTransfer& transfer);
template void Effector2D::Transfer(TypeTreeBuildTransfer& transfer);
template void Effector2D::Transfer(TypeTreeReadTransfer& transfer);

void Effector2D::OnLoaded()
{
    Behaviour::OnLoaded();
    const int32_t mode = GetAwakeModeInProgress();
    if (mode == 0 || (mode & (kInstantiateOrCreateFromCodeAwake | kAnimationBindingAwake)) != 0)
        RefreshContacts();
}

void Effector2D::AddToManager()
{
    // An effector that keeps no contacts stays out of the manager's list; RemoveFromManager
    // applies the same test, so the two must get the same answer.
    if (!TracksContacts())
        return;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->AddEffector(m_ManagerLink);
}

void Effector2D::RemoveFromManager()
{
    if (!TracksContacts())
        return;
    if (PhysicsManager2D* manager = GetPhysicsManager2D())
        manager->RemoveEffector(m_ManagerLink);
}

void Effector2D::SetUseColliderMask(bool value)
{
    m_UseColliderMask = value;
    RefreshContacts();
}

void Effector2D::SetColliderMask(int32_t mask)
{
    m_ColliderMask.m_Bits = uint32_t(mask);
    RefreshContacts();
}

void Effector2D::WakeContactBodies()
{
    // A body may appear in several records; repeating the call sets the same state again.
    for (const EffectorContact& record : m_Contacts)
        if (record.otherBody != nullptr)
            record.otherBody->SetAwake(record.otherBody->GetType() != b2_staticBody);
}

// Makes a changed setting reach pairs that already exist: the effector's active colliders are
// filtered again, then the bodies in its records are woken. A disabled effector, or one without
// such colliders, does nothing.
void Effector2D::RefreshContacts()
{
    GameObject* gameObject = GetGameObjectPtr();
    if (!GetEnabled() || gameObject == nullptr)
        return;
    dynamic_array<Collider2D*> colliders(kMemTempAlloc);
    for (size_t i = 0; i < gameObject->GetComponentCount(); ++i)
    {
        Component* component = gameObject->GetComponentAtIndex(i);
        if (component == nullptr || !component->Is<Collider2D>())
            continue;
        Collider2D* collider = static_cast<Collider2D*>(component);
        if (collider->m_UsedByEffector && collider->GetEnabled() && collider->GetShapeCount() > 0)
            colliders.push_back(collider);
    }
    if (colliders.empty())
        return;
    for (Collider2D* collider : colliders)
        collider->RefilterContacts();
    WakeContactBodies();
}

// Gives null for a null collider, one not marked as used by an effector, or one whose effector is
// missing, so callers need a single check. The cast relies on GetEffector returning an Effector2D.
Effector2D* Effector2D::EffectorOf(const Collider2D* collider)
{
    if (collider == nullptr || !collider->m_UsedByEffector)
        return nullptr;
    Component* effector = collider->GetEffector();
    return effector != nullptr ? static_cast<Effector2D*>(effector) : nullptr;
}

void Effector2D::RecordContactBegin(b2Contact* contact)
{
    // Both sides are tried, since each collider may have an effector; a contact between two of
    // them is recorded with both.
    for (bool ownIsA : {true, false})
    {
        EffectorContact record;
        if (!BuildRecord(contact, ownIsA, record))
            return;
        Effector2D* effector = EffectorOf(record.ownCollider);
        if (effector == nullptr)
            continue;
        // Recorded even while the effector is disabled, so that enabling it later finds the
        // contacts already there; the callback below does depend on being enabled.
        if (effector->TracksContacts())
            effector->m_Contacts.push_back(record);
        if (effector->GetEnabled())
            effector->OnContactBegin(record);
    }
}

void Effector2D::RemoveContactRecords(b2Contact* contact)
{
    for (b2Fixture* fixture : {contact->GetFixtureA(), contact->GetFixtureB()})
    {
        Effector2D* effector = EffectorOf(GetFixtureCollider(fixture));
        if (effector == nullptr)
            continue;
        dynamic_array<EffectorContact>& records = effector->m_Contacts;
        for (size_t i = 0; i < records.size(); ++i)
            if (records[i].contact == contact)
            {
                // The last record fills the gap, so the order of records is not kept. An effector
                // that owns both sides has two records for the contact, and each pass of the outer
                // loop removes one.
                records[i] = records.back();
                records.pop_back();
                break;
            }
    }
}

void Effector2D::NotifyContactPreSolve(b2Contact* contact)
{
    for (bool ownIsA : {true, false})
    {
        // Built afresh instead of looked up in m_Contacts, so effectors that keep no records get
        // the callback too.
        EffectorContact record;
        if (!BuildRecord(contact, ownIsA, record))
            return;
        Effector2D* effector = EffectorOf(record.ownCollider);
        if (effector != nullptr && effector->GetEnabled())
            effector->OnContactPreSolve(record);
    }
}

bool Effector2D::UsesColliderMask(const Collider2D* a, const Collider2D* b)
{
    // A collider used by an effector that is not there leaves the pair to the layer matrix, unless
    // the other side's mask brings the test in (which then rejects it).
    for (const Collider2D* collider : {a, b})
        if (const Effector2D* effector = EffectorOf(collider))
            if (effector->m_UseColliderMask)
                return true;
    return false;
}

// Each effector's mask is tested against the other collider's layer, and one refusal is enough. A
// collider marked as used by an effector that is missing is refused outright. If a's mask holds
// bit 0x20 and b is on layer 5, a's side accepts, and b's effector, if b uses one, is asked next.
bool Effector2D::CollidersMayTouch(const Collider2D* a, const Collider2D* b)
{
    if (!a->GetEnabled() || !b->GetEnabled())
        return false;
    if (a->m_UsedByEffector)
    {
        const Effector2D* effector = EffectorOf(a);
        if (effector == nullptr)
            return false;
        if (effector->m_UseColliderMask && (effector->RejectsAllColliders() || !LayerBitSet(*effector, b)))
            return false;
    }
    if (!b->m_UsedByEffector)
        return true;
    const Effector2D* effector = EffectorOf(b);
    if (effector == nullptr)
        return false;
    if (!effector->m_UseColliderMask)
        return true;
    return !effector->RejectsAllColliders() && LayerBitSet(*effector, a);
}
