// The colliding pairs: the contact filter, the listener that keeps the pair table from the
// library's reports, the per-step state changes and the collision and trigger messages, and the
// managed records handed to scripts.
#include "Modules/Physics2D/Physics2DContacts.h"

#include "Modules/Physics2D/Collider2D.h"
#include "Modules/Physics2D/Effectors/Effector2D.h"
#include "Modules/Physics2D/Physics2DScriptingClasses.h"
#include "Modules/Physics2D/Physics2DSettings.h"
#include "Modules/Physics2D/PhysicsManager2D.h"
#include "Modules/Physics2D/Rigidbody2D.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"

#include <algorithm>
#include <cstring>

// Turns the physics library's contact reports into one record per collider pair and then into
// script messages. The filter decides whether two fixtures may meet; the listener then opens,
// updates and closes records in the manager's contact table during a step. ProcessContacts walks
// that table afterwards, snapshots what must be told, advances each record's state and hands the
// snapshots to the dispatcher. The managed builders read a snapshot or the live table to fill
// script objects. Table lookups depend on the pair being ordered here first, so both argument
// orders reach the same record.
ColliderPair MakeColliderPair(Collider2D* a, Collider2D* b)
{
    // With ids 5 and 2 the arguments are swapped to give (2, 5). If either is null there is no id
    // to compare, so the given order stays.
    if (a != nullptr && b != nullptr && b->GetInstanceID() < a->GetInstanceID())
        std::swap(a, b);
    return ColliderPair{a, b};
}

// The two ids are mixed differently, so the order matters and callers must pass the smaller id
// first. Negative ids are converted to unsigned, where overflow wraps around by definition.
uint32_t ComputeColliderPairHash(int32_t firstInstanceID, int32_t secondInstanceID)
{
    uint32_t h = uint32_t(firstInstanceID) * 4097u + 0x7ED55D16u;
    h = (h ^ 0xC761C23Cu ^ (h >> 19) ^ uint32_t(secondInstanceID)) * 33u;
    h = ((h + 0x165667B1u) << 9) ^ (h - 0x160733E3u);
    return h;
}

uint32_t ColliderPairHash::operator()(const ColliderPair& pair) const
{
    // A null side hashes as id 0. Equality compares pointers while the hash uses ids, so a
    // collider's instance id must not change while a pair holding it is a key in the table.
    return ComputeColliderPairHash(pair.first != nullptr ? pair.first->GetInstanceID() : 0, pair.second != nullptr ? pair.second->GetInstanceID() : 0);
}

// The cast from user data is unchecked: the pointer stored on the fixture must have been a
// Collider2D*. Callers here treat null as a fixture without a collider.
Collider2D* GetFixtureCollider(const b2Fixture* fixture) { return static_cast<Collider2D*>(Box2DWorld::GetFixtureUserData(fixture)); }
Rigidbody2D* GetBodyRigidbody(const b2Body* body) { return static_cast<Rigidbody2D*>(Box2DWorld::GetBodyUserData(body)); }

namespace
{
    // A contact's fixtures and children in the pair's order (the first collider's first).
    struct OrderedContact
    {
        b2Fixture* fixtureFirst;
        b2Fixture* fixtureSecond;
        int32_t childFirst;
        int32_t childSecond;
        // Kept because the library's normal runs from fixture A to fixture B, and PreSolve needs
        // to know whether to flip it into the pair's order.
        bool firstIsA;
    };

    // The pair must come from PairOf on this same contact. Anything that does not match on fixture
    // A is taken to be the swapped case without a further check.
    OrderedContact Order(b2Contact* contact, const ColliderPair& pair)
    {
        const bool firstIsA = GetFixtureCollider(contact->GetFixtureA()) == pair.first;
        if (firstIsA)
            return {contact->GetFixtureA(), contact->GetFixtureB(), contact->GetChildIndexA(), contact->GetChildIndexB(), true};
        return {contact->GetFixtureB(), contact->GetFixtureA(), contact->GetChildIndexB(), contact->GetChildIndexA(), false};
    }

