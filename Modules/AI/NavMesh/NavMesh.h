// The runtime tile mesh: tile slots pointing into tile blobs, one pool of polygon links shared by
// every tile and off-mesh link, the off-mesh link records, and the surfaces (placed instances of
// navigation data) the tiles belong to. Main thread only; the navigation manager serialises
// changes and queries.
#pragma once

#include "Modules/AI/Data/NavMeshBuildSettings.h"
#include "Modules/AI/NavMesh/NavMeshTileData.h"
#include "Modules/AI/NavMesh/NavMeshTypes.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// Tile flag: the mesh frees the blob when the tile is unloaded.
inline constexpr int32_t kTileFreeData = 1;
// Side byte of links inside a tile and of off-mesh links.
inline constexpr uint8_t kNavMeshLinkInternal = 0xFF;

struct NavMeshPolyLink
{
    NavMeshPolyRef ref;
    // Next link of the same owner, -1 at the end; next free link while free.
    int32_t next;
    // A polygon's link: the edge it leaves through. An off-mesh link's: the end, 0 or 1.
    uint8_t edge;
    uint8_t side;
    // The usable stretch of the edge in 1/255 from its first vertex; 0 and 0 for all of it.
    uint8_t bmin;
    uint8_t bmax;
};

struct NavMeshTile
{
    int32_t surfaceId;
    uint32_t salt;
    const NavMeshTileHeader* header;
    int32_t* polyFirstLink;
    const float* verts;
    const NavMeshPoly* polys;
    const NavMeshDetailMesh* detailMeshes;
    const float* detailVerts;
    const NavMeshDetailTriangle* detailTris;
    const NavMeshBVNode* bvTree;
    const uint8_t* data;
    int32_t dataSize;
    int32_t flags;
    int32_t next;
    // The tile's local space in the world; hasTransform 0 for the identity.
    Quaternionf rotation;
    Vector3f position;
    int32_t hasTransform;

    Vector3f GetVertex(int index) const { return Vector3f(verts[index * 3], verts[index * 3 + 1], verts[index * 3 + 2]); }
};

// World points into the tile's local space and back; tiles without a placement pass them through.
Vector3f NavMeshPlacedTileToLocal(const NavMeshTile& tile, const Vector3f& world);
Vector3f NavMeshPlacedTileToWorld(const NavMeshTile& tile, const Vector3f& local);
Vector3f NavMeshPlacedTileDirectionToWorld(const NavMeshTile& tile, const Vector3f& direction);
inline Vector3f NavMeshTileToLocal(const NavMeshTile& tile, const Vector3f& world) { return tile.hasTransform == 0 ? world : NavMeshPlacedTileToLocal(tile, world); }
inline Vector3f NavMeshTileToWorld(const NavMeshTile& tile, const Vector3f& local) { return tile.hasTransform == 0 ? local : NavMeshPlacedTileToWorld(tile, local); }
inline Vector3f NavMeshTileDirectionToWorld(const NavMeshTile& tile, const Vector3f& direction)
{
    return tile.hasTransform == 0 ? direction : NavMeshPlacedTileDirectionToWorld(tile, direction);
}

// The caller's description of an off-mesh link; positions in world space.
struct NavMeshOffMeshLinkDesc
{
    Vector3f start;
    Vector3f end;
    Vector3f up;
    // 0 for a point link, else the width of both end segments.
    float width;
    // Negative: the area's cost.
    float costModifier;
    // Bit 0: traversable from end 1 to end 0 too.
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    int32_t owner;
    int32_t agentTypeID;
};

inline constexpr uint8_t kLinkDirectionBidirectional = 1;

struct NavMeshOffMeshLinkEnd
{
    Vector3f position;
    // The attached stretch of the end; both the snapped point for a point link.
    Vector3f segmentStart;
    Vector3f segmentEnd;
    // A polygon the end is attached to, 0 while detached.
    NavMeshPolyRef attachedPoly;
};

