// The sprite-shape generator. Order of one call: validation, the control points (bevels, open
// ends, the repeated first point of a closed path), segments with their sprites and the corner
// kinds, heights, the sampled path and the fill, corners (they shorten the path next to them),
// edge strips, then the mesh: one sub-mesh per non-empty bucket in bucket order.
#include "Modules/SpriteShape/SpriteShapeUtility.h"

#include "Runtime/2D/Sprites/Sprite.h"
#include "Runtime/Math/OutlineTessellator.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexChannels.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Textures/Texture2D.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kRadToDeg = 57.29578f;
constexpr float kDegToRad = 0.017453292f;
// Cosine of 45 degrees. ClassifyCorner uses it as the limit for "points mostly this way", and
// BevelPoints uses it as an offset in the cut distance.
constexpr float kHalfSqrt2 = 0.70710677f;
// Size of the fixed array in RangeEntry. Generate stops filling at this count, and
// RangeSpriteCount uses it as a bound because a full array has no -1 to stop at.
constexpr int kMaxRangeSprites = 64;
constexpr int kCornerKinds = 8;
// TessellateFill gives up on an outline with a coordinate beyond this magnitude. Its test is
// written as a negated <=, so NaN is caught as well.
constexpr float kMaxFillCoordinate = 1e6f;

struct ShapeVertex
{
    float x, y, z, u, v;
};

// What the generator needs from one sprite, copied once so that later steps don't touch the sprite
// again. An entry keeps these defaults when FillSpriteInfo fails, and the zero textureID is then
// what BuildEdges and the corner choice test to skip it.
struct ShapeSpriteInfo
{
    Vector2f textureSize{0, 0};
    Vector2f uvOrigin{0, 0};
    Vector2f uvSize{0, 0};
    // Order is left, bottom, right, top, in pixels. BuildEdges takes entries 0 and 2 as cap
    // widths, and EmitEdgeQuads takes 1 and 3 as row heights.
    float border[4] = {0, 0, 0, 0};
    Rectf rect{0, 0, 0, 0};
    uint32_t textureID = 0;
    int32_t cornerType = -1;
    float pixelsPerUnit = 100.0f;
    float pivotY = 0.5f;

    // A rect 64 pixels high at 100 pixels per unit gives 0.64. The caller must make sure that
    // pixelsPerUnit is not zero.
    float WorldHeight() const { return rect.height / pixelsPerUnit; }
};

// One angle range in the convention of DirectionAngle. The second interval is used when the range
// runs past 180 degrees and has to continue from -180.
struct RangeEntry
{
    float lower1 = 0, lower2 = 0, upper1 = 0, upper2 = 0;
    int32_t order = 0;
    // Indices into the flat sprite list, ended by -1 unless all slots are used. There is no
    // default here: Generate fills the array with -1 before storing anything.
    int32_t sprites[kMaxRangeSprites];
};

// A control point during the build. It starts as a copy of the input point and its metadata, and
// is then given a sprite, an optional corner type and its place on the sampled path.
struct BuildPoint
{
    Vector3f position{0, 0, 0};
    Vector3f leftTangent{0, 0, 0};
    Vector3f rightTangent{0, 0, 0};
    // 0 is a sharp point and loses its tangents in Generate. 1 is a smooth join whose strip looks
    // at the path beyond its end. 3 marks the outer points of a bevel on a closed path.
    int32_t mode = 0;
    float height = 1;
    float bevelCutoff = 0;
    float bevelSize = 0;
    uint32_t spriteIndex = 0;
    bool corner = false;
    // Index into spriteInfos for the stretch leaving this point. Adding 1 gives the bucket that
    // receives its edge geometry.
    int32_t flatSprite = 0;
    int32_t cornerType = -1;
    // Index into state.path where the stretch leaving this point starts. The vertex just before it
    // is the end of the previous stretch at the same position, so code that wants the end of a
    // stretch uses this value minus 1.
    uint32_t firstPathVertex = 0;
    uint32_t pathVertexCount = 0;
};

// A run of stretches drawn as one strip, given as control point indices. On the path it covers
// points[first].firstPathVertex up to points[last].firstPathVertex - 1.
struct EdgeSegment
{
    uint32_t first, last;
    int32_t flatSprite;
};

// Geometry of one future sub-mesh. Bucket 0 holds the fill, then comes one bucket per flat sprite,
// then one per corner sprite. Indices count from the bucket's own first vertex, and WriteMesh adds
// the offset when it joins the buckets.
struct GeometryBucket
{
    dynamic_array<ShapeVertex> vertices{kMemTempAlloc};
    dynamic_array<uint16_t> indices{kMemTempAlloc};
    float pivotY = 0;

    void AddQuadIndices(uint32_t base, const int* table, int count)
    {
        // The cast wraps beyond 65535. That does no harm in the result, because WriteMesh counts
        // the vertices of all non-empty buckets first and refuses the mesh before any index is
        // copied.
        for (int i = 0; i < count; ++i)
            indices.push_back(uint16_t(base + uint32_t(table[i])));
    }
};

// Working data of one Generate call, passed through all steps. Points, path and heights refer to
// each other by index, so a step may move path vertices but must not insert or remove any once
// SamplePath has run.
struct ShapeBuildState
{
    float matrix[16];
    Vector2f fillTextureSize{0, 0};
    uint32_t fillTextureID = 0;
    uint32_t splineDetail = 4;
    float cornerAngleThreshold = 0;
    dynamic_array<GeometryBucket> buckets{kMemTempAlloc};
    dynamic_array<RangeEntry> ranges{kMemTempAlloc};
    dynamic_array<EdgeSegment> segments{kMemTempAlloc};
    // On a closed path the last entry repeats the first, so the real points are 0 to size - 2.
    dynamic_array<BuildPoint> points{kMemTempAlloc};
    dynamic_array<ShapeSpriteInfo> spriteInfos{kMemTempAlloc};
    dynamic_array<ShapeSpriteInfo> cornerInfos{kMemTempAlloc};
    dynamic_array<Vector2f> path{kMemTempAlloc};
    // Runs parallel to path, one height per path vertex, with one extra closing entry on a closed
    // path.
    dynamic_array<float> heights{kMemTempAlloc};
    int32_t cornerCounts[kCornerKinds] = {};
    // Stays 0 when corners are disabled. PlaceCorner treats a bucket index of 0 as invalid, since
    // that bucket belongs to the fill.
    int32_t firstCornerBucket = 0;
    float largestSpriteHeight = 0;
    float fillOffset = 0;
    Vector2f fillWorldSize{1, 1};
    bool closed = false;
    bool cornersDisabled = false;
    bool fitWholeTiles = false;
    bool caps = false;
    bool hasFill = false;
    // Set when the strips would need more vertices than 16-bit indices reach; the call is refused.
    bool tooManyVertices = false;
};

Vector2f Planar(const Vector3f& v) { return Vector2f(v.x, v.y); }

// Normalises without dividing by zero. A zero length, one at or below the minimum, or NaN fails
// the comparison and gives the zero vector, so callers get "no direction" instead of non-finite
// values.
Vector2f UnitOrZero(const Vector2f& v, float minimum = 0.0f)
{
    const float length = Magnitude(v);
    return length > minimum && length > 0.0f ? v * (1.0f / length) : Vector2f(0, 0);
}

// Turns the direction a quarter turn counter-clockwise: (1, 0) gives (0, 1). A zero direction
// gives a zero normal.
Vector2f LeftNormal(const Vector2f& d)
{
    const Vector2f unit = UnitOrZero(d);
    return Vector2f(-unit.y, unit.x);
}

// Side A lies right of the direction, side B left; w = factor x the sprite's world height.
bool OffsetSidePoints(const Vector2f& point, const Vector2f& other, bool reversed, float factor, float spriteHeight, Vector2f& sideA,
    Vector2f& sideB)
{
    // With reversed set, other is the point before, so the direction still runs along the path and
    // sides A and B don't swap between the start and the end of a stretch.
    const Vector2f d = reversed ? point - other : other - point;
    // The outputs are left untouched on failure. Callers must check the result or supply their own
    // fallback values.
    if (Magnitude(d) < 1e-5f)
        return false;
    const Vector2f n = LeftNormal(d);
    // With factor 0.5 and a sprite 0.64 high, w is 0.32. For a stretch running right through (0,
    // 0), side A is then (0, -0.32) and side B (0, 0.32).
    const float w = factor * spriteHeight;
    sideA = point - n * w;
    sideB = point + n * w;
    return true;
}

// Resolves a sprite id and copies its measures. Every failing exit comes before the first write to
// info, so a failed entry keeps its defaults. Generate ignores the result and relies on exactly
// that.
bool FillSpriteInfo(int32_t spriteID, ShapeSpriteInfo& info)
{
    Object* object = spriteID != 0 ? FindOrLoadObject(spriteID) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordSprite))
        return false;
    const Sprite& sprite = *static_cast<Sprite*>(object);
    const SpriteRenderData& data = sprite.GetRenderData();
    const Texture2D* texture = data.ResolveTexture();
    if (texture == nullptr)
        return false;
    const float width = float(texture->GetDataWidth());
    const float height = float(texture->GetDataHeight());
    if (!(width > 0.0f) || !(height > 0.0f))
        return false;
    info.textureSize = Vector2f(width, height);
    // Pixel rect to texture fractions: a rect starting at x 64 in a texture 256 wide gives 0.25.
    info.uvOrigin = Vector2f(data.textureRect.x / width, data.textureRect.y / height);
    info.uvSize = Vector2f(data.textureRect.width / width, data.textureRect.height / height);
    const Vector4f& border = sprite.GetBorder();
    info.border[0] = border.x;
    info.border[1] = border.y;
    info.border[2] = border.z;
    info.border[3] = border.w;
    info.rect = data.textureRect;
    info.textureID = texture->GetTextureID();
    info.pixelsPerUnit = sprite.GetPixelsToUnits();
    info.pivotY = sprite.GetPivot().y;
    return true;
}

