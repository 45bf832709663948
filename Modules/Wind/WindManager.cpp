/*
 * Keeps the wind zones in a circular linked list and answers wind queries by walking it and adding
 * up what each zone contributes. The one manager is created and destroyed by the runtime's
 * initialise and cleanup callbacks, which also install and withdraw the provider table that hands
 * zone data to other engine code. Zones link themselves in through their own nodes, so the list
 * allocates nothing, and a node's owner pointer leads back to its zone. The queries and the
 * provider take their time from GetWindTime.
 */
#include "Modules/Wind/WindManager.h"

#include "Runtime/Effects/WindZoneListProvider.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Player/TimeManager.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <new>

namespace
{
WindManager* s_Manager = nullptr;
float (*s_Clock)() = nullptr;
constexpr float kPi = 3.1415927f;

size_t ListedZoneCount()
{
    return s_Manager != nullptr ? s_Manager->GetZoneCount() : 0;
}

size_t CopyListedZones(WindZoneListEntry* out, size_t capacity)
{
    if (s_Manager == nullptr)
        return 0;
    size_t written = 0;
    // GetZone gives null one past the last zone, which ends the loop when there is room to spare;
    // with capacity 2 and five zones, the first two are copied.
    for (size_t i = 0; written < capacity; ++i)
    {
        const WindZone* zone = s_Manager->GetZone(i);
        if (zone == nullptr)
            break;
        WindZoneListEntry& entry = out[written++];
        // The identity stays in place for a zone that has no game object or transform.
        entry.localToWorld.SetIdentity();
        GameObject* gameObject = zone->GetGameObjectPtr();
        if (Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr)
            entry.localToWorld = transform->GetLocalToWorldMatrix();
        entry.mode = zone->GetMode();
        entry.radius = zone->GetRadius();
        entry.windMain = zone->GetWindMain();
        entry.pulseMagnitude = zone->GetWindPulseMagnitude();
        entry.pulseFrequency = zone->GetWindPulseFrequency();
    }
    return written;
}

const WindZoneListProvider s_ListProvider = {ListedZoneCount, CopyListedZones, GetWindTime};

void CreateWindManager(void*)
{
    // A repeated call keeps the existing manager; a second one would lose the zones already
    // listed.
    if (s_Manager != nullptr)
        return;
    void* memory = KAVRI_MALLOC_ALIGNED(kMemWind, sizeof(WindManager), 16);
    s_Manager = new (memory) WindManager();
    SetWindZoneListProvider(&s_ListProvider);
}

void DestroyWindManager(void*)
{
    // The provider goes first, so that it is no longer installed while the manager is torn down.
    SetWindZoneListProvider(nullptr);
    if (s_Manager == nullptr)
        return;
    // The manager was built by placement new in allocator memory, so it is destroyed by hand and
    // the block is freed separately.
    s_Manager->~WindManager();
    KAVRI_FREE(kMemWind, s_Manager);
    s_Manager = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_WindManagerRegistration(CreateWindManager, DestroyWindManager, 0);
} // namespace

WindManager::WindManager()
{
    // An empty list is a head linked to itself, so adding and walking need no null tests.
    m_Head.previous = &m_Head;
    m_Head.next = &m_Head;
}

WindManager::~WindManager()
{
    // Takes the zones out while the head still exists; their nodes would otherwise keep pointing
    // into freed memory.
    Clear();
    m_Head.previous = nullptr;
    m_Head.next = nullptr;
}

void WindManager::Add(WindZoneNode& node)
{
    if (&node == &m_Head)
        return;
    // A node already listed must leave its old place before it is linked again. Adding A to the
    // list A, B, C gives B, C, A.
    node.Unlink();
    node.previous = m_Head.previous;
    node.next = &m_Head;
    // Must come before the next line, because m_Head.previous still names the old last node here.
    m_Head.previous->next = &node;
    m_Head.previous = &node;
}

size_t WindManager::GetZoneCount() const
{
    size_t count = 0;
    for (const WindZoneNode* node = m_Head.next; node != &m_Head; node = node->next)
        ++count;
    return count;
}

WindZone* WindManager::GetZone(size_t index) const
{
    // Counts index down along the list: index 2 passes two nodes and returns the third.
    for (const WindZoneNode* node = m_Head.next; node != &m_Head; node = node->next)
        if (index-- == 0)
            return static_cast<WindZone*>(node->owner);
    return nullptr;
}

Vector4f WindManager::ComputeWindForce(const AABB& bounds) const
{
    const float piTime = kPi * GetWindTime();
    Vector4f sum(0, 0, 0, 0);
    for (const WindZoneNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        const Vector4f force = ComputeWindZoneForce(static_cast<WindZone*>(node->owner)->GetState(), bounds, piTime);
        sum = Vector4f(sum.x + force.x, sum.y + force.y, sum.z + force.z, sum.w + force.w);
    }
    return sum;
}

Vector3f WindManager::ComputeWindDirection(const AABB& bounds, int32_t mode) const
{
    Vector3f sum(0, 0, 0);
    for (const WindZoneNode* node = m_Head.next; node != &m_Head; node = node->next)
    {
        if (static_cast<WindZone*>(node->owner)->GetMode() != mode)
            continue;
        Vector4f direction;
        // The w part holds the main strength, so two directional zones along +z with strengths 1
        // and 2 add up to (0, 0, 3). The sum is not normalised, and opposing zones cancel out.
        if (GetWindZoneDirection(static_cast<WindZone*>(node->owner)->GetState(), bounds, direction))
            sum += Vector3f(direction.x, direction.y, direction.z) * direction.w;
    }
    return sum;
}

void WindManager::SnapshotWindZones(dynamic_array<WindZoneState>& out) const
{
    // The caller's array is emptied first, so a reused one holds only the current zones.
    out.resize_uninitialized(0);
    for (const WindZoneNode* node = m_Head.next; node != &m_Head; node = node->next)
        out.push_back(static_cast<WindZone*>(node->owner)->GetState());
}

void WindManager::Clear()
{
    // Each Unlink moves m_Head.next on, until the head points to itself. The null test covers a
    // head whose links have been cleared, as the destructor leaves them.
    while (m_Head.next != &m_Head && m_Head.next != nullptr)
        m_Head.next->Unlink();
}

WindManager* GetWindManager() { return s_Manager; }

float GetWindTime()
{
    if (s_Clock != nullptr)
        return s_Clock();
    const TimeManager* time = GetTimeManagerIfPresent();
    // Without a time manager time stands at 0, so the pulse depends only on where the box lies.
    return time != nullptr ? float(time->GetTimeSinceSceneLoad()) : 0.0f;
}

void SetWindTimeFunctionForTests(float (*clock)()) { s_Clock = clock; }
