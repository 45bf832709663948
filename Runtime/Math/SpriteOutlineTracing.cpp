// Tracing outlines from alpha: the corner masks, the contour walk around the solid region, the
// even-odd removal of a traced region, staircase straightening with extrusion, bounds and clean-up.
#include "Runtime/Math/SpriteOutline.h"

#include "Runtime/Logging/LogAssert.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Neighbour offsets of the contour walk, counter-clockwise from west (y up).
    const int32_t kNeighbourOffsets[8][2] = {{-1, 0}, {-1, -1}, {0, -1}, {1, -1}, {1, 0}, {1, 1}, {0, 1}, {-1, 1}};

    // Reduces a float to -1, 0 or 1, so that DirectionCode can add 1 and index its table. A NaN
    // fails both comparisons and counts as 0.
    int32_t Sign(float value)
    {
        return value > 0.0f ? 1 : (value < 0.0f ? -1 : 0);
    }

    // The direction code of a difference vector by its signs; -1 for no step.
    int32_t DirectionCode(float dx, float dy)
    {
        // Each code is one past the kNeighbourOffsets index of the same vector, modulo 8. West,
        // (-1, 0), is offset 0 and has code 1; north-west, (-1, 1), is offset 7 and wraps to code
        // 0. A scan that starts at the code therefore begins just counter-clockwise of the vector.
        // Reordering either table breaks the walk.
        static const int32_t kCodes[3][3] = {
            // dy = -1, 0, 1 for dx = -1
            {2, 1, 0},
            // dx = 0
            {3, -1, 7},
            // dx = 1
            {4, 5, 6},
        };
        return kCodes[Sign(dx) + 1][Sign(dy) + 1];
    }

    // Codes the vector from the second point back to the first, the reverse of the step. A step
    // east gives (-1, 0) and code 1, a step west code 5; FenceFillContour tests for those two
    // values.
    int32_t DirectionCode(const OutlinePoint& from, const OutlinePoint& to)
    {
        return DirectionCode(from.x - to.x, from.y - to.y);
    }

    Vector2f Normalised(float x, float y)
    {
        float length = std::sqrt(x * x + y * y);
        // Coincident points have no direction. The zero vector keeps the division finite and lets
        // ComputeNormal take its result from the other edge alone.
        if (length <= 1e-5f)
            return Vector2f(0.0f, 0.0f);
        return Vector2f(x / length, y / length);
    }

    Vector2f PointOf(const OutlinePoint& point)
    {
        return Vector2f(point.x, point.y);
    }

    // Inclusive limit per side: GenerateFromPixels accepts 16384 and rejects 16385.
    inline constexpr int32_t kMaxOutlineSide = 16384;
}

// ---- Corner masks ----

void CornerMask::Resize(int32_t width, int32_t height)
{
    // Negative sizes become zero before the conversion to size_t, where they would turn into huge
    // counts.
    m_Width = width < 0 ? 0 : width;
    m_Height = height < 0 ? 0 : height;
    size_t bits = size_t(m_Width) * size_t(m_Height);
    // Emptying the array first makes the resize write zero to every word, not just to added ones.
    // The word count rounds up, so 33 bits take two words.
    m_Words.clear();
    m_Words.resize_initialized((bits + 31) / 32, 0u);
}

// Bits are stored row by row: with a width of 5, corner (2, 1) is bit 7. There is no range check,
// and an x equal to the width would read the first corner of the next row, so callers test
// IsInside first where a coordinate may lie outside.
bool CornerMask::Get(int32_t x, int32_t y) const
{
    size_t bit = size_t(x) + size_t(y) * size_t(m_Width);
    return (m_Words[bit / 32] >> (bit % 32)) & 1u;
}

void CornerMask::Set(int32_t x, int32_t y)
{
    size_t bit = size_t(x) + size_t(y) * size_t(m_Width);
    m_Words[bit / 32] |= 1u << (bit % 32);
}

void CornerMask::Clear(int32_t x, int32_t y)
{
    size_t bit = size_t(x) + size_t(y) * size_t(m_Width);
    m_Words[bit / 32] &= ~(1u << (bit % 32));
}

