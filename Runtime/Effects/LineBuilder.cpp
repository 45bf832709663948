/*
 * Turns a polyline into a triangle strip of ribbon vertices. BuildLineVertices lays out one
 * scratch block, and PrepareLinePoints fills it with build-space positions, segment lengths, sides
 * and miter offsets. A walk along the points then sets u, colour and width for each one before
 * Emitter writes its pair, corner fan or cap through the caller's cursor. GetLineVertexCount
 * predicts how many vertices that walk writes, so a change to what Emitter puts out needs the same
 * change there.
 */
#include "Runtime/Effects/LineBuilder.h"

#include "Runtime/Effects/LineParameters.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Memory/Allocation.h"

#include <xmmintrin.h>

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>

// The helpers below sit on the per-point path of every ribbon; left out of line they cost a call,
// spills and reloads per point.
namespace
{
constexpr float kPi = 3.14159265358979f;

[[gnu::always_inline]] inline Vector4f Sub4(const Vector4f& a, const Vector4f& b) { return Vector4f(a.x - b.x, a.y - b.y, a.z - b.z, a.w - b.w); }
// Takes the product of a with itself, so this is a squared length in which w counts too. Under an
// affine build matrix the difference of two points has w = 0.
[[gnu::always_inline]] inline float Dot4(const Vector4f& a) { return a.x * a.x + a.y * a.y + a.z * a.z + a.w * a.w; }
[[gnu::always_inline]] inline Vector2f Add2(Vector2f a, Vector2f b) { return Vector2f(a.x + b.x, a.y + b.y); }
[[gnu::always_inline]] inline Vector2f Sub2(Vector2f a, Vector2f b) { return Vector2f(a.x - b.x, a.y - b.y); }
[[gnu::always_inline]] inline Vector2f Scale2(Vector2f a, float s) { return Vector2f(a.x * s, a.y * s); }
[[gnu::always_inline]] inline float Length2Sq(Vector2f a) { return a.x * a.x + a.y * a.y; }

// 1 / sqrt(x) for a positive finite x: the estimate refined by one Newton step (about 2e-7
// relative), far cheaper than a square root followed by a division on the ribbon's serial chain.
[[gnu::always_inline]] inline float ReciprocalSqrt(float x)
{
    const float estimate = _mm_cvtss_f32(_mm_rsqrt_ss(_mm_set_ss(x)));
    return estimate * (1.5f - 0.5f * x * estimate * estimate);
}

// A segment with no extent in build-space XY has no side; the fallback keeps the strip finite.
[[gnu::always_inline]] inline Vector2f Normalize2(Vector2f v, Vector2f fallback)
{
    const float lengthSq = Length2Sq(v);
    // Both tests are negated so that NaN also takes the fallback. What passes is positive and
    // finite, as ReciprocalSqrt needs.
    if (!(lengthSq > 1e-30f) || !(lengthSq <= FLT_MAX))
        return fallback;
    return Scale2(v, ReciprocalSqrt(lengthSq));
}

// Keeps the sign but holds the magnitude to at least 0.01: 0.003 becomes 0.01 and -0.003 becomes
// -0.01. Both zeros go to +0.01, so a signed zero cannot flip a side.
[[gnu::always_inline]] inline float PushFromZero(float value)
{
    const float magnitude = std::max(std::fabs(value), 0.01f);
    return std::signbit(value) && value != 0.0f ? -magnitude : magnitude;
}

// A positive angle turns from +x towards +y: (0, 1) turned by pi / 2 gives (-1, 0).
Vector2f Rotate(Vector2f v, float angle)
{
    const float c = std::cos(angle);
    const float s = std::sin(angle);
    return Vector2f(v.x * c - v.y * s, v.x * s + v.y * c);
}

// -x / y as the slope of an edge line, vertical lines held to +-100000.
[[gnu::always_inline]] inline float EdgeSlope(Vector2f side)
{
    // The side is perpendicular to the edge, so side (0, 1) gives slope 0 and side (1, 0) divides
    // by zero and lands on the clamp.
    const float slope = -side.x / side.y;
    // Only a 0 / 0 or a NaN side gets here; clamp would let the NaN through into the miter.
    if (std::isnan(slope))
        return 0.0f;
    return std::clamp(slope, -100000.0f, 100000.0f);
}

// Rounds to nearest by adding a half before truncation: 0.5 becomes 127.5 + 0.5 = 128.
[[gnu::always_inline]] inline uint8_t UnitToColorByte(float value)
{
    if (!(value > 0.0f))
        return 0; // NaN included
    if (value >= 1.0f)
        return 255;
    return static_cast<uint8_t>(value * 255.0f + 0.5f);
}

// One channel of the gradient (component of the key colours) over count keys with their times.
// Where time T falls among a gradient's keys of one kind: the key to take (fixed mode) or the two
// keys and the blend between them.
struct GradientSpan
{
    // In fixed mode lower and upper name the same key and blend stays 0.
    int lower;
    int upper;
    float blend;
    bool fixed;
};

// The span search of one key kind for a run of non-decreasing times: each search starts where the
// last one ended, which finds the same key because every key before it was already below the
// earlier, smaller time. A time that goes back (or NaN) searches from the start.
struct GradientSpanCursor
{
    // Index where the last search stopped. It fits only one gradient, key kind and mode, so a
    // cursor must not be shared between them.
    int hint = 0;
    float lastClamped = -FLT_MAX;