// 0 up, +90 right, -90 left, -180 down.
float DirectionAngle(const Vector2f& d)
{
    if (std::fabs(d.y - 1.0f) <= 1e-6f)
        return 0.0f;
    if (std::fabs(d.y + 1.0f) <= 1e-6f)
        return -180.0f;
    // Rounding can push the component of a unit vector slightly past 1, where acos returns NaN;
    // the clamp prevents this. acos gives no side, so the sign comes from x. A zero direction ends
    // up at 90, the same as pointing right.
    const float angle = std::acos(std::clamp(d.y, -1.0f, 1.0f)) * kRadToDeg;
    return d.x < 0.0f ? -angle : angle;
}

int RangeSpriteCount(const RangeEntry& entry)
{
    int count = 0;
    while (count < kMaxRangeSprites && entry.sprites[count] != -1)
        ++count;
    return count;
}

// Both ends are inclusive, so an angle on the border of two ranges belongs to whichever comes
// first in the list.
bool RangeMatches(const RangeEntry& r, float x)
{
    if (r.lower1 <= x && x <= r.upper1)
        return true;
    // An interval that crosses the jump from 180 to -180: with lower 170 and upper -170, both 175
    // and -175 match.
    if (r.lower1 > 0 && r.upper1 < 0 && (x > r.lower1 || x < r.upper1))
        return true;
    // Zero in either bound means that there is no second interval.
    if (r.lower2 != 0 && r.upper2 != 0)
        return (r.lower2 <= x && x <= r.upper2) || (r.lower2 > 0 && r.upper2 < 0 && (x > r.lower2 || x < r.upper2));
    return false;
}

// Takes the first range with sprites that contains the direction and turns the point's sprite
// index into a flat index. Returns false and leaves flat alone when no range matches.
bool FindRangeSprite(const ShapeBuildState& state, uint32_t point, const Vector2f& direction, int32_t& flat)
{
    const float x = DirectionAngle(direction);
    int32_t offset = 0;
    for (const RangeEntry& entry : state.ranges)
    {
        const int count = RangeSpriteCount(entry);
        if (count == 0)
            continue;
        if (!RangeMatches(entry, x))
        {
            // The flat list holds the ranges' sprites one after another, so skipping a range means
            // skipping its count. If the first range has 2 sprites and the second matches, sprite
            // index 1 becomes 2 + 1 = 3.
            offset += count;
            continue;
        }
        const uint32_t index = state.points[point].spriteIndex;
        // An index beyond the range's sprites falls back to the first sprite of that range.
        flat = offset + (index < uint32_t(count) ? int32_t(index) : 0);
        return true;
    }
    return false;
}

// Picks one of eight corner types from the arriving and leaving directions, both expected to be
// unit length. Types 0 to 3 come from right turns and 4 to 7 from left turns, which PlaceCorner
// relies on. Arriving up (0, 1) and leaving right (1, 0) gives 0; leaving left gives 5.
int ClassifyCorner(const Vector2f& in, const Vector2f& out)
{
    static const Vector2f kPrincipal[4] = {Vector2f(0, 1), Vector2f(1, 0), Vector2f(0, -1), Vector2f(-1, 0)};
    // Per row: the direction the outgoing stretch is tested against, the type when it points that
    // way and the type otherwise.
    static const int kRows[4][3] = {{1, 0, 5}, {2, 1, 7}, {3, 3, 6}, {0, 2, 4}};
    int k = 0;
    // Stops at the first principal direction within 45 degrees. The fourth is not tested: it is
    // what remains.
    while (k < 3 && Dot(kPrincipal[k], in) < kHalfSqrt2)
        ++k;
    return Dot(out, kPrincipal[kRows[k][0]]) > 0.0f ? kRows[k][1] : kRows[k][2];
}

// The mode and height tests use the point's true neighbours on the path (the repeat of the first
// point of a closed path is skipped); the ends of an open path have no corner.
bool CanPlaceCorner(const ShapeBuildState& state, uint32_t i)
{
    const uint32_t n = uint32_t(state.points.size());
    if (state.cornersDisabled || n < 3)
        return false;
    uint32_t prev, next;
    if (state.closed)
    {
        // The last entry is the repeat of point 0 and must not get a second corner at the same
        // place.
        if (i >= n - 1)
            return false;
        // Entry n - 1 has the same position as point 0, so the true neighbour is one further back.
        prev = i == 0 ? n - 2 : i - 1;
        next = i + 1;
    }
    else
    {
        if (i == 0 || i >= n - 1)
            return false;
        prev = i - 1;
        next = i + 1;
    }
    const BuildPoint& p = state.points[i];
    const BuildPoint& a = state.points[prev];
    const BuildPoint& b = state.points[next];
    const auto sharpOrBevel = [](int32_t mode) { return mode == 0 || mode == 3; };
    // Exact equality is intended here, as PlaceCorner uses a single height for the corner and for
    // both strips that meet it.
    return p.mode == 0 && p.corner && sharpOrBevel(a.mode) && sharpOrBevel(b.mode) && p.height == a.height && p.height == b.height;
}

// Falls back to the first entry when no type matches, so cornerInfos must not be empty. Both
// callers are guarded by a check for that.
const ShapeSpriteInfo& CornerInfoOfType(const ShapeBuildState& state, int type)
{
    for (const ShapeSpriteInfo& info : state.cornerInfos)
        if (info.cornerType == type)
            return info;
    return state.cornerInfos[0];
}

// Walks the points in order and gives each leaving stretch a sprite, marks the points that get a
// corner sprite, and groups the stretches into segments. It may change a mode from 1 to 0 on the
// way, and later points see the changed mode in CanPlaceCorner, so the order of the walk matters.
void AssignSegmentSprites(ShapeBuildState& state)
{
    const uint32_t n = uint32_t(state.points.size());
    int32_t lastFound = 0;
    for (uint32_t i = 0; i < n; ++i)
    {
        uint32_t next = (i + 1) % n;
        bool wrapStep = false;
        if (next == 0)
        {
            // The last point of an open path has no stretch leaving it and keeps sprite 0.
            if (!state.closed)
                continue;
            // For the repeated point, entry 0 lies at the same position and would give no
            // direction, so entry 1 is used.
            next = 1;
            wrapStep = true;
        }
        BuildPoint& point = state.points[i];
        const Vector2f dir = UnitOrZero(Planar(state.points[next].position - point.position));

        if (CanPlaceCorner(state, i) && !state.cornerInfos.empty())
        {
            const uint32_t prev = i == 0 ? n - 2 : i - 1;
            const Vector2f u = UnitOrZero(Planar(state.points[prev].position - point.position));
            // Angle between the two arms seen from the point: a straight path gives 180 and a
            // right-angled corner 90.
            const float a = std::atan2(u.x * dir.y - dir.x * u.y, Dot(u, dir)) * kRadToDeg;
            const float hi = state.cornerAngleThreshold + 90.0f;
            const float lo = 90.0f - state.cornerAngleThreshold;
            // The threshold is the allowed distance from a right angle: 30 accepts angles from 60
            // to 120 degrees.
            if (hi != 0.0f && lo != 0.0f && lo <= std::fabs(a) && std::fabs(a) <= hi)
            {
                const int type = ClassifyCorner(UnitOrZero(Planar(point.position - state.points[prev].position)), dir);
                // A corner is marked only if all this type needs is present: corner sprites were
                // given and the one for this type resolved to a texture.
                if (state.cornerCounts[type] != 0 && CornerInfoOfType(state, type).textureID != 0)
                    point.cornerType = type;
            }
        }

        int32_t flat = 0;
        if (!FindRangeSprite(state, i, dir, flat))
        {
            // Without a matching range the point remembers the last sprite found, but no segment
            // is made, so the stretch gets no strip.
            point.flatSprite = lastFound;
            continue;
        }
        point.flatSprite = flat;
        lastFound = flat;

        const BuildPoint& previous = state.points[i == 0 ? n - 1 : i - 1];
        // A sharp point always starts a new strip; any other may continue the previous one.
        bool mayMerge = point.mode != 0;
        if (mayMerge && point.flatSprite != previous.flatSprite)
        {
            const ShapeSpriteInfo& mine = state.spriteInfos[point.flatSprite];
            const ShapeSpriteInfo& theirs = state.spriteInfos[previous.flatSprite];
            // BuildEdgeQuads uses one sprite height for a whole strip, so sprites of different
            // world size can't share one. The strip is split here, and the point becomes sharp so
            // that BuildEdges doesn't blend the two strips' ends. Its tangents were handled
            // earlier in Generate, so the curve keeps its shape.
            if (mine.rect.height != theirs.rect.height || mine.pixelsPerUnit != theirs.pixelsPerUnit)
            {
                if (point.mode == 1)
                    point.mode = 0;
                mayMerge = false;
            }
        }
        // The repeated point needed its sprite, but its stretch is the one from 0 to 1, which has
        // been handled at i = 0.
        if (wrapStep)
            continue;
        const uint32_t lo = std::min(i, next);
        const uint32_t hi = std::max(i, next);
        bool merged = false;
        if (mayMerge)
        {
            for (EdgeSegment& segment : state.segments)
            {
                if (segment.first == lo + 1)
                {
                    segment.first = lo;
                    merged = true;
                    break;
                }
                // With segment 0-1 present and point 1 smooth, lo is 1 and hi is 2, so the segment
                // becomes 0-2. It keeps the sprite of its first point as flatSprite; the
                // per-stretch sprites stay on the points.
                if (segment.last + 1 == hi)
                {
                    segment.last = hi;
                    merged = true;
                    break;
                }
            }
        }
        if (!merged)
            state.segments.push_back(EdgeSegment{lo, hi, point.flatSprite});
    }
}