struct NavMeshOffMeshLink
{
    int32_t agentTypeID;
    Vector3f boundsMin;
    Vector3f boundsMax;
    NavMeshOffMeshLinkEnd ends[2];
    Vector3f right;
    Vector3f up;
    Vector3f forward;
    float width;
    float costModifier;
    uint8_t direction;
    uint32_t flags;
    uint8_t area;
    uint16_t linkType;
    int32_t owner;
    int32_t firstLink;
    uint32_t salt;
    // Next record of the live list while in use; next free record while free.
    int32_t next;
    // Non-zero while the record is on the live list.
    uint8_t inUse;
};

struct NavMeshTileLocation
{
    int32_t x;
    int32_t y;
    int32_t tileIndex;
};

struct NavMeshSurface
{
    int32_t id;
    NavMeshBuildSettings settings;
    Vector3f boundsMin;
    Vector3f boundsMax;
    Quaternionf rotation;
    Vector3f position;
    // Sorted by x, then y.
    dynamic_array<NavMeshTileLocation> tiles;
};

// The receiver of polygon query results, in batches of 1 to 32 polygons of one tile.
class NavMeshPolyCollector
{
public:
    static constexpr int kBatchSize = 32;

    virtual ~NavMeshPolyCollector() {}
    virtual void ProcessPolys(const NavMeshTile* tile, const NavMeshPolyRef* refs, const NavMeshPoly* const* polys, int count) = 0;
};

class NavMesh
{
public:
    NavMesh();
    ~NavMesh();
    NavMesh(const NavMesh&) = delete;
    NavMesh& operator=(const NavMesh&) = delete;

    // Links a blob in native byte order into a tile slot without copying it (flags bit 0 hands
    // the blob over); outRef (optional) receives the tile reference.
    NavMeshStatus LoadTile(const void* data, int32_t dataSize, int32_t flags, int32_t surfaceId, NavMeshPolyRef* outRef);
    // Unlinks the tile and frees its slot; the outputs (optional) receive a blob the mesh does
    // not own, else null and 0.
    NavMeshStatus UnloadTile(NavMeshPolyRef tileRef, int32_t surfaceId, const void** outData, int32_t* outDataSize);

    // Links: a free link index (its next 0), or -1 when the pool cannot grow.
    int32_t AllocLink();
    void FreeLink(int32_t index);
    const NavMeshPolyLink& GetLink(int32_t index) const { return m_Links[index]; }
    void RemoveLinkTo(NavMeshPolyRef ownerRef, NavMeshPolyRef targetRef);
    void BuildInternalLinks(NavMeshTile* tile);
    void UnlinkTilePolys(NavMeshTile* tile);

    // Accessors; every reference value is tolerated.
    const NavMeshTile* GetTileFromRef(NavMeshPolyRef ref) const;
    NavMeshStatus GetTileAndPoly(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPoly** outPoly) const;
    void GetTileAndPolyUnchecked(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPoly** outPoly) const;
    // True with the tile and polygon when ref names a loaded ground polygon.
    bool GetGroundPoly(NavMeshPolyRef ref, const NavMeshTile** outTile, const NavMeshPoly** outPoly) const
    {
        return !IsOffMeshLinkRef(ref) && NavMeshStatusSucceeded(GetTileAndPoly(ref, outTile, outPoly)) && *outPoly != nullptr;
    }
    bool IsValidRef(NavMeshPolyRef ref) const;
    NavMeshPolyRef MakeTileRef(const NavMeshTile* tile) const;
    const NavMeshPolyLink* GetFirstLink(NavMeshPolyRef ref) const;
    // The link after link, or null at the end of its owner's list.
    const NavMeshPolyLink* GetNextLink(const NavMeshPolyLink* link) const { return link->next >= 0 ? &m_Links[link->next] : nullptr; }
    uint32_t GetPolyFlags(NavMeshPolyRef ref) const;
    uint8_t GetPolyArea(NavMeshPolyRef ref) const;
    void GetPolyFlagsAndArea(NavMeshPolyRef ref, uint32_t* outFlags, uint8_t* outArea) const;
    // Tile-local vertices (up to 6) and, per edge, up to maxPerEdge ground neighbours.
    int GetPolyGeometry(NavMeshPolyRef ref, Vector3f* outVerts, NavMeshPolyRef* outNeighbours, int maxPerEdge) const;
    uint32_t GetTileCapacity() const { return m_TileCapacity; }
    const NavMeshTile* GetTile(uint32_t index) const { return index < m_TileCapacity ? &m_Tiles[index] : nullptr; }
    // Raised by every tile load and unload and every off-mesh link change; never 0.
    uint32_t GetChangeStamp() const { return m_OffMeshLinkStamp; }

