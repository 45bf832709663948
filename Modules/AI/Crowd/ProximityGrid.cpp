// The grid's hash, its fill and the spiral query that visits nearer cells first.
#include "Modules/AI/Crowd/ProximityGrid.h"

#include <algorithm>
#include <cmath>

// The bounds start inverted, minimum above maximum, so the first item sets all four and a query on
// an empty grid finds an empty range. Until Init there are no buckets, and adding or querying
// returns at once.
ProximityGrid::ProximityGrid() : m_PoolHead(0), m_Items(kMemAI), m_Buckets(kMemAI), m_InvCellSizeX(1.0f), m_InvCellSizeZ(1.0f), m_Bounds{65535, 65535, -65535, -65535} {}

bool ProximityGrid::Init(int poolSize)
{
    if (poolSize < 0)
        poolSize = 0;
    m_Items.resize_uninitialized(size_t(poolSize));
    int power = 1;
    while (power < poolSize)
        power <<= 1;
    // The bucket count has to be a power of two because Bucket masks with size - 1. A pool of 100
    // rounds up to 128 and gets 64 buckets, and the minimum is 4.
    m_Buckets.resize_uninitialized(size_t(std::max(4, power / 2)));
    // The arrays were resized without being initialised, so the bucket heads must be set to -1
    // before anything follows them.
    Clear(1.0f, 1.0f);
    return true;
}

// Cell size and contents change together, since stored items hold cell numbers that mean nothing
// under another size. Neither size may be 0.
void ProximityGrid::Clear(float cellSizeX, float cellSizeZ)
{
    m_InvCellSizeX = 1.0f / cellSizeX;
    m_InvCellSizeZ = 1.0f / cellSizeZ;
    Clear();
}

void ProximityGrid::Clear()
{
    // Emptying the heads is enough: old pool entries can no longer be reached and are overwritten
    // as the pool fills again.
    std::fill(m_Buckets.begin(), m_Buckets.end(), -1);
    m_PoolHead = 0;
    m_Bounds[0] = m_Bounds[1] = 65535;
    m_Bounds[2] = m_Bounds[3] = -65535;
}

namespace
{
    constexpr int kMaxSpiralSide = 255;

    // floor() into the int16 cell range; a NaN or an unbounded coordinate lands on cell 0 so
    // that nothing overflows or loops.
    int ToCell(float value)
    {
        const float f = std::floor(value);
        // Negated so that NaN, which fails every comparison, is caught as well. Values out of
        // range stop at 32767 or -32767, and only NaN ends up at 0.
        if (!(f >= -32767.0f && f <= 32767.0f))
            return f > 0.0f ? 32767 : (f < 0.0f ? -32767 : 0);
        return int(f);
    }
}

int ProximityGrid::CellX(float x) const { return ToCell(x * m_InvCellSizeX); }
int ProximityGrid::CellZ(float z) const { return ToCell(z * m_InvCellSizeZ); }

// Different cells can share a bucket, so code that walks a chain must also compare the item's x
// and z.
int ProximityGrid::Bucket(int cx, int cz) const
{
    // Unsigned: the multiplications wrap by definition.
    const uint32_t h = (uint32_t(cx) * 73856093u) ^ (uint32_t(cz) * 19349663u);
    return int(h & uint32_t(m_Buckets.size() - 1));
}

// Uses one pool entry for each cell the box touches, so a box over 2 by 3 cells takes six and its
// id can turn up several times in a query.
void ProximityGrid::AddItem(uint64_t id, float minX, float minZ, float maxX, float maxZ)
{
    if (m_Buckets.empty())
        return;
    const int x0 = CellX(minX), z0 = CellZ(minZ), x1 = CellX(maxX), z1 = CellZ(maxZ);
    m_Bounds[0] = std::min(m_Bounds[0], x0);
    m_Bounds[1] = std::min(m_Bounds[1], z0);
    m_Bounds[2] = std::max(m_Bounds[2], x1);
    m_Bounds[3] = std::max(m_Bounds[3], z1);
    for (int cz = z0; cz <= z1; ++cz)
        for (int cx = x0; cx <= x1; ++cx)
        {
            // A full pool ends the insertion. The cells filled so far stay, and the bounds already
            // cover the whole box.
            if (m_PoolHead >= int(m_Items.size()))
                return;
            const int b = Bucket(cx, cz);
            Item& item = m_Items[size_t(m_PoolHead)];
            item.id = id;
            item.x = int16_t(cx);
            item.z = int16_t(cz);
            // Pushed at the head of the chain, so the newest item in a cell is found first.
            item.next = m_Buckets[size_t(b)];
            m_Buckets[size_t(b)] = m_PoolHead++;
        }
}