// Bevels: a sharp point under its cut-off angle becomes three points. A point on top of a
// neighbour has no direction to bevel along and stays as it is.
bool BevelPoints(const dynamic_array<BuildPoint>& input, const SpriteShapeUtility::ShapeParams& params, float largestHeight,
    dynamic_array<BuildPoint>& out)
{
    const uint32_t n = uint32_t(input.size());
    bool bevelled = false;
    out.reserve(size_t(n) * 3);
    for (uint32_t i = 0; i < n; ++i)
    {
        const uint32_t prev = i == 0 ? n - 1 : i - 1;
        const uint32_t next = (i + 1) % n;
        BuildPoint point = input[i];
        // The ends of an open path have a single arm and can't be bevelled. A smooth end has
        // nothing to join and is made sharp.
        if (!params.closedLoop && (i == 0 || i == n - 1))
        {
            if (point.mode == 1)
                point.mode = 0;
            out.push_back(point);
            continue;
        }
        const Vector3f c = point.position;
        const Vector3f a = input[prev].position - c;
        const Vector3f b = input[next].position - c;
        const float lengthA = Magnitude(a);
        const float lengthB = Magnitude(b);
        // The arm directions are found by dividing by these lengths. The negated test also sends
        // NaN lengths here.
        if (!(lengthA > 0.0f) || !(lengthB > 0.0f))
        {
            out.push_back(point);
            continue;
        }
        const float angle = std::atan2(a.x * b.y - b.x * a.y, Dot(a, b)) * kRadToDeg;
        const float cosine = std::cos(angle * kDegToRad);
        // A zero on the point means "use the shape's default"; the result is limited to 0 to 180
        // degrees, and a cut-off of 0 never bevels.
        float cutoff = point.bevelCutoff != 0.0f ? point.bevelCutoff : params.defaultBevelCutoff;
        cutoff = cutoff > 0.0f ? std::min(cutoff, 180.0f) : 0.0f;
        float size = point.bevelSize != 0.0f ? point.bevelSize : params.defaultBevelSize;
        size = size > 0.0f ? std::min(size, 0.5f) : 0.0f;
        // The modes are read from input and not from out, so a bevel just made at the previous
        // point has no influence on this one. With a cut-off of 120 a 90-degree point is bevelled;
        // a straight one at 180 never is.
        if (!(cutoff > std::fabs(angle)) || input[prev].mode != 0 || point.mode != 0 || input[next].mode != 0)
        {
            out.push_back(point);
            continue;
        }
        // Distance from the point to the cut on each arm. Arms of 4 and 6 with size 0.25 at 90
        // degrees give min(1, 1.5) x 0.707 = 0.707. The factor grows for sharper angles and
        // reaches zero at 135 degrees.
        float d = std::min(lengthA * size, lengthB * size) * (cosine + kHalfSqrt2);
        // The cut is at least as long as the tallest edge sprite is high, which also replaces the
        // zero or negative results of wide angles.
        d = std::max(d, largestHeight);
        const Vector3f nA = a / lengthA;
        const Vector3f nB = b / lengthB;
        const Vector3f p1 = c + nA * d;
        const Vector3f p2 = c + nB * d;
        const Vector3f q1 = c - nA * (d * 0.5f);
        const Vector3f q2 = c - nB * (d * 0.5f);
        const float t = 0.2f * Magnitude(p2 - p1);
        // The sign of the turn. It makes the middle point's right tangent lead from the first cut
        // to the second, whichever way the path bends.
        const float s = angle > 0.0f ? 1.0f : -1.0f;
        // Both values are non-zero, so Generate keeps the tangents. On a closed path, 3 also lets
        // a neighbouring sharp point take a corner sprite and makes the point inherit the sprite
        // of the one before it.
        const int32_t endMode = params.closedLoop ? 3 : 1;

        BuildPoint first = point;
        first.position = p1;
        first.leftTangent = nA * t;
        first.rightTangent = nA * -t;
        first.mode = endMode;
        first.height = (point.height + input[prev].height) * 0.5f;

        const Vector3f mean = (nA + nB) * 0.5f;
        const float meanLength = Magnitude(mean);
        // Opposite arms cancel out to a zero mean, which must not be divided by.
        const Vector3f nM = meanLength > 0.0f ? mean / meanLength : Vector3f(0, 0, 0);
        const Vector2f perpendicular = UnitOrZero(Vector2f(-nM.y, nM.x));
        const Vector3f pp(perpendicular.x, perpendicular.y, 0.0f);
        BuildPoint middle = input[next];
        // The first part is the midpoint of a cubic Bezier curve with control points q1, p1, p2
        // and q2, hence the weights 1, 3, 3, 1 over 8. For arms along x and y with d = 1 it gives
        // (0.3125, 0.3125) from the corner, nearer to it than the chord's middle at 0.5.
        middle.position = (q1 + p1 * 3.0f + p2 * 3.0f + q2) * 0.125f - nM * params.defaultBevelSize;
        middle.leftTangent = pp * (-s * t);
        middle.rightTangent = pp * (s * t);
        middle.mode = 1;

        BuildPoint last = input[next];
        last.position = p2;
        last.leftTangent = nB * -t;
        last.rightTangent = nB * t;
        last.mode = endMode;
        last.height = (input[next].height + point.height) * 0.5f;

        out.push_back(first);
        out.push_back(middle);
        out.push_back(last);
        bevelled = true;
    }
    return bevelled;
}

void InterpolateHeights(ShapeBuildState& state)
{
    const uint32_t detail = state.splineDetail;
    const uint32_t count = uint32_t(state.points.size());
    // An open path counts one more so that the stretch from its last point back to the first is
    // covered too, matching what SamplePath puts on the path.
    const uint32_t m = count + (state.closed ? 0 : 1);
    for (uint32_t i = 0; i + 2 <= m; ++i)
    {
        const float h0 = state.points[i].height;
        const float h1 = state.points[i == m - 2 ? 0 : i + 1].height;
        for (uint32_t k = 0; k < detail; ++k)
        {
            // Reaches the next height only at the next stretch: heights 1 and 2 at detail 4 give
            // 1, 1.25, 1.5, 1.75.
            const float f = float(k) / float(detail);
            state.heights.push_back(h0 * (1.0f - f) + h1 * f);
        }
    }
    if (state.closed)
        state.heights.push_back(state.points[0].height);
}

// Adds the samples of one stretch, both ends included: at detail 4, t is 0, 1/3, 2/3 and 1. Each
// join therefore has two path vertices at one position, which TessellateFill, AddSample and the
// neighbour lookups in BuildEdges allow for.
void SampleBezierSegment(ShapeBuildState& state, const Vector3f& p0, const Vector3f& p1, const Vector3f& p2, const Vector3f& p3)
{
    // Generate already holds the detail at 4 or more, so this equals splineDetail. It has to, or
    // the heights would no longer line up with the path.
    const uint32_t count = std::max<uint32_t>(4, state.splineDetail);
    for (uint32_t k = 0; k < count; ++k)
    {
        const float t = float(k) / float(std::max<uint32_t>(1, count - 1));
        const float u = 1.0f - t;
        const Vector3f b = p0 * (u * u * u) + p1 * (3.0f * u * u * t) + p2 * (3.0f * u * t * t) + p3 * (t * t * t);
        state.path.push_back(Planar(b));
    }
}

void SamplePath(ShapeBuildState& state)
{
    const uint32_t count = uint32_t(state.points.size());
    // The repeat of a closed path starts no stretch. An open path gets a closing stretch from its
    // last point to point 0; strips end before it because the last point's firstPathVertex marks
    // where it begins.
    const uint32_t segments = count - (state.closed ? 1 : 0);
    for (uint32_t e = 0; e < segments; ++e)
    {
        const uint32_t next = e == segments - 1 ? 0 : e + 1;
        BuildPoint& point = state.points[e];
        const BuildPoint& other = state.points[next];
        point.firstPathVertex = uint32_t(state.path.size());
        SampleBezierSegment(state, point.position, point.position + point.rightTangent, other.position + other.leftTangent, other.position);
        point.pathVertexCount = state.splineDetail;
    }
    if (state.closed)
        state.points[count - 1].firstPathVertex = uint32_t(state.path.size());
}

// Runs the tessellator on the contour already added and appends its triangles to bucket 0. If
// tessellation fails, the shape simply has no fill.
void EmitFillTriangles(ShapeBuildState& state, TESStesselator* tess)
{
    if (tessTesselate(tess, TESS_WINDING_NONZERO, TESS_POLYGONS, 3, 2, nullptr) == 0)
        return;
    const int elementCount = tessGetElementCount(tess);
    const int vertexCount = tessGetVertexCount(tess);
    const int* elements = tessGetElements(tess);
    const float* vertices = tessGetVertices(tess);
    GeometryBucket& bucket = state.buckets[0];
    const float* m = state.matrix;
    for (int e = 0; e < elementCount; ++e)
    {
        for (int corner = 0; corner < 3; ++corner)
        {
            const int index = elements[e * 3 + corner];
            // The tessellator marks unused polygon slots with an undefined index, which must not
            // be used to read vertices.
            if (index < 0 || index >= vertexCount)
                continue;
            const float x = vertices[index * 2];
            const float y = vertices[index * 2 + 1];
            const float worldX = x * m[0] + y * m[4] + m[8] + m[12];
            const float worldY = x * m[1] + y * m[5] + m[9] + m[13];
            // Vertices are not shared between triangles, so the fill adds three for each one, and
            // all of them count towards the limit in WriteMesh.
            bucket.indices.push_back(uint16_t(bucket.vertices.size()));
            // The texture tiles by world position: a 256-pixel texture at 100 pixels per unit is
            // 2.56 units wide, so a worldX of 5.12 gives u = 2.
            bucket.vertices.push_back(ShapeVertex{x, y, 0.0f, worldX / state.fillWorldSize.x, worldY / state.fillWorldSize.y});
        }
    }
}

