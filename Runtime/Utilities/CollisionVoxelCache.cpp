// Voxel keys hashed with CityHash64 over the quantised cell, stored in the engine hash map.
#include "Runtime/Utilities/CollisionVoxelCache.h"

#include "Runtime/Utilities/CityHash.h"

#include <cmath>
#include <cstring>

// Remembers surface data per voxel and coarse travel direction in a hash map. Find and Insert both
// pass position, travel and voxel size through MakeKey, so the two agree on a cell only when they
// are given the same voxel size. The key holds hash bits alone, not the cell or the size. Insert
// makes room through Grow before it touches the map.
static_assert(sizeof(CollisionVoxelCache::Map::Slot) == 11 * 4, "entries are eleven 32-bit words");

CollisionVoxelCache::CollisionVoxelCache() : m_Map(kMemHashMap) {}

uint32_t CollisionVoxelCache::DirectionIndex(const float travel[3])
{
    float ax = std::fabs(travel[0]);
    float ay = std::fabs(travel[1]);
    float az = std::fabs(travel[2]);
    // Ties go to the earlier axis: (1, 1, 1) picks x, and (0, 1, 1) picks y.
    int axis = (ax >= ay && ax >= az) ? 0 : (ay >= az ? 1 : 2);
    return static_cast<uint32_t>(axis * 2 + (travel[axis] > 0.0f ? 0 : 1));
}

CollisionVoxelKey CollisionVoxelCache::MakeKey(const float position[3], const float travel[3], float voxelSize)
{
    float cell[3] = {
        std::floor(position[0] / voxelSize),
        std::floor(position[1] / (4.0f * voxelSize)),
        std::floor(position[2] / voxelSize),
    };
    uint64_t h = CityHash64(cell, sizeof(cell));
    CollisionVoxelKey key;
    // The index is at most 5, so only the low three bits change. The six directions of a cell keep
    // the same high word, and with it the same map hash, and differ only in this word.
    key.lowXorDirection = static_cast<uint32_t>(h) ^ DirectionIndex(travel);
    key.high = static_cast<uint32_t>(h >> 32);
    return key;
}

bool CollisionVoxelCache::Find(const float position[3], const float travel[3], float first[3], float second[3],
    int32_t& firstInteger, int32_t& secondInteger, float voxelSize) const
{
    Map::Slot* slot = m_Map.Find(MakeKey(position, travel, voxelSize));
    if (slot == nullptr)
        return false;
    // Outputs are written only after a hit, so a miss leaves the caller's values as they were.
    memcpy(first, slot->value.first, sizeof(slot->value.first));
    memcpy(second, slot->value.second, sizeof(slot->value.second));
    firstInteger = slot->value.firstInteger;
    secondInteger = slot->value.secondInteger;
    return true;
}

bool CollisionVoxelCache::Insert(const float position[3], const float travel[3], const float first[3],
    const float second[3], int32_t firstInteger, int32_t secondInteger, float voxelSize)
{
    // Out of free slots the table grows first, even when the key turns out to be present.
    if (m_Map.GetFreeBudget() == 0)
        Grow();
    Map::Slot* slot = m_Map.Insert(MakeKey(position, travel, voxelSize));
    if (slot == nullptr)
        return false; // the table could not be had (reported by the allocation)
    memcpy(slot->value.first, first, sizeof(slot->value.first));
    memcpy(slot->value.second, second, sizeof(slot->value.second));
    slot->value.firstInteger = firstInteger;
    slot->value.secondInteger = secondInteger;
    return true;
}

void CollisionVoxelCache::Grow()
{
    m_Map.Grow();
}
