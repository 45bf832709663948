// NavMeshManager: links added by scripts (slots handed out by handle with a version) and the
// off-mesh connection services for link components and agents.
#include "Modules/AI/Manager/NavMeshManager.h"

#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"

namespace
{
    // The index fills the low 16 bits of a link handle, so 65535 is the largest that fits.
    const uint32_t kMaxLinkIndex = 65535;

    // One bit per area: area 3 gives 8. Areas outside 0 to 31 give no flags, because a shift by 32
    // or more is undefined for a 32-bit value.
    uint32_t AreaFlags(int32_t area) { return area >= 0 && area < 32 ? 1u << area : 0u; }
}

// Doubles the slot array, starting with 4. It may only be called when the free list is empty,
// since it overwrites the head of that list. References to slots taken earlier can be stale
// afterwards.
bool NavMeshManager::GrowLinkSlots()
{
    const uint32_t count = m_LinkSlotCount == 0 ? 4 : m_LinkSlotCount * 2;
    void* memory = KavriRealloc(m_LinkSlots, sizeof(NavMeshLinkSlot) * count, 16, kMemAI, 0, __FILE__, __LINE__);
    // Tested before the member is overwritten, so after a failure the manager still has its old
    // block and count.
    if (memory == nullptr)
        return false;
    m_LinkSlots = static_cast<NavMeshLinkSlot*>(memory);
    // Chains the new slots in order: growing from 4 to 8 links 4 to 5, 6 and 7, and 7 ends with
    // -1. The version starts at 1, so even slot 0 gives a handle other than 0, namely 0x00010000.
    for (uint32_t i = m_LinkSlotCount; i < count; ++i)
        m_LinkSlots[i] = NavMeshLinkSlot{1, i + 1 < count ? int32_t(i + 1) : -1, 0};
    m_LinkFreeHead = int32_t(m_LinkSlotCount);
    m_LinkSlotCount = count;
    return true;
}

// Takes a slot from the free list, connects the link and returns a handle with the version in the
// high and the index in the low 16 bits; 0 means refused. A handle does not prove that there is a
// connection: without a mesh, or when the mesh declines the link, the slot keeps a connectionRef
// of 0.
uint32_t NavMeshManager::AddLink(const NavMeshLinkData& link, const Vector3f& position, const Quaternionf& rotation)
{
    if (m_NavMesh == nullptr)
        CreateNavMesh();
    if (link.area == 1)
        return 0;
    if (m_LinkFreeHead < 0 && !GrowLinkSlots())
        return 0;
    const int32_t index = m_LinkFreeHead;
    // Taken only after the possible growth above, which can move the slots.
    NavMeshLinkSlot& slot = m_LinkSlots[index];
    m_LinkFreeHead = slot.nextFree;
    // Marks the slot as in use, which IsValidLinkHandle looks for.
    slot.nextFree = 0;
    // A larger index would be cut off in the handle: 65536 would read back as slot 0. The slot is
    // therefore pushed back, which restores the free list exactly as it was.
    if (uint32_t(index) > kMaxLinkIndex)
    {
        ErrorString(Format("Failed to allocate NavMeshLink. Exceeding maximum count of %d", int(kMaxLinkIndex)).c_str());
        slot.nextFree = m_LinkFreeHead;
        m_LinkFreeHead = index;
        return 0;
    }
    if (m_NavMesh != nullptr)
    {
        Matrix4x4f matrix;
        // The link's points are relative to the given position and rotation, so both ends are
        // moved into world space. The up direction below is only rotated, since a direction has no
        // position.
        matrix.SetTranslationRotation(position, rotation);
        NavMeshOffMeshLinkDesc desc = {};
        desc.start = matrix.MultiplyPoint3(link.startPosition);
        desc.end = matrix.MultiplyPoint3(link.endPosition);
        desc.up = RotateVectorByQuat(rotation, Vector3f(0.0f, 1.0f, 0.0f));
        desc.width = link.width;
        desc.costModifier = link.costModifier;
        desc.direction = link.bidirectional != 0 ? kLinkDirectionBidirectional : 0;
        desc.flags = AreaFlags(link.area);
        desc.area = uint8_t(link.area);
        desc.linkType = 0;
        desc.owner = 0;
        desc.agentTypeID = link.agentTypeID;
        // x is the agent's radius and y its climb, the same pair that LoadNavMeshData passes for
        // bake-made links.
        const Vector3f extents = GetLinkQueryExtents(link.agentTypeID);
        slot.connectionRef = m_NavMesh->AddOffMeshLink(desc, extents.x, extents.y);
    }
    // Version 1 and index 5 give 0x00010005.
    return (uint32_t(slot.version & 0xFFFF) << 16) | uint32_t(index);
}

// The index is checked against the count before the slot is read. The version comparison turns
// down handles of removed links, whose slot may by now belong to another link.
bool NavMeshManager::IsValidLinkHandle(uint32_t handle) const
{
    const uint32_t index = handle & 0xFFFFu;
    return handle != 0 && index < m_LinkSlotCount && (handle >> 16) == (uint32_t(m_LinkSlots[index].version) & 0xFFFFu) &&
           m_LinkSlots[index].nextFree == 0;
}

