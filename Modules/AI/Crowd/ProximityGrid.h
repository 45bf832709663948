// ProximityGrid: a hashed grid of crowd handles over the agents' and obstacles' swept
// rectangles, cleared and refilled every frame without allocation. Cell coordinates are int16,
// so the grid covers +-32,767 cells on each axis; points beyond wrap into the same hash.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class ProximityGrid
{
public:
    ProximityGrid();

    bool Init(int poolSize);
    void Clear(float cellSizeX, float cellSizeZ);
    void Clear();
    void AddItem(uint64_t id, float minX, float minZ, float maxX, float maxZ);
    int QueryItems(float minX, float minZ, float maxX, float maxZ, uint64_t* ids, int maxIds) const;

    float GetCellSizeX() const { return 1.0f / m_InvCellSizeX; }
    float GetCellSizeZ() const { return 1.0f / m_InvCellSizeZ; }
    const int* GetBounds() const { return m_Bounds; }
    int GetItemCountAt(int x, int z) const;
    int GetPoolSize() const { return int(m_Items.size()); }
    int GetBucketCount() const { return int(m_Buckets.size()); }
    int GetItemsUsed() const { return m_PoolHead; }

private:
    struct Item
    {
        uint64_t id;
        int next;
        int16_t x;
        int16_t z;
    };

    int CellX(float x) const;
    int CellZ(float z) const;
    int Bucket(int cx, int cz) const;

    int m_PoolHead;
    dynamic_array<Item> m_Items;
    dynamic_array<int> m_Buckets;
    float m_InvCellSizeX;
    float m_InvCellSizeZ;
    int m_Bounds[4];
};