    // Surfaces.
    int32_t AddSurface(int tileCount, const NavMeshBuildSettings& settings, const Vector3f& position, const Quaternionf& rotation);
    void RemoveSurface(int32_t id);
    const NavMeshBuildSettings* GetSurfaceSettings(int32_t id) const;
    NavMeshStatus GetSurfaceTransform(int32_t id, Vector3f& outPosition, Quaternionf& outRotation) const;
    void SetSurfaceSettings(int32_t id, const NavMeshBuildSettings& settings);
    NavMeshSurface& FindOrAddSurface(int32_t id);
    const NavMeshSurface* FindSurface(int32_t id) const;
    int GetSurfaceCount() const { return int(m_Surfaces.size()); }
    const NavMeshSurface& GetSurfaceAt(int index) const { return m_Surfaces[index]; }
    // The tile slot registered at (x, y) of the surface, or -1.
    int32_t FindTileLocation(const NavMeshSurface& surface, int32_t x, int32_t y) const;
    // The first location not ordered before (x, y).
    static NavMeshTileLocation* LowerBoundLocation(NavMeshSurface& surface, int32_t x, int32_t y);

    // Border linking.
    void LinkTilesAcrossBorder(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float tolerance);
    void LinkTilesOfSameSurface(NavMeshTile* tile, const NavMeshTile* neighbour, int side, float tolerance);
    NavMeshStatus BorderEdgePolyline(const NavMeshTile* tile, int polyIndex, int edgeIndex, Vector3f* outPoints, int& outCount, int maxPoints) const;
    int FindBorderPolys(const Vector3f* points, int pointCount, const NavMeshTile* neighbour, int side, NavMeshPolyRef* outRefs, float* outRanges, int maxResults, float tolerance) const;

    // Off-mesh links. AddOffMeshLink gives 0 (and failure | out of memory in outStatus) when no
    // record can be had or the record would be beyond what a reference names.
    NavMeshPolyRef AddOffMeshLink(const NavMeshOffMeshLinkDesc& desc, float radius, float climb, NavMeshStatus* outStatus = nullptr);
    NavMeshStatus RemoveOffMeshLink(NavMeshPolyRef ref);
    void ConnectOffMeshLink(int32_t index, float radius, float climb);
    void DisconnectOffMeshLink(int32_t index);
    void ConnectOffMeshLinksToTile(const NavMeshTile* tile);
    void DetachOffMeshLinksFromTile(NavMeshPolyRef tileRef);
    const NavMeshOffMeshLink* GetOffMeshLink(NavMeshPolyRef ref) const;
    const NavMeshOffMeshLink* GetFirstOffMeshLink() const;
    const NavMeshOffMeshLink* GetNextOffMeshLink(const NavMeshOffMeshLink* link) const;
    NavMeshPolyRef GetOffMeshLinkRef(const NavMeshOffMeshLink* link) const;
    NavMeshStatus SetOffMeshLinkCostModifier(NavMeshPolyRef ref, float cost);
    NavMeshStatus SetOffMeshLinkFlags(NavMeshPolyRef ref, uint32_t flags);
    NavMeshStatus GetOffMeshLinkOwner(NavMeshPolyRef ref, int32_t* outOwner) const;
    NavMeshStatus SetOffMeshLinkOwner(NavMeshPolyRef ref, int32_t owner);
    NavMeshStatus GetOffMeshLinkEndPoints(NavMeshPolyRef prevRef, NavMeshPolyRef ref, Vector3f* outStart, Vector3f* outEnd) const;
    NavMeshStatus GetOffMeshLinkPortal(NavMeshPolyRef prevRef, NavMeshPolyRef ref, NavMeshPolyRef nextRef, const Vector3f& position, Vector3f* outStart, Vector3f* outEnd) const;

