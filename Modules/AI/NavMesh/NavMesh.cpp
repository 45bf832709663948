// The tile mesh itself: its pools, loading and unloading tiles, the links inside a tile and the
// accessors that turn references into data.
#include "Modules/AI/NavMesh/NavMesh.h"

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Memory/Allocation.h"

#include <cstring>

namespace
{
    // Link indices are held as int32_t with -1 as the end of a list, so the pool may not outgrow
    // the positive range.
    constexpr uint32_t kMaxLinkCapacity = 0x7FFFFFFFu;
    // Compared with squared lengths, so it allows a deviation of about 1e-5.
    constexpr float kIdentityPlacementEpsilon = 1e-10f;

    template<typename T>
    T* ReallocatePool(T* pool, uint32_t capacity)
    {
        // Computed in 64 bits so that the product cannot wrap where size_t is narrower; a size
        // that does not fit is reported as out of memory.
        const uint64_t bytes = uint64_t(capacity) * sizeof(T);
        if (bytes > uint64_t(SIZE_MAX))
            return nullptr;
        return static_cast<T*>(KavriRealloc(pool, size_t(bytes), kDefaultMemoryAlignment, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    }

    // Keeps the salt in 1..65535: 0xFFFF steps to 0, which is skipped in favour of 1.
    uint32_t NextSalt(uint32_t salt)
    {
        const uint32_t next = (salt + 1) & 0xFFFFu;
        return next == 0 ? 1 : next;
    }

    bool IsIdentityPlacement(const Vector3f& position, const Quaternionf& rotation)
    {
        if (SqrMagnitude(position) > kIdentityPlacementEpsilon)
            return false;
        // q and -q describe the same rotation, so closeness to either sign of the identity counts.
        const Quaternionf identity = Quaternionf::identity();
        return SqrMagnitude(rotation - identity) <= kIdentityPlacementEpsilon || SqrMagnitude(rotation + identity) <= kIdentityPlacementEpsilon;
    }
}

// Doubles the capacity up to the limit, starting from 4, and returns 0 when there is no room to
// grow. With a limit of 10, a capacity of 6 becomes 10 rather than 12, and a capacity of 10 gives
// 0.
uint32_t NavMeshGrowPoolCapacity(uint32_t capacity, uint32_t limit)
{
    uint64_t grown = capacity == 0 ? 4 : uint64_t(capacity) * 2;
    if (grown > limit)
        grown = limit;
    return grown > capacity ? uint32_t(grown) : 0;
}

Vector3f NavMeshPlacedTileToLocal(const NavMeshTile& tile, const Vector3f& world)
{
    Matrix4x4f m;
    m.SetInverseTranslationRotation(tile.position, tile.rotation);
    return m.MultiplyPoint3(world);
}

Vector3f NavMeshPlacedTileToWorld(const NavMeshTile& tile, const Vector3f& local)
{
    Matrix4x4f m;
    m.SetTranslationRotation(tile.position, tile.rotation);
    return m.MultiplyPoint3(local);
}

// A direction is only rotated; the tile's position must not shift it, hence MultiplyVector3
// instead of MultiplyPoint3.
Vector3f NavMeshPlacedTileDirectionToWorld(const NavMeshTile& tile, const Vector3f& direction)
{
    Matrix4x4f m;
    m.SetTranslationRotation(tile.position, tile.rotation);
    return m.MultiplyVector3(direction);
}

NavMesh::NavMesh()
    : m_Surfaces(kMemAI)
    , m_NextFreeTile(-1)
    , m_TileCapacity(0)
    , m_Tiles(nullptr)
    , m_NextFreeLink(-1)
    , m_LinkCapacity(0)
    , m_Links(nullptr)
    , m_NextFreeOffMeshLink(-1)
    , m_OffMeshLinkCapacity(0)
    , m_OffMeshLinks(nullptr)
    , m_FirstOffMeshLink(-1)
    , m_OffMeshLinkStamp(1)
{
}

// A null header marks a free slot, whose link heads UnloadTile has already released. The tile pool
// goes last because the loop reads it to find what each loaded tile owns; tile data without
// kTileFreeData is left to its owner.
NavMesh::~NavMesh()
{
    for (uint32_t i = 0; i < m_TileCapacity; ++i)
    {
        NavMeshTile& tile = m_Tiles[i];
        if (tile.header == nullptr)
            continue;
        if ((tile.flags & kTileFreeData) != 0)
            KavriFree(const_cast<uint8_t*>(tile.data), kMemAI);
        tile.data = nullptr;
        tile.dataSize = 0;
        KavriFree(tile.polyFirstLink, kMemAI);
    }
    KavriFree(m_OffMeshLinks, kMemAI);
    KavriFree(m_Links, kMemAI);
    KavriFree(m_Tiles, kMemAI);
}

// Steps the stamp but never yields 0: 0xFFFFFFFF is followed by 1.
uint32_t NextNavMeshChangeStamp(uint32_t stamp)
{
    return stamp + 1 == 0 ? 1 : stamp + 1;
}

void NavMesh::RaiseChangeStamp()
{
    m_OffMeshLinkStamp = NextNavMeshChangeStamp(m_OffMeshLinkStamp);
}

// Must be called only with an empty free list, since m_NextFreeTile is overwritten and slots still
// chained there would be lost. The pool may move, so tile pointers taken earlier are stale after a
// successful call.
bool NavMesh::GrowTilePool()
{
    const uint32_t capacity = NavMeshGrowPoolCapacity(m_TileCapacity, kNavMeshMaxTileSlots);
    if (capacity == 0)
        return false;
    // Held in a local until it is known to be non-null, so that a failed growth leaves m_Tiles and
    // the capacity untouched.
    NavMeshTile* tiles = ReallocatePool(m_Tiles, capacity);
    if (tiles == nullptr)
        return false;
    // The added memory is raw. Zeroing it gives the new slots a null header, which is what marks
    // them as free.
    std::memset(static_cast<void*>(tiles + m_TileCapacity), 0, size_t(capacity - m_TileCapacity) * sizeof(NavMeshTile));
    for (uint32_t i = m_TileCapacity; i < capacity; ++i)
    {
        tiles[i].salt = 1;
        tiles[i].rotation = Quaternionf::identity();
        // Chains the new slots in ascending order: growing from 4 to 8 links 4, 5, 6 and 7, and
        // slot 7 ends the list with -1.
        tiles[i].next = i + 1 < capacity ? int32_t(i + 1) : -1;
    }
    m_NextFreeTile = int32_t(m_TileCapacity);
    m_Tiles = tiles;
    m_TileCapacity = capacity;
    return true;
}

// Follows the same rules as GrowTilePool: call it only when the free list is empty, and treat link
// pointers and references taken before as stale, because the pool may move.
bool NavMesh::GrowLinkPool()
{
    const uint32_t capacity = NavMeshGrowPoolCapacity(m_LinkCapacity, kMaxLinkCapacity);
    if (capacity == 0)
        return false;
    NavMeshPolyLink* links = ReallocatePool(m_Links, capacity);
    if (links == nullptr)
        return false;
    for (uint32_t i = m_LinkCapacity; i < capacity; ++i)
    {
        links[i] = NavMeshPolyLink();
        links[i].next = i + 1 < capacity ? int32_t(i + 1) : -1;
    }
    m_NextFreeLink = int32_t(m_LinkCapacity);
    m_Links = links;
    m_LinkCapacity = capacity;
    return true;
}

// Takes the head of the free list, growing the pool first if the list is empty. A link's next
// field serves both the free list and the polygon lists, so it is read here before the caller
// reuses it. Returns -1 when the pool cannot grow.
int32_t NavMesh::AllocLink()
{
    if (m_NextFreeLink < 0 && !GrowLinkPool())
        return -1;
    const int32_t index = m_NextFreeLink;
    m_NextFreeLink = m_Links[index].next;
    m_Links[index].next = 0;
    return index;
}

void NavMesh::FreeLink(int32_t index)
{
    // FreeLink does not unhook the link from the list that holds it, and it overwrites next.
    // Callers therefore unhook it and read its successor beforehand.
    m_Links[index].ref = 0;
    m_Links[index].next = m_NextFreeLink;
    m_NextFreeLink = index;
}

bool NavMesh::PushLink(int32_t* head, NavMeshPolyRef target, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax)
{
    // Heads live outside the link pool (tile link heads, records), so growing it keeps them.
    if (head == nullptr)
        return false;
    const int32_t index = AllocLink();
    if (index < 0)
        return false;
    // Taken only after AllocLink, which may have moved the pool.
    NavMeshPolyLink& link = m_Links[index];
    link.ref = target;
    link.edge = edge;
    link.side = side;
    link.bmin = bmin;
    link.bmax = bmax;
    link.next = *head;
    *head = index;
    return true;
}

// Returns the address of the index that starts the owner's link list, so callers can change the
// head in place, or null if the reference no longer names anything. For a polygon it points into
// the tile's own head array, not into the tile pool.
int32_t* NavMesh::GetLinkHead(NavMeshPolyRef ownerRef)
{
    if (IsOffMeshLinkRef(ownerRef))
    {
        NavMeshOffMeshLink* link = GetOffMeshLinkMutable(ownerRef);
        return link != nullptr ? &link->firstLink : nullptr;
    }
    if (!IsValidRef(ownerRef))
        return nullptr;
    NavMeshTile& tile = m_Tiles[DecodeTileIndex(ownerRef)];
    return &tile.polyFirstLink[DecodePolyIndex(ownerRef)];
}

// Removes the first link from owner to target, if there is one. The opposite link is left alone,
// so a two-way connection needs a call for each direction or a caller that frees the other side
// itself, as UnlinkTilePolys does.
void NavMesh::RemoveLinkTo(NavMeshPolyRef ownerRef, NavMeshPolyRef targetRef)
{
    if (ownerRef == 0)
        return;
    int32_t* head = GetLinkHead(ownerRef);
    if (head == nullptr)
        return;
    // Walks by the address of the index that leads to each link, so unhooking the first link and
    // unhooking a later one are the same assignment.
    for (int32_t* at = head; *at >= 0; at = &m_Links[*at].next)
    {
        const int32_t index = *at;
        NavMeshPolyLink& link = m_Links[index];
        if (link.ref != targetRef)
            continue;
        *at = link.next;
        // For an off-mesh link, edge 0 or 1 is the index of the end the link belongs to. That end
        // must forget its polygon along with the link.
        if (IsOffMeshLinkRef(ownerRef) && link.edge < 2)
            GetOffMeshLinkMutable(ownerRef)->ends[link.edge].attachedPoly = 0;
        FreeLink(index);
        return;
    }
}

// Resets all link heads and then links polygons that share an edge inside the tile. Header,
// polygons, salt and slot must already be set, and earlier links must be gone, because resetting a
// head drops its list without freeing it.
void NavMesh::BuildInternalLinks(NavMeshTile* tile)
{
    const int32_t polyCount = tile->header->polyCount;
    // LoadTile passes the array in ready-made; it is allocated here only when the tile has none.
    if (tile->polyFirstLink == nullptr && polyCount > 0)
    {
        tile->polyFirstLink = static_cast<int32_t*>(KavriMalloc(size_t(polyCount) * sizeof(int32_t), kDefaultMemoryAlignment, kMemAI, kAllocateOptionNone, __FILE__, __LINE__));
        if (tile->polyFirstLink == nullptr)
            return;
    }
    for (int32_t i = 0; i < polyCount; ++i)
        tile->polyFirstLink[i] = -1;

    const NavMeshPolyRef base = MakeTileRef(tile);
    for (int32_t i = 0; i < polyCount; ++i)
    {
        const NavMeshPoly& poly = tile->polys[i];
        // Pushed on the front from the last edge down, so that each list runs by ascending edge.
        for (int e = int(poly.vertCount) - 1; e >= 0; --e)
        {
            // The codes are one-based with 0 for no neighbour, so code 5 on an edge links to
            // polygon 4. Edges flagged as external lead out of the tile and get no link here.
            const uint16_t code = poly.neis[e];
            if (code == 0 || (code & kNavMeshExternalLink) != 0)
                continue;
            PushLink(&tile->polyFirstLink[i], base | NavMeshPolyRef(code - 1), uint8_t(e), kNavMeshLinkInternal, 0, 0);
        }
    }
}

// Frees every link of the tile's polygons together with the links pointing back at them. It must
// run while the tile still has its header and current salt, since the back links are found by
// comparing full references.
void NavMesh::UnlinkTilePolys(NavMeshTile* tile)
{
    if (tile->polyFirstLink == nullptr)
        return;
    const NavMeshPolyRef base = MakeTileRef(tile);
    for (int32_t i = 0; i < tile->header->polyCount; ++i)
    {
        const NavMeshPolyRef ref = base | NavMeshPolyRef(i);
        // The list is taken off the polygon first, so that a link back to the polygon itself
        // cannot change the list being walked.
        int32_t index = tile->polyFirstLink[i];
        tile->polyFirstLink[i] = -1;
        while (index >= 0)
        {
            // Read before RemoveLinkTo and FreeLink, as freeing the link overwrites its next
            // field.
            const int32_t next = m_Links[index].next;
            const NavMeshPolyRef target = m_Links[index].ref;
            if (IsOffMeshLinkRef(target) || IsValidRef(target))
                RemoveLinkTo(target, ref);
            FreeLink(index);
            index = next;
        }
    }
}

// Checks the data, takes a slot, enters the tile in its surface's location list, then builds the
// links. The tile points into the caller's buffer without copying it, so the buffer must outlive
// the tile. With kTileFreeData the mesh frees it on unload or destruction; the failure returns
// here leave it with the caller.
NavMeshStatus NavMesh::LoadTile(const void* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshPolyRef* outRef)
{
    const NavMeshStatus check = CheckNavMeshTileData(data, dataSize);
    if (NavMeshStatusFailed(check))
        return check;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    const NavMeshTileHeader* header = reinterpret_cast<const NavMeshTileHeader*>(bytes);

    // Growth has to come before the tile pointer is taken below, because it may move the pool.
    if (m_NextFreeTile < 0 && !GrowTilePool())
        return kNavMeshFailure | kNavMeshOutOfMemory;
    // The link heads are had before anything changes, so that running out of memory leaves the
    // mesh as it was.
    int32_t* polyFirstLink = nullptr;
    if (header->polyCount > 0)
    {
        polyFirstLink = static_cast<int32_t*>(KavriMalloc(size_t(header->polyCount) * sizeof(int32_t), kDefaultMemoryAlignment, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (polyFirstLink == nullptr)
            return kNavMeshFailure | kNavMeshOutOfMemory;
    }
    const uint32_t tileIndex = uint32_t(m_NextFreeTile);
    NavMeshTile* tile = GetTileAt(tileIndex);
    m_NextFreeTile = tile->next;
    tile->next = -1;

    NavMeshSurface& surface = FindOrAddSurface(surfaceId);
    // Inserting at the lower bound keeps the locations sorted by coordinates, which the search
    // relies on. An entry with the same coordinates is redirected to the new slot instead of being
    // duplicated.
    NavMeshTileLocation* location = LowerBoundLocation(surface, header->x, header->y);
    if (location != surface.tiles.end() && location->x == header->x && location->y == header->y)
        location->tileIndex = int32_t(tileIndex);
    else
        surface.tiles.insert(location, NavMeshTileLocation{header->x, header->y, int32_t(tileIndex)});

    const Vector3f bmin(header->bmin[0], header->bmin[1], header->bmin[2]);
    const Vector3f bmax(header->bmax[0], header->bmax[1], header->bmax[2]);
    AABB world;
    // The tile's box is turned into centre and extents, placed with the surface, and re-enclosed
    // by an axis-aligned world box. The surface bounds are then only ever widened by it.
    TransformAABBByTranslationRotation(AABB((bmin + bmax) * 0.5f, (bmax - bmin) * 0.5f), surface.position, surface.rotation, world);
    const Vector3f worldMin = world.GetMin(), worldMax = world.GetMax();
    for (int a = 0; a < 3; ++a)
    {
        surface.boundsMin[a] = worldMin[a] < surface.boundsMin[a] ? worldMin[a] : surface.boundsMin[a];
        surface.boundsMax[a] = worldMax[a] > surface.boundsMax[a] ? worldMax[a] : surface.boundsMax[a];
    }

    const NavMeshTileSections sections = GetNavMeshTileSections(bytes);
    tile->verts = sections.verts;
    tile->polys = sections.polys;
    tile->detailMeshes = sections.detailMeshes;
    tile->detailVerts = sections.detailVerts;
    tile->detailTris = sections.detailTris;
    tile->bvTree = sections.bvTree;
    tile->header = header;
    tile->polyFirstLink = polyFirstLink;
    tile->surfaceId = surfaceId;
    tile->data = bytes;
    tile->dataSize = dataSize;
    tile->flags = flags;
    // A placement within the epsilon of identity is stored as exactly identity with hasTransform
    // 0, so tiny offsets do not count as a transform.
    if (IsIdentityPlacement(surface.position, surface.rotation))
    {
        tile->rotation = Quaternionf::identity();
        tile->position = Vector3f::zero;
        tile->hasTransform = 0;
    }
    else
    {
        tile->rotation = surface.rotation;
        tile->position = surface.position;
        tile->hasTransform = 1;
    }

    // Needs the header, polygons and link heads assigned above, and the slot's salt, which goes
    // into every reference it stores.
    BuildInternalLinks(tile);

    // The three arrays run in parallel: entry s names a side and the grid step to the neighbour
    // beyond it, so they must be reordered together.
    static const int kSides[4] = {kNavMeshSidePlusX, kNavMeshSidePlusZ, kNavMeshSideMinusX, kNavMeshSideMinusZ};
    static const int kStepX[4] = {1, 0, -1, 0};
    static const int kStepY[4] = {0, 1, 0, -1};
    const float tolerance = surface.settings.cellSize;
    for (int s = 0; s < 4; ++s)
    {
        // Neighbour coordinates in 64 bits: a tile at the edge of the int32 grid has none there.
        const int64_t nx = int64_t(header->x) + kStepX[s];
        const int64_t ny = int64_t(header->y) + kStepY[s];
        if (nx < INT32_MIN || nx > INT32_MAX || ny < INT32_MIN || ny > INT32_MAX)
            continue;
        const int32_t neighbourIndex = FindTileLocation(surface, int32_t(nx), int32_t(ny));
        // Skips an empty grid cell and a lookup that leads back to this tile.
        if (neighbourIndex < 0 || uint32_t(neighbourIndex) == tileIndex)
            continue;
        NavMeshTile* neighbour = GetTileAt(uint32_t(neighbourIndex));
        if (neighbour->header == nullptr || neighbour->surfaceId != tile->surfaceId)
            continue;
        // Links are one-way, so each border is done twice, once from either tile. Sides are
        // numbered modulo 8 and the opposite side is 4 further on, so side 6 faces side 2.
        LinkTilesAcrossBorder(tile, neighbour, kSides[s], tolerance);
        LinkTilesAcrossBorder(neighbour, tile, (kSides[s] + 4) % 8, tolerance);
    }

    ConnectOffMeshLinksToTile(tile);
    // Raised once the tile and its links are complete; the failure returns above leave the stamp
    // as it was.
    RaiseChangeStamp();
    if (outRef != nullptr)
        *outRef = MakeTileRef(tile);
    return kNavMeshSuccess;
}

// Removes the tile and invalidates its references. When the mesh owns the data it is freed and the
// outputs become null and 0; otherwise the buffer and its size are handed back to the caller. A
// stale or zero reference changes nothing and leaves the outputs unwritten.
NavMeshStatus NavMesh::UnloadTile(NavMeshPolyRef tileRef, int32_t surfaceId, const void** outData, int32_t* outDataSize)
{
    const uint32_t tileIndex = DecodeTileIndex(tileRef);
    // A reference with a free slot's current salt names no tile either.
    if (tileRef == 0 || tileIndex >= m_TileCapacity || m_Tiles[tileIndex].salt != DecodeSalt(tileRef) || m_Tiles[tileIndex].header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    NavMeshTile* tile = GetTileAt(tileIndex);

    NavMeshSurface& surface = FindOrAddSurface(surfaceId);
    NavMeshTileLocation* location = LowerBoundLocation(surface, tile->header->x, tile->header->y);
    if (location != surface.tiles.end() && location->x == tile->header->x && location->y == tile->header->y)
        surface.tiles.erase(location);

    // Both calls need the tile's current reference, so they come before the salt changes, and the
    // polygon count they depend on lies in the data freed below.
    UnlinkTilePolys(tile);
    DetachOffMeshLinksFromTile(MakeTileRef(tile));

    if ((tile->flags & kTileFreeData) != 0)
    {
        KavriFree(const_cast<uint8_t*>(tile->data), kMemAI);
        if (outData != nullptr)
            *outData = nullptr;
        if (outDataSize != nullptr)
            *outDataSize = 0;
    }
    else
    {
        if (outData != nullptr)
            *outData = tile->data;
        if (outDataSize != nullptr)
            *outDataSize = tile->dataSize;
    }

    KavriFree(tile->polyFirstLink, kMemAI);
    tile->polyFirstLink = nullptr;
    tile->data = nullptr;
    tile->dataSize = 0;
    // The header points into the tile data, so it is cleared along with it; a null header is also
    // the sign of a free slot.
    tile->header = nullptr;
    tile->flags = 0;
    tile->verts = nullptr;
    tile->polys = nullptr;
    tile->detailMeshes = nullptr;
    tile->detailVerts = nullptr;
    tile->detailTris = nullptr;
    tile->bvTree = nullptr;
    // The new salt makes references to the old tile fail their check even after the slot is
    // reused. As the slot goes to the front of the free list, the next LoadTile takes it.
    tile->salt = NextSalt(tile->salt);
    tile->next = m_NextFreeTile;
    m_NextFreeTile = int32_t(tileIndex);
    RaiseChangeStamp();
    return kNavMeshSuccess;
}

// Compares only slot and salt and ignores the polygon part, so a polygon's reference gives the
// tile it lies in.
const NavMeshTile* NavMesh::GetTileFromRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return nullptr;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= m_TileCapacity || m_Tiles[index].salt != DecodeSalt(ref))
        return nullptr;
    return &m_Tiles[index];
}

// Writes the outputs only on success. Success does not promise non-null pointers: an off-mesh link
// has neither tile nor polygon and yields null for both.
NavMeshStatus NavMesh::GetTileAndPoly(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPoly** outPoly) const
{
    if (ref == 0)
        return kNavMeshFailure;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= m_TileCapacity || m_Tiles[index].salt != DecodeSalt(ref) || m_Tiles[index].header == nullptr)
        return kNavMeshFailure | kNavMeshInvalidParam;
    if (IsOffMeshLinkRef(ref))
    {
        *outTile = nullptr;
        *outPoly = nullptr;
        return kNavMeshSuccess;
    }
    const NavMeshTile& tile = m_Tiles[index];
    const uint32_t poly = DecodePolyIndex(ref);
    if (poly >= uint32_t(tile.header->polyCount))
        return kNavMeshFailure | kNavMeshInvalidParam;
    *outTile = &tile;
    *outPoly = &tile.polys[poly];
    return kNavMeshSuccess;
}

// For references already known to be valid: neither the slot, the salt nor the polygon index is
// checked, so a stale reference would read another tile's data or run out of bounds.
void NavMesh::GetTileAndPolyUnchecked(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPoly** outPoly) const
{
    if (IsOffMeshLinkRef(ref))
    {
        *outTile = nullptr;
        *outPoly = nullptr;
        return;
    }
    const NavMeshTile& tile = m_Tiles[DecodeTileIndex(ref)];
    *outTile = &tile;
    *outPoly = &tile.polys[DecodePolyIndex(ref)];
}

bool NavMesh::IsValidRef(NavMeshPolyRef ref) const
{
    if (ref == 0)
        return false;
    if (IsOffMeshLinkRef(ref))
        return GetOffMeshLink(ref) != nullptr;
    const uint32_t index = DecodeTileIndex(ref);
    if (index >= m_TileCapacity)
        return false;
    const NavMeshTile& tile = m_Tiles[index];
    // The header test must come before the polygon count is read, since a free slot can still
    // match on salt.
    return tile.salt == DecodeSalt(ref) && tile.header != nullptr && DecodePolyIndex(ref) < uint32_t(tile.header->polyCount);
}

NavMeshPolyRef NavMesh::MakeTileRef(const NavMeshTile* tile) const
{
    if (tile == nullptr)
        return 0;
    // The slot index comes from the pointer's distance to the pool start, so the tile must be an
    // element of m_Tiles and not a copy.
    return EncodeTileRef(tile->salt, uint32_t(tile - m_Tiles));
}

// Null means either an invalid reference or one without links. The pointer leads into the link
// pool and holds only until the pool grows or the link is freed.
const NavMeshPolyLink* NavMesh::GetFirstLink(NavMeshPolyRef ref) const
{
    int32_t index = -1;
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = GetOffMeshLink(ref);
        if (link == nullptr)
            return nullptr;
        index = link->firstLink;
    }
    else
    {
        if (!IsValidRef(ref))
            return nullptr;
        index = m_Tiles[DecodeTileIndex(ref)].polyFirstLink[DecodePolyIndex(ref)];
    }
    return index >= 0 ? &m_Links[index] : nullptr;
}

uint32_t NavMesh::GetPolyFlags(NavMeshPolyRef ref) const
{
    uint32_t flags = 0;
    GetPolyFlagsAndArea(ref, &flags, nullptr);
    return flags;
}

uint8_t NavMesh::GetPolyArea(NavMeshPolyRef ref) const
{
    uint8_t area = 0;
    GetPolyFlagsAndArea(ref, nullptr, &area);
    return area;
}

// Either output may be null. Both are zeroed first, so an invalid reference reads as flags 0 and
// area 0, which GetPolyFlags and GetPolyArea pass on.
void NavMesh::GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* outFlags, uint8_t* outArea) const
{
    if (outFlags != nullptr)
        *outFlags = 0;
    if (outArea != nullptr)
        *outArea = 0;
    uint32_t flags = 0;
    uint8_t area = 0;
    if (IsOffMeshLinkRef(ref))
    {
        const NavMeshOffMeshLink* link = GetOffMeshLink(ref);
        if (link == nullptr)
            return;
        flags = link->flags;
        area = link->area;
    }
    else
    {
        const NavMeshTile* tile = nullptr;
        const NavMeshPoly* poly = nullptr;
        if (!GetGroundPoly(ref, &tile, &poly))
            return;
        flags = poly->flags;
        area = poly->area;
    }
    if (outFlags != nullptr)
        *outFlags = flags;
    if (outArea != nullptr)
        *outArea = area;
}

