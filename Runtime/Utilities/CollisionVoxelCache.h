// CollisionVoxelCache: the particle world-collision cache. Space is cut into voxels (four times as
// tall as wide); per voxel and coarse travel direction it keeps the last surface found there.
#pragma once

#include "Runtime/Containers/HashMap.h"

#include <cstdint>

struct CollisionVoxelKey
{
    // Low half of the cell hash exclusive-or the direction index; the high half (the map hash).
    uint32_t lowXorDirection;
    uint32_t high;

    bool operator==(const CollisionVoxelKey& other) const { return lowXorDirection == other.lowXorDirection && high == other.high; }
};

struct CollisionVoxelKeyHash
{
    uint32_t operator()(const CollisionVoxelKey& key) const { return key.high; }
};

struct CollisionVoxelValue
{
    float first[3];
    float second[3];
    int32_t firstInteger;
    int32_t secondInteger;
};

class CollisionVoxelCache
{
public:
    typedef HashMap<CollisionVoxelKey, CollisionVoxelValue, CollisionVoxelKeyHash> Map;

    CollisionVoxelCache();

    // True and the outputs filled when the cell and direction of (position, travel) are cached.
    bool Find(const float position[3], const float travel[3], float first[3], float second[3], int32_t& firstInteger,
        int32_t& secondInteger, float voxelSize) const;
    // Creates or overwrites the entry of (position, travel).
    bool Insert(const float position[3], const float travel[3], const float first[3], const float second[3],
        int32_t firstInteger, int32_t secondInteger, float voxelSize);
    void Grow();

    static CollisionVoxelKey MakeKey(const float position[3], const float travel[3], float voxelSize);
    // 0 +x, 1 -x, 2 +y, 3 -y, 4 +z, 5 -z; a zero component counts as negative.
    static uint32_t DirectionIndex(const float travel[3]);

    int size() const { return m_Map.size(); }
    const Map& GetMap() const { return m_Map; }

private:
    Map m_Map;
};
