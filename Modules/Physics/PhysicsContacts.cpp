// Contact and trigger reporting of PhysicsManager: the kit's events copied into buffers inside the
// fetch, then dispatched as script messages after the step, with the trigger pairs kept between
// steps for the stay messages.
#include "Modules/Physics/PhysicsManager.h"

#include "Modules/Physics/Collider.h"
#include "Modules/Physics/Joint.h"
#include "Modules/Physics/PhysicsMessages.h"
#include "Modules/Physics/Rigidbody.h"
#include "Runtime/Objects/BaseObject.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/GameObject.h"

#include <cmath>
#include <cstring>

namespace
{
// Turns kit callbacks into script messages in two phases. The callbacks onTrigger, onContact and
// onConstraintBreak only queue records, and DispatchEvents later sends them in a fixed order:
// trigger enter and exit, trigger stay, collisions, then joint breaks. Touching trigger pairs live
// in two maps keyed by their two shapes, one for pairs that want stay messages and one for the
// rest; promotion can put a pair in both, so code that ends a pair searches both. Pairs are
// flagged as erased during iteration instead of being taken out.
Collider* ColliderOf(PxShape* shape)
{
    return shape != nullptr ? static_cast<Collider*>(shape->userData) : nullptr;
}

// A collider attached to a body reports through the body, which may sit on another game object;
// otherwise it reports for itself.
Component* ReceiverOf(Collider* collider)
{
    Rigidbody* body = collider->GetRigidbody();
    return body != nullptr ? static_cast<Component*>(body) : static_cast<Component*>(collider);
}

bool Handles(GameObject* gameObject, const MessageIdentifier& message)
{
    return gameObject != nullptr && (gameObject->GetSupportedMessages() & MessageMaskBit(message)) != 0;
}

// Static and absent actors count as standing still, so the relative velocity in onContact needs no
// special case for them.
PxVec3 VelocityOf(PxRigidActor* actor)
{
    if (actor == nullptr || actor->getConcreteType() != PxConcreteType::eRIGID_DYNAMIC)
        return PxVec3(0, 0, 0);
    return static_cast<PxRigidDynamic*>(actor)->getLinearVelocity();
}

void SendWithArgument(Component* receiver, const MessageIdentifier& message, Object* argument)
{
    // The argument's address travels in the data word, with its type beside it; both are empty for
    // a null argument.
    MessageData data = {argument != nullptr ? argument->GetType() : nullptr, reinterpret_cast<intptr_t>(argument), 0};
    receiver->SendMessage(message, &data);
}
}

void PhysicsManager::onTrigger(PxTriggerPair* pairs, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxTriggerPair& pair = pairs[i];
        const PxTriggerPairFlags removed = pair.flags & (PxTriggerPairFlag::eREMOVED_SHAPE_TRIGGER | PxTriggerPairFlag::eREMOVED_SHAPE_OTHER);
        if (removed == 0)
        {
            // Both shapes still exist here, so their colliders can be looked up at once.
            m_TriggerEvents.push_back(TriggerRecord{uint32_t(pair.status), ColliderOf(pair.triggerShape), ColliderOf(pair.otherShape)});
            continue;
        }
        // A removed shape is never read: only its address as the key of a tracked pair.
        const TriggerPairMap::Key key = {pair.triggerShape, pair.otherShape};
        Collider* triggerCollider = nullptr;
        Collider* otherCollider = nullptr;
        bool found = false;
        // Does not stop at the first hit: a promoted pair has an entry in both maps, and one left
        // live would go on as a touching pair.
        for (TriggerPairMap* map : {&m_StayTriggerPairs, &m_PlainTriggerPairs})
        {
            if (TriggerPairMap::Entry* entry = map->FindLive(key))
            {
                map->FlagErased(*entry);
                triggerCollider = entry->triggerCollider;
                otherCollider = entry->otherCollider;
                found = true;
            }
        }
        // The colliders come from the tracked entry, as the shape's user data may not be read. One
        // record is queued even when both maps held the pair, and none when neither did.
        if (found)
            m_TriggerEvents.push_back(TriggerRecord{uint32_t(pair.status), triggerCollider, otherCollider});
    }
}