    // Needs at least one key and times in ascending order. T is in key-time units and is first
    // clamped between the first and last key.
    [[gnu::always_inline]] GradientSpan Find(const Gradient& gradient, const uint16_t* times, int count, float T)
    {
        const float first = times[0];
        const float last = times[count - 1];
        const float clamped = std::min(std::max(T, first), last);
        // Also true when either value is NaN, so the search after a NaN starts afresh as well.
        if (!(clamped >= lastClamped))
            hint = 0;
        lastClamped = clamped;
        if (gradient.m_Mode != kGradientModeBlend)
        {
            // Fixed mode takes the first key at or after the time, so a time between two keys gets
            // the later one.
            int k = hint;
            while (k < count - 1 && !(times[k] >= clamped))
                ++k;
            hint = k;
            return GradientSpan{k, k, 0.0f, true};
        }
        // The upper key starts at 1 so that d - 1 is a valid lower key.
        int d = std::max(hint, 1);
        while (d < count - 1 && !(times[d] >= clamped))
            ++d;
        hint = d;
        // Two keys at the same time would give a zero span; the floor avoids dividing by it. Keys
        // at 0 and 65535 with a time of 32767.5 give a blend of 0.5.
        const float span = std::max(float(times[d]) - float(times[d - 1]), 1e-6f);
        const float blend = std::min((clamped - float(times[d - 1])) / span, 1.0f);
        return GradientSpan{d - 1, d, blend, false};
    }
};

[[gnu::always_inline]] inline float EvaluateGradientSpan(const Gradient& gradient, const GradientSpan& span, int component)
{
    // Indexes from r, so the key's four channels must be adjacent floats in the order r, g, b, a.
    auto channel = [&](int key) { return (&gradient.m_Keys[key].r)[component]; };
    if (span.fixed)
        return channel(span.lower);
    return channel(span.lower) + (channel(span.upper) - channel(span.lower)) * span.blend;
}

// Applies the upper three rows only, without a divide by w, so the output matrix has to be affine.
// The copy goes through memcpy because the cursor is a plain byte pointer.
[[gnu::always_inline]] inline void WritePosition(uint8_t* cursor, const Matrix4x4f& m, const Vector3f& p)
{
    const float out[3] = {m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3)};
    std::memcpy(cursor, out, sizeof(out));
}

// The offsets 12 and 16 mirror LineVertex; a change to that struct has to be repeated here.
[[gnu::always_inline]] inline void PutLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v)
{
    WritePosition(cursor, toOutputSpace, position);
    std::memcpy(cursor + 12, color, 4);
    const float uv[2] = {u, v};
    std::memcpy(cursor + 16, uv, sizeof(uv));
    cursor += sizeof(LineVertex);
}