// Two toggles of the same corner cancel out, which is what the even-odd fill in FenceFillContour
// is built on.
void CornerMask::Toggle(int32_t x, int32_t y)
{
    size_t bit = size_t(x) + size_t(y) * size_t(m_Width);
    m_Words[bit / 32] ^= 1u << (bit % 32);
}

// The lowest set bit is the corner with the smallest y and, within that row, the smallest x.
// TraceNextContour relies on this order when it picks the direction of its first step.
int64_t CornerMask::FindFirstSet() const
{
    for (size_t word = 0; word < m_Words.size(); ++word)
    {
        // __builtin_ctz is undefined for zero, so empty words have to be skipped before it is
        // called.
        if (m_Words[word] != 0)
            return int64_t(word * 32 + size_t(__builtin_ctz(m_Words[word])));
    }
    return -1;
}

void CornerMask::BuildFromAlpha(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance, int32_t dilationDistance)
{
    // Corners outnumber pixels by one in each direction. Resizing before the checks below means
    // that a rejected input leaves a cleared mask and not the previous image's bits.
    Resize(width + 1, height + 1);
    if (width <= 0 || height <= 0 || pixels == nullptr)
        return;

    size_t pixelCount = size_t(width) * size_t(height);
    // One value per pixel: 0 for solid, else the city-block distance to the nearest solid pixel
    // once the transform has run.
    dynamic_array<uint32_t> distance(kMemTempAlloc);
    distance.resize_uninitialized(pixelCount);
    if (distance.size() != pixelCount)
        return;
    // Larger than the greatest city-block distance inside the image, width + height - 2, yet small
    // enough that adding 1 cannot wrap around as it would with the maximum uint32_t.
    const uint32_t far = uint32_t(width) + uint32_t(height);
    for (size_t i = 0; i < pixelCount; ++i)
        distance[i] = pixels[i * 4 + 3] > alphaTolerance ? 0u : far;

    // Two sweeps give the distance: the first carries it from lower x and y, the second from
    // higher x and y. For one row of four pixels with only x = 2 solid, 5 5 0 5 becomes 5 5 0 1
    // and then 2 1 0 1. Both sweeps read values already updated in the same sweep, so the loop
    // directions matter.
    if (dilationDistance != 0)
    {
        for (int32_t y = 0; y < height; ++y)
        {
            for (int32_t x = 0; x < width; ++x)
            {
                uint32_t& value = distance[size_t(y) * width + x];
                if (y > 0)
                    value = std::min(value, distance[size_t(y - 1) * width + x] + 1);
                if (x > 0)
                    value = std::min(value, distance[size_t(y) * width + x - 1] + 1);
            }
        }
        for (int32_t y = height - 1; y >= 0; --y)
        {
            for (int32_t x = width - 1; x >= 0; --x)
            {
                uint32_t& value = distance[size_t(y) * width + x];
                if (y + 1 < height)
                    value = std::min(value, distance[size_t(y + 1) * width + x] + 1);
                if (x + 1 < width)
                    value = std::min(value, distance[size_t(y) * width + x + 1] + 1);
            }
        }
    }
    // Zero or a negative distance leaves a reach of 0, which admits the solid pixels alone.
    const uint32_t reach = dilationDistance > 0 ? uint32_t(dilationDistance) : 0u;

    for (int32_t y = 0; y < height; ++y)
    {
        for (int32_t x = 0; x < width; ++x)
        {
            if (distance[size_t(y) * width + x] > reach)
                continue;
            // A pixel covers the unit square between four corners, so contours run along pixel
            // edges and a block of 2 x 2 pixels encloses an area of 4. Neighbouring pixels set
            // their shared corners twice without harm.
            Set(x, y);
            Set(x + 1, y);
            Set(x, y + 1);
            Set(x + 1, y + 1);
        }
    }
}

// ---- Tracing ----