void PhysicsManager::onContact(const PxContactPairHeader& header, const PxContactPair* pairs, PxU32 count)
{
    // With an actor removed the whole report is dropped before its user data is touched.
    if ((header.flags & (PxContactPairHeaderFlag::eREMOVED_ACTOR_0 | PxContactPairHeaderFlag::eREMOVED_ACTOR_1)) != 0)
        return;
    // A null body is allowed: DispatchEvents then addresses the collider of that side.
    Rigidbody* body0 = static_cast<Rigidbody*>(header.actors[0]->userData);
    Rigidbody* body1 = static_cast<Rigidbody*>(header.actors[1]->userData);
    // Velocity of side 0 minus that of side 1, shared by the pairs of this header: 3 against -1
    // along x gives 4.
    const PxVec3 relative = VelocityOf(header.actors[0]) - VelocityOf(header.actors[1]);
    // Declared outside the loop so that the pairs reuse one buffer.
    dynamic_array<PxContactPairPoint> points(kMemTempAlloc);
    for (PxU32 i = 0; i < count; ++i)
    {
        const PxContactPair& pair = pairs[i];
        if ((pair.flags & (PxContactPairFlag::eREMOVED_SHAPE_0 | PxContactPairFlag::eREMOVED_SHAPE_1)) != 0)
            continue;
        // The reference holds because nothing else is added to the array before the next pass.
        CollisionRecord& record = m_CollisionEvents.emplace_back();
        record.events = pair.events;
        record.receiverSide = 0;
        record.rigidbody0 = body0;
        record.rigidbody1 = body1;
        record.collider0 = ColliderOf(pair.shapes[0]);
        record.collider1 = ColliderOf(pair.shapes[1]);
        record.impulse = Vector3f(0, 0, 0);
        record.reserved = Vector3f(0, 0, 0);
        record.contacts = dynamic_array<ContactPointRecord>(kMemPhysics);
        if (pair.contactCount > 0)
        {
            // The buffer starts uninitialised, so only the entries counted by the return value of
            // extractContacts may be read.
            points.resize_uninitialized(pair.contactCount);
            const PxU32 extracted = pair.extractContacts(points.data(), pair.contactCount);
            const bool impulses = (pair.flags & PxContactPairFlag::eINTERNAL_HAS_IMPULSES) != 0;
            for (PxU32 p = 0; p < extracted; ++p)
            {
                const PxContactPairPoint& point = points[p];
                record.contacts.push_back(ContactPointRecord{record.collider0, record.collider1, Vector3f(point.position.x, point.position.y, point.position.z),
                    Vector3f(point.normal.x, point.normal.y, point.normal.z), point.separation});
                // Sums the impulses of the points: (0, 2, 0) and (0, 3, 0) give (0, 5, 0). Without
                // the flag the total stays zero.
                if (impulses)
                    record.impulse = record.impulse + Vector3f(point.impulse.x, point.impulse.y, point.impulse.z);
            }
        }
        record.relativeVelocity = Vector3f(relative.x, relative.y, relative.z);
    }
}

void PhysicsManager::onConstraintBreak(PxConstraintInfo* constraints, PxU32 count)
{
    for (PxU32 i = 0; i < count; ++i)
    {
        // The external reference is the kit joint; its user data the component.
        if (constraints[i].type != PxConstraintExtIDs::eJOINT || constraints[i].externalReference == nullptr)
            continue;
        Object* joint = static_cast<Object*>(static_cast<PxJoint*>(constraints[i].externalReference)->userData);
        // Keeps the ID instead of the pointer, because handlers run before ProcessJointBreaks and
        // the joint may be gone by then.
        if (joint != nullptr && FindObjectByInstanceID(joint->GetInstanceID()) != nullptr)
            m_BrokenJoints.push_back(joint->GetInstanceID());
    }
}

// Sends two to four messages. The trigger collider and the receiver of the other side always get
// one. The other collider gets its own only if it is a trigger and its body is on a different game
// object, and the trigger's body only if it is on a different game object. For a bodiless trigger
// touched by a non-trigger child collider of a body, that makes two: the trigger and the body.
void PhysicsManager::SendTriggerMessage(const MessageIdentifier& message, Collider* a, Collider* b)
{
    SendWithArgument(a, message, b);
    Component* receiverB = ReceiverOf(b);
    SendWithArgument(receiverB, message, a);
    if (b->GetGameObjectPtr() != receiverB->GetGameObjectPtr() && b->GetIsTrigger())
        SendWithArgument(b, message, a);
    Component* receiverA = ReceiverOf(a);
    if (a->GetGameObjectPtr() != receiverA->GetGameObjectPtr())
        SendWithArgument(receiverA, message, b);
}