// Returns the vertex count, or 0 for an off-mesh link or an invalid reference. outVerts needs room
// for that count, and outNeighbours for the count times maxPerEdge.
int NavMesh::GetPolyGeometry(NavMeshPolyRef ref, Vector3f* outVerts, NavMeshPolyRef* outNeighbours, int maxPerEdge) const
{
    if (IsOffMeshLinkRef(ref))
        return 0;
    const NavMeshTile* tile = nullptr;
    const NavMeshPoly* poly = nullptr;
    if (!GetGroundPoly(ref, &tile, &poly))
        return 0;
    const int count = poly->vertCount;
    if (outVerts != nullptr)
        for (int i = 0; i < count; ++i)
            outVerts[i] = tile->GetVertex(poly->verts[i]);
    if (outNeighbours != nullptr && maxPerEdge > 0)
    {
        // Cleared first because 0 marks a free entry in the search below and tells the caller
        // where an edge's neighbours end.
        for (int i = 0; i < count * maxPerEdge; ++i)
            outNeighbours[i] = 0;
        for (const NavMeshPolyLink* link = GetFirstLink(ref); link != nullptr; link = GetNextLink(link))
        {
            if (IsOffMeshLinkRef(link->ref) || link->edge >= count)
                continue;
            // Each edge has its own run of maxPerEdge entries: with 4 per edge, edge 2 fills
            // entries 8 to 11. Several links can share an edge, and those beyond the run's length
            // are dropped.
            NavMeshPolyRef* run = outNeighbours + link->edge * maxPerEdge;
            for (int k = 0; k < maxPerEdge; ++k)
                if (run[k] == 0)
                {
                    run[k] = link->ref;
                    break;
                }
        }
    }
    return count;
}