bool OutlineGenerator::FindNextNeighbour(const Vector2f& previous, const Vector2f& current, Vector2f& next) const
{
    next = Vector2f(-1.0f, -1.0f);
    // The vector points from the current corner back to the previous one, so the scan starts just
    // past the corner the walk came from. That corner itself is tried last, at i = 7, which lets
    // the walk turn back at the tip of a one-corner-wide spike. An isolated corner finds no
    // neighbour and returns false.
    int32_t code = DirectionCode(previous.x - current.x, previous.y - current.y);
    if (code < 0)
        return false;
    int32_t cx = int32_t(current.x);
    int32_t cy = int32_t(current.y);
    for (int32_t i = 0; i < 8; ++i)
    {
        int32_t k = (code + i) % 8;
        int32_t nx = cx + kNeighbourOffsets[k][0];
        int32_t ny = cy + kNeighbourOffsets[k][1];
        if (m_TraceMask.IsInside(nx, ny) && m_TraceMask.Get(nx, ny))
        {
            next = Vector2f(float(nx), float(ny));
            return true;
        }
    }
    return false;
}

// Each round walks the boundary at the first set corner of the trace mask, then has
// FenceFillContour invert what it encloses. Removing an outer region this way sets the empty
// corners of its holes, and removing a hole sets the islands within it, so nested contours turn up
// in later rounds. Returns false once the trace mask is empty.
bool OutlineGenerator::TraceNextContour(OutlinePointArray& points, int32_t& kind, float& area)
{
    const int32_t latticeWidth = m_TraceMask.GetWidth();
    // A walk never visits more corners than the lattice has steps around them; the bound only
    // guards against a mask the walk cannot close.
    const size_t maxSteps = size_t(latticeWidth) * size_t(m_TraceMask.GetHeight()) * 8 + 8;
    for (;;)
    {
        points.clear();
        int64_t startBit = m_TraceMask.FindFirstSet();
        if (startBit < 0)
            return false;
        const Vector2f start(float(startBit % latticeWidth), float(startBit / latticeWidth));
        // The solid mask is not altered by tracing. A start corner that is set in the trace mask
        // but clear here was turned on by an earlier fill, so it belongs to a hole.
        kind = m_SolidMask.Get(int32_t(start.x), int32_t(start.y)) ? kOutlineOuter : kOutlineHole;

        Vector2f current = start;
        // No corner below the start row or to the left in the same row is set, so pretending to
        // arrive from the west is valid for every start. The scan then meets east before north,
        // and the boundary is walked counter-clockwise.
        Vector2f previous(start.x - 1.0f, start.y);
        float signedArea = 0.0f;
        for (size_t step = 0; step < maxSteps; ++step)
        {
            OutlinePoint point;
            point.x = current.x;
            point.y = current.y;
            points.push_back(point);
            Vector2f next;
            if (!FindNextNeighbour(previous, current, next))
                break;
            // Shoelace term of this step, positive for a counter-clockwise walk. It is added
            // before the closing test so that the edge back to the start counts too.
            signedArea += (next.y * current.x - next.x * current.y) * 0.5f;
            if (next.x == start.x && next.y == start.y)
                break;
            previous = current;
            current = next;
        }

        // Has to come before the area test: a rejected contour left in the mask would be found
        // again as the first set corner, and the loop would not end. It also has to come before
        // the reversal, because the fill reads the walk direction.
        FenceFillContour(points);
        // Drops specks smaller than four pixels: a 1 x 3 strip has area 3 and goes, a 2 x 2 block
        // has area 4 and stays.
        if (std::fabs(signedArea) < 4.0f)
            continue;
        // Outer contours leave here counter-clockwise and holes clockwise. ComputeNormal depends
        // on this: the right-hand side of each edge then faces away from the solid region for both
        // kinds.
        if ((kind == kOutlineOuter && signedArea < 0.0f) || (kind == kOutlineHole && signedArea > 0.0f))
            std::reverse(points.begin(), points.end());
        area = std::fabs(signedArea);
        return true;
    }
}