void PhysicsManager::DispatchEvents()
{
    // The queued records hold raw collider and body pointers, so immediate destruction is
    // disallowed while handlers run.
    const uint32_t previousFlags = SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate);
    const bool stayUsesMask = (kTriggerStayMessage.options & MessageIdentifier::kUseScriptMask) != 0;
    for (size_t i = 0; i < m_TriggerEvents.size(); ++i)
    {
        // Copied, because a handler can lead to ForgetTriggerPairsOfShape, which appends to this
        // array and may move it. The size is read again on each pass, so such additions are
        // dispatched in this loop too.
        const TriggerRecord record = m_TriggerEvents[i];
        Collider* a = record.triggerCollider;
        Collider* b = record.otherCollider;
        // A collider that has lost its shape since the fetch drops the event, as no key can be
        // formed.
        if (a == nullptr || b == nullptr || a->GetShape() == nullptr || b->GetShape() == nullptr)
            continue;
        const TriggerPairMap::Key key = {a->GetShape(), b->GetShape()};
        if (record.status == PxPairFlag::eNOTIFY_TOUCH_FOUND)
        {
            // Asks the same four objects that SendTriggerMessage may address. If none handles
            // stay, the pair goes to the plain map and costs nothing in the stay loop.
            const bool wantsStay = stayUsesMask && (Handles(a->GetGameObjectPtr(), kTriggerStayMessage) || Handles(b->GetGameObjectPtr(), kTriggerStayMessage) ||
                                                       Handles(ReceiverOf(b)->GetGameObjectPtr(), kTriggerStayMessage) ||
                                                       Handles(ReceiverOf(a)->GetGameObjectPtr(), kTriggerStayMessage));
            TriggerPairMap::Entry& entry = (wantsStay ? m_StayTriggerPairs : m_PlainTriggerPairs).FindOrInsert(key);
            // The entry found may be one flagged earlier, so it is revived here. The reference is
            // not used after the message is sent, when a handler may have changed the map.
            entry.erased = false;
            entry.triggerCollider = a;
            entry.otherCollider = b;
            SendTriggerMessage(kTriggerEnterMessage, a, b);
        }
        else if (record.status == PxPairFlag::eNOTIFY_TOUCH_LOST)
        {
            // Flagged before the exit message, so the stay loop below skips the pair; both maps
            // are searched because of promoted pairs.
            for (TriggerPairMap* map : {&m_StayTriggerPairs, &m_PlainTriggerPairs})
                if (TriggerPairMap::Entry* entry = map->FindLive(key))
                    map->FlagErased(*entry);
            SendTriggerMessage(kTriggerExitMessage, a, b);
        }
    }
    m_TriggerEvents.clear();

    // Stay messages, in key order; a handler may add or flag entries, so indices are re-read.
    for (size_t i = 0; i < m_StayTriggerPairs.Entries().size(); ++i)
    {
        // A pair that entered in the loop above is already in this map, so it gets its first stay
        // message in the same dispatch.
        TriggerPairMap::Entry entry = m_StayTriggerPairs.Entries()[i];
        if (entry.erased)
            continue;
        // A collider whose shape was replaced no longer matches the key, and the pair ends here
        // without an exit message.
        if (entry.triggerCollider == nullptr || entry.otherCollider == nullptr || entry.triggerCollider->GetShape() != entry.key.trigger ||
            entry.otherCollider->GetShape() != entry.key.other)
        {
            // Flags the entry in the map, since the local one is only a copy.
            m_StayTriggerPairs.FlagErased(m_StayTriggerPairs.Entries()[i]);
            continue;
        }
        SendTriggerMessage(kTriggerStayMessage, entry.triggerCollider, entry.otherCollider);
    }

    for (size_t i = 0; i < m_CollisionEvents.size(); ++i)
    {
        const MessageIdentifier* messages[3] = {nullptr, nullptr, nullptr};
        // One record can carry several of these bits; the messages then go out as enter, exit,
        // stay.
        const uint32_t events = m_CollisionEvents[i].events;
        int messageCount = 0;
        if ((events & PxPairFlag::eNOTIFY_TOUCH_FOUND) != 0)
            messages[messageCount++] = &kCollisionEnterMessage;
        if ((events & PxPairFlag::eNOTIFY_TOUCH_LOST) != 0)
            messages[messageCount++] = &kCollisionExitMessage;
        if ((events & PxPairFlag::eNOTIFY_TOUCH_PERSISTS) != 0)
            messages[messageCount++] = &kCollisionStayMessage;
        for (int m = 0; m < messageCount; ++m)
        {
            for (uint8_t side = 0; side < 2; ++side)
            {
                CollisionRecord& record = m_CollisionEvents[i];
                // The message carries the address of the stored record, so the side has to be set
                // just before each send. A receiver may use that address only during the call, as
                // the array is cleared afterwards.
                record.receiverSide = side;
                Rigidbody* body = side == 0 ? record.rigidbody0 : record.rigidbody1;
                Collider* collider = side == 0 ? record.collider0 : record.collider1;
                Component* receiver = body != nullptr ? static_cast<Component*>(body) : static_cast<Component*>(collider);
                if (receiver == nullptr)
                    continue;
                MessageData data = {nullptr, reinterpret_cast<intptr_t>(&record), 0};
                receiver->SendMessage(*messages[m], &data);
            }
        }
    }
    m_CollisionEvents.clear();
    // Restored before ProcessJointBreaks, which destroys joints immediately.
    SetDisallowedCallFlags(previousFlags);
    ProcessJointBreaks();
}