// The fill outline follows the path, moved along its left normal by the fill offset times the
// tallest edge sprite; the two vertices of a join share one outline point.
void TessellateFill(ShapeBuildState& state)
{
    const uint32_t vertexCount = uint32_t(state.path.size());
    if (!state.closed || !state.hasFill || vertexCount < 3)
        return;
    const float shift = state.largestSpriteHeight * state.fillOffset;
    const uint32_t pointCount = uint32_t(state.points.size());
    dynamic_array<Vector2f> outline(kMemTempAlloc);
    outline.reserve(vertexCount + 1);
    const dynamic_array<Vector2f>& p = state.path;
    // k is the next control point whose first path vertex is awaited, while i walks the path. They
    // advance together, so firstPathVertex must rise from point to point.
    uint32_t k = 1;
    uint32_t i = 0;
    while (i < vertexCount)
    {
        uint32_t step = 1;
        // Vertex i is the end of a stretch and i + 1 the start of the next at the same position.
        // At detail 4 this first happens at i = 3, where points[1] starts at 4.
        if (k < pointCount && state.points[k].firstPathVertex == i + 1)
        {
            step = 2;
            k = k + 1 < pointCount ? k + 1 : 0;
        }
        // The last path vertex coincides with vertex 0, so the neighbour before it is the second
        // to last. For the same reason the walk past the end continues at vertex 1.
        const Vector2f prev = i == 0 ? p[vertexCount - 2] : p[i - 1];
        const Vector2f next = i + 1 >= vertexCount || i + step >= vertexCount ? p[1] : p[i + step];
        Vector2f w = LeftNormal(p[i] - prev) + LeftNormal(next - p[i]);
        // The sum of both normals points along the bisector. If the path turns straight back they
        // cancel out, and the point stays where it is.
        if (w.x != 0.0f || w.y != 0.0f)
            w = UnitOrZero(w);
        const Vector2f o = p[i] + w * shift;
        outline.push_back(o);
        // Keeps outline and path index in step. The join at the very end adds one entry more than
        // the path has, which the reserve and the min in the loop below account for.
        if (step == 2)
            outline.push_back(o);
        i += step;
    }
    // The tessellator's sweep overflows on non-finite and on enormous coordinates: such an
    // outline is not filled.
    for (const Vector2f& o : outline)
        if (!(std::fabs(o.x) <= kMaxFillCoordinate) || !(std::fabs(o.y) <= kMaxFillCoordinate))
            return;
    // Repeated points (the joins' shared outline points among them) add nothing to the area and
    // trip the tessellator's edge splitting when they pile up: each point is given once.
    dynamic_array<Vector2f> contour(kMemTempAlloc);
    contour.reserve(vertexCount);
    for (size_t k = 0; k < std::min<size_t>(vertexCount, outline.size()); ++k)
        if (contour.empty() || SqrMagnitude(outline[k] - contour.back()) > 1e-12f)
            contour.push_back(outline[k]);
    // The tessellator closes a contour itself, so a last point equal to the first would add an
    // edge of no length.
    while (contour.size() > 1 && SqrMagnitude(contour.back() - contour[0]) <= 1e-12f)
        contour.pop_back();
    if (contour.size() < 3)
        return;
    TESStesselator* tess = tessNewTess(nullptr);
    if (tess == nullptr)
        return;
    tessAddContour(tess, 2, contour.data(), int(sizeof(Vector2f)), int(contour.size()));
    EmitFillTriangles(state, tess);
    tessDeleteTess(tess);
}

// Finds where p + r t meets the line through q along s. Only t is limited to about 0 to 1; the
// crossing may lie anywhere along the second line. Parallel lines and zero directions return
// false.
bool CrossRays(const Vector2f& p, const Vector2f& r, const Vector2f& q, const Vector2f& s, Vector2f& out)
{
    const float det = r.x * s.y - r.y * s.x;
    if (!(std::fabs(det) > 1e-6f))
        return false;
    const Vector2f qp = q - p;
    const float t = (qp.x * s.y - qp.y * s.x) / det;
    // The tolerance is a fraction of r. PlaceCorner passes an r of 1048576 units, so a crossing up
    // to about 10 units behind p still counts, and the outer sides of a corner need this, since
    // they meet behind the start of the leaving strip.
    if (t < -1e-5f || t > 1.00001f)
        return false;
    out = p + r * t;
    return true;
}

// Shortens the start of a stretch by the distance x without changing the number of vertices, so
// that heights and firstPathVertex stay valid. Vertices 0, 1, 2, 3 on a line trimmed by 1.5 give i
// = 2 and rest 0.5, and the first two move to 1.5 and 1.75.
uint32_t TrimPathStart(ShapeBuildState& state, float x, uint32_t a, uint32_t last)
{
    dynamic_array<Vector2f>& p = state.path;
    uint32_t i = a;
    float rest = 0.0f;
    if (x > 0.0f && a + 1 < last)
    {
        float sum = 0.0f;
        i = a + 1;
        for (;;)
        {
            sum += Magnitude(p[i] - p[i - 1]);
            if (x < sum)
            {
                rest = sum - x;
                break;
            }
            if (x == sum)
                break;
            // x is longer than the stretch can give. With rest 0 the step below is 0 too, and the
            // path is left as it was.
            if (++i >= last)
            {
                i = last - 1;
                rest = 0.0f;
                break;
            }
        }
    }
    // The direction needs vertex i + 1, so i must stay below last, and at least one vertex must
    // lie before it.
    if (i != 0 && i < last && i >= a + 1)
    {
        const float step = rest / float(i - a);
        const Vector2f dir = UnitOrZero(p[i] - p[i + 1]);
        if (std::fabs(step) > 1e-6f)
        {
            const Vector2f anchor = p[i];
            uint32_t m = 1;
            // Goes backwards from i - 1 to a, spreading the vertices evenly between the kept
            // vertex and the cut.
            for (uint32_t j = i; j-- > a; ++m)
                p[j] = anchor + dir * (float(m) * step);
        }
    }
    return a;
}

// The mirror of TrimPathStart: walks back from end and moves the vertices after i. Vertices 0, 1,
// 2, 3 trimmed by 1.5 keep 0 and 1 and move the others to 1.25 and 1.5.
uint32_t TrimPathEnd(ShapeBuildState& state, float x, uint32_t a, uint32_t end)
{
    dynamic_array<Vector2f>& p = state.path;
    uint32_t i = end;
    float rest = 0.0f;
    if (x > 0.0f && a + 1 < end)
    {
        float sum = 0.0f;
        for (;;)
        {
            sum += Magnitude(p[i - 1] - p[i]);
            --i;
            if (x < sum)
            {
                rest = sum - x;
                break;
            }
            if (x > sum && a + 1 < i)
                continue;
            rest = 0.0f;
            break;
        }
    }
    if (a >= i || end < i + 1)
        return end;
    const float step = rest / float(end - i);
    const Vector2f dir = UnitOrZero(p[i] - p[i - 1]);
    if (std::fabs(step) > 1e-6f)
    {
        const Vector2f anchor = p[i];
        uint32_t m = 1;
        for (uint32_t j = i + 1; j <= end; ++j, ++m)
            p[j] = anchor + dir * (float(m) * step);
    }
    return end;
}

