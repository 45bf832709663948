// The heightfield stage: voxelisation and the walkability filters over 16-bit spans, and the
// compact build that hands the walkable spans to Recast's region, contour and mesh steps.
#include "Modules/AI/Build/NavMeshHeightfield.h"

#include "Runtime/Memory/Allocation.h"

#include <recastnavigation/Recast.h>
#include <recastnavigation/RecastAlloc.h>

#include <cmath>
#include <cstring>

// Turns triangles into a grid of columns, each a linked list of solid spans sorted from low to
// high, and works out which span tops can be walked on. After Create succeeds, RasterizeTriangles
// clips triangles to the cells and AddSpan merges the pieces into the columns. The filters then
// change area codes but not heights, so an unwalkable span still acts as a ceiling until
// BuildCompact leaves it out of Recast's compact form. MarkConvexVolumeByPlanes works on that
// compact result. Spans come from pool blocks owned by the heightfield and freed with it.
struct NavMeshSpanPool
{
    // The number of spans gained by one allocation, made when the free list runs empty.
    static constexpr int kSpansPerPool = 2048;
    NavMeshSpanPool* next;
    NavMeshSpan spans[kSpansPerPool];
};

namespace
{
    int Clamp(int value, int low, int high) { return value < low ? low : (value > high ? high : value); }
    int Min(int a, int b) { return a < b ? a : b; }
    int Max(int a, int b) { return a > b ? a : b; }

    // A cell coordinate truncated toward zero and clamped, without converting out-of-range floats.
    int ClampCell(float value, int low, int high)
    {
        // NaN fails the comparison with itself and ends at low. For the range 0 to 9, 3.7 gives 3,
        // -0.5 gives 0 and 1e20 gives 9.
        if (!(value == value) || value <= float(low))
            return low;
        if (value >= float(high))
            return high;
        return int(value);
    }

    // Splits a convex polygon by the plane axis = x into the part below (out1 gets d >= 0 side,
    // the part at coordinates under x) and the rest.
    void DividePoly(const float* in, int nin, float* out1, int* nout1, float* out2, int* nout2, float x, int axis)
    {
        // Signed distance to the plane, positive below it. The caller's buffers must have room for
        // the one extra point that a cut can add to a convex polygon.
        float d[12];
        for (int i = 0; i < nin; ++i)
            d[i] = x - in[i * 3 + axis];
        int m = 0, n = 0;
        for (int i = 0, j = nin - 1; i < nin; j = i, ++i)
        {
            const bool ina = d[j] >= 0;
            const bool inb = d[i] >= 0;
            if (ina != inb)
            {
                // The signs differ here, so the divisor cannot be zero. With the plane at 2 and an
                // edge from 1 to 5, the distances are 1 and -3, s is 0.25 and the new point lies
                // at 1 + 4 * 0.25 = 2.
                const float s = d[j] / (d[j] - d[i]);
                for (int k = 0; k < 3; ++k)
                {
                    // The crossing point goes into both parts, so they share the cut edge without
                    // a gap.
                    out1[m * 3 + k] = in[j * 3 + k] + (in[i * 3 + k] - in[j * 3 + k]) * s;
                    out2[n * 3 + k] = out1[m * 3 + k];
                }
                m++;
                n++;
                // Points on the dividing line were added above.
                if (d[i] > 0)
                {
                    std::memcpy(&out1[m * 3], &in[i * 3], 3 * sizeof(float));
                    m++;
                }
                else if (d[i] < 0)
                {
                    std::memcpy(&out2[n * 3], &in[i * 3], 3 * sizeof(float));
                    n++;
                }
            }
            else
            {
                if (d[i] >= 0)
                {
                    std::memcpy(&out1[m * 3], &in[i * 3], 3 * sizeof(float));
                    m++;
                    // A vertex exactly on the plane belongs to both parts, so it falls through to
                    // the copy below.
                    if (d[i] != 0)
                        continue;
                }
                std::memcpy(&out2[n * 3], &in[i * 3], 3 * sizeof(float));
                n++;
            }
        }
        *nout1 = m;
        *nout2 = n;
    }
}