// For each run of points on one row, toggles the corners between that run and a fixed column, the
// fence. Spans from the left and right boundary overlap outside the contour and cancel, while
// corners between the two are toggled once. Expects the points in walk order, with the last one
// joining the first.
bool OutlineGenerator::FenceFillContour(const OutlinePointArray& points)
{
    const size_t count = points.size();
    if (count == 0)
        return false;

    auto toggleSpan = [this](int32_t from, int32_t to, int32_t y) {
        for (int32_t i = std::min(from, to); i < std::max(from, to); ++i)
        {
            if (m_TraceMask.IsInside(i, y))
                m_TraceMask.Toggle(i, y);
        }
    };

    const int32_t fence = int32_t(points[0].x);
    // The contour is closed, so the row before the first run is that of the last point.
    float previousRowY = points[count - 1].y;
    size_t j = 0;
    while (j < count)
    {
        const float runY = points[j].y;
        float runX = points[j].x;
        size_t last = j;
        while (last + 1 < count && points[last + 1].y == runY)
        {
            int32_t code = DirectionCode(points[last], points[last + 1]);
            // A run entered from below moves to its right end on an eastward step, and one entered
            // from above to its left end on a westward step. In the other two cases the first
            // point already is that end.
            if ((code == 1 && previousRowY < runY) || (code == 5 && previousRowY > runY))
                runX = points[last + 1].x;
            ++last;
        }
        const int32_t k = int32_t(runX);
        const int32_t y = int32_t(runY);
        const bool toggles = k != fence && y >= 0;
        if (toggles)
            toggleSpan(k, fence, y);
        // The contour touched this row and went back where it came from: the row must not count.
        if (toggles && last + 1 < count && previousRowY != runY && previousRowY == points[last + 1].y)
            toggleSpan(k, fence, y);
        previousRowY = runY;
        j = last + 1;
    }

    // Spans leave out their larger x, so boundary corners may or may not have been toggled.
    // Clearing each of them removes the walked boundary for certain and guarantees progress for
    // the next search.
    for (size_t i = 0; i < count; ++i)
    {
        int32_t x = int32_t(points[i].x);
        int32_t y = int32_t(points[i].y);
        if (m_TraceMask.IsInside(x, y))
            m_TraceMask.Clear(x, y);
    }
    return true;
}

// Both masks start out equal. Tracing uses up m_TraceMask, while m_SolidMask keeps the original
// state for telling outer contours from holes.
void OutlineGenerator::BuildMasks(const uint8_t* pixels, int32_t width, int32_t height, uint8_t alphaTolerance, int32_t dilationDistance)
{
    m_SolidMask.BuildFromAlpha(pixels, width, height, alphaTolerance, dilationDistance);
    m_TraceMask.BuildFromAlpha(pixels, width, height, alphaTolerance, dilationDistance);
}

// Traces, straightens and extrudes the contours one by one, then decimates them together and
// rounds them to whole coordinates. Decimation waits for the full set because an automatic detail
// depends on the total area and on every contour's point count. Earlier contours are discarded
// even when the input is then rejected.
bool OutlineGenerator::GenerateFromPixels(const uint8_t* pixels, int32_t width, int32_t height, float detail, uint8_t alphaTolerance,
    bool holeDetection, int32_t dilationDistance, float extrusionOffset, int32_t tight)
{
    m_Contours.clear();
    if (width <= 0 || height <= 0 || width > kMaxOutlineSide || height > kMaxOutlineSide)
    {
        ErrorString(kOutlineBadSizeMessage);
        return false;
    }
    if (pixels == nullptr)
    {
        ErrorString(kOutlineNoPixelsMessage);
        return false;
    }

    BuildMasks(pixels, width, height, alphaTolerance, dilationDistance);

    const float rectangleArea = float(width) * float(height);
    float total = 0.0f;
    OutlinePointArray points(kMemTempAlloc);
    int32_t kind = kOutlineOuter;
    float area = 0.0f;
    while (TraceNextContour(points, kind, area))
    {
        if (kind == kOutlineHole)
        {
            // A skipped hole has already been taken out of the trace mask, so solid islands inside
            // it are still found as outer contours.
            if (!holeDetection)
                continue;
            // With automatic detail, a hole must cover at least a quarter of the image: 2500 of a
            // 100 x 100 sprite. Skipped holes do not reduce the total area either.
            if (detail < 0.0f && area < 0.25f * rectangleArea)
                continue;
            total -= area;
        }
        else
        {
            total += area;
        }

        OutlineContour& contour = m_Contours.emplace_back();
        contour.GetPoints() = points;
        contour.SetSizeAndUpdateBounds(width, height);
        contour.SetKind(kind);
        contour.SetArea(area);
        contour.SimplifyAndExtrude(extrusionOffset);
        // Extrusion has moved the points, possibly past the image edge. The bounds are taken again
        // and clamped to the size set above; the points themselves are not clamped.
        contour.UpdateBounds();
        contour.SavePoints();
    }

    if (detail < 0.0f)
        detail = ComputeAutoDetail(m_Contours, total, 0.00040690103f);

    for (size_t i = 0; i < m_Contours.size(); ++i)
        m_Contours[i].Decimate(detail, tight);

    for (size_t i = 0; i < m_Contours.size(); ++i)
    {
        OutlinePointArray& contourPoints = m_Contours[i].GetPoints();
        for (size_t p = 0; p < contourPoints.size(); ++p)
        {
            // Extrusion leaves fractions, so rounding comes last. Halves go up: 2.5 becomes 3 and
            // -2.5 becomes -2.
            contourPoints[p].x = std::floor(contourPoints[p].x + 0.5f);
            contourPoints[p].y = std::floor(contourPoints[p].y + 0.5f);
        }
    }
    return true;
}