    // Polygon queries.
    void GatherTilePolys(const NavMeshTile* tile, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector& collector) const;
    void GatherPolysInBounds(int32_t agentTypeID, const Vector3f& center, const Vector3f& extents, NavMeshPolyCollector& collector) const;
    NavMeshPolyRef FindNearestPoly(int32_t agentTypeID, const Vector3f& center, const Vector3f& extents, Vector3f* outNearest) const;
    void ClosestPointOnDetailMesh(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point, Vector3f* outClosest) const;
    void GatherPolysAlongSegment(int32_t agentTypeID, const Vector3f& start, const Vector3f& end, float heightRange, NavMeshPolyRef* outRefs, float* outRanges, int* outCount, int capacity) const;

private:
    NavMeshTile* GetTileAt(uint32_t index) { return &m_Tiles[index]; }
    size_t SurfaceLowerBound(int32_t id) const;
    NavMeshOffMeshLink* GetOffMeshLinkMutable(NavMeshPolyRef ref);
    int32_t* GetLinkHead(NavMeshPolyRef ownerRef);
    // Pushes a new link on the front of a list; false when the pool cannot grow.
    bool PushLink(int32_t* head, NavMeshPolyRef target, uint8_t edge, uint8_t side, uint8_t bmin, uint8_t bmax);
    bool GrowTilePool();
    bool GrowLinkPool();
    bool GrowOffMeshLinkPool();
    void RemoveOffMeshLinkLinks(NavMeshOffMeshLink& link);
    void RaiseChangeStamp();

    dynamic_array<NavMeshSurface, 16> m_Surfaces;
    int32_t m_NextFreeTile;
    uint32_t m_TileCapacity;
    NavMeshTile* m_Tiles;
    int32_t m_NextFreeLink;
    uint32_t m_LinkCapacity;
    NavMeshPolyLink* m_Links;
    int32_t m_NextFreeOffMeshLink;
    uint32_t m_OffMeshLinkCapacity;
    NavMeshOffMeshLink* m_OffMeshLinks;
    int32_t m_FirstOffMeshLink;
    uint32_t m_OffMeshLinkStamp;
};

// The change stamp after stamp: one more, skipping 0.
uint32_t NextNavMeshChangeStamp(uint32_t stamp);

// The capacity a full pool grows to: 4 from empty, else doubled, capped at limit; 0 when it
// cannot grow.
uint32_t NavMeshGrowPoolCapacity(uint32_t capacity, uint32_t limit);

// The height of the first detail triangle (storage order) under point (tile-local) in XZ.
bool DetailMeshHeightAt(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point, float* outHeight);
// The height on the detail-triangle edge nearest to point in XZ; 3.4028235e38 without triangles.
float DetailMeshNearestEdgeHeight(const NavMeshTile* tile, const NavMeshPoly* poly, const Vector3f& point);
// The three corners of detail triangle triIndex (within the polygon's own range).
void GetDetailTriangle(const NavMeshTile* tile, const NavMeshPoly* poly, int triIndex, Vector3f outCorners[3]);
// A border polyline as (u, h) pairs running towards increasing u along the border of side.
void ProjectBorderPolyline(Vector2f* outProfile, const Vector3f* points, int count, int side);
