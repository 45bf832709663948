// Off-mesh links: records in the mesh (world coordinates) attached to the ground polygons at their
// two ends by ordinary links, reconnected and detached as tiles come and go.
#include "Modules/AI/Geometry/SegmentTriangleRoutines.h"
#include "Modules/AI/NavMesh/NavMesh.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <cstring>

namespace
{
    // Vectors this short count as having no direction, which avoids dividing by a length near
    // zero.
    constexpr float kMinDirectionLength = 1e-5f;
    // Most polygons that one end of a wide link can gather; it sizes the stack arrays in
    // ConnectOffMeshLink.
    constexpr int kMaxWideLinkPolys = 32;
    // Turns a stored portal byte back into a fraction of the end segment, the reverse of
    // ToPortalByte.
    constexpr float kPortalByteScale = 1.0f / 255.0f;

    Vector3f NormalizeOrZero(const Vector3f& v)
    {
        const float length = Magnitude(v);
        return length > kMinDirectionLength ? v / length : Vector3f::zero;
    }

    Vector3f MinV(const Vector3f& a, const Vector3f& b) { return Vector3f(std::fmin(a.x, b.x), std::fmin(a.y, b.y), std::fmin(a.z, b.z)); }
    Vector3f MaxV(const Vector3f& a, const Vector3f& b) { return Vector3f(std::fmax(a.x, b.x), std::fmax(a.y, b.y), std::fmax(a.z, b.z)); }

    // Expects t in 0..1 and rounds down: 0.5 becomes 127, which reads back as about 0.498, and 1
    // becomes 255.
    uint8_t ToPortalByte(float t) { return uint8_t(int(t * 255.0f)); }

    // The upper limit is applied last, so it wins if lo is above hi.
    float ClampRange(float t, float lo, float hi)
    {
        t = t < lo ? lo : t;
        return t > hi ? hi : t;
    }

    // The half-width offset of a wide link's ends, along its right vector.
    Vector3f HalfWidthOffset(const NavMeshOffMeshLink& link)
    {
        // right is a cross product and need not have unit length, so it is normalized first. A
        // width of 3 gives an offset 1.5 long; a right vector of no length gives none.
        return NormalizeOrZero(link.right) * (link.width * 0.5f);
    }
}