    // Fixtures alone do not identify a contact, since one fixture can have several children, as a
    // chain shape does; the child indices tell them apart. The returned pointer goes stale when
    // points grows or loses an entry.
    ContactPoint2DRecord* FindPoint(ContactRecord& record, const OrderedContact& ordered)
    {
        for (ContactPoint2DRecord& point : record.points)
            if (point.fixtureFirst == ordered.fixtureFirst && point.fixtureSecond == ordered.fixtureSecond &&
                point.childFirst == ordered.childFirst && point.childSecond == ordered.childSecond)
                return &point;
        return nullptr;
    }

    // Leaves the output pair untouched on failure, so callers must test the result before using
    // it.
    bool PairOf(b2Contact* contact, ColliderPair& pair)
    {
        Collider2D* a = GetFixtureCollider(contact->GetFixtureA());
        Collider2D* b = GetFixtureCollider(contact->GetFixtureB());
        if (a == nullptr || b == nullptr)
            return false;
        pair = MakeColliderPair(a, b);
        return true;
    }

    // The pair of a contact and its record in the table, or null.
    ContactRecord* FindRecord(ContactTable& table, b2Contact* contact, ColliderPair& pair)
    {
        if (!PairOf(contact, pair))
            return nullptr;
        auto* slot = table.Find(pair);
        return slot != nullptr ? &slot->value : nullptr;
    }

    // A side without a Rigidbody2D counts as not awake, so on its own it does not keep Stay
    // messages coming.
    bool IsAwakeRigidbody(const Rigidbody2D* rigidbody) { return rigidbody != nullptr && !rigidbody->IsSleeping(); }

    int32_t IdOf(const Object* object) { return object != nullptr ? object->GetInstanceID() : 0; }

    void SendTo(Component* component, const MessageIdentifier& message, MessageData& data)
    {
        if (component != nullptr && component->GetGameObjectPtr() != nullptr)
            component->SendMessage(message, &data);
    }

    // The body's Rigidbody2D is told separately only when it lives on another game object.
    bool TellsRigidbodySeparately(const Rigidbody2D* rigidbody, const Collider2D* collider)
    {
        return rigidbody != nullptr && collider != nullptr && rigidbody->GetGameObjectPtr() != collider->GetGameObjectPtr();
    }

    // Copies raw bytes at the field's offset, so T must have exactly the size and layout of the
    // managed field. A name the class lacks is skipped silently.
    template<typename T>
    void WriteField(MonoObject* object, MonoClass* klass, const char* name, const T& value)
    {
        MonoClassField* field = FindManagedField(klass, name);
        if (field != nullptr)
            std::memcpy(reinterpret_cast<uint8_t*>(object) + GetManagedFieldOffset(field), &value, sizeof(T));
    }
}

// --- Filter ---

bool Physics2DContactFilter::ShouldCollide(b2Fixture* fixtureA, b2Fixture* fixtureB)
{
    Collider2D* colliderA = GetFixtureCollider(fixtureA);
    Collider2D* colliderB = GetFixtureCollider(fixtureB);
    // A fixture without a collider cannot be checked for layers or ignored pairs, so it is refused
    // here together with disabled colliders.
    if (colliderA == nullptr || colliderB == nullptr || !colliderA->GetEnabled() || !colliderB->GetEnabled())
        return false;
    const b2Body* bodyA = fixtureA->GetBody();
    const b2Body* bodyB = fixtureB->GetBody();
    // When neither body is dynamic, the pair goes on only if a kinematic side asks for full
    // contacts or one fixture is a sensor. A plain kinematic body against a static one is refused,
    // but making either fixture a sensor lets it reach the checks below.
    if (bodyA->GetType() != b2_dynamicBody && bodyB->GetType() != b2_dynamicBody)
    {
        const Rigidbody2D* rigidbodyA = GetBodyRigidbody(bodyA);
        const Rigidbody2D* rigidbodyB = GetBodyRigidbody(bodyB);
        const bool fullKinematic = (bodyA->GetType() == b2_kinematicBody && rigidbodyA != nullptr && rigidbodyA->m_UseFullKinematicContacts) ||
                                   (bodyB->GetType() == b2_kinematicBody && rigidbodyB != nullptr && rigidbodyB->m_UseFullKinematicContacts);
        if (!fullKinematic && !fixtureA->IsSensor() && !fixtureB->IsSensor())
            return false;
    }
    // An effector's collider mask takes over from the layer matrix for its colliders' pairs.
    if (Effector2D::UsesColliderMask(colliderA, colliderB))
    {
        if (!Effector2D::CollidersMayTouch(colliderA, colliderB))
            return false;
    }
    else
    {
        Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
        GameObject* objectA = colliderA->GetGameObjectPtr();
        GameObject* objectB = colliderB->GetGameObjectPtr();
        // Missing settings or a missing game object means the matrix has no say, and the pair goes
        // on to the ignored-pair check.
        if (settings != nullptr && objectA != nullptr && objectB != nullptr &&
            settings->GetIgnoreLayerCollision(int(objectA->GetLayer()), int(objectB->GetLayer())))
            return false;
    }
    // Explicitly ignored pairs are refused last, whichever of the two branches above was taken, so
    // an effector's mask cannot bring an ignored pair back.
    PhysicsManager2D* manager = GetPhysicsManager2D();
    return manager == nullptr || !manager->GetIgnoreCollision(colliderA, colliderB);
}

