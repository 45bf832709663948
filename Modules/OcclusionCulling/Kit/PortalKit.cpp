/*
 * Turns a baked byte block into one allocation holding cells, portals and objects, then answers
 * visibility queries over it. Loading checks boxes and indices as it decodes them, so queries can
 * follow an index without checking it again. A query finds the cell holding the camera, floods
 * through portals into a bit set with one bit per cell, and tests one job's share of the objects
 * against those bits and the planes. The box test reads the same bits, so it must come after a
 * query that filled them. Queries only read the loaded data; what they write belongs to the
 * caller.
 */
#include "Modules/OcclusionCulling/Kit/PortalKit.h"

#include "Runtime/Memory/Allocation.h"

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    inline constexpr uint32_t kMagic = 0x4B504F43u;
    inline constexpr uint32_t kVersion = 1;
    // Six 32-bit words: magic, version, then the counts of cells, portals, objects and cell
    // references.
    inline constexpr size_t kHeaderBytes = 24;
    inline constexpr size_t kBoxBytes = 24;
    // A box and three words, 24 + 12 = 36 bytes as stored. The decoded arrays are sized by sizeof
    // of the structs instead.
    inline constexpr size_t kPortalBytes = kBoxBytes + 12;
    inline constexpr size_t kObjectBytes = kBoxBytes + 12;

    struct KitBox
    {
        Vector3f min;
        Vector3f max;
    };

    struct KitPortal
    {
        KitBox box;
        int32_t cellA;
        int32_t cellB;
        int32_t gate;
    };

    struct KitObject
    {
        KitBox box;
        int32_t userID;
        // The object's cells are cellRefs[firstCell] up to, but not including, cellRefs[firstCell
        // + cellCount].
        uint32_t firstCell;
        uint32_t cellCount;
    };

    uint32_t Swap(uint32_t v) { return __builtin_bswap32(v); }

    // Takes 32-bit words in order and swaps each one when the data has the other byte order. It
    // does no bounds check, so the counts must have been held against the size first.
    class Reader
    {
    public:
        Reader(const uint8_t* bytes, bool swap) : m_Bytes(bytes), m_Swap(swap) {}
        uint32_t U32()
        {
            uint32_t v;
            memcpy(&v, m_Bytes + m_Offset, 4);
            m_Offset += 4;
            return m_Swap ? Swap(v) : v;
        }
        int32_t I32() { return int32_t(U32()); }
        float F32()
        {
            // Swapped as an integer and copied to a float afterwards, so the unswapped pattern is
            // never handled as a float.
            const uint32_t bits = U32();
            float v;
            memcpy(&v, &bits, 4);
            return v;
        }
        // Refuses infinities, NaN and a min above its max; a flat box with min equal to max
        // passes.
        bool Box(KitBox& box)
        {
            box.min.x = F32(); box.min.y = F32(); box.min.z = F32();
            box.max.x = F32(); box.max.y = F32(); box.max.z = F32();
            const float all[6] = {box.min.x, box.min.y, box.min.z, box.max.x, box.max.y, box.max.z};
            for (float v : all)
                if (!std::isfinite(v))
                    return false;
            return box.min.x <= box.max.x && box.min.y <= box.max.y && box.min.z <= box.max.z;
        }

    private:
        const uint8_t* m_Bytes;
        bool m_Swap;
        size_t m_Offset = 0;
    };

    // Rounds up to a multiple of 16: 16 stays 16, 17 becomes 32.
    size_t AlignUp(size_t v) { return (v + 15) & ~size_t(15); }

    bool Overlaps(const KitBox& a, const Vector3f& min, const Vector3f& max)
    {
        // Touching counts as overlapping. A point passed as both min and max asks whether the box
        // holds it.
        return a.min.x <= max.x && a.max.x >= min.x && a.min.y <= max.y && a.max.y >= min.y && a.min.z <= max.z && a.max.z >= min.z;
    }

    AABB ToAABB(const KitBox& box) { return AABB((box.min + box.max) * 0.5f, (box.max - box.min) * 0.5f); }

    bool MeetsPlanes(const KitBox& box, const PortalKitQuery& query)
    {
        return query.planeCount <= 0 || IntersectsPlaneList(ToAABB(box), query.planes, query.planeCount);
    }

    // Cell 37 is bit 5 of word 1.
    bool IsSet(const uint32_t* bits, uint32_t i) { return (bits[i >> 5] >> (i & 31)) & 1u; }
    void Set(uint32_t* bits, uint32_t i) { bits[i >> 5] |= 1u << (i & 31); }
}

