// Polygon references and status words of the tile mesh and its queries.
#pragma once

#include <cstdint>

// A salted 64-bit name of a ground polygon or an off-mesh link; 0 names nothing. Every field
// is taken with 64-bit arithmetic: the product's size_t is 32 bits wide.
//   bits 0-15 polygon (or off-mesh record) index, 16-19 kind, 20-47 tile slot, 48-63 salt.
typedef uint64_t NavMeshPolyRef;

enum NavMeshPolyKind : uint32_t
{
    kPolyTypeGround = 0,
    kPolyTypeOffMeshLink = 1,
};

inline constexpr int kPolyRefKindShift = 16;
inline constexpr int kPolyRefTileShift = 20;
inline constexpr int kPolyRefSaltShift = 48;
inline constexpr uint64_t kPolyRefPolyMask = 0xFFFFull;
inline constexpr uint64_t kPolyRefKindMask = 0xFull;
inline constexpr uint64_t kPolyRefTileMask = 0x0FFFFFFFull;
inline constexpr uint64_t kPolyRefSaltMask = 0xFFFFull;

// Tile slot indices run below the all-ones tile field, which off-mesh references carry; off-mesh
// records are named by their 16-bit index.
inline constexpr uint32_t kNavMeshMaxTileSlots = 0x0FFFFFFFu;
inline constexpr uint32_t kNavMeshMaxOffMeshLinks = 0x10000u;

inline constexpr uint32_t DecodePolyIndex(NavMeshPolyRef ref) { return uint32_t(ref & kPolyRefPolyMask); }
inline constexpr uint32_t DecodePolyKind(NavMeshPolyRef ref) { return uint32_t((ref >> kPolyRefKindShift) & kPolyRefKindMask); }
inline constexpr uint32_t DecodeTileIndex(NavMeshPolyRef ref) { return uint32_t((ref >> kPolyRefTileShift) & kPolyRefTileMask); }
inline constexpr uint32_t DecodeSalt(NavMeshPolyRef ref) { return uint32_t((ref >> kPolyRefSaltShift) & kPolyRefSaltMask); }
inline constexpr bool IsOffMeshLinkRef(NavMeshPolyRef ref) { return DecodePolyKind(ref) == kPolyTypeOffMeshLink; }

inline constexpr NavMeshPolyRef EncodeTileRef(uint32_t salt, uint32_t tileIndex)
{
    return (uint64_t(salt & kPolyRefSaltMask) << kPolyRefSaltShift) | (uint64_t(tileIndex & kPolyRefTileMask) << kPolyRefTileShift);
}
inline constexpr NavMeshPolyRef EncodeOffMeshLinkRef(uint32_t salt, uint32_t index)
{
    return (uint64_t(salt & kPolyRefSaltMask) << kPolyRefSaltShift) | (uint64_t(0xFFFF) << 32) | 0xFFF10000ull | uint64_t(index & kPolyRefPolyMask);
}

// Status words: bit 31 failure, bit 30 success, bit 29 a sliced search in progress; the low
// 24 bits carry details.
typedef uint32_t NavMeshStatus;

inline constexpr NavMeshStatus kNavMeshFailure = 0x80000000u;
inline constexpr NavMeshStatus kNavMeshSuccess = 0x40000000u;
inline constexpr NavMeshStatus kNavMeshInProgress = 0x20000000u;
inline constexpr NavMeshStatus kNavMeshStatusDetailMask = 0x00FFFFFFu;

inline constexpr NavMeshStatus kNavMeshWrongMagic = 1u << 0;
inline constexpr NavMeshStatus kNavMeshWrongVersion = 1u << 1;
inline constexpr NavMeshStatus kNavMeshOutOfMemory = 1u << 2;
inline constexpr NavMeshStatus kNavMeshInvalidParam = 1u << 3;
inline constexpr NavMeshStatus kNavMeshBufferTooSmall = 1u << 4;
inline constexpr NavMeshStatus kNavMeshOutOfNodes = 1u << 5;
inline constexpr NavMeshStatus kNavMeshPartialResult = 1u << 6;

inline constexpr bool NavMeshStatusFailed(NavMeshStatus status) { return (status & kNavMeshFailure) != 0; }
inline constexpr bool NavMeshStatusSucceeded(NavMeshStatus status) { return (status & kNavMeshSuccess) != 0; }
inline constexpr bool NavMeshStatusInProgress(NavMeshStatus status) { return (status & kNavMeshInProgress) != 0; }
inline constexpr bool NavMeshStatusDetail(NavMeshStatus status, NavMeshStatus detail) { return (status & detail) != 0; }