// The offsets 12, 24, 28 and 36 mirror LitLineVertex. The normal is the output matrix's third
// column, so it is the same for every vertex of a build and is not normalised here.
[[gnu::always_inline]] inline void PutLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v, const Vector2f& side)
{
    const Matrix4x4f& m = toOutputSpace;
    WritePosition(cursor, m, position);
    const float normal[3] = {m.Get(0, 2), m.Get(1, 2), m.Get(2, 2)};
    std::memcpy(cursor + 12, normal, sizeof(normal));
    std::memcpy(cursor + 24, color, 4);
    const float uv[2] = {u, v};
    std::memcpy(cursor + 28, uv, sizeof(uv));
    // Turns the side a quarter back to run along the line, then rotates it to output space: side
    // (0, 1) gives the matrix's first column.
    const float tangent[4] = {side.y * m.Get(0, 0) - side.x * m.Get(0, 1), side.y * m.Get(1, 0) - side.x * m.Get(1, 1), side.y * m.Get(2, 0) - side.x * m.Get(2, 1), 1.0f};
    std::memcpy(cursor + 36, tangent, sizeof(tangent));
    cursor += sizeof(LitLineVertex);
}

// Writes the vertices of one point at a time. color and u are shared by all of them, so the caller
// sets both before each Point call; cursor refers to the caller's own pointer and moves it.
struct Emitter
{
    const LineBuildData& data;
    const Matrix4x4f& toOutput;
    uint8_t*& cursor;
    bool lit;
    uint8_t color[4];
    float u;

    void Write(Vector2f xy, float z, float v, Vector2f side)
    {
        const Vector3f position(xy.x, xy.y, z);
        if (lit)
            PutLitLineVertex(cursor, toOutput, position, color, u, v, side);
        else
            PutLineVertex(cursor, toOutput, position, color, u, v);
    }

    // Sweeps a half circle from centre + side * hw to centre - side * hw, pairing each arc vertex
    // with the centre so the strip forms a fan.
    void Cap(float hw, const Vector4f& c, bool end, Vector2f side)
    {
        // n steps need n + 1 pairs, so one cap writes 2 * numCapVertices + 4 vertices, as
        // GetLineVertexCount expects.
        const int n = data.numCapVertices + 1;
        // The end cap turns the opposite way from the start cap. A positive depth reverses both,
        // as camera facing points the side the other way there.
        const bool flip = end != (c.z > 0.0f);
        const float step = (flip ? -kPi : kPi) / float(n);
        const Vector2f centre(c.x, c.y);
        for (int k = 0; k <= n; ++k)
        {
            const Vector2f a = Add2(centre, Scale2(Rotate(side, float(k) * step), hw));
            const float v = float(k) / float(n);
            if (flip)
            {
                Write(centre, c.z, 0.5f, side);
                Write(a, c.z, v, side);
            }
            else
            {
                Write(a, c.z, v, side);
                Write(centre, c.z, 0.5f, side);
            }
        }
    }

    // Rounds an inner point by fanning from a pivot on the inside of the bend. It writes corners +
    // 1 pairs and needs corners above 0, which Point checks, because the step divides by it.
    void Corner(uint32_t i, float hw, const Vector4f& c)
    {
        const int corners = data.numCornerVertices;
        const Vector2f sideIn = data.sideDirections[i];
        const Vector2f sideOut = data.sideDirections[i + 1];
        float delta = std::atan2(sideOut.y, sideOut.x) - std::atan2(sideIn.y, sideIn.x);
        // Brings the turn back into -pi..pi so the arc takes the short way: angles of pi / 2 in
        // and -pi out differ by -3 pi / 2, which becomes pi / 2.
        if (delta < -kPi)
            delta += 2.0f * kPi;
        if (delta > kPi)
            delta -= 2.0f * kPi;
        const float step = delta / float(corners);
        float s = delta >= 0.0f ? -1.0f : 1.0f;
        if (c.z > 0.0f)
            s = -s;
        // The miter offset lies on the edge opposite the side, so s = -1 mirrors it across the
        // centre. For centre (1, 0), hw 0.1 and offset (1, -1) the pivot is (0.9, 0.1).
        const Vector2f pivot = Add2(Vector2f(c.x, c.y), Scale2(data.miterOffsets[i - 1], s * hw));
        // A full width, because the pivot already sits on one edge and the arc has to reach the
        // other. Its sign tells which edge the arc is on.
        const float radius = 2.0f * hw * s;
        // A loop's first point only opens the strip; its arc is written where the loop closes.
        const int firstK = data.loop && i == 1 ? corners : 0;
        for (int k = firstK; k <= corners; ++k)
        {
            const Vector2f a = Add2(pivot, Scale2(Rotate(sideIn, float(k) * step), radius));
            if (radius < 0.0f)
            {
                // In both branches side runs from the v = 1 vertex to the v = 0 vertex, the same
                // way as sideDirections.
                const Vector2f side = Sub2(pivot, a);
                Write(a, c.z, 1.0f, side);
                Write(pivot, c.z, 0.0f, side);
            }
            else
            {
                const Vector2f side = Sub2(a, pivot);
                Write(pivot, c.z, 1.0f, side);
                Write(a, c.z, 0.0f, side);
            }
        }
    }