float ComputeAutoDetail(const dynamic_array<OutlineContour>& contours, float area, float factor)
{
    float s = 0.0f;
    // An outer contour of n points adds n - 2, the triangle count of a simple polygon, and a hole
    // adds a flat 2.
    for (size_t i = 0; i < contours.size(); ++i)
        s += contours[i].GetKind() == kOutlineHole ? 2.0f : float(contours[i].GetPoints().size()) - 2.0f;
    // Nothing to spread the budget over: keep every vertex.
    if (s <= 0.0f)
        return 0.0f;
    // With one 12-point contour of area 10000, s is 10 and the result is 1 - 4.069 / 10, about
    // 0.59. With 6 points s is 4, the value drops below zero and is clamped to 0.
    float value = 1.0f - area * factor / s;
    if (value < 0.0f)
        return 0.0f;
    if (value > 1.0f)
        return 1.0f;
    return value;
}

// ---- Straight segments and extrusion ----

void SimplifySpan(const OutlineContour& contour, dynamic_array<int32_t>& kept, int32_t first, int32_t last)
{
    const OutlinePointArray& points = contour.GetPoints();
    const int32_t count = int32_t(points.size());
    // Only the end of a span is stored, since its start was stored as the end of the span before
    // it. Consecutive spans thus list each shared vertex once. Neighbouring indices have no vertex
    // between them to test.
    if ((first + 1) % count == last || first == last)
    {
        kept.push_back(last);
        return;
    }
    const OutlinePoint& a = points[first];
    const OutlinePoint& b = points[last];
    float best = -1.0f;
    int32_t farthest = first;
    for (int32_t i = first;; i = (i + 1) % count)
    {
        const OutlinePoint& p = points[i];
        // Cross product: the distance from the line a-b multiplied by the length of a-b, which
        // avoids a square root and a division.
        float value = std::fabs((p.x - a.x) * (a.y - b.y) + (p.y - a.y) * (b.x - a.x));
        if (value > best)
        {
            best = value;
            farthest = i;
        }
        if (i == last)
            break;
    }
    // Dividing both sides by the longer axis extent shows the rule: split when a vertex is more
    // than half a unit off the line, measured along the shorter axis. From (0, 0) to (4, 2), the
    // vertex (1, 1) gives 2, which is not above 2, and is dropped; (2, 2) gives 4 and splits the
    // span. End points give 0, so a split lands strictly between them and the recursion ends.
    if (best > std::max(std::fabs(b.x - a.x), std::fabs(a.y - b.y)) * 0.5f)
    {
        SimplifySpan(contour, kept, first, farthest);
        SimplifySpan(contour, kept, farthest, last);
    }
    else
    {
        kept.push_back(last);
    }
}