void PhysicsManager::ProcessJointBreaks()
{
    if (m_BrokenJoints.empty())
        return;
    // Forces are read for the whole list before the first handler or destruction can change
    // another joint.
    dynamic_array<float> forces(kMemTempAlloc);
    for (int32_t id : m_BrokenJoints)
    {
        Object* object = FindObjectByInstanceID(id);
        Joint* joint = object != nullptr && object->GetType()->IsDerivedFrom(&kTypeRecordJoint) ? static_cast<Joint*>(object) : nullptr;
        const bool live = joint != nullptr && joint->GetGameObjectPtr() != nullptr && joint->GetGameObjectPtr()->IsActive();
        Vector3f linear(0, 0, 0), angular(0, 0, 0);
        if (live)
            joint->GetCurrentForces(linear, angular);
        // One value is added per ID, 0 for a joint that is gone or inactive, so that forces[i]
        // belongs to m_BrokenJoints[i]. A linear force of (3, 0, 4) gives 5.
        forces.push_back(Magnitude(linear));
    }
    for (size_t i = 0; i < m_BrokenJoints.size(); ++i)
    {
        Object* joint = FindObjectByInstanceID(m_BrokenJoints[i]);
        Component* component = joint != nullptr ? static_cast<Component*>(joint) : nullptr;
        if (component == nullptr || component->GetGameObjectPtr() == nullptr)
            continue;
        // An inactive object gets no message, but its joint is still destroyed below.
        if (component->GetGameObjectPtr()->IsActive())
        {
            const uint32_t previous = SetDisallowedCallFlags(GetDisallowedCallFlags() | kDisallowDestroyImmediate);
            float force = forces[i];
            MessageData data = {nullptr, 0, 0};
            static_assert(sizeof(float) <= sizeof(intptr_t), "the force travels in the data word");
            // Copies the float's bits, not a converted integer, into a word that starts as zero;
            // the receiver has to read it back the same way.
            std::memcpy(&data.data, &force, sizeof(force));
            component->GetGameObjectPtr()->SendMessage(kJointBreakMessage, &data);
            // Lifted again before the destruction below, which the flag would otherwise disallow.
            SetDisallowedCallFlags(previous);
        }
        // A handler that destroyed the joint leaves nothing to destroy.
        joint = FindObjectByInstanceID(m_BrokenJoints[i]);
        component = joint != nullptr ? static_cast<Component*>(joint) : nullptr;
        if (component != nullptr && component->GetGameObjectPtr() != nullptr)
            DestroyObjectImmediate(component, false);
    }
    m_BrokenJoints.clear();
}