// --- Listener ---

void Physics2DContactListener::BeginContact(b2Contact* contact)
{
    // Runs before the pair lookup, so effectors also get contacts that will have no record in the
    // table.
    Effector2D::RecordContactBegin(contact);
    ColliderPair pair;
    if (!PairOf(contact, pair))
        return;
    // One sensor is enough to make the pair a trigger.
    const bool isTrigger = contact->GetFixtureA()->IsSensor() || contact->GetFixtureB()->IsSensor();
    bool inserted = false;
    ContactRecord& record = m_Manager.m_Contacts.Insert(pair, &inserted)->value;
    // The pair already has a record because another of its contacts touches, or because its exit
    // has not been processed yet. Two shapes touching the same collider give touchCount 2 and
    // still one Enter.
    if (!inserted)
    {
        record.isTrigger = isTrigger ? 1 : 0;
        record.touchCount += 1;
        // ResetContactsOf has already set the state to staying, so this branch leaves it alone.
        // Changing it here would turn a rebuilt shape into a new Enter.
        if (record.recheck != 0)
        {
            // A re-created fixture inherits what its pair was.
            contact->SetEnabled(record.enabled != 0);
            if (Box2DWorld* world = m_Manager.GetLayerWorld())
                world->SetSuppressed(contact, record.enabled == 0);
            return;
        }
        record.enabled = contact->IsEnabled() ? 1 : 0;
        // A new touch cancels an exit that has not been sent: a pair that entered and left goes
        // back to entered, and one that was leaving goes back to staying, so scripts hear of no
        // gap.
        if (record.state == kContactEnteredAndExited)
            record.state = kContactEntered;
        else if (record.state == kContactExited)
            record.state = kContactStaying;
        return;
    }
    record.touchCount = 1;
    record.enabled = contact->IsEnabled() ? 1 : 0;
    record.state = kContactEntered;
    record.isTrigger = isTrigger ? 1 : 0;
    record.firstCollider = pair.first;
    record.secondCollider = pair.second;
    // The bodies are stored with the record on its first touch; further contacts of the same pair
    // take the branch above and leave them as they are.
    record.firstRigidbody = pair.first->GetAttachedRigidbody(false);
    record.secondRigidbody = pair.second->GetAttachedRigidbody(false);
}

void Physics2DContactListener::EndContact(b2Contact* contact)
{
    Effector2D::RemoveContactRecords(contact);
    contact->SetEnabled(true);
    ColliderPair pair;
    ContactRecord* found = FindRecord(m_Manager.m_Contacts, contact, pair);
    if (found == nullptr)
        return;
    ContactRecord& record = *found;
    record.touchCount -= 1;
    // Box2D makes no PreSolve call for sensors, so trigger records collect no points and there is
    // nothing to remove.
    if (record.isTrigger == 0)
    {
        const OrderedContact ordered = Order(contact, pair);
        if (ContactPoint2DRecord* point = FindPoint(record, ordered))
        {
            // A pair whose Enter is still unsent keeps the ended point, only marked, so that the
            // message can show where they touched; ProcessContacts drops it later. Otherwise the
            // last point is moved into the gap, which changes the order of the points.
            if (record.state == kContactEntered || record.state == kContactEnteredAndExited)
                point->ended = 1;
            else
            {
                *point = record.points.back();
                record.points.pop_back();
            }
        }
    }
    // The pair separates only when its last contact ends. During a recheck even a count of 0
    // leaves the state alone, because a rebuilt fixture may touch again before ProcessContacts
    // decides.
    if (record.touchCount > 0 || record.recheck != 0)
        return;
    // An Enter not yet sent must not be lost, so it becomes a state that yields both messages. A
    // pair scripts already know of just exits.
    if (record.state == kContactEntered)
        record.state = kContactEnteredAndExited;
    else if (record.state == kContactStaying)
        record.state = kContactExited;
}

