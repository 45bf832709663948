// Collision and trigger events: the sort, the message dispatch on the main thread and the copies
// scripts read between updates.
#include "Modules/ParticleSystem/ParticleCollisionEvents.h"

#include "Modules/ParticleSystem/CollisionModule.h"
#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Scene/GameObject.h"

#include <emmintrin.h>

#include <algorithm>
#include <cstring>

// Turns recorded collision events into script messages and gives scripts copies of those events
// and of trigger particles. The event list has to be sorted by receiver id first, because the
// message loop and the per-receiver copy both treat equal neighbouring ids as one run. Events hold
// a component id that is resolved to its game object at each use, so a receiver that is gone by
// then gets no message and its events are found under id 0. The trigger path sends its message
// before it caps the ages.
MessageIdentifier kParticleTriggerMessage("OnParticleTrigger", MessageIdentifier::kSendToScripts);

namespace
{
// The game object of the component an event's receiver id names, or null.
GameObject* ResolveReceiver(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    // An instance id can name any kind of object, so the type check has to come before the cast to
    // Component.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordComponent))
        return nullptr;
    return static_cast<Component*>(object)->GetGameObjectPtr();
}

void SendWithObject(GameObject& receiver, const MessageIdentifier& message, GameObject& argument)
{
    // The argument travels as its type plus its address stored in an integer.
    MessageData data = {argument.GetType(), reinterpret_cast<intptr_t>(&argument), 0};
    receiver.SendMessage(message, &data);
}
} // namespace

void SortCollisionEvents(dynamic_array<ParticleCollisionEvent>& events)
{
    // The comparison is signed, so negative ids come first: 40, -12, 0 becomes -12, 0, 40.
    std::sort(events.begin(), events.end(),
        [](const ParticleCollisionEvent& a, const ParticleCollisionEvent& b) { return a.receiverInstanceID < b.receiverInstanceID; });
}

void SendCollisionMessages(const dynamic_array<ParticleCollisionEvent>& events, ParticleSystem& system)
{
    GameObject* sender = system.GetGameObjectPtr();
    if (sender == nullptr)
        return;
    // Starting at 0 skips events without a receiver before any lookup. Sorted ids -8, -8, 0, 5
    // give one message pair for -8 and one for 5.
    int32_t last = 0;
    // By index: a message handler may not destroy objects now, but the list is read again each time.
    for (size_t i = 0; i < events.size(); ++i)
    {
        const int32_t id = events[i].receiverInstanceID;
        if (id == last)
            continue;
        GameObject* receiver = ResolveReceiver(id);
        if (receiver == nullptr)
            continue;
        SendWithObject(*sender, kParticleCollisionMessage, *receiver);
        SendWithObject(*receiver, kParticleCollisionMessage, *sender);
        last = id;
    }
}

int GetCollisionEventsForReceiver(const dynamic_array<ParticleCollisionEvent>& events, int32_t gameObjectInstanceID, void* output, int maximum)
{
    if (maximum <= 0 || output == nullptr)
        return 0;
    size_t start = events.size();
    for (size_t i = 0; i < events.size(); ++i)
    {
        GameObject* receiver = ResolveReceiver(events[i].receiverInstanceID);
        // The caller passes a game object id while events store component ids, so each event is
        // resolved before comparing.
        if (receiver != nullptr ? receiver->GetInstanceID() == gameObjectInstanceID : gameObjectInstanceID == 0)
        {
            start = i;
            break;
        }
    }
    if (start == events.size())
        return 0;
    const int32_t receiverID = events[start].receiverInstanceID;
    constexpr size_t kScriptEventSize = offsetof(ParticleCollisionEvent, receiverInstanceID);
    unsigned char* out = static_cast<unsigned char*>(output);
    int copied = 0;
    // The receiver id is the last field, so copying 40 bytes leaves it out and output records are
    // packed 40 bytes apart.
    for (size_t i = start; i < events.size() && copied < maximum && events[i].receiverInstanceID == receiverID; ++i, ++copied)
        std::memcpy(out + size_t(copied) * kScriptEventSize, &events[i], kScriptEventSize);
    return copied;
}

void SendTriggerMessage(ParticleSystem& system, ParticleSystemParticles& particles)
{
    MessageData data = {nullptr, 0, 0};
    system.SendMessage(kParticleTriggerMessage, &data);
    // Groups of four over the padded arrays while the group starts below the count.
    const __m128 cap = _mm_set1_ps(kParticleKilledAgePercent);
    // Count and array pointer are read after the message, so they reflect whatever its handlers
    // did to the particles.
    const size_t count = particles.GetParticleCount();
    float* age = particles.agePercent.data();
    const size_t room = particles.agePercent.capacity();
    for (size_t p = 0; p < count; p += 4)
    {
        // With 5 particles and room for 8, the second group also writes spare lanes 5 to 7;
        // without that room the scalar loop stops at the count.
        if (p + 4 <= room)
            _mm_storeu_ps(age + p, _mm_min_ps(_mm_loadu_ps(age + p), cap));
        else
            for (size_t k = p; k < count; ++k)
                age[k] = std::min(age[k], kParticleKilledAgePercent);
    }
}

int CopyTriggerParticles(const ParticleSystemParticles& particles, int kind, ManagedParticle* output, int maximum)
{
    if (kind < 0 || kind >= kParticleTriggerEventTypeCount || output == nullptr || maximum <= 0)
        return 0;
    const dynamic_array<uint32_t>& list = particles.triggerParticles[kind];
    // The list size is limited to INT32_MAX before the cast, so the int cannot turn negative.
    const int n = std::min(maximum, int(std::min<size_t>(list.size(), size_t(INT32_MAX))));
    for (int i = 0; i < n; ++i)
        particles.CopyToScriptParticles(output + i, 1, int(list[size_t(i)]));
    return n;
}