// Enlarges the record array and chains the new records into a free list. That list replaces the
// old head, so call it when no free record is left. The array may move, which invalidates pointers
// to records. Growing from 4 to 8 chains 4, 5, 6, 7 and ends with -1.
bool NavMesh::GrowOffMeshLinkPool()
{
    const uint32_t capacity = NavMeshGrowPoolCapacity(m_OffMeshLinkCapacity, kNavMeshMaxOffMeshLinks);
    if (capacity == 0)
        return false;
    // Kept in a local until it is known to be good, so a failure leaves the pool as it was.
    NavMeshOffMeshLink* links = static_cast<NavMeshOffMeshLink*>(KavriRealloc(m_OffMeshLinks, size_t(capacity) * sizeof(NavMeshOffMeshLink), kDefaultMemoryAlignment, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (links == nullptr)
        return false;
    for (uint32_t i = m_OffMeshLinkCapacity; i < capacity; ++i)
    {
        NavMeshOffMeshLink& link = links[i];
        std::memset(static_cast<void*>(&link), 0, sizeof(link));
        // Minimum above maximum: an empty box until a link's real bounds are written.
        link.boundsMin = Vector3f::infinityVec;
        link.boundsMax = -Vector3f::infinityVec;
        link.firstLink = -1;
        // Salts run from 1 up; 0 is skipped on reuse as well.
        link.salt = 1;
        link.next = i + 1 < capacity ? int32_t(i + 1) : -1;
    }
    // Uses the old capacity, the index of the first new record, so it must come before the
    // capacity is updated.
    m_NextFreeOffMeshLink = int32_t(m_OffMeshLinkCapacity);
    m_OffMeshLinks = links;
    m_OffMeshLinkCapacity = capacity;
    return true;
}

NavMeshOffMeshLink* NavMesh::GetOffMeshLinkMutable(NavMeshPolyRef ref)
{
    // Shares the checks of the const lookup; the cast is sound because this method is called on a
    // mesh that is not const.
    return const_cast<NavMeshOffMeshLink*>(GetOffMeshLink(ref));
}

// Resolves a reference to its record, or null when it is not a link, its index is beyond the pool,
// or the record has since been freed or reused.
const NavMeshOffMeshLink* NavMesh::GetOffMeshLink(NavMeshPolyRef ref) const
{
    if (!IsOffMeshLinkRef(ref))
        return nullptr;
    const uint32_t index = DecodePolyIndex(ref);
    if (index >= m_OffMeshLinkCapacity)
        return nullptr;
    const NavMeshOffMeshLink& link = m_OffMeshLinks[index];
    // A free record is never named, even by a reference that carries its current salt.
    if (link.salt != DecodeSalt(ref) || link.inUse == 0)
        return nullptr;
    return &link;
}

NavMeshPolyRef NavMesh::GetOffMeshLinkRef(const NavMeshOffMeshLink* link) const
{
    if (link == nullptr)
        return 0;
    // The index is the distance from the start of the array, so link must point into this mesh's
    // pool.
    return EncodeOffMeshLinkRef(link->salt, uint32_t(link - m_OffMeshLinks));
}

const NavMeshOffMeshLink* NavMesh::GetFirstOffMeshLink() const
{
    return m_FirstOffMeshLink >= 0 ? &m_OffMeshLinks[m_FirstOffMeshLink] : nullptr;
}

// Removing a link puts its next field on the free list, so a caller that removes while walking
// must fetch the next link first.
const NavMeshOffMeshLink* NavMesh::GetNextOffMeshLink(const NavMeshOffMeshLink* link) const
{
    if (link == nullptr || link->next < 0)
        return nullptr;
    return &m_OffMeshLinks[link->next];
}

// Takes a record from the free list, fills it in, puts it at the head of the list in use and
// attaches its ends. Success does not mean attachment: an end without ground nearby stays loose
// until a tile arrives under it.
NavMeshPolyRef NavMesh::AddOffMeshLink(const NavMeshOffMeshLinkDesc& desc, float radius, float climb, NavMeshStatus* outStatus)
{
    // The area indexes the query filter's 32 costs.
    if (desc.area >= kNavMeshAreaCount)
    {
        if (outStatus != nullptr)
            *outStatus = kNavMeshFailure | kNavMeshInvalidParam;
        return 0;
    }
    if (m_NextFreeOffMeshLink < 0 && !GrowOffMeshLinkPool())
    {
        if (outStatus != nullptr)
            *outStatus = kNavMeshFailure | kNavMeshOutOfMemory;
        return 0;
    }
    // Read after the pool may have grown, since growing sets a new free head and can move the
    // records.
    const int32_t index = m_NextFreeOffMeshLink;
    NavMeshOffMeshLink& link = m_OffMeshLinks[index];
    // The free list must advance before the record is cleared, because next is cleared with it.
    m_NextFreeOffMeshLink = link.next;
    // Carried over the clearing, so references to the record's earlier links stay invalid.
    const uint32_t salt = link.salt;
    std::memset(static_cast<void*>(&link), 0, sizeof(link));
    link.salt = salt;
    link.inUse = 1;
    link.next = m_FirstOffMeshLink;
    m_FirstOffMeshLink = index;

    link.ends[0].position = desc.start;
    link.ends[1].position = desc.end;
    link.up = desc.up;
    link.width = desc.width;
    // Negative modifiers all mean the area's cost.
    link.costModifier = desc.costModifier < 0.0f ? -1.0f : desc.costModifier;
    link.direction = desc.direction;
    link.flags = desc.flags;
    link.area = desc.area;
    link.linkType = desc.linkType;
    link.owner = desc.owner;
    link.agentTypeID = desc.agentTypeID;
    link.firstLink = -1;

    // Start and end at the same point give no direction, so +z is used and right can still be
    // derived.
    Vector3f direction = NormalizeOrZero(desc.end - desc.start);
    if (Magnitude(direction) < kMinDirectionLength)
        direction = Vector3f(0.0f, 0.0f, 1.0f);
    // With up (0,1,0) and a link along +x, right is (0,0,-1) and forward comes back as (1,0,0). On
    // a sloping link forward is perpendicular to up, not the slope itself.
    link.right = Cross(link.up, direction);
    link.forward = Cross(link.right, link.up);
    if (link.width > 0.0f)
    {
        // Takes both sides at both ends, since the offset can point either way along each axis.
        // Tiles are matched against this box when they connect.
        const Vector3f h = HalfWidthOffset(link);
        link.boundsMin = MinV(MinV(desc.start - h, desc.start + h), MinV(desc.end - h, desc.end + h));
        link.boundsMax = MaxV(MaxV(desc.start - h, desc.start + h), MaxV(desc.end - h, desc.end + h));
    }
    else
    {
        link.boundsMin = MinV(desc.start, desc.end);
        link.boundsMax = MaxV(desc.start, desc.end);
    }

    // Needs the finished record: it reads the width, right vector, direction and agent type set
    // above.
    ConnectOffMeshLink(index, radius, climb);
    RaiseChangeStamp();
    if (outStatus != nullptr)
        *outStatus = kNavMeshSuccess;
    return GetOffMeshLinkRef(&link);
}

// Frees the link's own list and removes the matching entries from the polygons. It finds those by
// the link's current reference, so the salt must not have changed yet.
void NavMesh::RemoveOffMeshLinkLinks(NavMeshOffMeshLink& link)
{
    const NavMeshPolyRef ref = GetOffMeshLinkRef(&link);
    int32_t index = link.firstLink;
    link.firstLink = -1;
    while (index >= 0)
    {
        // Read before FreeLink, after which the entry is no longer ours to read.
        const int32_t next = m_Links[index].next;
        RemoveLinkTo(m_Links[index].ref, ref);
        FreeLink(index);
        index = next;
    }
}

// Attaches the link's ends to the ground within radius and climb. A point link attaches each loose
// end to its nearest polygon; a wide link is rebuilt along both end segments, with one entry per
// polygon covered. A missing or free record is ignored.
void NavMesh::ConnectOffMeshLink(int32_t index, float radius, float climb)
{
    if (index < 0 || uint32_t(index) >= m_OffMeshLinkCapacity || m_OffMeshLinks[index].inUse == 0)
        return;
    NavMeshOffMeshLink& link = m_OffMeshLinks[index];
    const NavMeshPolyRef linkRef = GetOffMeshLinkRef(&link);
    // The link points to the ground at both ends, but the ground points back at the second end
    // just for a bidirectional link. That missing entry is what keeps a path from entering a
    // one-way link at its far end.
    const bool bidirectional = (link.direction & kLinkDirectionBidirectional) != 0;

    if (!(link.width > 0.0f))
    {
        const Vector3f extents(radius, climb, radius);
        for (int i = 0; i < 2; ++i)
        {
            NavMeshOffMeshLinkEnd& end = link.ends[i];
            // An attached end is kept as it is, so connecting again adds no duplicate entries.
            if (end.attachedPoly != 0)
                continue;
            Vector3f nearest;
            const NavMeshPolyRef poly = FindNearestPoly(link.agentTypeID, end.position, extents, &nearest);
            if (poly == 0)
                continue;
            // The search covers a box, the rule is a circle: with radius 0.5 a point 0.4 away in
            // both x and z is inside the box, but 0.32 exceeds 0.25 and it is refused.
            const float dx = nearest.x - end.position.x;
            const float dz = nearest.z - end.position.z;
            if (dx * dx + dz * dz > radius * radius || std::fabs(nearest.y - end.position.y) > climb || !IsValidRef(poly))
                continue;
            end.segmentStart = nearest;
            end.segmentEnd = nearest;
            end.attachedPoly = poly;
            // The edge field holds the number of the link's end, 0 or 1; the endpoint and portal
            // queries read it to tell which way the link is crossed.
            PushLink(&link.firstLink, poly, uint8_t(i), kNavMeshLinkInternal, 0, 0);
            if (i == 0 || bidirectional)
                PushLink(GetLinkHead(poly), linkRef, uint8_t(i), kNavMeshLinkInternal, 0, 0);
        }
        return;
    }

    // A wide link is rebuilt from scratch: what it was attached to may be gone.
    RemoveOffMeshLinkLinks(link);
    link.ends[0].attachedPoly = 0;
    link.ends[1].attachedPoly = 0;
    const Vector3f h = HalfWidthOffset(link);
    for (int i = 0; i < 2; ++i)
    {
        NavMeshOffMeshLinkEnd& end = link.ends[i];
        // The sign flips at the second end, so the two segments run in opposite directions;
        // GetOffMeshLinkPortal depends on it.
        const Vector3f offset = i == 0 ? h : -h;
        end.segmentStart = end.position - offset;
        end.segmentEnd = end.position + offset;
        NavMeshPolyRef refs[kMaxWideLinkPolys];
        // Two fractions for each polygon, the start and the end of its stretch of the segment.
        float ranges[kMaxWideLinkPolys * 2];
        int count = 0;
        GatherPolysAlongSegment(link.agentTypeID, end.segmentStart, end.segmentEnd, climb, refs, ranges, &count, kMaxWideLinkPolys);
        for (int r = 0; r < count; ++r)
        {
            if (!IsValidRef(refs[r]))
                continue;
            // The field holds one polygon, so with several the last valid one gathered stays.
            end.attachedPoly = refs[r];
            const uint8_t bmin = ToPortalByte(ranges[r * 2]);
            const uint8_t bmax = ToPortalByte(ranges[r * 2 + 1]);
            // A stretch too narrow for the byte steps is dropped: 0.500 to 0.501 becomes 127 and
            // 127.
            if (bmin >= bmax)
                continue;
            PushLink(&link.firstLink, refs[r], uint8_t(i), kNavMeshLinkInternal, bmin, bmax);
            if (i == 0 || bidirectional)
                PushLink(GetLinkHead(refs[r]), linkRef, uint8_t(i), kNavMeshLinkInternal, bmin, bmax);
        }
    }
}

// Detaches the link from the ground but keeps its record, its reference and its place in the list.
void NavMesh::DisconnectOffMeshLink(int32_t index)
{
    if (index < 0 || uint32_t(index) >= m_OffMeshLinkCapacity || m_OffMeshLinks[index].inUse == 0)
        return;
    NavMeshOffMeshLink& link = m_OffMeshLinks[index];
    RemoveOffMeshLinkLinks(link);
    // Detached ends are attached again by the next connect.
    link.ends[0].attachedPoly = 0;
    link.ends[1].attachedPoly = 0;
}

// Offers a newly added tile to the links whose agent type matches and whose bounds touch it, using
// the agent size of the tile's surface.
void NavMesh::ConnectOffMeshLinksToTile(const NavMeshTile* tile)
{
    if (tile == nullptr || tile->header == nullptr || m_FirstOffMeshLink < 0)
        return;
    const NavMeshTileHeader& h = *tile->header;
    BoundsMinMax box(Vector3f(h.bmin[0], h.bmin[1], h.bmin[2]), Vector3f(h.bmax[0], h.bmax[1], h.bmax[2]));
    // Link bounds are in world coordinates, so the box of a placed tile is transformed before the
    // comparison.
    if (tile->hasTransform != 0)
    {
        Matrix4x4f placement;
        placement.SetTranslationRotation(tile->position, tile->rotation);
        TransformBoundsMinMax(box, placement, box);
    }
    const NavMeshSurface& surface = FindOrAddSurface(tile->surfaceId);
    const float radius = surface.settings.agentRadius;
    const float climb = surface.settings.agentClimb;
    for (int32_t index = m_FirstOffMeshLink; index >= 0; index = m_OffMeshLinks[index].next)
    {
        const NavMeshOffMeshLink& link = m_OffMeshLinks[index];
        if (link.agentTypeID != h.agentTypeID || !BoundsMinMax(link.boundsMin, link.boundsMax).Intersects(box))
            continue;
        ConnectOffMeshLink(index, radius, climb);
    }
}

// Removes the entries between links and this tile in both directions; entries to other tiles stay.
void NavMesh::DetachOffMeshLinksFromTile(NavMeshPolyRef tileRef)
{
    const uint32_t tileIndex = DecodeTileIndex(tileRef);
    for (int32_t index = m_FirstOffMeshLink; index >= 0; index = m_OffMeshLinks[index].next)
    {
        // Every link into the tile goes, also those of an end whose attached polygon was
        // cleared by an earlier unload: none may outlive the tile.
        const NavMeshPolyRef linkRef = GetOffMeshLinkRef(&m_OffMeshLinks[index]);
        int32_t at = m_OffMeshLinks[index].firstLink;
        while (at >= 0)
        {
            // Removing the entry below takes it out of this list, so its successor is read first.
            const int32_t next = m_Links[at].next;
            const NavMeshPolyRef target = m_Links[at].ref;
            // Compares tile indices alone, so the salt in either reference plays no part.
            if (!IsOffMeshLinkRef(target) && DecodeTileIndex(target) == tileIndex)
            {
                RemoveLinkTo(linkRef, target);
                RemoveLinkTo(target, linkRef);
            }
            at = next;
        }
    }
}

// Detaches the link, takes it off the list in use, changes its salt so old references stop
// resolving, and puts the record on the free list.
NavMeshStatus NavMesh::RemoveOffMeshLink(NavMeshPolyRef ref)
{
    NavMeshOffMeshLink* link = GetOffMeshLinkMutable(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const int32_t index = int32_t(DecodePolyIndex(ref));
    // Must run before the salt changes, since the polygons' entries name the link by its present
    // reference.
    RemoveOffMeshLinkLinks(*link);

    // Walks the next fields themselves rather than the records, so the head needs no special case.
    for (int32_t* at = &m_FirstOffMeshLink; *at >= 0; at = &m_OffMeshLinks[*at].next)
        if (*at == index)
        {
            *at = link->next;
            break;
        }
    link->inUse = 0;
    link->ends[0].attachedPoly = 0;
    link->ends[1].attachedPoly = 0;
    // Salts are 16 bits wide: 0xFFFF wraps to 0 and becomes 1.
    link->salt = (link->salt + 1) & 0xFFFFu;
    if (link->salt == 0)
        link->salt = 1;
    // The same field threads both lists, so it can be reused just after the record has left the
    // first one.
    link->next = m_NextFreeOffMeshLink;
    m_NextFreeOffMeshLink = index;
    RaiseChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkCostModifier(NavMeshPolyRef ref, float cost)
{
    NavMeshOffMeshLink* link = GetOffMeshLinkMutable(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    // As in AddOffMeshLink, negative values are stored as -1.
    link->costModifier = cost < 0.0f ? -1.0f : cost;
    RaiseChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags)
{
    NavMeshOffMeshLink* link = GetOffMeshLinkMutable(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    link->flags = flags;
    RaiseChangeStamp();
    return kNavMeshSuccess;
}

NavMeshStatus NavMesh::GetOffMeshLinkOwner(NavMeshPolyRef ref, int32_t* outOwner) const
{
    const NavMeshOffMeshLink* link = GetOffMeshLink(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (outOwner != nullptr)
        *outOwner = link->owner;
    return kNavMeshSuccess;
}

// Unlike the cost and flag setters, this leaves the change stamp alone.
NavMeshStatus NavMesh::SetOffMeshLinkOwner(NavMeshPolyRef ref, int32_t owner)
{
    NavMeshOffMeshLink* link = GetOffMeshLinkMutable(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    link->owner = owner;
    return kNavMeshSuccess;
}

// Orders the link's two ends by travel: the end attached to prevRef is the start. It fails when
// prevRef is not attached to the link.
NavMeshStatus NavMesh::GetOffMeshLinkEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef ref, Vector3f* outStart, Vector3f* outEnd) const
{
    const NavMeshOffMeshLink* link = GetOffMeshLink(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    for (int32_t at = link->firstLink; at >= 0; at = m_Links[at].next)
    {
        if (m_Links[at].ref != prevRef)
            continue;
        // Entering at end 1 gives ends[1] as the start and ends[0] as the end.
        const uint8_t edge = m_Links[at].edge;
        if (edge > 1)
            return kNavMeshFailure;
        if (outStart != nullptr)
            *outStart = link->ends[edge].position;
        if (outEnd != nullptr)
            *outEnd = link->ends[1 - edge].position;
        return kNavMeshSuccess;
    }
    return kNavMeshFailure;
}

// Finds where an agent at position steps onto the link and where it steps off, given the polygons
// before and after. A point link returns its two ends; a wide one keeps the agent's sideways place
// as far as both polygons allow.
NavMeshStatus NavMesh::GetOffMeshLinkPortal(NavMeshPolyRef prevRef, NavMeshPolyRef ref, NavMeshPolyRef nextRef, const Vector3f& position, Vector3f* outStart, Vector3f* outEnd) const
{
    const NavMeshOffMeshLink* link = GetOffMeshLink(ref);
    if (link == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    const NavMeshPolyLink* entry = nullptr;
    const NavMeshPolyLink* exit = nullptr;
    for (int32_t at = link->firstLink; at >= 0; at = m_Links[at].next)
    {
        // The first entry that matches is kept if a polygon appears more than once.
        if (entry == nullptr && m_Links[at].ref == prevRef)
            entry = &m_Links[at];
        if (exit == nullptr && m_Links[at].ref == nextRef)
            exit = &m_Links[at];
    }
    if (entry == nullptr || exit == nullptr || entry->edge > 1)
        return kNavMeshFailure;
    const int from = entry->edge;
    if (!(link->width > 0.0f))
    {
        if (outStart != nullptr)
            *outStart = link->ends[from].position;
        if (outEnd != nullptr)
            *outEnd = link->ends[1 - from].position;
        return kNavMeshSuccess;
    }
    const NavMeshOffMeshLinkEnd& in = link->ends[from];
    const NavMeshOffMeshLinkEnd& out = link->ends[1 - from];
    float t = 0.0f;
    // Sets t to the place on the entry segment nearest to position, measured in XZ.
    SqrDistancePointSegmentXZ(t, position.GetPtr(), in.segmentStart, in.segmentEnd);
    // Limited to the stretch that the entry polygon covers, so the crossing starts on that
    // polygon.
    const float entryT = ClampRange(t, entry->bmin * kPortalByteScale, entry->bmax * kPortalByteScale);
    // The ends run in opposite directions: t on one lies opposite 1 - t on the other.
    const float exitT = ClampRange(1.0f - t, exit->bmin * kPortalByteScale, exit->bmax * kPortalByteScale);
    // With width 4 and t = 0.25 the entry lies 1 unit to the -right side of the centre. The exit
    // takes 0.75 on the reversed segment, also 1 unit to that side, so the crossing runs parallel
    // to the link.
    if (outStart != nullptr)
        *outStart = Lerp(in.segmentStart, in.segmentEnd, entryT);
    if (outEnd != nullptr)
        *outEnd = Lerp(out.segmentStart, out.segmentEnd, exitT);
    return kNavMeshSuccess;
}