// Effectors run before the record is written, so the enabled flag and manifold stored below
// include whatever they changed on the contact.
void Physics2DContactListener::PreSolve(b2Contact* contact, const b2Manifold*)
{
    // A suppressed contact was disabled by the layer and is not shown to the effectors.
    if (Box2DWorld* world = m_Manager.GetLayerWorld(); world == nullptr || !world->IsSuppressed(contact))
        Effector2D::NotifyContactPreSolve(contact);
    ColliderPair pair;
    ContactRecord* found = FindRecord(m_Manager.m_Contacts, contact, pair);
    if (found == nullptr)
        return;
    ContactRecord& record = *found;
    const OrderedContact ordered = Order(contact, pair);
    ContactPoint2DRecord* point = FindPoint(record, ordered);
    // Points are created here and not in BeginContact, because the manifold is what fills them.
    // The zeroed entry keeps its impulses at 0 until PostSolve reports some.
    if (point == nullptr)
    {
        ContactPoint2DRecord fresh{};
        fresh.fixtureFirst = ordered.fixtureFirst;
        fresh.fixtureSecond = ordered.fixtureSecond;
        fresh.childFirst = ordered.childFirst;
        fresh.childSecond = ordered.childSecond;
        record.points.push_back(fresh);
        point = &record.points.back();
    }
    record.enabled = contact->IsEnabled() ? 1 : 0;
    point->enabled = record.enabled;
    b2WorldManifold world;
    contact->GetWorldManifold(&world);
    // Box2D's normal points from fixture A to fixture B. If the first collider is A, a normal of
    // (0, 1) is stored as (0, -1); if it is B, it is stored as it comes.
    const b2Vec2 normal = ordered.firstIsA ? -world.normal : world.normal;
    point->normal = Vector2f(normal.x, normal.y);
    point->pointCount = contact->GetManifold()->pointCount;
    const b2Body* firstBody = ordered.fixtureFirst->GetBody();
    const b2Body* secondBody = ordered.fixtureSecond->GetBody();
    Vector2f* points[2] = {&point->point0, &point->point1};
    Vector2f* velocities[2] = {&point->relativeVelocity0, &point->relativeVelocity1};
    float* separations[2] = {&point->separation0, &point->separation1};
    // A manifold has at most two points. Slots past pointCount keep older values, so readers must
    // stop at pointCount.
    for (int i = 0; i < point->pointCount && i < 2; ++i)
    {
        const b2Vec2 p = world.points[i];
        *points[i] = Vector2f(p.x, p.y);
        *separations[i] = world.separations[i];
        // Taken at the contact point, so spin counts as well as linear motion. Without spin, a
        // first body at rest and a second moving at (2, 0) give (2, 0).
        const b2Vec2 relative = secondBody->GetLinearVelocityFromWorldPoint(p) - firstBody->GetLinearVelocityFromWorldPoint(p);
        *velocities[i] = Vector2f(relative.x, relative.y);
    }
}

void Physics2DContactListener::PostSolve(b2Contact* contact, const b2ContactImpulse* impulse)
{
    ColliderPair pair;
    ContactRecord* record = FindRecord(m_Manager.m_Contacts, contact, pair);
    if (record == nullptr)
        return;
    // Relies on PreSolve having created the point earlier in the step; without one the impulses
    // are dropped.
    ContactPoint2DRecord* point = FindPoint(*record, Order(contact, pair));
    if (point == nullptr)
        return;
    point->normalImpulse0 = impulse->normalImpulses[0];
    point->tangentImpulse0 = impulse->tangentImpulses[0];
    // Box2D fills only as many impulses as the manifold has points, so the second entry may be
    // read only when there are two.
    if (point->pointCount == 2)
    {
        point->normalImpulse1 = impulse->normalImpulses[1];
        point->tangentImpulse1 = impulse->tangentImpulses[1];
    }
}