// The head of the single block. The pointers lead into arrays further along in the same
// allocation, so one free releases everything.
struct alignas(16) PortalKitData
{
    uint64_t storedSize;
    uint32_t cellCount;
    uint32_t portalCount;
    uint32_t objectCount;
    uint32_t cellRefCount;
    int32_t gateEnd;
    const KitBox* cells;
    const KitPortal* portals;
    const KitObject* objects;
    const int32_t* cellRefs;
};

PortalKitStatus PortalKitLoad(const uint8_t* bytes, size_t size, PortalKitData** out)
{
    *out = nullptr;
    if (bytes == nullptr || size == 0)
        return kPortalKitNoData;
    if (size < kHeaderBytes)
        return kPortalKitTruncated;
    // Copied out rather than read through a cast, because the caller's bytes need not be aligned.
    uint32_t magic;
    memcpy(&magic, bytes, 4);
    bool swap = false;
    if (magic == Swap(kMagic))
        swap = true;
    else if (magic != kMagic)
        return kPortalKitUnknownMagic;
    Reader header(bytes, swap);
    header.U32();
    if (header.U32() != kVersion)
        return kPortalKitOtherVersion;
    // Held in 64 bits so the sum below cannot wrap: four 32-bit counts times at most 36 bytes stay
    // far under the limit.
    const uint64_t cellCount = header.U32();
    const uint64_t portalCount = header.U32();
    const uint64_t objectCount = header.U32();
    const uint64_t refCount = header.U32();
    // Each count is checked against the size before anything is allocated for it.
    const uint64_t need = kHeaderBytes + cellCount * kBoxBytes + portalCount * kPortalBytes + objectCount * kObjectBytes + refCount * 4;
    // Only a shortage is refused. Extra bytes after the last reference are accepted and stay in
    // the stored copy.
    if (need > size)
        return kPortalKitTruncated;
    if (cellCount > kPortalKitMaxCells)
        return kPortalKitTooLarge;

    // The block runs header, stored bytes, cells, portals, objects, references, each start rounded
    // up to 16. The stored bytes must stay right behind the header, since PortalKitFromStoredBytes
    // steps back by exactly this size.
    const size_t headerSize = AlignUp(sizeof(PortalKitData));
    const size_t cellsAt = headerSize + AlignUp(size);
    const size_t portalsAt = cellsAt + AlignUp(size_t(cellCount) * sizeof(KitBox));
    const size_t objectsAt = portalsAt + AlignUp(size_t(portalCount) * sizeof(KitPortal));
    const size_t refsAt = objectsAt + AlignUp(size_t(objectCount) * sizeof(KitObject));
    const size_t total = refsAt + AlignUp(size_t(refCount) * sizeof(int32_t));
    uint8_t* block = static_cast<uint8_t*>(KAVRI_MALLOC_ALIGNED(kMemCulling, total, 16));
    if (block == nullptr)
        return kPortalKitOutOfMemory;
    PortalKitData* data = new (block) PortalKitData();
    data->storedSize = size;
    data->cellCount = uint32_t(cellCount);
    data->portalCount = uint32_t(portalCount);
    data->objectCount = uint32_t(objectCount);
    data->cellRefCount = uint32_t(refCount);
    memcpy(block + headerSize, bytes, size);
    KitBox* cells = reinterpret_cast<KitBox*>(block + cellsAt);
    KitPortal* portals = reinterpret_cast<KitPortal*>(block + portalsAt);
    KitObject* objects = reinterpret_cast<KitObject*>(block + objectsAt);
    int32_t* refs = reinterpret_cast<int32_t*>(block + refsAt);
    data->cells = cells;
    data->portals = portals;
    data->objects = objects;
    data->cellRefs = refs;

    PortalKitStatus status = kPortalKitValid;
    // One reader serves all four loops, so their order must match the stored order. The first bad
    // entry ends them all, as each loop tests status.
    Reader in(bytes + kHeaderBytes, swap);
    for (uint64_t i = 0; i < cellCount && status == kPortalKitValid; ++i)
        if (!in.Box(cells[i]))
            status = kPortalKitBadBox;
    int64_t gateEnd = 0;
    for (uint64_t i = 0; i < portalCount && status == kPortalKitValid; ++i)
    {
        KitPortal& portal = portals[i];
        if (!in.Box(portal.box))
            status = kPortalKitBadBox;
        portal.cellA = in.I32();
        portal.cellB = in.I32();
        portal.gate = in.I32();
        // Both cells must exist, because the flood uses them as bit indices unchecked. A portal
        // with a bad box and a bad index reports the index.
        if (portal.cellA < 0 || uint64_t(portal.cellA) >= cellCount || portal.cellB < 0 || uint64_t(portal.cellB) >= cellCount || portal.gate < 0 ||
            portal.gate >= kPortalKitMaxGates)
            status = kPortalKitBadIndex;
        else if (int64_t(portal.gate) + 1 > gateEnd)
            gateEnd = int64_t(portal.gate) + 1;
    }
    for (uint64_t i = 0; i < objectCount && status == kPortalKitValid; ++i)
    {
        KitObject& object = objects[i];
        if (!in.Box(object.box))
            status = kPortalKitBadBox;
        object.userID = in.I32();
        object.firstCell = in.U32();
        object.cellCount = in.U32();
        // Added in 64 bits, so a huge firstCell cannot wrap round to a small sum and pass. An
        // object with no cells is accepted.
        if (uint64_t(object.firstCell) + object.cellCount > refCount)
            status = kPortalKitBadIndex;
    }
    for (uint64_t i = 0; i < refCount && status == kPortalKitValid; ++i)
    {
        refs[i] = in.I32();
        if (refs[i] < 0 || uint64_t(refs[i]) >= cellCount)
            status = kPortalKitBadIndex;
    }
    data->gateEnd = int32_t(gateEnd);
    if (status != kPortalKitValid)
    {
        // The caller's pointer is still null here, so a failed load leaves it nothing to release.
        KAVRI_FREE(kMemCulling, block);
        return status;
    }
    *out = data;
    return kPortalKitValid;
}