    // Chooses between corner fan, mitered pair and end pair. In a loop the emitted slots all lie
    // between the padding slots, so each counts as inner.
    void Point(uint32_t i, float width)
    {
        const uint32_t f = data.pointCount;
        const float hw = width * 0.5f;
        const Vector4f& c = data.positions[i];
        const Vector2f centre(c.x, c.y);
        const bool inner = i > 0 && i < f - 1;
        if (inner && data.numCornerVertices > 0)
        {
            Corner(i, hw, c);
            return;
        }
        // The leaving side; the last point has none and uses its arriving side.
        const Vector2f side = data.sideDirections[std::min(i + 1, f - 1)];
        if (inner)
        {
            const Vector2f m = data.miterOffsets[i - 1];
            Write(Add2(centre, Scale2(m, hw)), c.z, 1.0f, side);
            Write(Sub2(centre, Scale2(m, hw)), c.z, 0.0f, side);
            return;
        }
        // The start cap goes before the first pair and the end cap after the last, which keeps the
        // strip continuous from end to end.
        if (i == 0 && data.numCapVertices > 0)
            Cap(hw, c, false, side);
        Write(Sub2(centre, Scale2(side, hw)), c.z, 1.0f, side);
        Write(Add2(centre, Scale2(side, hw)), c.z, 0.0f, side);
        if (i == f - 1 && data.numCapVertices > 0)
            Cap(hw, c, true, side);
    }
};

[[gnu::always_inline]] inline Vector4f TransformPoint4(const Matrix4x4f& m, const Vector3f& p)
{
    return Vector4f(m.Get(0, 0) * p.x + m.Get(0, 1) * p.y + m.Get(0, 2) * p.z + m.Get(0, 3),
        m.Get(1, 0) * p.x + m.Get(1, 1) * p.y + m.Get(1, 2) * p.z + m.Get(1, 3),
        m.Get(2, 0) * p.x + m.Get(2, 1) * p.y + m.Get(2, 2) * p.z + m.Get(2, 3),
        m.Get(3, 0) * p.x + m.Get(3, 1) * p.y + m.Get(3, 2) * p.z + m.Get(3, 3));
}

// alignment must be a power of two: 20 aligned to 16 is 35 with the low four bits cleared, so 32.
size_t AlignUp(size_t value, size_t alignment) { return (value + alignment - 1) & ~(alignment - 1); }
} // namespace

// Has to match what Emitter writes, as the output buffer is sized by it. Negative corner and cap
// settings count as 0.
size_t GetLineVertexCount(uint32_t count, int32_t numCornerVertices, int32_t numCapVertices, bool loop)
{
    if (count < 2)
        return 0;
    const size_t c = count;
    const size_t corners = size_t(std::max(numCornerVertices, 0));
    const size_t caps = size_t(std::max(numCapVertices, 0));
    // The opening point writes a single pair and the other c - 1 points write corners + 1 pairs
    // each. Caps do not apply to a loop.
    if (loop)
        return 2 * (c + (c - 1) * corners);
    size_t vertices = 2 * (c + corners * (c - 2));
    // Two caps of 2 * caps + 4 vertices each.
    if (caps > 0)
        vertices += 4 * caps + 8;
    return vertices;
}

size_t GetLineVertexStride(const LineParameters& parameters)
{
    return parameters.generateLightingData ? sizeof(LitLineVertex) : sizeof(LineVertex);
}

void WriteLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v)
{
    PutLineVertex(cursor, toOutputSpace, position, color, u, v);
}

void WriteLitLineVertex(uint8_t*& cursor, const Matrix4x4f& toOutputSpace, const Vector3f& position, const uint8_t color[4], float u, float v, const Vector2f& side)
{
    PutLitLineVertex(cursor, toOutputSpace, position, color, u, v, side);
}

namespace
{
// Colour and alpha keys have their own times, so each kind keeps its own search position. Use one
// instance per gradient and walk.
struct LineColorCursor
{
    GradientSpanCursor colors;
    GradientSpanCursor alphas;

    [[gnu::always_inline]] void Evaluate(const Gradient& gradient, float t, uint8_t out[4])
    {
        // Key times are 16-bit, so 0..1 is stretched to 0..65535.
        const float T = t * 65535.0f;
        // The key counts are capped so that a search cannot run past the key arrays.
        const int colorKeys = std::min<int>(gradient.m_NumColorKeys, Gradient::kMaxKeys);
        const int alphaKeys = std::min<int>(gradient.m_NumAlphaKeys, Gradient::kMaxKeys);
        // The three colour channels share their keys' times: one search serves them all.
        if (colorKeys < 2)
            out[0] = out[1] = out[2] = 255;
        else
        {
            const GradientSpan span = colors.Find(gradient, gradient.m_ColorTimes, colorKeys, T);
            for (int component = 0; component < 3; ++component)
                out[component] = UnitToColorByte(EvaluateGradientSpan(gradient, span, component));
        }
        out[3] = alphaKeys < 2 ? 255 : UnitToColorByte(EvaluateGradientSpan(gradient, alphas.Find(gradient, gradient.m_AlphaTimes, alphaKeys, T), 3));
    }
};
} // namespace

// Starts with a fresh cursor, so calls are independent and t may come in any order.
void EvaluateLineColor(const Gradient& gradient, float t, uint8_t out[4])
{
    LineColorCursor cursor;
    cursor.Evaluate(gradient, t, out);
}