// Ends the pairs without queuing an exit, unlike ForgetTriggerPairsOfShape.
void PhysicsManager::RemoveTriggerPairsOfCollider(Collider& collider)
{
    for (TriggerPairMap* map : {&m_PlainTriggerPairs, &m_StayTriggerPairs})
        for (TriggerPairMap::Entry& entry : map->Entries())
            if (!entry.erased && (entry.triggerCollider == &collider || entry.otherCollider == &collider))
                map->FlagErased(entry);
}

// Matches through each collider's current body, so it must run while the colliders are still
// attached to this one.
void PhysicsManager::RemoveTriggerPairsOfRigidbody(Rigidbody& rigidbody)
{
    for (TriggerPairMap* map : {&m_PlainTriggerPairs, &m_StayTriggerPairs})
        for (TriggerPairMap::Entry& entry : map->Entries())
            if (!entry.erased && ((entry.triggerCollider != nullptr && entry.triggerCollider->GetRigidbody() == &rigidbody) ||
                                     (entry.otherCollider != nullptr && entry.otherCollider->GetRigidbody() == &rigidbody)))
                map->FlagErased(entry);
}

// Makes pairs that are already touching eligible for stay messages, with no new enter. The plain
// entry is left live, so afterwards the pair is in both maps.
void PhysicsManager::PromoteTriggerPairsOfCollider(Collider& collider)
{
    dynamic_array<TriggerPairMap::Entry> promoted(kMemTempAlloc);
    for (const TriggerPairMap::Entry& entry : m_PlainTriggerPairs.Entries())
        if (!entry.erased && (entry.triggerCollider == &collider || entry.otherCollider == &collider))
            promoted.push_back(entry);
    for (const TriggerPairMap::Entry& entry : promoted)
    {
        // Reuses an entry with the same key if there is one, so promoting twice does no harm.
        TriggerPairMap::Entry& stay = m_StayTriggerPairs.FindOrInsert(entry.key);
        stay.erased = false;
        stay.triggerCollider = entry.triggerCollider;
        stay.otherCollider = entry.otherCollider;
    }
}

// Selects by the colliders' current body, so they must already be attached to it.
void PhysicsManager::PromoteTriggerPairsOfRigidbody(Rigidbody& rigidbody)
{
    dynamic_array<TriggerPairMap::Entry> promoted(kMemTempAlloc);
    for (const TriggerPairMap::Entry& entry : m_PlainTriggerPairs.Entries())
        if (!entry.erased && ((entry.triggerCollider != nullptr && entry.triggerCollider->GetRigidbody() == &rigidbody) ||
                                 (entry.otherCollider != nullptr && entry.otherCollider->GetRigidbody() == &rigidbody)))
            promoted.push_back(entry);
    for (const TriggerPairMap::Entry& entry : promoted)
    {
        TriggerPairMap::Entry& stay = m_StayTriggerPairs.FindOrInsert(entry.key);
        stay.erased = false;
        stay.triggerCollider = entry.triggerCollider;
        stay.otherCollider = entry.otherCollider;
    }
}

void PhysicsManager::ForgetTriggerPairsOfShape(PxShape* shape)
{
    if (shape == nullptr)
        return;
    for (TriggerPairMap* map : {&m_StayTriggerPairs, &m_PlainTriggerPairs})
    {
        for (TriggerPairMap::Entry& entry : map->Entries())
        {
            // Compares the shapes in the key, not the colliders, so it also finds pairs whose
            // collider has since moved to another shape.
            if (entry.erased || (entry.key.trigger != shape && entry.key.other != shape))
                continue;
            map->FlagErased(entry);
            // The pair still ends with an exit; the kit's later report of the removed shape finds
            // no live entry and adds nothing.
            m_TriggerEvents.push_back(TriggerRecord{uint32_t(PxPairFlag::eNOTIFY_TOUCH_LOST), entry.triggerCollider, entry.otherCollider});
        }
    }
}

// Drops the tracking without exit messages; trigger events already queued stay in their array.
void PhysicsManager::ClearTriggerPairs()
{
    m_StayTriggerPairs.Clear();
    m_PlainTriggerPairs.Clear();
}