// --- Manager operations ---

void PhysicsManager2D::ProcessContacts(Collider2D* collider, bool sendMessages)
{
    // Messages are collected as copies and sent after the walk, so handlers that change the
    // contact table cannot disturb this loop or the data they are given.
    dynamic_array<ContactRecord> messages(kMemTempAlloc);
    for (auto it = m_Contacts.begin(); it != m_Contacts.end(); ++it)
    {
        ContactRecord& record = it->value;
        // A null collider means every pair is processed; otherwise only the pairs that have it on
        // either side.
        if (collider != nullptr && record.firstCollider != collider && record.secondCollider != collider)
            continue;
        // Settles what ResetContactsOf left open. If rebuilt fixtures touched again, touchCount is
        // above 0 and the pair simply stays; at 0 it becomes an exit now.
        if (record.recheck != 0)
        {
            record.recheck = 0;
            if (record.touchCount == 0)
                record.state = kContactExited;
        }
        // Enter and Exit are told even when both bodies sleep; only Stay needs an awake
        // Rigidbody2D on one side. An untold record still goes through the state changes below.
        const bool told = sendMessages && (record.state != kContactStaying || IsAwakeRigidbody(record.firstRigidbody) ||
                                           IsAwakeRigidbody(record.secondRigidbody));
        if (told)
        {
            // The receiver is left null here; DispatchCollisionMessages sets it for each side in
            // turn.
            ContactRecord& message = messages.emplace_back();
            message.points.reserve(4);
            message.points.assign(record.points.begin(), record.points.end());
            message.state = record.state;
            message.touchCount = record.touchCount;
            message.firstRigidbody = record.firstRigidbody;
            message.secondRigidbody = record.secondRigidbody;
            message.firstCollider = record.firstCollider;
            message.secondCollider = record.secondCollider;
            message.enabled = record.enabled;
            message.isTrigger = record.isTrigger;
            message.recheck = record.recheck;
        }
        // Must follow the snapshot, or an Enter would lose the points that have already ended. A
        // marked point is no longer in touchCount, so two points with one ended give 2 against 1
        // and the marked one is removed.
        if (record.points.size() != size_t(record.touchCount))
            record.points.erase(std::remove_if(record.points.begin(), record.points.end(), [](const ContactPoint2DRecord& point) { return point.ended != 0; }),
                record.points.end());
        switch (record.state)
        {
        case kContactEntered:
            record.state = kContactStaying;
            break;
        case kContactExited:
            // The walk goes on from the erased slot, so it depends on the table's Erase leaving
            // the iterator able to advance.
            m_Contacts.Erase(&*it);
            break;
        case kContactEnteredAndExited:
            if (told)
            {
                // The snapshot just added becomes the Enter and its copy the Exit, so both carry
                // the same points and the Enter comes first. The copy is a local because push_back
                // may move the array that back() refers to.
                messages.back().state = kContactEntered;
                ContactRecord exit = messages.back();
                exit.state = kContactExited;
                messages.push_back(exit);
            }
            m_Contacts.Erase(&*it);
            break;
        default:
            break;
        }
    }
    // A call made from inside a handler still advances and erases records, but its messages are
    // not sent.
    if (sendMessages && !m_DispatchingMessages && !messages.empty())
        DispatchCollisionMessages(messages);
}