// Fits a corner quad between the strips that arrive at and leave point c. It intersects their side
// lines, shortens both stretches to the inner crossing and spans the quad from the new strip ends
// to the two crossings. It must run before BuildEdges, which reads the shortened path.
void PlaceCorner(ShapeBuildState& state, uint32_t c, int type)
{
    const uint32_t count = uint32_t(state.points.size());
    const EdgeSegment* outgoing = nullptr;
    const EdgeSegment* incoming = nullptr;
    for (const EdgeSegment& segment : state.segments)
    {
        if (segment.first == c)
            outgoing = &segment;
        // The strip arriving at point 0 of a closed path ends at the repeated point, so that index
        // has to be accepted as well.
        if (segment.last == c || (c == 0 && state.closed && segment.last == count - 1))
            incoming = &segment;
    }
    // One side has no strip, for example because no angle range matched its direction.
    if (outgoing == nullptr || incoming == nullptr)
        return;
    const uint32_t oFirst = state.points[outgoing->first].firstPathVertex;
    const uint32_t oLast = state.points[outgoing->last].firstPathVertex - 1;
    const uint32_t iFirst = state.points[incoming->first].firstPathVertex;
    const uint32_t iLast = state.points[incoming->last].firstPathVertex - 1;
    const uint32_t vertexCount = uint32_t(state.path.size());
    // A firstPathVertex of 0 makes the subtraction above wrap to a huge value, which the
    // comparisons with vertexCount reject.
    if (oLast <= oFirst || iLast <= iFirst || oLast >= vertexCount || iLast >= vertexCount)
        return;

    const ShapeSpriteInfo& corner = CornerInfoOfType(state, type);
    const float so = state.spriteInfos[outgoing->flatSprite].WorldHeight();
    const float si = state.spriteInfos[incoming->flatSprite].WorldHeight();
    const float half = 0.5f * state.points[c].height;
    const float hw = 0.5f * corner.rect.width / corner.pixelsPerUnit;
    dynamic_array<Vector2f>& p = state.path;

    const Vector2f co = p[oFirst];
    const Vector2f uo = UnitOrZero(p[oFirst + 1] - co);
    // o1 and o2 serve to give the side lines their direction. A corner sprite without width makes
    // them coincide, and OffsetSidePoints then fails and ends the call.
    const Vector2f o1 = co + uo * hw, o2 = o1 + uo * hw;
    const Vector2f ci = p[iLast];
    const Vector2f ui = UnitOrZero(p[iLast - 1] - ci);
    const Vector2f i1 = ci + ui * hw, i2 = i1 + ui * hw;
    Vector2f oA0, oB0, oA1, oB1, iA0, iB0, iA1, iB1;
    if (!OffsetSidePoints(co, o1, false, half, so, oA0, oB0) || !OffsetSidePoints(o1, o2, false, half, so, oA1, oB1)
        || !OffsetSidePoints(ci, i1, false, half, si, iA0, iB0) || !OffsetSidePoints(i1, i2, false, half, si, iA1, iB1))
        return;
    constexpr float kRay = 1048576.0f;
    Vector2f x1, x2;
    // x1 is where the right-hand sides of both strips meet and x2 where the left-hand sides meet.
    // The arriving strip is looked at backwards here, so its sides A and B are swapped.
    if (!CrossRays(oA0, UnitOrZero(oA1 - oA0) * kRay, iB0, UnitOrZero(iB1 - iB0) * kRay, x1)
        || !CrossRays(oB0, UnitOrZero(oB1 - oB0) * kRay, iA0, UnitOrZero(iA1 - iA0) * kRay, x2))
        return;
    // On a right turn x1 is the inner crossing, on a left turn x2. Arriving up and leaving right
    // with strips 1 unit high, x1 is (0.5, -0.5) from the point and both stretches lose 0.5.
    if (type < 4)
    {
        TrimPathStart(state, Magnitude(x1 - oA0), oFirst, oLast);
        TrimPathEnd(state, Magnitude(x1 - iB0), iFirst, iLast);
    }
    else
    {
        TrimPathStart(state, Magnitude(x2 - oB0), oFirst, oLast);
        TrimPathEnd(state, Magnitude(x2 - iA0), iFirst, iLast);
    }
    Vector2f eoA, eoB, eiA, eiB;
    // Reads the path again after trimming, so these are the real ends of the strips. The arriving
    // end uses reversed to get its sides in path direction.
    if (!OffsetSidePoints(p[oFirst], p[oFirst + 1], false, half, so, eoA, eoB)
        || !OffsetSidePoints(p[iLast], p[iLast - 1], true, half, si, eiA, eiB))
        return;
    Vector2f quad[4];
    if (type < 4)
    {
        // In the example above the corners are (0.5, 0.5), (-0.5, 0.5), (0.5, -0.5) and (-0.5,
        // -0.5): a unit square that meets both strips edge to edge.
        quad[0] = eoB;
        quad[1] = x2;
        quad[2] = x1;
        quad[3] = eiB;
    }
    else
    {
        quad[0] = eiA;
        quad[1] = x1;
        quad[2] = x2;
        quad[3] = eoA;
    }
    static const float kCornerUVs[4][8] = {
        {1, 1, 0, 1, 1, 0, 0, 0},
        {1, 0, 1, 1, 0, 0, 0, 1},
        {0, 1, 0, 0, 1, 1, 1, 0},
        {0, 0, 1, 0, 0, 1, 1, 1},
    };
    // Types that differ by 4 share a row: the vertex order chosen above already accounts for the
    // direction of the turn.
    const float* uv = kCornerUVs[type & 3];
    int32_t bucketIndex = state.firstCornerBucket;
    // Corner buckets follow each other by type, so the counts of all lower types give the offset:
    // with one sprite per type, type 3 is at firstCornerBucket + 3.
    for (int t = 0; t < corner.cornerType && t < kCornerKinds; ++t)
        bucketIndex += state.cornerCounts[t];
    if (bucketIndex <= 0 || bucketIndex >= int32_t(state.buckets.size()))
        return;
    GeometryBucket& bucket = state.buckets[bucketIndex];
    const uint32_t base = uint32_t(bucket.vertices.size());
    for (int v = 0; v < 4; ++v)
        bucket.vertices.push_back(ShapeVertex{quad[v].x, quad[v].y, 0.0f, uv[v * 2] * corner.uvSize.x + corner.uvOrigin.x,
            uv[v * 2 + 1] * corner.uvSize.y + corner.uvOrigin.y});
    static const int kQuadIndices[6] = {0, 3, 1, 0, 2, 3};
    bucket.AddQuadIndices(base, kQuadIndices, 6);
}

// A cross-section of a strip: a place on the path's centre line with its height factor and the
// sprite that starts there.
struct EdgeSample
{
    Vector2f position;
    float height;
    int32_t flatSprite;
};

// One piece of a strip as four rows from side A to side B: 0/1 the side A edge, 2/3 the bottom
// border, 4/5 the top border, 6/7 the side B edge. Even entries lie at the start, odd ones at the
// end.
struct EdgeQuad
{
    ShapeVertex e[8];
};

// Belongs to the quad with the same index. It holds the sprite and height of the quad's first
// sample, which then apply to the whole quad.
struct EdgePair
{
    int32_t flatSprite;
    float height;
};

// Length of the strip's centre line between two path vertices. It is measured after the corners
// have shortened the path, so the tiling fits what is really drawn.
float PathLength(const ShapeBuildState& state, uint32_t first, uint32_t last)
{
    const uint32_t end = state.points[state.points.size() - 1].firstPathVertex;
    const uint32_t vertexCount = uint32_t(state.path.size());
    const auto at = [&](uint32_t i) { return state.path[(end != 0 && i >= end ? i - end : i) % vertexCount]; };
    float length = 0.0f;
    for (uint32_t i = first; i < last; ++i)
        length += Magnitude(at(i + 1) - at(i));
    return length;
}

void AddSample(dynamic_array<EdgeSample>& samples, const Vector2f& position, float height, int32_t sprite, bool always = false)
{
    // Drops samples within 0.01 of the last one, such as the doubled vertices at joins, which
    // would give quads of almost no length. Cap samples pass always so that the first and last
    // quads remain the caps.
    if (always || samples.empty() || Magnitude(position - samples.back().position) > 0.01f)
        samples.push_back(EdgeSample{position, height, sprite});
}

void SetSides(EdgeQuad& quad, int startIndexA, int startIndexB, const Vector2f& a, const Vector2f& b)
{
    quad.e[startIndexA].x = a.x;
    quad.e[startIndexA].y = a.y;
    quad.e[startIndexB].x = b.x;
    quad.e[startIndexB].y = b.y;
}

// Turns n samples into n - 1 quads and fills only the outer rows; EmitEdgeQuads places the inner
// ones. Each quad starts with the cross-section the previous one ended with, so the strip has no
// gaps between them.
void BuildEdgeQuads(const ShapeBuildState& state, const ShapeSpriteInfo& sprite, const dynamic_array<EdgeSample>& s, bool hasBefore,
    const Vector2f& before, bool hasAfter, const Vector2f& after, dynamic_array<EdgeQuad>& quads, dynamic_array<EdgePair>& pairs)
{
    const float spriteHeight = sprite.WorldHeight();
    const uint32_t count = uint32_t(s.size());
    Vector2f prevA(0, 0), prevB(0, 0);
    for (uint32_t w = 0; w + 1 < count; ++w)
    {
        const bool last = w + 2 == count;
        const float factor = 0.5f * s[w].height;
        Vector2f startA(0, 0), startB(0, 0), endA(0, 0), endB(0, 0);
        bool endDone = false;
        if (w == 0)
        {
            if (hasBefore && count > 2 && OffsetSidePoints(before, s[0].position, false, factor, spriteHeight, startA, startB)
                && OffsetSidePoints(s[0].position, s[1].position, false, factor, spriteHeight, endA, endB))
                endDone = true;
            else
                OffsetSidePoints(s[0].position, s[1].position, false, factor, spriteHeight, startA, startB);
        }
        else
        {
            startA = prevA;
            startB = prevB;
        }
        if (!endDone)
        {
            if (!last)
            {
                if (w == 0)
                {
                    if (!OffsetSidePoints(s[1].position, s[2].position, false, factor, spriteHeight, endA, endB))
                    {
                        endA = startA;
                        endB = startB;
                    }
                }
                else
                {
                    const Vector2f sum = LeftNormal(s[w + 2].position - s[w + 1].position) + LeftNormal(s[w + 1].position - s[w].position);
                    // The path turns straight back and the normals cancel out, so there is no
                    // bisector. The previous cross-section is used again.
                    if (Magnitude(sum) < 1e-5f)
                    {
                        endA = prevA;
                        endB = prevB;
                    }
                    else
                    {
                        const Vector2f n = UnitOrZero(sum);
                        const float half = factor * spriteHeight;
                        // Offset along the bisector by the plain half height. It is not lengthened
                        // for the bend, so spikes can't form at sharp turns.
                        endA = s[w + 1].position - n * half;
                        endB = s[w + 1].position + n * half;
                    }
                }
            }
            else if (!(hasAfter && OffsetSidePoints(s[w + 1].position, after, false, factor, spriteHeight, endA, endB))
                && !OffsetSidePoints(s[w + 1].position, s[w].position, true, factor, spriteHeight, endA, endB))
            {
                endA = startA;
                endB = startB;
            }
        }
        if (w > 0)
        {
            const Vector2f e = prevB - prevA;
            // True when a point lies on the near side of the previous cross-section, so the quad
            // would fold back over the last one. Such a point snaps to the previous one, and the
            // inner side of a tight bend collapses instead of overlapping.
            const auto behind = [&](const Vector2f& x) { return e.x * (x.y - prevA.y) - e.y * (x.x - prevA.x) > 0.0f; };
            if (behind(endA))
                endA = prevA;
            if (behind(endB))
                endB = prevB;
        }
        EdgeQuad quad = {};
        SetSides(quad, 0, 6, startA, startB);
        SetSides(quad, 1, 7, endA, endB);
        quads.push_back(quad);
        pairs.push_back(EdgePair{s[w].flatSprite, s[w].height});
        prevA = endA;
        prevB = endB;
    }
}

