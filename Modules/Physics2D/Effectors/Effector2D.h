// Effector2D: the base of the five 2D effectors. An effector owns no library object; it acts
// through the colliders of its game object that are used by the effector: their contacts are
// recorded here (begin to end), the collider mask decides which other colliders may touch them,
// and the manager steps the effector after each world step while it has contacts.
#pragma once

#include "Modules/Physics2D/Box2D/Box2DWorld.h"
#include "Modules/Physics2D/Physics2DLists.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Utilities/BitField.h"

#include <cstdint>

class Collider2D;

// One library contact between a collider of the effector ("own") and another collider.
struct EffectorContact
{
    b2Body* ownBody;
    Collider2D* ownCollider;
    b2Fixture* ownFixture;
    int32_t ownChildIndex;
    b2Body* otherBody;
    Collider2D* otherCollider;
    b2Fixture* otherFixture;
    int32_t otherChildIndex;
    b2Contact* contact;
    bool ownIsA;
};

// The effectors' small random generator: every effector starts from seed 0 and never reseeds.
class XorShift128 : public RandomState
{
public:
    explicit XorShift128(uint32_t seed = 0) { InitState(seed); }
    void Seed(uint32_t seed) { InitState(seed); }
    uint32_t Next() { return Get(); }
    // A value in [0, 1]; the largest word gives exactly 1 after rounding to float.
    float NextUnit() { return GetFloat(); }
};

struct Effector2DStoredValues
{
    bool m_UseColliderMask = true;
    BitField m_ColliderMask{0xFFFFFFFFu};
};

class Effector2D : public Behaviour, public Effector2DStoredValues
{
public:
    explicit Effector2D(MemLabel label);
    ~Effector2D() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();

    void CleanupBeforeDestroy() override;
    void OnLoaded() override;
    void Reset() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // What each effector adds.
    virtual void OnContactBegin(const EffectorContact& contact) = 0;
    virtual void OnContactPreSolve(const EffectorContact& contact) = 0;
    virtual void UpdateEffector(float timeStep) = 0;
    virtual bool TracksContacts() const = 0;
    virtual bool RejectsAllColliders() const { return false; }
    virtual bool RequiresCollider() const { return true; }
    virtual bool DesignedForTrigger() const = 0;
    virtual bool DesignedForNonTrigger() const = 0;
    virtual void RefreshContacts();

    bool GetUseColliderMask() const { return m_UseColliderMask; }
    void SetUseColliderMask(bool value);
    int32_t GetColliderMask() const { return int32_t(m_ColliderMask.m_Bits); }
    void SetColliderMask(int32_t mask);
    const dynamic_array<EffectorContact>& GetContacts() const { return m_Contacts; }

    // The contact callbacks and the filter call these.
    static void RecordContactBegin(b2Contact* contact);
    static void RemoveContactRecords(b2Contact* contact);
    static void NotifyContactPreSolve(b2Contact* contact);
    // Whether the pair needs the mask test (either collider is used by an effector with a mask).
    static bool UsesColliderMask(const Collider2D* a, const Collider2D* b);
    static bool CollidersMayTouch(const Collider2D* a, const Collider2D* b);
    // The effector of a collider used by an effector (null otherwise).
    static Effector2D* EffectorOf(const Collider2D* collider);
    // The world went away with every contact.
    void ForgetContacts() { m_Contacts.clear(); }

    Physics2DListLink m_ManagerLink;

protected:
    // The other body of every record woken (a static one put to sleep).
    void WakeContactBodies();

    dynamic_array<EffectorContact> m_Contacts;
};