void PhysicsManager2D::DispatchCollisionMessages(dynamic_array<ContactRecord>& records)
{
    if (m_DispatchingMessages)
        return;
    // Adds the ban to whatever flags were already set, and the saved value is put back at the end.
    // The snapshots hold plain pointers to colliders and bodies, which an immediate destroy in one
    // handler would leave dangling for the next.
    const uint32_t previous = SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate);
    m_DispatchingMessages = true;
    for (ContactRecord& record : records)
    {
        if (record.state == kContactNone)
            continue;
        if (record.isTrigger == 0)
        {
            // Any state other than entered or exited is sent as Stay.
            const MessageIdentifier& message =
                record.state == kContactEntered ? kCollisionEnter2D : (record.state == kContactExited ? kCollisionExit2D : kCollisionStay2D);
            // Both sides get a pointer to the same record, valid only during the dispatch. The
            // receiver must therefore be set before each side's sends, because
            // CreateManagedCollision2D reads it to choose the point of view; the side's body
            // shares its collider's receiver.
            MessageData data{&kTypeRecordCollision2D, reinterpret_cast<intptr_t>(&record), 0};
            record.receiver = record.firstCollider;
            SendTo(record.firstCollider, message, data);
            if (TellsRigidbodySeparately(record.firstRigidbody, record.firstCollider))
                SendTo(record.firstRigidbody, message, data);
            record.receiver = record.secondCollider;
            SendTo(record.secondCollider, message, data);
            if (TellsRigidbodySeparately(record.secondRigidbody, record.secondCollider))
                SendTo(record.secondRigidbody, message, data);
        }
        else
        {
            const MessageIdentifier& message =
                record.state == kContactEntered ? kTriggerEnter2D : (record.state == kContactExited ? kTriggerExit2D : kTriggerStay2D);
            // A trigger message carries only the other collider, so each side needs its own data.
            // The cast to Object* comes before the conversion to an integer, so whoever reads it
            // must convert back to Object* first.
            MessageData toFirst{&kTypeRecordCollider2D, reinterpret_cast<intptr_t>(static_cast<Object*>(record.secondCollider)), 0};
            MessageData toSecond{&kTypeRecordCollider2D, reinterpret_cast<intptr_t>(static_cast<Object*>(record.firstCollider)), 0};
            SendTo(record.firstCollider, message, toFirst);
            if (TellsRigidbodySeparately(record.firstRigidbody, record.firstCollider))
                SendTo(record.firstRigidbody, message, toFirst);
            SendTo(record.secondCollider, message, toSecond);
            if (TellsRigidbodySeparately(record.secondRigidbody, record.secondCollider))
                SendTo(record.secondRigidbody, message, toSecond);
        }
    }
    m_DispatchingMessages = false;
    SetDisallowedCallFlags(previous);
}

// Meant to be called before a collider's fixtures are rebuilt. A pair with touchCount 1 drops to 0
// in EndContact and returns to 1 in BeginContact while its state remains staying, so scripts hear
// neither Exit nor Enter. ProcessContacts clears the mark.
void PhysicsManager2D::ResetContactsOf(Collider2D* collider)
{
    for (auto it = m_Contacts.begin(); it != m_Contacts.end(); ++it)
        if (it->value.firstCollider == collider || it->value.secondCollider == collider)
        {
            it->value.recheck = 1;
            it->value.state = kContactStaying;
        }
}

// Drops the records without sending an Exit; callers that want one must run ProcessContacts for
// the collider first.
void PhysicsManager2D::RemoveContactsOf(Collider2D* collider)
{
    for (auto it = m_Contacts.begin(); it != m_Contacts.end(); ++it)
        if (it->value.firstCollider == collider || it->value.secondCollider == collider)
            m_Contacts.Erase(&*it);
}

void PhysicsManager2D::ResetContactsOutsidePlayMode()
{
    // Box2D does not allow contacts to be destroyed while the world is locked in a step, so the
    // call does nothing then.
    if (IsInPlayMode() || m_World == nullptr || m_World->IsLocked())
        return;
    Physics2DSettings* settings = GetPhysics2DSettingsOrNull();
    if (settings != nullptr && settings->m_AutoSimulation)
        m_World->DestroyAllContacts();
}

// The argument is the ContactRecord pointer carried by a collision message, with its receiver
// already set by the dispatcher. Returns null when the record, the class or the new object is
// missing.
MonoObject* PhysicsManager2D::CreateManagedCollision2D(const void* collision)
{
    const ContactRecord* record = static_cast<const ContactRecord*>(collision);
    Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    if (record == nullptr || classes == nullptr || classes->collision2DClass == nullptr)
        return nullptr;
    MonoClass* klass = classes->collision2DClass;
    MonoObject* object = NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    // Everything below is told from the receiver's side: "m_Collider" is the collider it hit and
    // "m_OtherCollider" is its own.
    const bool receiverIsSecond = record->receiver == record->secondCollider;
    Vector2f relative(0.0f, 0.0f);
    if (!record->points.empty())
        relative = record->points[0].relativeVelocity0;
    // The relative velocity is the other side's body minus the receiver's.
    if (receiverIsSecond)
        relative = Vector2f(-relative.x, -relative.y);
    WriteField(object, klass, "m_Collider", IdOf(receiverIsSecond ? record->firstCollider : record->secondCollider));
    WriteField(object, klass, "m_OtherCollider", IdOf(receiverIsSecond ? record->secondCollider : record->firstCollider));
    WriteField(object, klass, "m_Rigidbody", IdOf(receiverIsSecond ? record->firstRigidbody : record->secondRigidbody));
    WriteField(object, klass, "m_OtherRigidbody", IdOf(receiverIsSecond ? record->secondRigidbody : record->firstRigidbody));
    WriteField(object, klass, "m_RelativeVelocity", relative);
    // Written as a single byte, the size of a managed bool; a wider value would spill into the
    // bytes that follow.
    WriteField(object, klass, "m_Enabled", uint8_t(record->enabled != 0 ? 1 : 0));
    return object;
}

