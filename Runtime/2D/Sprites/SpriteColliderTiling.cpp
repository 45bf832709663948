// The tiled collider shapes. The source is split into the nine grid cells on the calling thread
// (cell coordinates: from the cell's lower-left corner clipped to the sprite); each section job
// then places its cell's paths into every tile of the section, scaling full tiles about their
// centre and cutting the partial last tiles of continuous tiling along the cut, with crossing
// points on the cut. Outer sides keep what lies beyond the sprite's edge.
#include "Runtime/2D/Sprites/SpriteColliderTiling.h"

#include "Runtime/2D/Sprites/SpriteTiledGeometry.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Math/Plane.h"
#include "Runtime/Math/Polygon2D.h"
#include "Runtime/Memory/Allocation.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace
{
constexpr float kInfinity = std::numeric_limits<float>::infinity();
// Compared with squared distances, so points up to 0.00001 units apart count as one.
constexpr float kDuplicateSquared = 1e-10f;

// Holds the lines of the source sprite's grid relative to its pivot. With a width of 10, a pivot
// of 0.5 and borders of 2 on the left and 3 on the right, minX is -5, leftX 2 - 5 = -3, rightX 10
// - 3 - 5 = 2 and maxX 5. The border's x, y, z and w are left, bottom, right and top.
struct NineSliceGrid
{
    float leftX, rightX, bottomY, topY;
    float minX, maxX, minY, maxY;

    explicit NineSliceGrid(const SpriteTilingProperty& t)
    {
        const float w = t.oldSize.x, h = t.oldSize.y;
        leftX = t.border.x - t.pivot.x * w;
        rightX = w - t.border.z - t.pivot.x * w;
        bottomY = t.border.y - t.pivot.y * h;
        topY = h - t.border.w - t.pivot.y * h;
        minX = -t.pivot.x * w;
        maxX = (1.0f - t.pivot.x) * w;
        minY = -t.pivot.y * h;
        maxY = (1.0f - t.pivot.y) * h;
    }
    // A value on a line belongs to the cell above it, or to its right for Column. The upper line
    // is tested first, so it wins if the borders overlap. Points beyond the sprite fall into the
    // outer cells.
    int Row(float y) const { return y >= topY ? 2 : (y < bottomY ? 0 : 1); }
    int Column(float x) const { return x >= rightX ? 2 : (x < leftX ? 0 : 1); }
    // Cells count from the bottom left, row by row: 0 to 2 at the bottom, 4 in the centre, 8 at
    // the top right.
    int Cell(const Vector2f& p) const { return Row(p.y) * 3 + Column(p.x); }
    // Outer cells start at the sprite's edge and not at infinity as in Rect, so a point beyond the
    // left or bottom edge gets a negative cell coordinate. The tiling step relies on that sign to
    // recognise it.
    Vector2f Origin(int cell) const
    {
        const int row = cell / 3, column = cell % 3;
        return Vector2f(column == 0 ? minX : (column == 1 ? leftX : rightX), row == 0 ? minY : (row == 1 ? bottomY : topY));
    }
    // The outer sides are infinite, so clamping to the rectangle moves a point onto the inner grid
    // lines but never pulls it back from beyond the sprite's edge.
    void Rect(int cell, float& x0, float& y0, float& x1, float& y1) const
    {
        const int row = cell / 3, column = cell % 3;
        const float xs[4] = {-kInfinity, leftX, rightX, kInfinity};
        const float ys[4] = {-kInfinity, bottomY, topY, kInfinity};
        x0 = xs[column];
        x1 = xs[column + 1];
        y0 = ys[row];
        y1 = ys[row + 1];
    }
};

bool OutwardLeft(int cell) { return cell % 3 == 0; }
bool OutwardRight(int cell) { return cell % 3 == 2; }
bool OutwardBottom(int cell) { return cell / 3 == 0; }
bool OutwardTop(int cell) { return cell / 3 == 2; }

// One record serves all jobs of a request. A section job reads the shared input and writes to the
// cellResults entry of its own cell, so jobs do not touch each other's results as long as no two
// sections share a cell. The last step of a request deletes the record.
struct SpriteColliderTilingJobData
{
    NineSliceSection sections[9];
    Polygon2D cellShapes[9];
    SpriteTilingProperty tiling;
    // Borrowed from the caller and written at the end of the work, so it has to outlive the
    // scheduled jobs.
    Polygon2D* output = nullptr;
    float mergeDistance = 0.0f;
    // Tile copies of a path with fewer points than this are dropped.
    uint32_t minPathPoints = 0;
    int32_t sectionCount = 0;
    Polygon2D cellResults[9];
    bool boxMode = false;
    // The box corners, for the box job.
    Vector2f lowerLeft{0, 0}, upperRight{0, 0};
};

void AppendUnlessDuplicate(Polygon2D::Path& path, const Vector2f& p)
{
    // The first point is compared too, because the path is closed: an end that meets the start
    // would repeat it. Points in between are not compared, so a path may come back to an earlier
    // position.
    if (!path.empty() && (SqrMagnitude(path.back() - p) <= kDuplicateSquared || SqrMagnitude(path[0] - p) <= kDuplicateSquared))
        return;
    path.push_back(p);
}

Polygon2D::Path& CellPath(Polygon2D& cell, size_t index)
{
    // A cell's path keeps the index of its source path. A cell that path 0 misses and path 1
    // enters therefore holds an empty path 0, which the tiling step skips.
    if (cell.GetPathCount() <= index)
        cell.SetPathCount(uint32_t(index + 1));
    return cell.GetPath(index);
}

void SortByDistance(dynamic_array<Vector2f>& points, const Vector2f& from)
{
    std::sort(points.begin(), points.end(), [&](const Vector2f& a, const Vector2f& b) { return SqrMagnitude(a - from) < SqrMagnitude(b - from); });
}

// Walks the edges of each closed path. An edge's start goes into the cell it lies in; when the
// edge ends in another cell, its crossings with the grid lines go into the cells on both sides of
// those lines, in the order met along the edge.
void SplitPathsIntoNineSliceCells(const NineSliceGrid& grid, const Polygon2D& source, Polygon2D* cells)
{
    dynamic_array<Vector2f> crossings[9];
    for (dynamic_array<Vector2f>& list : crossings)
        list = dynamic_array<Vector2f>(kMemTempAlloc);
    for (size_t i = 0; i < source.GetPathCount(); ++i)
    {
        const Polygon2D::Path& path = source.GetPath(i);
        if (path.empty())
            continue;
        // Starting from the last point makes the closing edge the first one handled.
        Vector2f previous = path.back();
        for (size_t k = 0; k < path.size(); ++k)
        {
            const Vector2f current = path[k];
            const int previousCell = grid.Cell(previous);
            // Each point is the start of exactly one edge, so adding the start alone covers them
            // all; the edge's end follows in the next round, after the crossings.
            AppendUnlessDuplicate(CellPath(cells[previousCell], i), previous - grid.Origin(previousCell));
            const int currentCell = grid.Cell(current);
            if (currentCell != previousCell)
            {
                for (dynamic_array<Vector2f>& list : crossings)
                    list.clear();
                const int rowA = previousCell / 3, rowB = currentCell / 3;
                const int columnA = previousCell % 3, columnB = currentCell % 3;
                // A crossing goes to all six cells along its line, clamped to each. A hit on
                // bottomY in the middle column reaches cells 1 and 4 as it is, while cell 0 gets
                // its corner (leftX, bottomY) and cell 2 the corner (rightX, bottomY). That gives
                // corner points to cells the outline encloses without having a vertex there.
                const auto addToCells = [&](const Vector2f& point, const int* cellList) {
                    for (int c = 0; c < 6; ++c)
                    {
                        float x0, y0, x1, y1;
                        grid.Rect(cellList[c], x0, y0, x1, y1);
                        crossings[cellList[c]].push_back(Vector2f(std::clamp(point.x, x0, x1), std::clamp(point.y, y0, y1)));
                    }
                };
                const float lines[2] = {grid.bottomY, grid.topY};
                for (int line = 0; line < 2; ++line)
                {
                    // Line 0 lies between rows 0 and 1, line 1 between rows 1 and 2.
                    if (std::min(rowA, rowB) > line || std::max(rowA, rowB) <= line)
                        continue;
                    Vector2f hit;
                    if (!IntersectLineSegments2D(previous, current, Vector2f(0.0f, lines[line]), Vector2f(1.0f, lines[line]), &hit))
                        continue;
                    const int cellList[6] = {line * 3, line * 3 + 1, line * 3 + 2, line * 3 + 3, line * 3 + 4, line * 3 + 5};
                    addToCells(hit, cellList);
                }
                const float columns[2] = {grid.leftX, grid.rightX};
                for (int line = 0; line < 2; ++line)
                {
                    if (std::min(columnA, columnB) > line || std::max(columnA, columnB) <= line)
                        continue;
                    Vector2f hit;
                    if (!IntersectLineSegments2D(previous, current, Vector2f(columns[line], 0.0f), Vector2f(columns[line], 1.0f), &hit))
                        continue;
                    const int cellList[6] = {line, line + 1, 3 + line, 3 + line + 1, 6 + line, 6 + line + 1};
                    addToCells(hit, cellList);
                }
                for (int c = 0; c < 9; ++c)
                {
                    if (crossings[c].empty())
                        continue;
                    // Row crossings were gathered before column crossings, so they are sorted by
                    // their distance from the edge's start to restore the order along the edge.
                    SortByDistance(crossings[c], previous);
                    for (const Vector2f& p : crossings[c])
                        AppendUnlessDuplicate(CellPath(cells[c], i), p - grid.Origin(c));
                }
            }
            previous = current;
        }
    }
    for (int c = 0; c < 9; ++c)
    {
        // A cell in which no path has two points has no outline to tile. Clearing it lets its
        // section job return at once; one usable path keeps all paths of the cell.
        bool usable = false;
        for (size_t i = 0; i < cells[c].GetPathCount() && !usable; ++i)
            usable = cells[c].GetPath(i).size() >= 2;
        if (!usable)
            cells[c].SetPathCount(0);
    }
}

bool NearAny(const Polygon2D::Path& path, const dynamic_array<Vector2f>& step, const Vector2f& p, float distance)
{
    // The comparison includes equality, so exact duplicates are found even with a distance of 0.
    const float squared = distance * distance;
    for (const Vector2f& q : path)
        if (SqrMagnitude(q - p) <= squared)
            return true;
    for (const Vector2f& q : step)
        if (SqrMagnitude(q - p) <= squared)
            return true;
    return false;
}

// Places one cell's paths into each tile of its section. It runs as a job per section, and
// BuildTiledBoxShape also calls it directly with a one-point path to learn where a box corner
// lands.
void TileCellShapeIntoSection(void* userData, unsigned sectionIndex)
{
    SpriteColliderTilingJobData& data = *static_cast<SpriteColliderTilingJobData*>(userData);
    if (int32_t(sectionIndex) >= data.sectionCount)
        return;
    const NineSliceSection& section = data.sections[sectionIndex];
    const int cell = int(section.index);
    const Polygon2D& shape = data.cellShapes[cell];
    if (shape.GetPathCount() == 0)
        return;
    Vector2f tile;
    float nx = 0.0f, ny = 0.0f;
    ComputeSectionTiling(section, data.tiling.drawMode, data.tiling.adaptiveTiling, data.tiling.adaptiveTilingThreshold, tile, nx, ny);
    const Vector2f source(section.sourceSize.x, section.sourceSize.y);
    const Vector2f destination(section.destinationPosition.x, section.destinationPosition.y);
    const Vector2f destinationSize(section.destinationSize.x, section.destinationSize.y);
    // Bounds the loops below and protects the divisions by the source size. Written as !(x > 0),
    // the test also refuses NaN.
    if (!std::isfinite(nx) || !std::isfinite(ny) || nx > 4096.0f || ny > 4096.0f || !(source.x > 0.0f) || !(source.y > 0.0f))
        return;
    const Vector2f scale(tile.x / source.x, tile.y / source.y);
    // Partial last tiles exist in this mode alone; otherwise a count of 2.5 still gives three
    // tiles that are treated as full.
    const bool continuous = data.tiling.drawMode == 2 && !data.tiling.adaptiveTiling;
    // How far the far edge moves in when the section is smaller than its source cell: source 10
    // and destination 6 give -4. A point at 11, one unit beyond the edge, then lands at 7, still
    // one unit beyond.
    const Vector2f shrink(destinationSize.x < source.x ? destinationSize.x - source.x : 0.0f,
        destinationSize.y < source.y ? destinationSize.y - source.y : 0.0f);
    Polygon2D& results = data.cellResults[cell];
    dynamic_array<Vector2f> step(kMemDynamicArray);

    for (size_t pathIndex = 0; pathIndex < shape.GetPathCount(); ++pathIndex)
    {
        const Polygon2D::Path& path = shape.GetPath(pathIndex);
        if (path.empty())
            continue;
        for (int j = 0; ny > float(j); ++j)
        {
            // With ny = 2.5 the rows 0 and 1 are full and row 2 gets 0.5. The same holds for the
            // columns below.
            const float fy = ny - float(j) > 1.0f || !continuous ? 1.0f : ny - float(j);
            for (int i = 0; nx > float(i); ++i)
            {
                const float fx = nx - float(i) > 1.0f || !continuous ? 1.0f : nx - float(i);
                const Vector2f tileDestination = destination + Vector2f(float(i) * tile.x, float(j) * tile.y);
                // Centres the unscaled source cell on the tile: a tile of 12 for a source of 10
                // shifts it by 1. Partial tiles use this offset, while full tiles are scaled and
                // placed by mapAxis.
                const Vector2f offset = tileDestination + (tile - source) * 0.5f;
                const float limX = fx * tile.x, limY = fy * tile.y;
                Polygon2D::Path out(kMemDynamicArray);
                const bool fullTile = fx >= 1.0f && fy >= 1.0f;
                // Treats each axis in three ranges: beyond the source cell the point moves in by
                // shrink and keeps its overhang, between cut and source edge it lands on the cut,
                // and below the cut it stays.
                const auto adjustBeyondCut = [&](Vector2f p) {
                    if (p.x > source.x)
                        p.x += shrink.x;
                    else if (p.x > limX)
                        p.x = limX;
                    if (p.y > source.y)
                        p.y += shrink.y;
                    else if (p.y > limY)
                        p.y = limY;
                    return p;
                };
                Vector2f previous = path.back();
                for (const Vector2f& point : path)
                {
                    step.clear();
                    if (fullTile)
                    {
                        // Scales about the centre, but keeps an overhang on an outer side at its
                        // own length. With size 10, scaled 12 and start 100, v = 5 gives 106 and v
                        // = 10 gives 112; v = 11 gives 113 on an outer high side, and v = -1 gives
                        // 99 on an outer low side.
                        const auto mapAxis = [](float v, float size, float scaled, float start, bool outwardLow, bool outwardHigh) {
                            if (v > size && outwardHigh)
                                return start + scaled + (v - size);
                            if (v < 0.0f && outwardLow)
                                return start + v;
                            return (v - size * 0.5f) * (scaled / size) + start + scaled * 0.5f;
                        };
                        const Vector2f mapped(mapAxis(point.x, source.x, tile.x, tileDestination.x, OutwardLeft(cell), OutwardRight(cell)),
                            mapAxis(point.y, source.y, tile.y, tileDestination.y, OutwardBottom(cell), OutwardTop(cell)));
                        (void)scale;
                        step.push_back(mapped);
                    }
                    else
                    {
                        const bool beyond = point.x > limX || point.y > limY;
                        Vector2f current = point;
                        Vector2f from = previous;
                        // A point beyond the cut is kept in adjusted form in the right column and
                        // top row. In other cells it is left out here, and the crossings found
                        // below stand in for it.
                        if (beyond)
                        {
                            if (OutwardRight(cell) || OutwardTop(cell))
                            {
                                current = adjustBeyondCut(point);
                                from = adjustBeyondCut(previous);
                                step.push_back(current);
                            }
                        }
                        else
                        {
                            // Inner low sides stop at the tile's own edge; outer ones keep
                            // negative coordinates, which are the overhang beyond the sprite.
                            if (!OutwardLeft(cell))
                                current.x = std::max(current.x, 0.0f);
                            if (!OutwardBottom(cell))
                                current.y = std::max(current.y, 0.0f);
                            step.push_back(current);
                        }
                        // The crossings use the raw points, since adjusted ones would change the
                        // edge's slope. Outer right and top sides are not cut, and a hit counts
                        // when it lies within the tile's part of the cut line.
                        if (!data.boxMode)
                        {
                            Vector2f hit;
                            if (!OutwardRight(cell) && IntersectLineSegments2D(previous, point, Vector2f(limX, 0.0f), Vector2f(limX, 1.0f), &hit)
                                && hit.y >= 0.0f && hit.y <= limY)
                                step.push_back(hit);
                            if (!OutwardTop(cell) && IntersectLineSegments2D(previous, point, Vector2f(0.0f, limY), Vector2f(1.0f, limY), &hit)
                                && hit.x >= 0.0f && hit.x <= limX)
                                step.push_back(hit);
                        }
                        else
                        {
                            // A box corner is a path of one point, so previous equals point and
                            // there is no edge to cut. Clamping gives each tile a point even when
                            // the corner lies beyond the cut.
                            Vector2f clamped = point;
                            if (!OutwardRight(cell))
                                clamped.x = std::clamp(clamped.x, 0.0f, limX);
                            if (!OutwardTop(cell))
                                clamped.y = std::clamp(clamped.y, 0.0f, limY);
                            step.push_back(clamped);
                        }
                        (void)from;
                        // Cutting works in cell coordinates, so the tile's offset is added
                        // afterwards, and the sort uses the start point with the same offset. An
                        // entry crossing then comes before the vertex inside.
                        for (Vector2f& p : step)
                            p = p + offset;
                        SortByDistance(step, previous + offset);
                    }
                    dynamic_array<Vector2f> accepted(kMemDynamicArray);
                    // A candidate has to keep its distance from the whole tile path so far and
                    // from those just accepted for this edge.
                    for (const Vector2f& p : step)
                        if (!NearAny(out, accepted, p, data.mergeDistance))
                            accepted.push_back(p);
                    for (const Vector2f& p : accepted)
                        out.push_back(p);
                    // The raw point is kept, not the cut one, so that the next edge is intersected
                    // in its true position.
                    previous = point;
                }
                if (out.size() >= data.minPathPoints)
                {
                    // For a single path the tiles are appended row by row, left to right.
                    // BuildTiledBoxShape reads its corner copies back in that order.
                    results.SetPathCount(uint32_t(results.GetPathCount() + 1));
                    results.SetPath(int(results.GetPathCount() - 1), out);
                }
            }
        }
    }
}

// Runs after the section jobs. It appends their results in section order to what the output
// already holds, so the shared output is grown in one place, and then deletes the record.
void CombineTiledColliderPaths(void* userData)
{
    SpriteColliderTilingJobData* data = static_cast<SpriteColliderTilingJobData*>(userData);
    Polygon2D& output = *data->output;
    for (int32_t s = 0; s < data->sectionCount; ++s)
    {
        const Polygon2D& results = data->cellResults[data->sections[s].index];
        for (size_t p = 0; p < results.GetPathCount(); ++p)
        {
            if (results.GetPath(p).empty())
                continue;
            output.SetPathCount(uint32_t(output.GetPathCount() + 1));
            output.SetPath(int(output.GetPathCount() - 1), results.GetPath(p));
        }
    }
    KAVRI_DELETE(data, kMemTempJobAlloc);
}

// Lays out the sections for the new size, starting at the lower-left corner relative to the pivot:
// a width of 20 with a pivot of 0.5 starts at -10. The receiver has to bring the record to a step
// that deletes it.
SpriteColliderTilingJobData* NewRecord(const SpriteTilingProperty& tiling, float mergeDistance, uint32_t minimumPointCount, Polygon2D* output)
{
    SpriteColliderTilingJobData* data = KAVRI_NEW(SpriteColliderTilingJobData, kMemTempJobAlloc)();
    data->tiling = tiling;
    data->output = output;
    data->mergeDistance = mergeDistance;
    data->minPathPoints = minimumPointCount;
    LayoutNineSliceSections(tiling.border, Vector2f(-tiling.pivot.x * tiling.newSize.x, -tiling.pivot.y * tiling.newSize.y), tiling.newSize,
        tiling.oldSize, data->sections, data->sectionCount);
    return data;
}

// The section of a corner's cell, or of a neighbouring cell when the corner's cell has none.
int FindSection(const SpriteColliderTilingJobData& data, int cell)
{
    for (int32_t s = 0; s < data.sectionCount; ++s)
        if (int(data.sections[s].index) == cell)
            return s;
    return -1;
}

// Picks a substitute when a cell has no section. Corner cells take the section of the other box
// corner; edge cells try the corner cells at their ends, and the centre tries the four edge cells.
// A -1 ends a shorter row of the table.
int FallbackSection(const SpriteColliderTilingJobData& data, int cell, int otherSection)
{
    static const int kNeighbours[9][4] = {{-1}, {0, 2, -1}, {-1}, {0, 6, -1}, {1, 3, 5, 7}, {2, 8, -1}, {-1}, {6, 8, -1}, {-1}};
    if (cell == 0 || cell == 2 || cell == 6 || cell == 8)
        return otherSection;
    for (int k = 0; k < 4 && kNeighbours[cell][k] >= 0; ++k)
    {
        const int s = FindSection(data, kNeighbours[cell][k]);
        if (s >= 0)
            return s;
    }
    return -1;
}

// Sends the box's two corners through the tiling separately and pairs the resulting copies into
// rectangles, one per tile or a single one. Whenever a corner yields no copy, the output stays
// unchanged.
void BuildTiledBoxShape(SpriteColliderTilingJobData& data)
{
    const NineSliceGrid grid(data.tiling);
    const float x0 = data.lowerLeft.x, y0 = data.lowerLeft.y, x1 = data.upperRight.x, y1 = data.upperRight.y;
    const float middleWidth = grid.rightX - grid.leftX, middleHeight = grid.topY - grid.bottomY;
    // Tells how far into the middle band a box edge lies, as a fraction measured from the far side
    // when reversed. In a band from -3 to 2, x0 = -2 gives 1 / 5 = 0.2. Zero means outside the
    // band, on its starting line, or a band with hardly any width.
    const auto relative = [](float v, float from, float to, float span, bool reversed) {
        if (span < 0.000001f || v < from || v > to)
            return 0.0f;
        return reversed ? (to - v) / span : (v - from) / span;
    };
    const float inLeft = relative(x0, grid.leftX, grid.rightX, middleWidth, false);
    const float inRight = relative(x1, grid.leftX, grid.rightX, middleWidth, true);
    const float inBottom = relative(y0, grid.bottomY, grid.topY, middleHeight, false);
    const float inTop = relative(y1, grid.bottomY, grid.topY, middleHeight, true);

    int cells[2] = {ClassifyNineSliceCell(data.tiling, data.lowerLeft), ClassifyNineSliceCell(data.tiling, data.upperRight)};
    int sections[2] = {FindSection(data, cells[0]), FindSection(data, cells[1])};
    if (sections[0] < 0 && sections[1] < 0)
        return;
    for (int c = 0; c < 2; ++c)
    {
        if (sections[c] >= 0)
            continue;
        // At least one section was found, so the other corner's index handed over here is valid in
        // both rounds. The cell is then changed to match the section, as shape and results are
        // looked up by cell.
        sections[c] = FallbackSection(data, cells[c], sections[1 - c]);
        if (sections[c] < 0)
            return;
        cells[c] = int(data.sections[sections[c]].index);
    }
    // With both corners in the middle rows, a box wholly above or below the middle band gives no
    // shape. The columns are tested in the same way.
    const bool middleRows = cells[0] / 3 == 1 && cells[1] / 3 == 1;
    const bool middleColumns = cells[0] % 3 == 1 && cells[1] % 3 == 1;
    if (middleRows && !((y0 >= grid.bottomY || y1 >= grid.bottomY) && (y0 <= grid.topY || y1 <= grid.topY)))
        return;
    if (middleColumns && !((x0 >= grid.leftX || x1 >= grid.leftX) && (x0 <= grid.rightX || x1 <= grid.rightX)))
        return;

    const bool tiled = data.tiling.drawMode == 2;
    dynamic_array<Vector2f> copies[2] = {dynamic_array<Vector2f>(kMemDynamicArray), dynamic_array<Vector2f>(kMemDynamicArray)};
    float counts[2][2] = {{1, 1}, {1, 1}};
    Vector2f tiles[2];
    const Vector2f corners[2] = {data.lowerLeft, data.upperRight};
    const bool noRelative[2] = {inLeft == 0.0f && inBottom == 0.0f, inRight == 0.0f && inTop == 0.0f};
    for (int c = 0; c < 2; ++c)
    {
        Vector2f corner = corners[c];
        if (cells[c] / 3 == 1)
            corner.y = std::clamp(corner.y, grid.bottomY, grid.topY);
        if (cells[c] % 3 == 1)
            corner.x = std::clamp(corner.x, grid.leftX, grid.rightX);
        // Both corners reuse the same arrays and may share a cell. Without clearing, the second
        // corner would read the first one's copies as well.
        for (Polygon2D& cell : data.cellShapes)
            cell.SetPathCount(0);
        for (Polygon2D& result : data.cellResults)
            result.SetPathCount(0);
        const Vector2f local = corner - grid.Origin(cells[c]);
        data.cellShapes[cells[c]].SetPoints(&local, 1);
        TileCellShapeIntoSection(&data, unsigned(sections[c]));
        // Repeats the tiling sums of the call above, because the tile size and counts are needed
        // for pairing the copies.
        ComputeSectionTiling(data.sections[sections[c]], data.tiling.drawMode, data.tiling.adaptiveTiling, data.tiling.adaptiveTilingThreshold,
            tiles[c], counts[c][0], counts[c][1]);
        const Polygon2D& results = data.cellResults[cells[c]];
        if (results.GetPathCount() == 0)
            continue;
        // With no part in the repeated middle, one copy is enough: the first tile for the lower
        // corner and the last for the upper one, so that the rectangle spans all tiles.
        if (!tiled || noRelative[c])
        {
            const Polygon2D::Path& one = results.GetPath(c == 0 ? 0 : results.GetPathCount() - 1);
            if (!one.empty())
                copies[c].push_back(one[0]);
            counts[c][0] = counts[c][1] = 1;
        }
        else
            for (size_t p = 0; p < results.GetPathCount(); ++p)
                copies[c].push_back(results.GetPath(p).empty() ? Vector2f(0, 0) : results.GetPath(p)[0]);
    }
    if (copies[0].empty() || copies[1].empty())
        return;
    Polygon2D& output = *data.output;
    const auto appendRect = [&](float ax, float ay, float bx, float by) {
        // The corners run from lower left over upper left and upper right to lower right.
        const Vector2f rect[4] = {Vector2f(ax, ay), Vector2f(ax, by), Vector2f(bx, by), Vector2f(bx, ay)};
        Polygon2D::Path path(kMemDynamicArray);
        path.assign(rect, rect + 4);
        output.SetPathCount(uint32_t(output.GetPathCount() + 1));
        output.SetPath(int(output.GetPathCount() - 1), path);
    };
    const bool anyRelative = inLeft > 0.0f || inRight > 0.0f || inBottom > 0.0f || inTop > 0.0f;
    if (tiled && anyRelative)
    {
        // Rounding up matches the tiling loop, which makes three tiles from a count of 2.5.
        const int nx1 = std::max(1, int(std::ceil(counts[0][0]))), ny1 = std::max(1, int(std::ceil(counts[0][1])));
        const int nx2 = std::max(1, int(std::ceil(counts[1][0]))), ny2 = std::max(1, int(std::ceil(counts[1][1])));
        const int NX = std::max(nx1, nx2), NY = std::max(ny1, ny2);
        const NineSliceSection& lowerSection = data.sections[sections[0]];
        const NineSliceSection& upperSection = data.sections[sections[1]];
        // Reads the copies row by row: with 3 columns, i = 1 and j = 1 give index 4. Positions
        // past a corner's own tiles use its last column or row, and a list that is too short gives
        // its last copy.
        const auto copyAt = [](const dynamic_array<Vector2f>& list, int i, int j, int nx, int ny) {
            const size_t index = size_t(std::min(j, ny - 1)) * size_t(nx) + size_t(std::min(i, nx - 1));
            return index < list.size() ? list[index] : list.back();
        };
        for (int j = 0; j < NY; ++j)
            for (int i = 0; i < NX; ++i)
            {
                const Vector2f lower = copyAt(copies[0], i, j, nx1, ny1);
                const Vector2f upper = copyAt(copies[1], i, j, nx2, ny2);
                // Where the lower corner has fewer tiles than the grid, the rectangle starts at
                // the tile boundary of the upper corner's section.
                const float ax = i < nx1 ? lower.x : upperSection.destinationPosition.x + float(i) * tiles[1].x;
                const float ay = j < ny1 ? lower.y : upperSection.destinationPosition.y + float(j) * tiles[1].y;
                // When the box reaches the end of the middle band, rectangles before the last tile
                // end at the tile boundary and so meet their neighbours. With inRight = 0 and
                // three tiles each, i = 0 and i = 1 end at boundaries, and i = 2 ends at the upper
                // corner.
                const bool upperX = i < nx2 && !(inRight == 0.0f && i < nx1 - 1);
                const bool upperY = j < ny2 && !(inTop == 0.0f && j < ny1 - 1);
                const float bx = upperX ? upper.x : lowerSection.destinationPosition.x + float(i + 1) * tiles[0].x;
                const float by = upperY ? upper.y : lowerSection.destinationPosition.y + float(j + 1) * tiles[0].y;
                appendRect(ax, ay, bx, by);
            }
        return;
    }
    // Neither corner lies inside the middle band, or the section is not tiled, so one rectangle
    // joins the two copies.
    appendRect(copies[0][0].x, copies[0][0].y, copies[1][0].x, copies[1][0].y);
}

void TiledBoxShapeJob(void* userData)
{
    SpriteColliderTilingJobData* data = static_cast<SpriteColliderTilingJobData*>(userData);
    BuildTiledBoxShape(*data);
    KAVRI_DELETE(data, kMemTempJobAlloc);
}
}