// Gives each quad its part of the sprite: the caps take the left and right borders, the quads
// between them run through the body and start again at each tile. quads, pairs and samples must
// match by index, with one sample more than quads.
void AssignEdgeUVs(const ShapeBuildState& state, dynamic_array<EdgeQuad>& quads, const dynamic_array<EdgePair>& pairs, float bodyLength,
    const dynamic_array<EdgeSample>& samples, bool startCap, bool endCap)
{
    if (quads.empty())
        return;
    const ShapeSpriteInfo& first = state.spriteInfos[samples[0].flatSprite];
    const float e = 1.0f / first.pixelsPerUnit;
    float start = first.border[0] * e;
    if (first.rect.width == first.textureSize.x)
        start -= first.rect.x * e;
    const float d = first.rect.width * e;
    // Where the body begins as a fraction of the sprite's width: a left border of 0.2 on a sprite
    // 1 unit wide gives 0.2.
    const float g = start / d;
    const float bodyEnd = d - first.border[2] * e;
    float acc = 0.0f;
    float h = g;
    const uint32_t count = uint32_t(quads.size());
    for (uint32_t i = 0; i < count; ++i)
    {
        const ShapeSpriteInfo& s = state.spriteInfos[pairs[i].flatSprite];
        const float ppu = s.pixelsPerUnit;
        const float width = s.rect.width / ppu, height = s.rect.height / ppu;
        const float vb = (s.border[1] / ppu) / height;
        const float vt = 1.0f - (s.border[3] / ppu) / height;
        float su, eu;
        if (i == 0 && startCap)
        {
            su = 0.0f;
            // The start cap covers just the left border, from u 0 to the border's share of the
            // width; the end cap does the same with the right border.
            eu = (s.border[0] / ppu) / width;
        }
        else if (i + 1 == count && endCap)
        {
            su = 1.0f - (s.border[2] / ppu) / width;
            eu = 1.0f;
        }
        else
        {
            // acc is how much of the current tile is used up. For a body of 1 without borders,
            // steps of 0.4 and 0.6 give u 0 to 0.4 and 0.4 to 1; the next quad finds the tile
            // complete and starts again at the body's beginning.
            const bool complete = bodyEnd - start - acc < 0.01f;
            su = complete ? g : h;
            // The step length is scaled from bodyLength to the sprite's real body, as
            // fitWholeTiles may have stretched or shrunk the tile.
            const float D = (complete ? 0.0f : acc) + ((bodyEnd - start) / bodyLength) * Magnitude(samples[i + 1].position - samples[i].position);
            if (D - (bodyEnd - start) > 0.01f)
            {
                // A step that would run past the body is held at its end, so the right border's
                // pixels don't show up inside the strip.
                eu = bodyEnd / d;
                acc = bodyEnd;
            }
            else
            {
                eu = (start + D) / d;
                acc = D;
            }
            h = eu;
        }
        static const float kV[8] = {0, 0, 0, 0, 0, 0, 1, 1};
        for (int k = 0; k < 8; ++k)
        {
            const bool atStart = (k & 1) == 0;
            float v = kV[k];
            if (k == 2 || k == 3)
                v = vb;
            if (k == 4 || k == 5)
                v = vt;
            // Up to here u and v are fractions of the sprite; this maps them into its rect in the
            // texture.
            quads[i].e[k].u = (atStart ? su : eu) * s.uvSize.x + s.uvOrigin.x;
            quads[i].e[k].v = v * s.uvSize.y + s.uvOrigin.y;
        }
    }
}

// Moves the quads by the sprite's pivot, places the border rows and appends the rows that have any
// height to the bucket of the quad's own sprite. A strip can so spread over several buckets.
void EmitEdgeQuads(ShapeBuildState& state, dynamic_array<EdgeQuad>& quads, const dynamic_array<EdgePair>& pairs, const ShapeSpriteInfo& sprite)
{
    static const int kIndexTable[18] = {0, 3, 1, 0, 2, 3, 2, 5, 3, 2, 4, 5, 4, 7, 5, 4, 6, 7};
    const float bottom = sprite.border[1] / sprite.pixelsPerUnit;
    const float top = sprite.border[3] / sprite.pixelsPerUnit;
    for (uint32_t q = 0; q < quads.size(); ++q)
    {
        const int32_t bucketIndex = 1 + pairs[q].flatSprite;
        if (bucketIndex <= 0 || bucketIndex >= int32_t(state.buckets.size()))
            continue;
        GeometryBucket& bucket = state.buckets[bucketIndex];
        ShapeVertex* e = quads[q].e;
        const float hq = pairs[q].height;
        // Shift as a share of the strip's height: a pivot of 0.5 leaves the strip centred on the
        // path, a pivot of 0 moves it by half its height so that side A lies on the path.
        const float k = 0.5f - bucket.pivotY;
        const auto pos = [](const ShapeVertex& v) { return Vector2f(v.x, v.y); };
        const auto place = [](ShapeVertex& v, const Vector2f& p) {
            v.x = p.x;
            v.y = p.y;
            v.z = 0.0f;
        };
        const Vector2f dS = UnitOrZero(pos(e[6]) - pos(e[0]), 1e-5f);
        const Vector2f dE = UnitOrZero(pos(e[7]) - pos(e[1]), 1e-5f);
        // Taken before the corners move: each pair has to be shifted by the same vector, and
        // computing it in between would use a half-moved quad.
        const Vector2f d0 = pos(e[6]) - pos(e[0]);
        const Vector2f d1 = pos(e[7]) - pos(e[1]);
        place(e[0], pos(e[0]) + d0 * k);
        place(e[6], pos(e[6]) + d0 * k);
        place(e[1], pos(e[1]) + d1 * k);
        place(e[7], pos(e[7]) + d1 * k);
        // Uses the shifted corners, so it must follow the four calls above. Borders grow with the
        // point's height just as the strip does.
        place(e[2], pos(e[0]) + dS * (bottom * hq));
        place(e[4], pos(e[6]) - dS * (top * hq));
        place(e[3], pos(e[1]) + dE * (bottom * hq));
        place(e[5], pos(e[7]) - dE * (top * hq));
        int firstVertex, vertexCount, indexCount;
        // A border of zero would make a row without height, so its vertices are left out: both
        // borders give 8 vertices and 18 indices, one gives 6 and 12, none gives 4 and 6. The
        // index table works for a start at row 0 or row 1 since it counts from the first vertex
        // pushed.
        if (bottom > 0.0f)
        {
            firstVertex = 0;
            vertexCount = top != 0.0f ? 8 : 6;
            indexCount = top != 0.0f ? 18 : 12;
        }
        else
        {
            firstVertex = 2;
            vertexCount = top != 0.0f ? 6 : 4;
            indexCount = top != 0.0f ? 12 : 6;
        }
        const uint32_t base = uint32_t(bucket.vertices.size());
        for (int v = 0; v < vertexCount; ++v)
            bucket.vertices.push_back(e[firstVertex + v]);
        bucket.AddQuadIndices(base, kIndexTable, indexCount);
    }
}