// The cell sizes stay zero until Create, and RasterizeTriangles divides by them, so Create has to
// succeed first.
NavMeshHeightfield::NavMeshHeightfield()
    : m_Width(0), m_Height(0), m_Bmin{0, 0, 0}, m_Bmax{0, 0, 0}, m_Cs(0), m_Ch(0), m_Columns(nullptr), m_Pools(nullptr), m_FreeList(nullptr), m_SpanCount(0)
{
}

NavMeshHeightfield::~NavMeshHeightfield()
{
    KAVRI_FREE(kMemAI, m_Columns);
    // Spans live inside the blocks, whether in a column or on the free list, so freeing the blocks
    // frees them all. The link is read before its block goes.
    while (m_Pools != nullptr)
    {
        NavMeshSpanPool* next = m_Pools->next;
        KAVRI_FREE(kMemAI, m_Pools);
        m_Pools = next;
    }
}

bool NavMeshHeightfield::Create(int width, int height, const float* bmin, const float* bmax, float cs, float ch)
{
    // Written as negated comparisons so that a NaN cell size is refused along with zero and
    // negative ones.
    if (width <= 0 || height <= 0 || !(cs > 0.0f) || !(ch > 0.0f))
        return false;
    m_Width = width;
    m_Height = height;
    std::memcpy(m_Bmin, bmin, sizeof(m_Bmin));
    std::memcpy(m_Bmax, bmax, sizeof(m_Bmax));
    m_Cs = cs;
    m_Ch = ch;
    // Widened to size_t before multiplying, so a large grid does not overflow int.
    const size_t bytes = sizeof(NavMeshSpan*) * size_t(width) * size_t(height);
    m_Columns = static_cast<NavMeshSpan**>(KavriMalloc(bytes, 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
    if (m_Columns == nullptr)
        return false;
    // A null column is an empty one.
    std::memset(m_Columns, 0, bytes);
    return true;
}

// Hands out a span with stale fields, which AddSpan fills in. The count is raised there and not
// here, while FreeSpan lowers it itself.
NavMeshSpan* NavMeshHeightfield::AllocSpan()
{
    if (m_FreeList == nullptr)
    {
        NavMeshSpanPool* pool = static_cast<NavMeshSpanPool*>(
            KavriMalloc(sizeof(NavMeshSpanPool), 16, kMemAI, kAllocateOptionReturnNullIfOutOfMemory, __FILE__, __LINE__));
        if (pool == nullptr)
            return nullptr;
        // Linked into the pool list at once, as the destructor finds blocks through it.
        pool->next = m_Pools;
        m_Pools = pool;
        // Chained so that the first span of the pool is handed out first.
        for (int i = NavMeshSpanPool::kSpansPerPool - 1; i >= 0; --i)
        {
            pool->spans[i].next = m_FreeList;
            m_FreeList = &pool->spans[i];
        }
    }
    NavMeshSpan* span = m_FreeList;
    m_FreeList = span->next;
    return span;
}

// Overwrites the span's link, so the caller must read next beforehand and take the span out of its
// column.
void NavMeshHeightfield::FreeSpan(NavMeshSpan* span)
{
    span->next = m_FreeList;
    m_FreeList = span;
    --m_SpanCount;
}

// Keeps the column sorted with a gap between neighbouring spans; spans that merely touch are
// merged. Adding 5-9 to a column of 2-5 and 9-12 first grows to 2-9, then to 2-12, leaving one
// span. Returns false when no span can be allocated, with the column unchanged.
bool NavMeshHeightfield::AddSpan(int x, int z, uint16_t smin, uint16_t smax, uint8_t area, int flagMergeThreshold)
{
    NavMeshSpan* s = AllocSpan();
    if (s == nullptr)
        return false;
    ++m_SpanCount;
    s->smin = smin;
    s->smax = smax;
    s->area = area;
    s->next = nullptr;
    const int index = x + z * m_Width;
    NavMeshSpan* previous = nullptr;
    NavMeshSpan* current = m_Columns[index];
    while (current != nullptr)
    {
        // The list is sorted, so the remaining spans all lie higher.
        if (current->smin > s->smax)
            break;
        if (current->smax < s->smin)
        {
            // Entirely below with a gap, so this is the span to insert after so far.
            previous = current;
            current = current->next;
            continue;
        }
        // Overlap: merge into the new span; the larger code wins where the tops are close.
        if (current->smin < s->smin)
            s->smin = current->smin;
        if (current->smax > s->smax)
            s->smax = current->smax;
        // The new top is already the higher of the two, so this measures how far the old top lies
        // below it. With a threshold of 1 and a new span of top 10 and area 3, an old top of 9
        // with area 5 gives 5, while an old top of 4 leaves 3. If the old top was the higher one,
        // the difference is 0 and the larger code wins.
        if (std::abs(int(s->smax) - int(current->smax)) <= flagMergeThreshold)
            s->area = s->area > current->area ? s->area : current->area;
        // Saved first because FreeSpan reuses the link.
        NavMeshSpan* next = current->next;
        FreeSpan(current);
        if (previous != nullptr)
            previous->next = next;
        else
            m_Columns[index] = next;
        current = next;
    }
    // Merged spans are already unlinked, so the new one goes between the last lower span and the
    // first higher one, or at the head when nothing lies below.
    if (previous != nullptr)
    {
        s->next = previous->next;
        previous->next = s;
    }
    else
    {
        s->next = m_Columns[index];
        m_Columns[index] = s;
    }
    return true;
}

// Each triangle is cut into grid rows, each row into cells, and the height range of each piece
// becomes a span. Returns false as soon as a span cannot be allocated; spans added up to then stay
// in the field.
bool NavMeshHeightfield::RasterizeTriangles(const float* verts, const int32_t* tris, const uint8_t* areas, int triangleCount, int flagMergeThreshold)
{
    const float ics = 1.0f / m_Cs;
    const float ich = 1.0f / m_Ch;
    const float by = m_Bmax[1] - m_Bmin[1];
    for (int t = 0; t < triangleCount; ++t)
    {
        const float* v[3] = {&verts[tris[t * 3] * 3], &verts[tris[t * 3 + 1] * 3], &verts[tris[t * 3 + 2] * 3]};
        float tmin[3], tmax[3];
        for (int k = 0; k < 3; ++k)
        {
            tmin[k] = std::fmin(std::fmin(v[0][k], v[1][k]), v[2][k]);
            tmax[k] = std::fmax(std::fmax(v[0][k], v[1][k]), v[2][k]);
        }
        bool overlap = true;
        // Compares bounding boxes on all three axes. A triangle that just touches the field still
        // counts as overlapping.
        for (int k = 0; k < 3; ++k)
            overlap = overlap && !(m_Bmin[k] > tmax[k] || m_Bmax[k] < tmin[k]);
        if (!overlap)
            continue;
        const int z0 = ClampCell((tmin[2] - m_Bmin[2]) * ics, 0, m_Height - 1);
        const int z1 = ClampCell((tmax[2] - m_Bmin[2]) * ics, 0, m_Height - 1);

        // Four polygons of up to seven points. A triangle has three, and each of the four cuts
        // that bound a cell can add one.
        float buffer[7 * 3 * 4];
        float* in = buffer;
        float* inRow = buffer + 7 * 3;
        float* p1 = inRow + 7 * 3;
        float* p2 = p1 + 7 * 3;
        std::memcpy(&in[0], v[0], 3 * sizeof(float));
        std::memcpy(&in[3], v[1], 3 * sizeof(float));
        std::memcpy(&in[6], v[2], 3 * sizeof(float));
        int nvIn = 3, nvRow = 0;
        for (int z = z0; z <= z1; ++z)
        {
            const float cz = m_Bmin[2] + float(z) * m_Cs;
            // The part under the row's far edge goes to inRow and the rest to p1. The swap then
            // makes the rest the input for the next row, so each row cuts only what earlier rows
            // left over.
            DividePoly(in, nvIn, inRow, &nvRow, p1, &nvIn, cz + m_Cs, 2);
            float* swap = in;
            in = p1;
            p1 = swap;
            // Fewer than three points cover no area. The test follows the swap, so skipping a row
            // still passes the rest on.
            if (nvRow < 3)
                continue;
            // Taken from the row's slice and not from the whole triangle, so a slanted triangle
            // visits fewer cells.
            float minX = inRow[0], maxX = inRow[0];
            for (int i = 1; i < nvRow; ++i)
            {
                minX = std::fmin(minX, inRow[i * 3]);
                maxX = std::fmax(maxX, inRow[i * 3]);
            }
            const int x0 = ClampCell((minX - m_Bmin[0]) * ics, 0, m_Width - 1);
            const int x1 = ClampCell((maxX - m_Bmin[0]) * ics, 0, m_Width - 1);
            int nv = 0, nv2 = nvRow;
            for (int x = x0; x <= x1; ++x)
            {
                const float cx = m_Bmin[0] + float(x) * m_Cs;
                // The same scheme along x: p1 receives this cell's piece, and p2 the rest, which
                // becomes inRow for the next cell.
                DividePoly(inRow, nv2, p1, &nv, p2, &nv2, cx + m_Cs, 0);
                float* rest = inRow;
                inRow = p2;
                p2 = rest;
                if (nv < 3)
                    continue;
                float smin = p1[1], smax = p1[1];
                for (int i = 1; i < nv; ++i)
                {
                    smin = std::fmin(smin, p1[i * 3 + 1]);
                    smax = std::fmax(smax, p1[i * 3 + 1]);
                }
                smin -= m_Bmin[1];
                smax -= m_Bmin[1];
                // Heights are now measured from the field's floor, so this drops pieces entirely
                // below or above the field. The others are trimmed to it.
                if (smax < 0.0f || smin > by)
                    continue;
                if (smin < 0.0f)
                    smin = 0.0f;
                if (smax > by)
                    smax = by;
                // Rounded down at the bottom and up at the top, so the span covers the whole
                // piece. With a cell height of 0.25, heights 1.0 to 1.1 become 4 to 5.
                const int ismin = ClampCell(std::floor(smin * ich), 0, kNavMeshSpanMaxHeight);
                // The lower limit of ismin + 1 gives flat pieces a thickness: a level surface at
                // 1.0 would otherwise run from 4 to 4 and becomes 4 to 5.
                const int ismax = Clamp(ClampCell(std::ceil(smax * ich), 0, kNavMeshSpanMaxHeight), ismin + 1, kNavMeshSpanMaxHeight);
                if (!AddSpan(x, z, uint16_t(ismin), uint16_t(ismax), areas[t], flagMergeThreshold))
                    return false;
            }
        }
    }
    return true;
}

// Heights stay as they are, so a span changed to kNavMeshNullArea remains solid and still limits
// the headroom below it.
void NavMeshHeightfield::ReplaceArea(uint8_t from, uint8_t to)
{
    for (int i = 0; i < m_Width * m_Height; ++i)
        for (NavMeshSpan* s = m_Columns[i]; s != nullptr; s = s->next)
            if (s->area == from)
                s->area = to;
}

// Compares each unwalkable top with the top of the span directly below it. Run it before the ledge
// and headroom filters, since afterwards it could make spans walkable again that they had cleared.
void NavMeshHeightfield::FilterLowHangingWalkableObstacles(int walkableClimb)
{
    for (int i = 0; i < m_Width * m_Height; ++i)
    {
        // Read only when previousWalkable is true, which cannot be the case for the first span.
        const NavMeshSpan* previous = nullptr;
        bool previousWalkable = false;
        uint8_t previousArea = kNavMeshNullArea;
        for (NavMeshSpan* s = m_Columns[i]; s != nullptr; previous = s, s = s->next)
        {
            const bool walkable = s->area != kNavMeshNullArea;
            // An obstacle low enough above a walkable span becomes walkable, once per stack.
            if (!walkable && previousWalkable && std::abs(int(s->smax) - int(previous->smax)) <= walkableClimb)
                s->area = previousArea;
            // Keeps the state from before the change, so a new code does not climb further. With a
            // climb of 2 and tops at 10, 12 and 14, where only the first is walkable, 12 takes its
            // area and 14 stays unwalkable.
            previousWalkable = walkable;
            previousArea = s->area;
        }
    }
}

// Clears spans beside a drop deeper than the climb, and spans whose reachable neighbours differ
// too much in height. Neighbours are judged by their heights and not by their areas, so the order
// in which cells are visited does not affect the result.
void NavMeshHeightfield::FilterLedgeSpans(int walkableHeight, int walkableClimb)
{
    for (int z = 0; z < m_Height; ++z)
        for (int x = 0; x < m_Width; ++x)
            for (NavMeshSpan* s = m_Columns[x + z * m_Width]; s != nullptr; s = s->next)
            {
                if (s->area == kNavMeshNullArea)
                    continue;
                // The open space above a span runs from its own top to the underside of the next
                // span, or to the height limit for the topmost one.
                const int bottom = int(s->smax);
                const int top = s->next != nullptr ? int(s->next->smin) : kNavMeshSpanMaxHeight;
                int minHeight = kNavMeshSpanMaxHeight;
                int accessibleMin = s->smax, accessibleMax = s->smax;
                for (int dir = 0; dir < 4; ++dir)
                {
                    const int dx = x + rcGetDirOffsetX(dir);
                    const int dz = z + rcGetDirOffsetY(dir);
                    if (dx < 0 || dz < 0 || dx >= m_Width || dz >= m_Height)
                    {
                        // A neighbour outside the grid counts as a drop. With a climb of 2 and a
                        // floor at 10 this gives -12, below the limit of -2, so walkable spans in
                        // the outer cells are cleared.
                        minHeight = Min(minHeight, -walkableClimb - bottom);
                        continue;
                    }
                    const NavMeshSpan* ns = m_Columns[dx + dz * m_Width];
                    // Stands for the open space under the neighbour's lowest span, with a floor
                    // deep enough to count as a drop. An empty column is open all the way up.
                    int neighbourBottom = -walkableClimb;
                    int neighbourTop = ns != nullptr ? int(ns->smin) : kNavMeshSpanMaxHeight;
                    if (Min(top, neighbourTop) - Max(bottom, neighbourBottom) > walkableHeight)
                        minHeight = Min(minHeight, neighbourBottom - bottom);
                    for (; ns != nullptr; ns = ns->next)
                    {
                        neighbourBottom = int(ns->smax);
                        neighbourTop = ns->next != nullptr ? int(ns->next->smin) : kNavMeshSpanMaxHeight;
                        // The space open to both columns must be more than walkableHeight, or the
                        // agent cannot pass and the neighbour is ignored. Spaces 10-40 and 12-30
                        // share 18 units.
                        if (Min(top, neighbourTop) - Max(bottom, neighbourBottom) > walkableHeight)
                        {
                            minHeight = Min(minHeight, neighbourBottom - bottom);
                            // Just the neighbours within one step widen the range used for the
                            // slope test; a higher one acts as a wall.
                            if (std::abs(neighbourBottom - bottom) <= walkableClimb)
                            {
                                accessibleMin = Min(accessibleMin, neighbourBottom);
                                accessibleMax = Max(accessibleMax, neighbourBottom);
                            }
                        }
                    }
                }
                // The second test catches steep slopes made of small steps. With a climb of 4 and
                // a floor at 10, neighbours at 7 and 13 are each within reach, but their spread of
                // 6 clears the span.
                if (minHeight < -walkableClimb || accessibleMax - accessibleMin > walkableClimb)
                    s->area = kNavMeshNullArea;
            }
}

void NavMeshHeightfield::FilterWalkableLowHeightSpans(int walkableHeight)
{
    for (int i = 0; i < m_Width * m_Height; ++i)
        for (NavMeshSpan* s = m_Columns[i]; s != nullptr; s = s->next)
        {
            const int bottom = int(s->smax);
            const int top = s->next != nullptr ? int(s->next->smin) : kNavMeshSpanMaxHeight;
            // The gap has to be larger than walkableHeight: with a height of 10 and a floor at 5,
            // a ceiling at 15 clears the span and one at 16 keeps it.
            if (top - bottom <= walkableHeight)
                s->area = kNavMeshNullArea;
        }
}

// Sizes the arrays in BuildCompact, so its area test must match the one used there when the spans
// are written.
int NavMeshHeightfield::CountWalkableSpans() const
{
    int count = 0;
    for (int i = 0; i < m_Width * m_Height; ++i)
        for (const NavMeshSpan* s = m_Columns[i]; s != nullptr; s = s->next)
            count += s->area != kNavMeshNullArea ? 1 : 0;
    return count;
}

// Lays out the walkable spans cell by cell, then links each to its neighbours. On a failed
// allocation it returns false, and the arrays it did get stay in chf for its owner to free.
bool NavMeshHeightfield::BuildCompact(int walkableHeight, int walkableClimb, rcCompactHeightfield& chf) const
{
    const int w = m_Width, h = m_Height;
    const int spanCount = CountWalkableSpans();
    chf.width = w;
    chf.height = h;
    chf.spanCount = spanCount;
    chf.walkableHeight = walkableHeight;
    chf.walkableClimb = walkableClimb;
    chf.maxRegions = 0;
    std::memcpy(chf.bmin, m_Bmin, sizeof(m_Bmin));
    std::memcpy(chf.bmax, m_Bmax, sizeof(m_Bmax));
    // Leaves headroom above the highest floor: a height of 8 units at 0.25 each raises the top by
    // 2.
    chf.bmax[1] += float(walkableHeight) * m_Ch;
    chf.cs = m_Cs;
    chf.ch = m_Ch;
    // Taken from rcAlloc because Recast releases the arrays of a compact heightfield with rcFree.
    chf.cells = static_cast<rcCompactCell*>(rcAlloc(sizeof(rcCompactCell) * size_t(w) * size_t(h), RC_ALLOC_PERM));
    // Asks for at least one element, so a field without walkable spans is not mistaken for a
    // failed allocation.
    chf.spans = static_cast<rcCompactSpan*>(rcAlloc(sizeof(rcCompactSpan) * size_t(spanCount > 0 ? spanCount : 1), RC_ALLOC_PERM));
    chf.areas = static_cast<unsigned char*>(rcAlloc(size_t(spanCount > 0 ? spanCount : 1), RC_ALLOC_PERM));
    if (chf.cells == nullptr || chf.spans == nullptr || chf.areas == nullptr)
        return false;
    std::memset(chf.cells, 0, sizeof(rcCompactCell) * size_t(w) * size_t(h));
    std::memset(chf.spans, 0, sizeof(rcCompactSpan) * size_t(spanCount > 0 ? spanCount : 1));
    std::memset(chf.areas, kNavMeshNullArea, size_t(spanCount > 0 ? spanCount : 1));

    int index = 0;
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
        {
            const NavMeshSpan* s = m_Columns[x + z * w];
            if (s == nullptr)
                continue;
            rcCompactCell& cell = chf.cells[x + z * w];
            // A cell's spans lie in one run starting here, lowest first. Columns without spans
            // keep the zero index and count from the memset.
            cell.index = unsigned(index);
            cell.count = 0;
            for (; s != nullptr; s = s->next)
            {
                if (s->area == kNavMeshNullArea)
                    continue;
                const int bottom = int(s->smax);
                // The ceiling comes from the next span in the full column, even an unwalkable one
                // that gets no entry of its own.
                const int top = s->next != nullptr ? int(s->next->smin) : kNavMeshSpanMaxHeight;
                chf.spans[index].y = uint16_t(Clamp(bottom, 0, 0xFFFF));
                // The height has eight bits here, so an open space of 300 units is stored as 255.
                chf.spans[index].h = uint8_t(Clamp(top - bottom, 0, 0xFF));
                chf.areas[index] = s->area;
                ++index;
                cell.count = cell.count + 1;
            }
        }

    // Recast keeps a layer in six bits per direction, with 63 meaning not connected, so 62 is the
    // highest layer a link can hold.
    const int kMaxLayers = RC_NOT_CONNECTED - 1;
    // A second pass, because links to the cells at higher x and z need their spans to be in place.
    for (int z = 0; z < h; ++z)
        for (int x = 0; x < w; ++x)
        {
            const rcCompactCell& cell = chf.cells[x + z * w];
            for (int i = int(cell.index), ni = int(cell.index + cell.count); i < ni; ++i)
            {
                rcCompactSpan& s = chf.spans[i];
                for (int dir = 0; dir < 4; ++dir)
                {
                    // Set first, so directions that leave the grid or find no match stay
                    // unconnected.
                    rcSetCon(s, dir, RC_NOT_CONNECTED);
                    const int nx = x + rcGetDirOffsetX(dir);
                    const int nz = z + rcGetDirOffsetY(dir);
                    if (nx < 0 || nz < 0 || nx >= w || nz >= h)
                        continue;
                    const rcCompactCell& neighbourCell = chf.cells[nx + nz * w];
                    for (int k = int(neighbourCell.index), nk = int(neighbourCell.index + neighbourCell.count); k < nk; ++k)
                    {
                        const rcCompactSpan& ns = chf.spans[k];
                        const int bottom = Max(s.y, ns.y);
                        const int top = Min(s.y + s.h, ns.y + ns.h);
                        // The shared open space must fit the agent and the floors must be within
                        // one step. Floors 10 and 12 with heights 20 and 30 share 12 to 30, or 18
                        // units, which connects them for a walkable height of 10 and a climb of 2.
                        if (top - bottom >= walkableHeight && std::abs(int(ns.y) - int(s.y)) <= walkableClimb)
                        {
                            // The link stores the position within the neighbour's cell, not the
                            // index in chf.spans.
                            const int layer = k - int(neighbourCell.index);
                            if (layer < 0 || layer > kMaxLayers)
                                continue;
                            rcSetCon(s, dir, layer);
                            // Spans run upward, so the lowest match is the one kept.
                            break;
                        }
                    }
                }
            }
        }
    return true;
}

// Gives a new area code to walkable spans inside a convex volume. Plane normals point outward and
// the planes use the same space as chf; bmin and bmax just narrow the cells visited, so they must
// enclose the volume.
void MarkConvexVolumeByPlanes(rcCompactHeightfield& chf, const float* bmin, const float* bmax, const float (*planes)[4], int planeCount, uint8_t code)
{
    // Keeps far-off bounds within int while still leaving them outside the grid, which the
    // rejection test below depends on.
    const int kFar = 1 << 30;
    int minX = ClampCell((bmin[0] - chf.bmin[0]) / chf.cs, -kFar, kFar);
    const int minY = ClampCell((bmin[1] - chf.bmin[1]) / chf.ch, -kFar, kFar);
    int minZ = ClampCell((bmin[2] - chf.bmin[2]) / chf.cs, -kFar, kFar);
    int maxX = ClampCell((bmax[0] - chf.bmin[0]) / chf.cs, -kFar, kFar);
    const int maxY = ClampCell((bmax[1] - chf.bmin[1]) / chf.ch, -kFar, kFar);
    int maxZ = ClampCell((bmax[2] - chf.bmin[2]) / chf.cs, -kFar, kFar);
    // Has to come before the clamping, which would otherwise pull a volume beside the grid onto
    // its border cells.
    if (maxX < 0 || minX >= chf.width || maxZ < 0 || minZ >= chf.height)
        return;
    minX = Clamp(minX, 0, chf.width - 1);
    maxX = Clamp(maxX, 0, chf.width - 1);
    minZ = Clamp(minZ, 0, chf.height - 1);
    maxZ = Clamp(maxZ, 0, chf.height - 1);
    for (int z = minZ; z <= maxZ; ++z)
        for (int x = minX; x <= maxX; ++x)
        {
            const rcCompactCell& cell = chf.cells[x + z * chf.width];
            for (int i = int(cell.index), ni = int(cell.index + cell.count); i < ni; ++i)
            {
                const rcCompactSpan& s = chf.spans[i];
                // A volume can relabel walkable ground but cannot create it.
                if (chf.areas[i] == kNavMeshNullArea)
                    continue;
                // The larger code wins: 5 replaces 3 but leaves 7 alone. Code 0 skips this test
                // and replaces any walkable area.
                if (code != 0 && chf.areas[i] >= code)
                    continue;
                if (int(s.y) < minY || int(s.y) > maxY)
                    continue;
                // Tests the middle of the cell, half a height unit below the floor. With cells of
                // 0.5 by 0.25, x = 3 and a floor of 4 give offsets of 1.75 and 0.875 from the
                // field's corner.
                const float p[3] = {chf.bmin[0] + (float(x) + 0.5f) * chf.cs, chf.bmin[1] + (float(s.y) - 0.5f) * chf.ch, chf.bmin[2] + (float(z) + 0.5f) * chf.cs};
                bool inside = true;
                // A point exactly on a plane counts as inside, and the loop stops at the first
                // plane that excludes it.
                for (int k = 0; k < planeCount && inside; ++k)
                    inside = planes[k][0] * p[0] + planes[k][1] * p[1] + planes[k][2] * p[2] + planes[k][3] <= 0.0f;
                if (inside)
                    chf.areas[i] = code;
            }
        }
}