// Cuts the closed staircase into runs that can approximate one straight line, thins each run with
// SimplifySpan, then shifts the remaining vertices along their normals. Fewer than three points
// are left untouched.
bool OutlineContour::SimplifyAndExtrude(float extrusionOffset)
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 3)
        return false;

    dynamic_array<int32_t> breaks(kMemTempAlloc);
    breaks.push_back(0);
    int32_t direction = -1;
    uint32_t seen = 0;
    for (int32_t c = 0; c < count; ++c)
    {
        int32_t code = DirectionCode(m_Points[c], m_Points[(c + 1) % count]);
        if (code < 0)
            continue;
        seen |= 1u << code;
        if (direction < 0)
        {
            direction = code;
            continue;
        }
        // A run may mix at most two step directions, and they must be adjacent codes. After code
        // 1, a 0 is accepted; a following 2 is adjacent to 1 as well but would be the third
        // direction, so the run breaks there.
        bool neighbouring = code == direction || code == (direction + 1) % 8 || code == (direction + 7) % 8;
        if (neighbouring && __builtin_popcount(seen) <= 2)
            continue;
        seen = 0;
        breaks.push_back(c);
        direction = -1;
    }

    dynamic_array<int32_t> kept(kMemTempAlloc);
    for (size_t i = 0; i + 1 < breaks.size(); ++i)
        SimplifySpan(*this, kept, breaks[i], breaks[i + 1]);
    // Closes the loop from the last break round to index 0, which puts the old first point at the
    // end of the list. The cyclic order stays the same.
    SimplifySpan(*this, kept, breaks.back(), breaks[0]);

    OutlinePointArray straightened(m_Points.get_memory_label());
    straightened.reserve(kept.size());
    for (size_t i = 0; i < kept.size(); ++i)
        straightened.push_back(m_Points[kept[i]]);
    m_Points = straightened;

    // All normals are computed before any vertex moves, as each one depends on both neighbours'
    // unshifted positions.
    for (int32_t i = 0; i < int32_t(m_Points.size()); ++i)
        ComputeNormal(i);
    for (size_t i = 0; i < m_Points.size(); ++i)
    {
        m_Points[i].x += extrusionOffset * m_Points[i].normalX;
        m_Points[i].y += extrusionOffset * m_Points[i].normalY;
    }
    return true;
}

// Averages the unit right-hand normals of the two adjoining edges. Between (0, 0) and (4, 4), the
// corner (4, 0) gets (0, -1) + (1, 0), normalised to about (0.707, -0.707). Edges that double back
// cancel to a zero normal, and such a vertex is not extruded. The index wraps, so -1 means the
// last point.
bool OutlineContour::ComputeNormal(int32_t index)
{
    const int32_t count = int32_t(m_Points.size());
    if (count < 3)
        return false;
    index = ((index % count) + count) % count;
    const OutlinePoint& p = m_Points[(index + count - 1) % count];
    OutlinePoint& c = m_Points[index];
    const OutlinePoint& q = m_Points[(index + 1) % count];
    Vector2f u = Normalised(c.y - p.y, p.x - c.x);
    Vector2f w = Normalised(q.y - c.y, c.x - q.x);
    Vector2f normal = Normalised(u.x + w.x, u.y + w.y);
    c.normalX = normal.x;
    c.normalY = normal.y;
    return true;
}

// ---- Bounds ----

void OutlineContour::SetSizeAndUpdateBounds(int32_t width, int32_t height)
{
    m_Width = width;
    m_Height = height;
    UpdateBounds();
}

void OutlineContour::UpdateBounds()
{
    const float width = float(m_Width);
    const float height = float(m_Height);
    if (m_Points.empty())
    {
        // Inverted bounds, with the minimum at the full size and the maximum at zero, do not widen
        // the union in GetBoundingRect for contours of the same size.
        m_Bounds[0] = width;
        m_Bounds[1] = height;
        m_Bounds[2] = 0.0f;
        m_Bounds[3] = 0.0f;
        return;
    }
    float minX = m_Points[0].x, minY = m_Points[0].y, maxX = m_Points[0].x, maxY = m_Points[0].y;
    for (size_t i = 1; i < m_Points.size(); ++i)
    {
        minX = std::min(minX, m_Points[i].x);
        minY = std::min(minY, m_Points[i].y);
        maxX = std::max(maxX, m_Points[i].x);
        maxY = std::max(maxY, m_Points[i].y);
    }
    auto clampTo = [](float value, float size) { return value < 0.0f ? 0.0f : (value > size ? size : value); };
    m_Bounds[0] = clampTo(minX, width);
    m_Bounds[1] = clampTo(minY, height);
    m_Bounds[2] = clampTo(maxX, width);
    m_Bounds[3] = clampTo(maxY, height);
}