// Builds the strip of each segment: finds its path range, decides on caps, works out the tile
// length, cuts the path at tile ends and passes the samples through BuildEdgeQuads, AssignEdgeUVs
// and EmitEdgeQuads. Sets tooManyVertices and stops when the tiling gets out of hand.
void BuildEdges(ShapeBuildState& state)
{
    const uint32_t vertexCount = uint32_t(state.path.size());
    const uint32_t pointCount = uint32_t(state.points.size());
    if (vertexCount < 2)
        return;
    const dynamic_array<Vector2f>& p = state.path;
    for (const EdgeSegment& segment : state.segments)
    {
        if (segment.flatSprite < 0 || segment.flatSprite >= int32_t(state.spriteInfos.size()))
            continue;
        const ShapeSpriteInfo& sprite = state.spriteInfos[segment.flatSprite];
        if (sprite.textureID == 0)
            continue;
        const BuildPoint& a = state.points[segment.first];
        const BuildPoint& b = state.points[segment.last];
        const uint32_t first = a.firstPathVertex;
        if (b.firstPathVertex == 0)
            continue;
        const uint32_t last = b.firstPathVertex - 1;
        if (last <= first || last >= vertexCount)
            continue;

        bool hasBefore = false, hasAfter = false;
        Vector2f before(0, 0), after(0, 0);
        if (a.mode == 1)
        {
            // Vertex first - 1 coincides with first, so the path's previous distinct sample is
            // first - 2. At the start of a closed path that is vertexCount - 2.
            const uint32_t index = first == 0 ? (state.closed ? vertexCount - 2 : vertexCount - 1) : first - 2;
            if (first != 1 && index < vertexCount)
            {
                before = p[index];
                hasBefore = true;
            }
        }
        if (b.mode == 1)
        {
            const uint32_t index = last == vertexCount - 1 ? (state.closed ? 1 : 0) : b.firstPathVertex + 1;
            if (index < vertexCount)
            {
                after = p[index];
                hasAfter = true;
            }
        }
        // No caps where a corner sprite is attached, as the corner quad already closes the strip's
        // end.
        bool caps = state.caps && a.cornerType == -1 && b.cornerType == -1;
        // One strip around a closed path with a smooth first point joins itself, so it has no ends
        // to cap. Smooth ends of open paths were made sharp in BevelPoints and don't get here.
        if (segment.first == 0 && segment.last == pointCount - 1 && a.mode == 1)
            caps = false;
        const float ppu = sprite.pixelsPerUnit;
        const float left = sprite.border[0] / ppu, right = sprite.border[2] / ppu;
        const bool startCap = caps && left > 0.0f;
        const bool endCap = caps && right > 0.0f;
        // The repeating part between the side borders: 128 pixels at 100 per unit with borders of
        // 16 leave 1.28 - 0.32 = 0.96.
        float bodyLength = sprite.rect.width / ppu - left - right;
        if (!(bodyLength > 0.0f))
            continue;
        const float length = PathLength(state, first, last);
        if (!std::isfinite(length))
            continue;
        const float k = length / bodyLength;
        // Must come before the conversion to an integer below, which is undefined for values out
        // of range. The negated comparison also rejects NaN.
        if (!(k <= float(kSpriteShapeMaxVertices)))
        {
            state.tooManyVertices = true;
            return;
        }
        // Rounds to the nearest whole tile with a half going down: 2.6 gives 3 and 2.5 gives 2.
        uint32_t tiles = uint32_t(std::floor(k)) + (k - std::floor(k) > 0.5f ? 1 : 0);
        tiles = std::max<uint32_t>(tiles, 1);
        if (state.fitWholeTiles)
            bodyLength = length / float(tiles);
        // A strip of zero length can bring the tile down to zero here, and the cutting loop could
        // not advance with it.
        if (!(bodyLength > 0.0f))
            continue;

        dynamic_array<EdgeSample> samples(kMemTempAlloc);
        samples.reserve(size_t(last - first + 1) * state.splineDetail + 2);
        // The start cap lies outside the path: its sample is one left border behind the first
        // vertex, against the path's direction.
        if (startCap)
            AddSample(samples, p[first] + UnitOrZero(p[first] - p[first + 1]) * left, state.heights[first], a.flatSprite, true);
        int32_t f = a.flatSprite;
        // Length already used of the current tile. It is kept from one path vertex to the next, so
        // tiles run on across the samples of a curve.
        float carry = 0.0f;
        for (uint32_t v = first; v < last; ++v)
        {
            Vector2f p0 = p[v];
            const float stepLength = Magnitude(p[v + 1] - p0);
            const Vector2f dir = UnitOrZero(p[v + 1] - p0);
            const float h0 = state.heights[v], h1 = state.heights[v + 1];
            AddSample(samples, p0, h0, f);
            f = state.points[0].flatSprite;
            for (uint32_t c = 0; c + 1 < pointCount; ++c)
            {
                // Finds the stretch that holds the step's end. Both bounds are inclusive and the
                // search stops at the first hit, so a vertex where two stretches meet counts to
                // the earlier one.
                if (state.points[c].firstPathVertex <= v + 1 && v + 1 <= state.points[c + 1].firstPathVertex)
                {
                    f = state.points[c].flatSprite;
                    break;
                }
            }
            float acc = carry + stepLength;
            // The step goes past the end of the tile, so a sample is needed at each tile end. With
            // body 1, carry 0.4 and a step of 2, samples fall at 0.6 and 1.6, and 0.4 is carried
            // on.
            if (acc > bodyLength)
            {
                // A tiny body on a long (or non-finite) stretch would tile without end: stop once
                // the strip could no longer be indexed.
                uint32_t tilesOnStep = 0;
                for (;;)
                {
                    if (++tilesOnStep > kSpriteShapeMaxVertices || samples.size() > kSpriteShapeMaxVertices)
                    {
                        state.tooManyVertices = true;
                        return;
                    }
                    const Vector2f x = p0 + dir * (bodyLength - carry);
                    // Measured from the path vertex and not from p0, which moves with each tile,
                    // so that the height is interpolated over the whole step.
                    const float r = stepLength > 0.0f ? Magnitude(x - p[v]) / stepLength : 0.0f;
                    AddSample(samples, x, h0 * (1.0f - r) + h1 * r, f);
                    if (acc - bodyLength <= bodyLength)
                        break;
                    acc -= bodyLength;
                    carry = 0.0f;
                    p0 = x;
                }
                acc -= bodyLength;
            }
            carry = acc;
        }
        AddSample(samples, p[last], state.heights[last], f);
        if (endCap)
            AddSample(samples, p[last] + UnitOrZero(p[last] - p[last - 1]) * right, state.heights[last], b.flatSprite, true);
        if (samples.size() < 2)
            continue;

        dynamic_array<EdgeQuad> quads(kMemTempAlloc);
        dynamic_array<EdgePair> pairs(kMemTempAlloc);
        // The order matters: the UVs need the finished quads and pairs, and EmitEdgeQuads copies
        // the vertices with their UVs into the buckets.
        BuildEdgeQuads(state, sprite, samples, hasBefore, before, hasAfter, after, quads, pairs);
        AssignEdgeUVs(state, quads, pairs, bodyLength, samples, startCap, endCap);
        EmitEdgeQuads(state, quads, pairs, sprite);
    }
}

// Builds a column-major matrix from the transform's translation and its rotation about z. The rest
// of the rotation is dropped to suit a flat shape. EmitFillTriangles uses it to tile the fill by
// world position.
void MakeShapeMatrix(const Matrix4x4f& transform, float* out)
{
    const Quaternionf q = MatrixToRotation(transform);
    const Vector3f euler = QuaternionToEuler(q, kOrderZXY);
    Matrix4x4f rotation;
    QuaternionToMatrix(EulerToQuaternion(Vector3f(0, 0, euler.z), kOrderZXY), rotation);
    for (int column = 0; column < 3; ++column)
    {
        for (int row = 0; row < 3; ++row)
            out[column * 4 + row] = rotation.Get(row, column);
        out[column * 4 + 3] = 0.0f;
    }
    out[12] = transform.Get(0, 3);
    out[13] = transform.Get(1, 3);
    out[14] = transform.Get(2, 3);
    out[15] = 0.0f;
}

// Joins the non-empty buckets into the mesh's vertex and index buffers, one sub-mesh each.
// bucketList grows together with the sub-meshes, so its entry n names the bucket behind sub-mesh
// n.
bool WriteMesh(Mesh& mesh, ShapeBuildState& state, dynamic_array<int32_t>& bucketList)
{
    uint32_t totalVertices = 0, totalIndices = 0;
    for (const GeometryBucket& bucket : state.buckets)
    {
        if (bucket.indices.empty())
            continue;
        totalVertices += uint32_t(bucket.vertices.size());
        totalIndices += uint32_t(bucket.indices.size());
    }
    // Checked before the mesh is opened for writing, so a refused shape leaves the old mesh as it
    // was. The limit also keeps each joined index within 16 bits.
    if (totalVertices > kSpriteShapeMaxVertices)
        return false;
    SharedMeshData& data = mesh.GetWritableSharedData();
    data.subMeshes.clear();
    data.indexFormat = kMeshIndexFormat16;
    data.ResizeIndices(totalIndices);
    if (!data.ResizeVertices(totalVertices))
        return false;
    VertexData& vertexData = data.vertexData;
    uint8_t* positions = totalVertices != 0 ? vertexData.GetChannelPointer(kShaderChannelVertex) : nullptr;
    uint8_t* uvs = totalVertices != 0 ? vertexData.GetChannelPointer(kShaderChannelTexCoord0) : nullptr;
    const uint32_t positionStride = vertexData.GetChannelStride(kShaderChannelVertex);
    const uint32_t uvStride = vertexData.GetChannelStride(kShaderChannelTexCoord0);
    uint16_t* indices = reinterpret_cast<uint16_t*>(data.indexBuffer.data());
    uint32_t writtenVertices = 0, writtenIndices = 0;
    for (uint32_t b = 0; b < state.buckets.size(); ++b)
    {
        const GeometryBucket& bucket = state.buckets[b];
        if (bucket.indices.empty())
            continue;
        for (const ShapeVertex& v : bucket.vertices)
        {
            // Positions and UVs are written with the strides the vertex data reports, so the code
            // doesn't depend on how the channels are laid out.
            float* position = reinterpret_cast<float*>(positions + size_t(writtenVertices) * positionStride);
            position[0] = v.x;
            position[1] = v.y;
            position[2] = v.z;
            float* uv = reinterpret_cast<float*>(uvs + size_t(writtenVertices) * uvStride);
            uv[0] = v.u;
            uv[1] = v.v;
            ++writtenVertices;
        }
        // The vertices are already written, so the bucket's start is found by stepping back over
        // them.
        const uint32_t vertexBase = writtenVertices - uint32_t(bucket.vertices.size());
        SubMesh subMesh;
        // An offset in bytes, at two bytes per 16-bit index.
        subMesh.firstByte = writtenIndices * 2;
        subMesh.indexCount = uint32_t(bucket.indices.size());
        subMesh.triangulatedFirstByte = subMesh.firstByte;
        subMesh.triangulatedIndexCount = subMesh.indexCount;
        subMesh.topology = kPrimitiveTriangles;
        subMesh.vertexCount = uint32_t(bucket.vertices.size());
        for (uint16_t index : bucket.indices)
            indices[writtenIndices++] = uint16_t(index + vertexBase);
        data.subMeshes.push_back(subMesh);
        bucketList.push_back(int32_t(b));
    }
    mesh.MarkModified((1u << kShaderChannelVertex) | (1u << kShaderChannelTexCoord0), true);
    // The renderer culls by the mesh's bounds, so they follow the new vertices.
    mesh.RecalculateBounds();
    mesh.UploadMeshData(false);
    return true;
}
}

const char* SpriteShapeUtility::FailureMessage(Failure failure)
{
    switch (failure)
    {
        case kMetaDataSizeMismatch: return "metaData array size must match points array size.";
        case kSplineDetailOutOfRange: return "shapeParams.splineDetail must be within 4 - 32.";
        case kTooManyCorners: return "corners array cannot contain more than 8 elements.";
        case kTooManyVertices: return "The sprite shape would need more than 65536 vertices; nothing was generated.";
        case kMissingMesh: return "";
        default: return "";
    }
}