// Unlike NineSliceGrid::Cell, this does not choose an outer cell whose border has no width. With a
// width of 10, a pivot of 0.5 and no right border, rightX equals maxX at 5, so x = 6 falls through
// to column 1. The small tolerance absorbs rounding in the line positions.
int ClassifyNineSliceCell(const SpriteTilingProperty& tiling, const Vector2f& p)
{
    const NineSliceGrid g(tiling);
    constexpr float e = 0.000001f;
    int row, column;
    if (p.y >= g.topY && g.topY < g.maxY - e)
        row = 2;
    else if (p.y >= g.bottomY && g.bottomY < g.maxY - e)
        row = 1;
    else
        row = g.bottomY > g.minY + e ? 0 : 1;
    if (p.x >= g.rightX && g.rightX < g.maxX - e)
        column = 2;
    else if (p.x >= g.leftX && g.leftX < g.maxX - e)
        column = 1;
    else
        column = g.leftX > g.minX + e ? 0 : 1;
    return row * 3 + column;
}

void GenerateTiledPolygonColliderShapeJobs(JobFence& fence, const SpriteTilingProperty& tiling, float mergeDistance, uint32_t minimumPointCount,
    const Polygon2D& source, Polygon2D* output)
{
    SpriteColliderTilingJobData* data = NewRecord(tiling, mergeDistance, minimumPointCount, output);
    // The source is read here and not stored in the record, so the caller need not keep it alive
    // for the jobs.
    SplitPathsIntoNineSliceCells(NineSliceGrid(tiling), source, data->cellShapes);
    // An output under the calling thread's temp label cannot be grown on a worker: work here.
    if (output->GetMemoryLabel() == kMemTempAlloc)
    {
        for (int32_t s = 0; s < data->sectionCount; ++s)
            TileCellShapeIntoSection(data, unsigned(s));
        CombineTiledColliderPaths(data);
        return;
    }
    // There is nothing to schedule; the combining step adds no path here but still deletes the
    // record.
    if (data->sectionCount <= 0)
    {
        CombineTiledColliderPaths(data);
        return;
    }
    // The combining step is passed along with the batch because it must follow the last section.
    // Until the fence is done, the caller may neither read nor destroy the output.
    ScheduleJobBatch(fence, TileCellShapeIntoSection, data, data->sectionCount, CombineTiledColliderPaths);
}

void GenerateTiledBoxColliderShapeJob(JobFence& fence, const SpriteTilingProperty& tiling, float mergeDistance, const Vector2f& lowerLeft,
    const Vector2f& upperRight, Polygon2D* output)
{
    // The minimum is 1 because a box corner travels as a one-point path; a higher one would drop
    // each copy.
    SpriteColliderTilingJobData* data = NewRecord(tiling, mergeDistance, 1, output);
    data->boxMode = true;
    data->lowerLeft = lowerLeft;
    data->upperRight = upperRight;
    // The rule for temp-labelled outputs is the same as for polygons: the work is done before
    // returning, and the fence is left as it was.
    if (output->GetMemoryLabel() == kMemTempAlloc)
    {
        TiledBoxShapeJob(data);
        return;
    }
    ScheduleJob(fence, TiledBoxShapeJob, data, JobFence());
}