// Merges the bounds stored in the contours without looking at their points. With no contours it
// returns false and leaves rect unchanged.
bool OutlineGenerator::GetBoundingRect(Rectf& rect) const
{
    if (m_Contours.empty())
        return false;
    const float* first = m_Contours[0].GetBounds();
    float minX = first[0], minY = first[1], maxX = first[2], maxY = first[3];
    for (size_t i = 1; i < m_Contours.size(); ++i)
    {
        const float* bounds = m_Contours[i].GetBounds();
        minX = std::min(minX, bounds[0]);
        minY = std::min(minY, bounds[1]);
        maxX = std::max(maxX, bounds[2]);
        maxY = std::max(maxY, bounds[3]);
    }
    rect = Rectf(minX, minY, maxX - minX, maxY - minY);
    return true;
}

// ---- Clean-up and caller paths ----

bool IsPointOnSegment(const Vector2f& point, const Vector2f& start, const Vector2f& end)
{
    Vector2f segment = end - start;
    float lengthSquared = SqrMagnitude(segment);
    Vector2f closest = start;
    if (lengthSquared > 0.0f)
    {
        // Position of the projection along the segment, limited to 0..1 so that a point beyond an
        // end is measured against that end. A zero-length segment skips this and compares with its
        // start.
        float t = Dot(point - start, segment) / lengthSquared;
        t = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
        closest = start + segment * t;
    }
    return Magnitude(point - closest) <= 1e-4f;
}

void RemoveCollinearPoints(OutlinePointArray& points)
{
    if (points.size() < 3)
        return;
    size_t a = 0;
    while (a + 2 < points.size())
    {
        // After an erase, a stays put so that the next vertex is tested against the same start; a
        // whole straight run collapses in this way.
        if (IsPointOnSegment(PointOf(points[a + 1]), PointOf(points[a]), PointOf(points[a + 2])))
            points.erase(points.begin() + a + 1);
        else
            ++a;
    }
    // The loop does not test the first and last points, whose neighbours lie across the seam. The
    // last is checked against whichever point is first after a possible erase.
    if (points.size() >= 3 && IsPointOnSegment(PointOf(points[0]), PointOf(points.back()), PointOf(points[1])))
        points.erase(points.begin());
    if (points.size() >= 3 && IsPointOnSegment(PointOf(points.back()), PointOf(points[points.size() - 2]), PointOf(points[0])))
        points.pop_back();
}

// Cleans a copy, so the stored contour keeps its collinear points. The index is not checked here,
// whereas GetPathPoints returns an empty array when it is out of range.
OutlineContour OutlineGenerator::CopyContourCleaned(size_t index) const
{
    OutlineContour copy = m_Contours[index];
    RemoveCollinearPoints(copy.GetPoints());
    return copy;
}

dynamic_array<Vector2f> OutlineGenerator::GetPathPoints(size_t index, MemLabel label) const
{
    dynamic_array<Vector2f> result(label);
    if (index >= m_Contours.size())
        return result;
    OutlinePointArray points(m_Contours[index].GetPoints());
    RemoveCollinearPoints(points);
    result.reserve(points.size());
    for (size_t i = 0; i < points.size(); ++i)
        result.push_back(PointOf(points[i]));
    return result;
}

// Appends to the existing contours without clearing them. The points are taken in the given order
// and marked as an outer contour, with no winding check or simplification.
void OutlineGenerator::AddPath(const Vector2f* points, size_t count, int32_t width, int32_t height)
{
    OutlineContour& contour = m_Contours.emplace_back();
    OutlinePointArray& target = contour.GetPoints();
    target.reserve(count);
    for (size_t i = 0; i < count; ++i)
    {
        OutlinePoint point;
        point.x = points[i].x;
        point.y = points[i].y;
        target.push_back(point);
    }
    contour.SetKind(kOutlineOuter);
    contour.SetSize(width, height);
    contour.SavePoints();
}