// Runs two passes: the first finds each slot's length and side, the second joins neighbouring
// sides into miter offsets. The second must wait, since the first may still rewrite the side of
// slot i - 1.
float PrepareLinePoints(LineBuildData& data, const Matrix4x4f& toBuildSpace, const Vector3f* positions, float widthMultiplier)
{
    const uint32_t f = data.pointCount;
    const bool faceZ = data.alignment == kLineAlignmentFaceTransformZ;
    if (data.loop)
    {
        // c is the position count plus one. Four positions P0..P3 give f = 7 and the slots P3, P0,
        // P1, P2, P3, P0, P1, so the closing point has real neighbours on both sides.
        const uint32_t c = f - 2;
        for (uint32_t slot = 1; slot < c; ++slot)
            data.positions[slot] = TransformPoint4(toBuildSpace, positions[slot - 1]);
        data.positions[0] = data.positions[c - 1];
        // This copy must come before the next: with a single position slot 2 is slot c itself.
        data.positions[c] = data.positions[1];
        data.positions[c + 1] = data.positions[2];
    }
    else
    {
        for (uint32_t slot = 0; slot < f; ++slot)
            data.positions[slot] = TransformPoint4(toBuildSpace, positions[slot]);
    }

    float total = 0.0f;
    // The last usable direction, for segments too short to have their own; +x until one is found.
    Vector4f remembered(1.0f, 0.0f, 0.0f, 0.0f);
    const float twiceWidth = 2.0f * widthMultiplier;
    // The side of slot i - 1 as the last step left it, kept out of memory: the sides form one
    // serial chain, and the float stores beside them would force a reload on every step.
    Vector2f previous(0.0f, 1.0f);
    for (uint32_t i = 0; i < f; ++i)
    {
        // Slot 0 has no arriving segment and borrows the one that arrives at slot 1.
        const uint32_t j = std::max(i, 1u);
        const Vector4f d = Sub4(data.positions[j - 1], data.positions[j]);
        const float lengthSq = Dot4(d);
        const float length = std::sqrt(lengthSq);
        // The segments into and out of a loop's padding slots repeat real ones, so they add no
        // length.
        const bool counts = data.loop ? (i >= 2 && i + 2 <= f) : i >= 1;
        data.segmentLengths[i] = counts ? length : 0.0f;
        if (counts)
            total += length;
        const float ratio = std::sqrt(d.x * d.x + d.y * d.y) / twiceWidth;
        data.lengthToWidthRatios[i] = ratio;

        Vector4f g = remembered;
        if (lengthSq >= 1e-6f)
            g = remembered = d;
        else if (j < f - 1)
        {
            const Vector4f e = Sub4(data.positions[j], data.positions[j + 1]);
            if (Dot4(e) >= 1e-6f)
                g = remembered = e;
        }
        const Vector4f& p = data.positions[i];
        Vector4f b = p;
        if (faceZ)
        {
            // Facing Z, the view vector is a constant -z and the direction is flattened, so side
            // becomes (g.y, -g.x) whatever the point's position.
            g.z = 0.0f;
            b = Vector4f(p.x, p.y, -1.0f, 1.0f);
        }
        const Vector4f q(PushFromZero(b.x), PushFromZero(b.y), PushFromZero(b.z), PushFromZero(b.w));
        const Vector2f fallback = i > 0 ? previous : Vector2f(0.0f, 1.0f);
        // The XY part of the cross product of view vector and direction. Direction (-1, 0, 0)
        // facing Z gives side (0, 1).
        Vector2f side = Normalize2(Vector2f(g.z * q.y - g.y * q.z, g.x * q.z - g.z * q.x), fallback);

        // A segment shorter than the width pulls the sides at its two ends toward their average.
        if (i >= 1 && length < twiceWidth && (!data.loop || i + 2 < f))
        {
            const Vector2f a = Scale2(Add2(previous, side), 0.5f);
            // Up to a ratio of 0.5 both ends take the average side; at 0.75 they keep half their
            // difference from it, and near 1 almost all. This also rewrites the previous slot's
            // side.
            const float e = 2.0f * std::max(ratio - 0.5f, 0.0f);
            data.sideDirections[i - 1] = Normalize2(Add2(a, Scale2(Sub2(previous, a), e)), previous);
            side = Normalize2(Add2(a, Scale2(Sub2(side, a), e)), previous);
        }
        data.sideDirections[i] = side;
        previous = side;
    }

    // Each slot's leaving side is the next slot's arriving side: its slope is taken once.
    Vector2f sideOut = f > 1 ? data.sideDirections[1] : Vector2f(0.0f, 1.0f);
    float slopeOut = EdgeSlope(sideOut);
    for (uint32_t k = 1; k + 1 < f; ++k)
    {
        const Vector2f sideIn = sideOut;
        const float slopeIn = slopeOut;
        sideOut = data.sideDirections[k + 1];
        slopeOut = EdgeSlope(sideOut);
        // The edges are taken one half width from the centre, opposite the side, so offsets come
        // out in half widths.
        const Vector2f edgeIn = Scale2(sideIn, -1.0f);
        const Vector2f edgeOut = Scale2(sideOut, -1.0f);
        // The miter may reach 1 to 3 half widths; short segments get the tighter limit, which
        // keeps spikes down.
        const float limit = std::max(1.0f, 3.0f * std::clamp(data.lengthToWidthRatios[k - 1], 0.0f, 1.0f));
        // Nearly parallel or nearly opposite edges meet at an unstable point, so the result fades
        // towards edgeIn once they are within about 0.14 of either case.
        const float blend = std::min({1.0f, 50.0f * Length2Sq(Sub2(edgeIn, edgeOut)), 50.0f * Length2Sq(Add2(edgeIn, edgeOut))});
        const float cIn = edgeIn.y - slopeIn * edgeIn.x;
        const float cOut = edgeOut.y - slopeOut * edgeOut.x;
        Vector2f r = edgeIn;
        if (!(std::fabs(slopeIn - slopeOut) < 1e-5f))
        {
            // Where the two edge lines cross. Edges (0, -1) and (1, 0) of a right angle meet at
            // about (1, -1).
            const float x = (cOut - cIn) / (slopeIn - slopeOut);
            const Vector2f meet(x, slopeIn * x + cIn);
            r = Add2(edgeIn, Scale2(Sub2(meet, edgeIn), blend));
        }
        const float rSq = Length2Sq(r);
        if (rSq > limit * limit)
            r = Scale2(r, limit * ReciprocalSqrt(rSq));
        // Catches NaN and overflow from the steps above, so the strip stays finite.
        if (!std::isfinite(r.x) || !std::isfinite(r.y))
            r = edgeIn;
        data.miterOffsets[k - 1] = r;
    }
    // The floor lets the caller divide by the length even when all points coincide.
    return std::max(total, 1e-6f);
}