// Runs one whole build and returns the bucket behind each sub-mesh. On failure the reason is in
// failure, the list is empty, and input errors leave the mesh untouched.
dynamic_array<int32_t> SpriteShapeUtility::Generate(Mesh* mesh, const Input& input, Failure& failure, SpriteShapeBuildReport* report)
{
    dynamic_array<int32_t> bucketList(kMemTempAlloc);
    failure = kNoFailure;
    const ShapeParams& params = input.params;
    if (input.metaDataCount != input.pointCount)
        failure = kMetaDataSizeMismatch;
    else if (uint32_t(params.splineDetail) - 4u > 28u)
        failure = kSplineDetailOutOfRange;
    else if (input.cornerCount > 8)
        failure = kTooManyCorners;
    else if (mesh == nullptr)
        failure = kMissingMesh;
    if (failure != kNoFailure)
        return bucketList;

    ShapeBuildState state;
    MakeShapeMatrix(params.transform, state.matrix);
    Texture* fill = nullptr;
    if (params.fillTexture != 0)
    {
        Object* object = FindOrLoadObject(params.fillTexture);
        if (object != nullptr && object->IsDerivedFrom(&kTypeRecordTexture))
            fill = static_cast<Texture*>(object);
    }
    uint32_t fillPixelsPerUnit = uint32_t(float(params.fillPixelsPerUnit));
    // A value that truncates to zero would cause a division by zero in fillWorldSize, so the
    // default takes its place.
    if (fillPixelsPerUnit == 0)
        fillPixelsPerUnit = 100;

    // The flat sprite list: every range's sprites in order. A range keeps at most 64 sprites and
    // an index outside the sprite list is skipped.
    dynamic_array<int32_t> flatSprites(kMemTempAlloc);
    state.ranges.reserve(input.rangeCount);
    for (uint32_t r = 0; r < input.rangeCount; ++r)
    {
        const AngleRange& range = input.ranges[r];
        RangeEntry entry;
        std::fill(std::begin(entry.sprites), std::end(entry.sprites), -1);
        // A range with both angles zero gets no sprites. It is still added to the list, where
        // FindRangeSprite passes over it.
        if (range.start != 0.0f || range.end != 0.0f)
        {
            // Moves the range's angles into the convention of DirectionAngle: range angle 0
            // becomes 90, a stretch that runs right.
            entry.lower1 = range.start + 90.0f;
            entry.upper1 = range.end + 90.0f;
            // Brings the range back into -180 to 180. A range of 100 to 200 becomes 190 to 290 and
            // then -170 to -70; one of 45 to 135 becomes 135 to 225 and is split into 135 to 180
            // and -180 to -135.
            if (entry.upper1 > 180.0f)
            {
                if (entry.lower1 > 180.0f)
                {
                    entry.lower1 -= 360.0f;
                    entry.upper1 -= 360.0f;
                }
                else
                {
                    entry.lower2 = -180.0f;
                    entry.upper2 = entry.upper1 - 360.0f;
                    entry.upper1 = 180.0f;
                }
            }
            entry.order = range.order;
            int slot = 0;
            for (uint32_t j = 0; j < range.spriteIndexCount && slot < kMaxRangeSprites; ++j)
            {
                const int32_t index = range.spriteIndices != nullptr ? range.spriteIndices[j] : -1;
                if (index < 0 || uint32_t(index) >= input.spriteCount)
                    continue;
                // A sprite used by two ranges gets two flat entries, and with them two buckets.
                entry.sprites[slot++] = int32_t(flatSprites.size());
                flatSprites.push_back(input.sprites[index]);
            }
        }
        state.ranges.push_back(entry);
    }

    dynamic_array<BuildPoint> inputPoints(kMemTempAlloc);
    inputPoints.reserve(input.pointCount);
    for (uint32_t i = 0; i < input.pointCount; ++i)
    {
        BuildPoint point;
        point.position = input.points[i].position;
        point.leftTangent = input.points[i].leftTangent;
        point.rightTangent = input.points[i].rightTangent;
        point.mode = input.points[i].mode;
        point.height = input.metaData[i].height != 0.0f ? input.metaData[i].height : 1.0f;
        point.bevelCutoff = input.metaData[i].bevelCutoff;
        point.bevelSize = input.metaData[i].bevelSize;
        point.spriteIndex = input.metaData[i].spriteIndex;
        point.corner = input.metaData[i].corner;
        inputPoints.push_back(point);
    }

    // Must keep the length and order of flatSprites, since flat indices address both. Sprites that
    // fail to resolve keep a default entry as placeholder.
    state.spriteInfos.resize_initialized(flatSprites.size());
    for (size_t i = 0; i < flatSprites.size(); ++i)
        FillSpriteInfo(flatSprites[i], state.spriteInfos[i]);
    // Corner sprites are used as a full set of eight, where the position is the corner type. With
    // fewer, cornerInfos stays empty and no corners are made.
    if (input.cornerCount == 8)
    {
        state.cornerInfos.resize_initialized(8);
        for (int i = 0; i < 8; ++i)
        {
            FillSpriteInfo(input.corners[i], state.cornerInfos[i]);
            state.cornerInfos[i].cornerType = i;
            ++state.cornerCounts[i];
        }
    }
    for (const ShapeSpriteInfo& info : state.spriteInfos)
        if (info.pixelsPerUnit > 0.0f)
            state.largestSpriteHeight = std::max(state.largestSpriteHeight, info.WorldHeight());

    // Needs the tallest sprite for the smallest cut, so it follows the sprite infos. It also comes
    // before the first point is repeated, because it wraps around the point list itself.
    const bool bevelled = BevelPoints(inputPoints, params, state.largestSpriteHeight, state.points);
    // Nothing to draw, but not an error: failure stays at kNoFailure and the mesh is not touched.
    if (state.points.size() < 2)
        return bucketList;

    state.closed = params.closedLoop;
    state.cornersDisabled = params.cornersDisabled;
    state.fitWholeTiles = params.fitWholeTiles;
    // A single bevel switches off the caps of the whole shape.
    state.caps = params.endCaps && !bevelled;
    state.splineDetail = uint32_t(std::max(4, params.splineDetail));
    state.cornerAngleThreshold = params.cornerAngleThreshold;
    state.fillOffset = params.fillOffset;
    if (fill != nullptr && fill->GetTextureID() != 0 && state.closed)
    {
        state.hasFill = true;
        state.fillTextureID = fill->GetTextureID();
        state.fillTextureSize = Vector2f(float(fill->GetDataWidth()), float(fill->GetDataHeight()));
        state.fillWorldSize = state.fillTextureSize * (1.0f / float(fillPixelsPerUnit));
    }
    for (BuildPoint& point : state.points)
    {
        // With zero tangents the Bezier stretch between two sharp points becomes a straight line.
        if (point.mode == 0)
            point.leftTangent = point.rightTangent = Vector3f(0, 0, 0);
        point.flatSprite = 0;
        point.cornerType = -1;
    }
    if (state.closed)
    {
        // Copied to a local first, as push_back may move the array that a reference would point
        // into.
        const BuildPoint firstPoint = state.points[0];
        state.points.push_back(firstPoint);
    }
    state.path.reserve(size_t(state.points.size()) * 64);
    state.heights.reserve(size_t(state.points.size()) * 64 + 1);

    // Fixes the layout: fill, edge sprites, corner sprites. BuildEdges, PlaceCorner and the
    // returned list all count on it.
    const size_t bucketCount = 1 + state.spriteInfos.size() + state.cornerInfos.size();
    state.buckets.resize_initialized(bucketCount);
    AssignSegmentSprites(state);
    if (!state.cornersDisabled)
        state.firstCornerBucket = int32_t(state.spriteInfos.size()) + 1;
    for (uint32_t i = 0; i < state.points.size(); ++i)
        if (state.points[i].mode == 3)
            state.points[i].flatSprite = state.points[i == 0 ? state.points.size() - 1 : i - 1].flatSprite;
    for (size_t j = 0; j < state.spriteInfos.size(); ++j)
        state.buckets[1 + j].pivotY = state.spriteInfos[j].pivotY;
    for (size_t k = 0; k < state.cornerInfos.size(); ++k)
        state.buckets[1 + state.spriteInfos.size() + k].pivotY = state.cornerInfos[k].pivotY;

    InterpolateHeights(state);
    SamplePath(state);
    // Must come before the corners, because they move path vertices and the fill follows the
    // untrimmed outline.
    TessellateFill(state);
    if (!state.cornerInfos.empty() && !state.cornersDisabled)
    {
        const uint32_t count = uint32_t(state.points.size());
        const uint32_t begin = state.closed ? 0 : 1;
        const uint32_t end = state.closed ? count - 1 : count;
        for (uint32_t p = begin; p < end; ++p)
            if (state.points[p].cornerType != -1)
                PlaceCorner(state, p, state.points[p].cornerType);
    }
    BuildEdges(state);
    if (report != nullptr)
    {
        // Counts the points after bevelling, without the repeated one.
        report->pointCount = uint32_t(state.points.size()) - (state.closed ? 1 : 0);
        report->pathVertexCount = uint32_t(state.path.size());
        report->heightCount = uint32_t(state.heights.size());
        report->caps = state.caps;
        for (const BuildPoint& point : state.points)
            if (point.cornerType != -1)
                report->cornerTypes.push_back(point.cornerType);
    }
    // The flag is tested first, so after an abandoned strip WriteMesh isn't called and the mesh
    // stays unchanged.
    if (state.tooManyVertices || !WriteMesh(*mesh, state, bucketList))
    {
        failure = kTooManyVertices;
        bucketList.clear();
    }
    return bucketList;
}