// Reads the live table, not the message snapshot. When handlers run, ProcessContacts has already
// moved entered pairs to staying and erased exited ones, so asking during an Exit normally gives
// an empty array. Null is returned only if the class is missing or the array cannot be created.
void* PhysicsManager2D::CreateCollisionContacts(Collider2D* collider, Collider2D* otherCollider, Rigidbody2D* rigidbody, Rigidbody2D* otherRigidbody,
    bool enabled)
{
    Physics2DScriptingClasses* classes = GetPhysics2DScriptingClasses();
    if (classes == nullptr || classes->contactPoint2DClass == nullptr)
        return nullptr;
    ScriptingClass* elementClass = reinterpret_cast<ScriptingClass*>(classes->contactPoint2DClass);
    const ContactRecord* record = nullptr;
    if (collider != nullptr && otherCollider != nullptr && collider != otherCollider)
        if (const auto* slot = m_Contacts.Find(MakeColliderPair(collider, otherCollider)))
            record = &slot->value;
    if (record == nullptr || record->isTrigger != 0 || (record->state != kContactEntered && record->state != kContactStaying))
        return NewManagedArray(elementClass, sizeof(ContactPoint2D), 0);
    // Counts first because the managed array has a fixed length. Records with pointCount 2 and 1
    // need 3 elements; the clamp matches the limits of the copy loop below.
    uint32_t count = 0;
    for (const ContactPoint2DRecord& point : record->points)
        count += uint32_t(std::min(std::max(point.pointCount, 0), 2));
    void* array = NewManagedArray(elementClass, sizeof(ContactPoint2D), count);
    if (array == nullptr)
        return nullptr;
    // The normal points from collider toward otherCollider: the stored one goes from the second
    // of the pair toward the first.
    const float sign = collider->GetInstanceID() < otherCollider->GetInstanceID() ? -1.0f : 1.0f;
    uint32_t index = 0;
    for (const ContactPoint2DRecord& point : record->points)
    {
        const Vector2f positions[2] = {point.point0, point.point1};
        const Vector2f velocities[2] = {point.relativeVelocity0, point.relativeVelocity1};
        const float separations[2] = {point.separation0, point.separation1};
        const float normalImpulses[2] = {point.normalImpulse0, point.normalImpulse1};
        const float tangentImpulses[2] = {point.tangentImpulse0, point.tangentImpulse1};
        for (int i = 0; i < point.pointCount && i < 2 && index < count; ++i)
        {
            ContactPoint2D element;
            element.point = positions[i];
            element.normal = Vector2f(point.normal.x * sign, point.normal.y * sign);
            element.relativeVelocity = Vector2f(velocities[i].x * sign, velocities[i].y * sign);
            element.separation = separations[i];
            element.normalImpulse = normalImpulses[i];
            element.tangentImpulse = tangentImpulses[i];
            element.collider = IdOf(collider);
            element.otherCollider = IdOf(otherCollider);
            element.rigidbody = IdOf(rigidbody);
            element.otherRigidbody = IdOf(otherRigidbody);
            element.enabled = enabled ? 1 : 0;
            // The element is copied byte for byte, so ContactPoint2D must keep the managed
            // struct's field order and its 56 bytes.
            std::memcpy(GetManagedArrayElementAddress(array, index++, sizeof(ContactPoint2D)), &element, sizeof(element));
        }
    }
    return array;
}