int ProximityGrid::QueryItems(float minX, float minZ, float maxX, float maxZ, uint64_t* ids, int maxIds) const
{
    if (m_Buckets.empty() || maxIds <= 0)
        return 0;
    const int cx0 = std::max(CellX(minX), m_Bounds[0]);
    const int cz0 = std::max(CellZ(minZ), m_Bounds[1]);
    const int cx1 = std::min(CellX(maxX), m_Bounds[2]);
    const int cz1 = std::min(CellZ(maxZ), m_Bounds[3]);
    int n = 0;
    // Within a single cell an id added once appears once, so the duplicate test can be skipped.
    if (cx0 == cx1 && cz0 == cz1)
    {
        for (int i = m_Buckets[size_t(Bucket(cx0, cz0))]; i != -1; i = m_Items[size_t(i)].next)
        {
            const Item& item = m_Items[size_t(i)];
            if (item.x == cx0 && item.z == cz0)
            {
                ids[n++] = item.id;
                if (n >= maxIds)
                    return n;
            }
        }
        return n;
    }
    if (cx0 > cx1 || cz0 > cz1)
        return 0;
    // The ids already output, for the duplicate test: a small open-addressed set (ids are
    // never 0); past its size the output itself is searched.
    constexpr int kSeenSize = 256;
    uint64_t seen[kSeenSize] = {};
    // Returns true only when the output is full. A duplicate gives false, so the walk goes on.
    auto emit = [&](const Item& item) {
        // With at most 128 ids the table of 256 stays at least half empty, so probing always
        // reaches a free slot.
        if (maxIds <= kSeenSize / 2)
        {
            // The top 8 bits of the product give a slot from 0 to 255.
            uint32_t slot = uint32_t((item.id * 0x9E3779B97F4A7C15ull) >> 56);
            while (seen[slot] != 0)
            {
                if (seen[slot] == item.id)
                    return false;
                slot = (slot + 1) & (kSeenSize - 1);
            }
            seen[slot] = item.id;
        }
        else
            for (int k = 0; k < n; ++k)
                if (ids[k] == item.id)
                    return false;
        ids[n++] = item.id;
        return n >= maxIds;
    };
    // Made odd so that the square has a middle cell: a range 4 cells wide gets a side of 5, which
    // covers it from the rounded centre.
    const int side = std::max((cx1 - cx0 + 1) | 1, (cz1 - cz0 + 1) | 1);
    if (side > kMaxSpiralSide)
    {
        // A range this wide comes only from unbounded sizes or speeds: walk the pool once
        // instead of billions of cells.
        for (int i = 0; i < m_PoolHead; ++i)
        {
            const Item& item = m_Items[size_t(i)];
            if (item.x >= cx0 && item.x <= cx1 && item.z >= cz0 && item.z <= cz1 && emit(item))
                return maxIds;
        }
        return n;
    }
    const int centreX = (cx0 + cx1) / 2, centreZ = (cz0 + cz1) / 2;
    int dx = 0, dz = 0, sx = 0, sz = -1;
    const int steps = side * side;
    for (int step = 0; step < steps; ++step)
    {
        const int x = centreX + dx, z = centreZ + dz;
        // The square can stick out beyond the range, so cells outside it are stepped over without
        // a lookup.
        if (x >= cx0 && x <= cx1 && z >= cz0 && z <= cz1)
            for (int i = m_Buckets[size_t(Bucket(x, z))]; i != -1; i = m_Items[size_t(i)].next)
            {
                const Item& item = m_Items[size_t(i)];
                if (item.x == x && item.z == z && emit(item))
                    return maxIds;
            }
        // Turns at the corners of the spiral. From the centre the offsets run (0,0), (1,0), (1,1),
        // (0,1), (-1,1), (-1,0), (-1,-1), (0,-1), (1,-1), which fills a 3 by 3 square in nine
        // steps. The ring then widens by one more step along x.
        if (dx == dz || (dx < 0 && dx == -dz) || (dx > 0 && dx == 1 - dz))
        {
            const int t = sx;
            sx = -sz;
            sz = t;
        }
        dx += sx;
        dz += sz;
    }
    return n;
}

// Takes cell numbers, not world coordinates, and counts entries in that cell only, leaving out
// others that share the bucket.
int ProximityGrid::GetItemCountAt(int x, int z) const
{
    if (m_Buckets.empty())
        return 0;
    int count = 0;
    for (int i = m_Buckets[size_t(Bucket(x, z))]; i != -1; i = m_Items[size_t(i)].next)
        if (m_Items[size_t(i)].x == x && m_Items[size_t(i)].z == z)
            ++count;
    return count;
}