void BuildLineVertices(uint8_t*& cursor, const LineParameters& parameters, const Matrix4x4f& toBuildSpace, const Matrix4x4f& toOutputSpace, const Vector3f* positions, uint32_t count, bool loop)
{
    if (count < 2 || positions == nullptr)
        return;
    // A loop gets one padding slot before its first point and one after its closing point.
    const uint32_t f = loop ? count + 2 : count;

    // One block: the record, then the arrays (positions 16-byte aligned).
    const size_t positionsAt = AlignUp(sizeof(LineBuildData), 16);
    const size_t lengthsAt = positionsAt + sizeof(Vector4f) * f;
    const size_t ratiosAt = lengthsAt + sizeof(float) * f;
    const size_t sidesAt = ratiosAt + sizeof(float) * f;
    const size_t mitersAt = sidesAt + sizeof(Vector2f) * f;
    // Two points have no inner slot; one spare element keeps the array from being empty.
    const size_t total = mitersAt + sizeof(Vector2f) * (f - 2 > 0 ? f - 2 : 1);
    uint8_t* block = static_cast<uint8_t*>(KavriMallocAligned(total, kMemTempAlloc, 16, __FILE__, __LINE__));
    if (block == nullptr)
        return;
    LineBuildData& data = *reinterpret_cast<LineBuildData*>(block);
    data.positions = reinterpret_cast<Vector4f*>(block + positionsAt);
    data.segmentLengths = reinterpret_cast<float*>(block + lengthsAt);
    data.lengthToWidthRatios = reinterpret_cast<float*>(block + ratiosAt);
    data.sideDirections = reinterpret_cast<Vector2f*>(block + sidesAt);
    data.miterOffsets = reinterpret_cast<Vector2f*>(block + mitersAt);
    data.numCornerVertices = parameters.numCornerVertices;
    data.numCapVertices = loop ? 0 : parameters.numCapVertices;
    data.pointCount = f;
    data.alignment = parameters.alignment;
    data.loop = loop;

    const float totalLength = PrepareLinePoints(data, toBuildSpace, positions, parameters.widthMultiplier);
    const int32_t mode = parameters.textureMode;
    const bool byIndex = mode == kLineTextureStretchByIndex || mode == kLineTextureTileByIndex;
    // Param runs as a 0..1 fraction and tiling scales it back to units: a length of 3 gives u = 3
    // at the end. An unknown mode behaves as stretch by length.
    float uScale = 1.0f;
    if (mode == kLineTextureTileByLength)
        uScale = totalLength;
    else if (mode == kLineTextureTileByIndex)
        uScale = float(f - 1);

    Emitter emitter{data, toOutputSpace, cursor, parameters.generateLightingData, {}, 0.0f};
    // Padding slots only lend their neighbours a direction and are not emitted.
    const uint32_t first = loop ? 1 : 0;
    const uint32_t last = loop ? count : f - 1;
    float distance = 0.0f;
    LineColorCursor colorCursor;
    for (uint32_t i = first; i <= last; ++i)
    {
        float param;
        if (byIndex)
            param = float(i) / float(f - 1);
        else
        {
            // The first emitted slot has length 0 in both layouts, so the parameter starts at 0.
            distance += data.segmentLengths[i];
            param = distance / totalLength;
        }
        const float t = std::clamp(param, 0.0f, 1.0f);
        // u uses the unclamped parameter, while colour and width use the clamped t. Both must be
        // set before Point writes.
        emitter.u = param * uScale;
        colorCursor.Evaluate(parameters.colorGradient, t, emitter.color);
        const float width = parameters.widthCurve.EvaluateWithoutCache(t) * parameters.widthMultiplier;
        emitter.Point(i, width);
    }
    KavriFree(block, kMemTempAlloc);
}