void NavMeshManager::RemoveLink(uint32_t handle)
{
    if (m_NavMesh == nullptr || !IsValidLinkHandle(handle))
        return;
    const int32_t index = int32_t(handle & 0xFFFFu);
    NavMeshLinkSlot& slot = m_LinkSlots[index];
    if (slot.connectionRef != 0)
        m_NavMesh->RemoveOffMeshLink(slot.connectionRef);
    // Makes existing copies of the handle stale before the slot is used again: after 0x00010005 is
    // removed, slot 5 answers only to 0x00020005.
    slot.version += 1;
    slot.connectionRef = 0;
    // Pushed onto the head of the list, so the slot freed last is the next one given out.
    slot.nextFree = m_LinkFreeHead;
    m_LinkFreeHead = index;
    ReleaseIfUnused();
}

// The owner is kept by the mesh and not in the slot. 0 stands for a bad handle, a failed lookup or
// a link without an owner.
int32_t NavMeshManager::GetLinkOwner(uint32_t handle) const
{
    if (m_NavMesh == nullptr || !IsValidLinkHandle(handle))
        return 0;
    int32_t owner = 0;
    if (NavMeshStatusFailed(m_NavMesh->GetOffMeshLinkOwner(m_LinkSlots[handle & 0xFFFFu].connectionRef, &owner)))
        return 0;
    return owner;
}

// The result tells whether the handle was valid, not whether the mesh accepted the owner.
bool NavMeshManager::SetLinkOwner(uint32_t handle, int32_t owner)
{
    if (m_NavMesh == nullptr || !IsValidLinkHandle(handle))
        return false;
    m_NavMesh->SetOffMeshLinkOwner(m_LinkSlots[handle & 0xFFFFu].connectionRef, owner);
    return true;
}

// Gives 0 for a stale handle and also for a valid link that has no connection.
uint64_t NavMeshManager::GetLinkConnectionRef(uint32_t handle) const
{
    return IsValidLinkHandle(handle) ? m_LinkSlots[handle & 0xFFFFu].connectionRef : 0;
}

// Adds a connection without a slot or handle, so the caller must keep the ref and give it to
// RemoveOffMeshConnection. The points are used as given, with the world's Y axis as up.
uint64_t NavMeshManager::AddOffMeshConnection(const Vector3f& start, const Vector3f& end, int32_t userId, uint8_t bidirectional, int32_t area, int32_t agentTypeID)
{
    if (m_NavMesh == nullptr)
        return 0;
    NavMeshOffMeshLinkDesc desc = {};
    desc.start = start;
    desc.end = end;
    desc.up = Vector3f(0.0f, 1.0f, 0.0f);
    desc.width = 0.0f;
    desc.costModifier = -1.0f;
    desc.direction = bidirectional;
    desc.flags = AreaFlags(area);
    desc.area = uint8_t(area);
    desc.linkType = 0;
    desc.owner = userId;
    desc.agentTypeID = agentTypeID;
    const Vector3f extents = GetLinkQueryExtents(agentTypeID);
    return m_NavMesh->AddOffMeshLink(desc, extents.x, extents.y);
}

void NavMeshManager::RemoveOffMeshConnection(uint64_t ref)
{
    if (m_NavMesh != nullptr)
        m_NavMesh->RemoveOffMeshLink(ref);
}

NavMeshStatus NavMeshManager::SetOffMeshConnectionCostModifier(uint64_t ref, float cost)
{
    return m_NavMesh != nullptr ? m_NavMesh->SetOffMeshLinkCostModifier(ref, cost) : kNavMeshFailure;
}

// A connection is switched off by clearing its flags. Its area remains, and from it the flags are
// rebuilt: area 3 gets 8 again.
void NavMeshManager::SetOffMeshConnectionActive(uint64_t ref, bool active)
{
    if (m_NavMesh == nullptr)
        return;
    uint32_t flags = 0;
    uint8_t area = 0;
    m_NavMesh->GetPolyFlagsAndArea(ref, &flags, &area);
    // Writes only when the state really changes, so flags that are already non-zero are not
    // replaced by those of the area.
    if (flags == 0 && active)
        m_NavMesh->SetOffMeshLinkFlags(ref, AreaFlags(area));
    else if (flags != 0 && !active)
        m_NavMesh->SetOffMeshLinkFlags(ref, 0);
}

// The outputs are written only on success; without a mesh or a matching link they keep their old
// values.
bool NavMeshManager::GetOffMeshConnectionEndpoints(uint64_t ref, Vector3f& start, Vector3f& end) const
{
    const NavMeshOffMeshLink* link = m_NavMesh != nullptr ? m_NavMesh->GetOffMeshLink(ref) : nullptr;
    if (link == nullptr)
        return false;
    start = link->ends[0].position;
    end = link->ends[1].position;
    return true;
}