void PortalKitRelease(PortalKitData* data)
{
    if (data != nullptr)
        KAVRI_FREE(kMemCulling, data);
}

const uint8_t* PortalKitStoredBytes(const PortalKitData* data) { return reinterpret_cast<const uint8_t*>(data) + AlignUp(sizeof(PortalKitData)); }
size_t PortalKitStoredSize(const PortalKitData* data) { return data != nullptr ? size_t(data->storedSize) : 0; }
// Works only on the pointer PortalKitStoredBytes gave out; a copy of the bytes has no header in
// front of it.
const PortalKitData* PortalKitFromStoredBytes(const uint8_t* bytes)
{
    return bytes != nullptr ? reinterpret_cast<const PortalKitData*>(bytes - AlignUp(sizeof(PortalKitData))) : nullptr;
}
PortalKitData* PortalKitFromStoredBytes(uint8_t* bytes)
{
    return bytes != nullptr ? reinterpret_cast<PortalKitData*>(bytes - AlignUp(sizeof(PortalKitData))) : nullptr;
}

uint32_t PortalKitCellCount(const PortalKitData* data) { return data != nullptr ? data->cellCount : 0; }
uint32_t PortalKitPortalCount(const PortalKitData* data) { return data != nullptr ? data->portalCount : 0; }
uint32_t PortalKitObjectCount(const PortalKitData* data) { return data != nullptr ? data->objectCount : 0; }
int32_t PortalKitGateEnd(const PortalKitData* data) { return data != nullptr ? data->gateEnd : 0; }

