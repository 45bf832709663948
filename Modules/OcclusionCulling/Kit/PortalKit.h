// Our own portal occlusion kit: baked cells (boxes), portals joining two cells under a gate id, and
// objects touching cells. A query floods from the camera's cell through the portals whose gate is
// open and whose box meets the frustum; the cells reached are the visible ones, and an object is
// visible when it touches one of them and meets the frustum.
#pragma once

#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Plane.h"

#include <cstddef>
#include <cstdint>

enum PortalKitStatus : int32_t
{
    kPortalKitValid = 0,
    kPortalKitNoData,
    kPortalKitUnknownMagic,
    kPortalKitOtherVersion,
    kPortalKitTruncated,
    kPortalKitBadIndex,
    kPortalKitBadBox,
    kPortalKitTooLarge,
    kPortalKitOutOfMemory,
};

// Query answers; the engine looks only at the missing camera cell.
enum PortalKitResult : int32_t
{
    kPortalKitQueryOK = 0,
    kPortalKitQueryScratchTooSmall = 3,
    kPortalKitQueryNoCameraCell = 5,
};

// The flood's queue lives in the caller's scratch block, one word per cell.
inline constexpr size_t kPortalKitScratchBytes = 102400;
inline constexpr uint32_t kPortalKitMaxCells = kPortalKitScratchBytes / sizeof(int32_t);
// Gate ids number the scene's renderers, then its portals; the states keep one byte per gate, so
// data may not name a gate past this (16 MB of states), however few bytes it takes to say.
inline constexpr int32_t kPortalKitMaxGates = 1 << 24;

struct PortalKitData;

// Checks the header (magic in either byte order, version), every count against the size and every
// cell index; the block keeps a copy of the bytes as given and the data in this machine's order.
PortalKitStatus PortalKitLoad(const uint8_t* bytes, size_t size, PortalKitData** out);
void PortalKitRelease(PortalKitData* data);
// The bytes as given to the loader (16-byte aligned) and back.
const uint8_t* PortalKitStoredBytes(const PortalKitData* data);
size_t PortalKitStoredSize(const PortalKitData* data);
const PortalKitData* PortalKitFromStoredBytes(const uint8_t* bytes);
PortalKitData* PortalKitFromStoredBytes(uint8_t* bytes);

uint32_t PortalKitCellCount(const PortalKitData* data);
uint32_t PortalKitPortalCount(const PortalKitData* data);
uint32_t PortalKitObjectCount(const PortalKitData* data);
// -1 outside the objects.
int32_t PortalKitObjectUserID(const PortalKitData* data, int32_t object);
// One past the largest gate id of the portals (0 without portals).
int32_t PortalKitGateEnd(const PortalKitData* data);

// The first cell whose box holds the point; -1 for none.
int32_t PortalKitFindCell(const PortalKitData* data, const Vector3f& point);

struct PortalKitGates
{
    // Null: every gate open. A gate id the callback does not know is open.
    bool (*isOpen)(const void* context, int32_t gate);
    const void* context;
};

struct PortalKitQuery
{
    const Plane* planes;
    int32_t planeCount;
    Vector3f position;
    PortalKitGates gates;
    void* scratch;
    size_t scratchSize;
};

// Words needed for one bit per cell.
inline uint32_t PortalKitCellWords(uint32_t cellCount) { return (cellCount + 31) / 32; }

// Fills cellBits (PortalKitCellWords words) with the visible cells and appends to objects the
// visible objects of this job's share of the object range (job jobIndex of jobCount).
PortalKitResult PortalKitQueryPortals(const PortalKitData* data, const PortalKitQuery& query, uint32_t* cellBits, int jobIndex, int jobCount,
    int32_t* objects, int32_t& objectCount);

// A box is visible when it meets a visible cell.
bool PortalKitBoxMeetsCells(const PortalKitData* data, const uint32_t* cellBits, const AABB& box);