int32_t PortalKitObjectUserID(const PortalKitData* data, int32_t object)
{
    if (data == nullptr || object < 0 || uint32_t(object) >= data->objectCount)
        return -1;
    return data->objects[object].userID;
}

int32_t PortalKitFindCell(const PortalKitData* data, const Vector3f& point)
{
    // Scans in stored order, so a point on a face shared by two cells belongs to the lower index.
    for (uint32_t i = 0; data != nullptr && i < data->cellCount; ++i)
        if (Overlaps(data->cells[i], point, point))
            return int32_t(i);
    return -1;
}

PortalKitResult PortalKitQueryPortals(const PortalKitData* data, const PortalKitQuery& query, uint32_t* cellBits, int jobIndex, int jobCount,
    int32_t* objects, int32_t& objectCount)
{
    // Cleared before the camera's cell is looked for, so a query that fails leaves no cell
    // visible.
    memset(cellBits, 0, PortalKitCellWords(data->cellCount) * sizeof(uint32_t));
    const int32_t start = PortalKitFindCell(data, query.position);
    if (start < 0)
        return kPortalKitQueryNoCameraCell;
    if (query.scratch == nullptr || query.scratchSize < size_t(data->cellCount) * sizeof(int32_t))
        return kPortalKitQueryScratchTooSmall;

    // Breadth first: each cell enters the queue once.
    int32_t* queue = static_cast<int32_t*>(query.scratch);
    uint32_t head = 0, tail = 0;
    queue[tail++] = start;
    // Marked on entering the queue, not on leaving it; this is what keeps the queue within one
    // word per cell.
    Set(cellBits, uint32_t(start));
    while (head < tail)
    {
        const int32_t cell = queue[head++];
        for (uint32_t p = 0; p < data->portalCount; ++p)
        {
            const KitPortal& portal = data->portals[p];
            // A portal leads both ways. One joining a cell to itself yields a cell already marked
            // and is skipped below.
            const int32_t other = portal.cellA == cell ? portal.cellB : portal.cellB == cell ? portal.cellA : -1;
            if (other < 0 || IsSet(cellBits, uint32_t(other)))
                continue;
            if (query.gates.isOpen != nullptr && !query.gates.isOpen(query.gates.context, portal.gate))
                continue;
            // A portal outside the planes closes only this way in; the cell behind it may still be
            // reached through another portal.
            if (!MeetsPlanes(portal.box, query))
                continue;
            Set(cellBits, uint32_t(other));
            queue[tail++] = other;
        }
    }

    // The shares meet without gap or overlap: 10 objects in 3 jobs give 0 to 2, 3 to 5 and 6 to 9.
    // The products are taken in 64 bits so that they do not overflow.
    const int64_t count = data->objectCount;
    const int64_t jobs = jobCount > 0 ? jobCount : 1;
    const int64_t first = count * jobIndex / jobs;
    const int64_t end = count * (jobIndex + 1) / jobs;
    for (int64_t i = first; i < end; ++i)
    {
        const KitObject& object = data->objects[i];
        bool touches = false;
        for (uint32_t r = 0; r < object.cellCount && !touches; ++r)
            touches = IsSet(cellBits, uint32_t(data->cellRefs[object.firstCell + r]));
        // Appends at the caller's count, which is not reset here, so the caller sets it beforehand
        // and provides room for the share.
        if (touches && MeetsPlanes(object.box, query))
            objects[objectCount++] = int32_t(i);
    }
    return kPortalKitQueryOK;
}

// Needs the bits of a finished query on the same data. A box that lies in no cell at all is not
// visible.
bool PortalKitBoxMeetsCells(const PortalKitData* data, const uint32_t* cellBits, const AABB& box)
{
    const Vector3f min = box.m_Center - box.m_Extent, max = box.m_Center + box.m_Extent;
    for (uint32_t i = 0; i < data->cellCount; ++i)
        if (IsSet(cellBits, i) && Overlaps(data->cells[i], min, max))
            return true;
    return false;
}
