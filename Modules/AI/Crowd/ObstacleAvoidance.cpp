// Gathering the agent's obstacles in its frame, scoring candidates and the adaptive sampling.
#include "Modules/AI/Crowd/ObstacleAvoidance.h"

#include "Modules/AI/Geometry/NavMeshGeometryHelpers.h"

#include <algorithm>
#include <cmath>

namespace
{
    // Chooses a velocity that stays near the desired one while avoiding early collisions.
    // BeginAgent must come first: it empties the lists and sets the agent's frame, in which the
    // Add methods store obstacles as 2D circles, rectangles and segments around an agent at the
    // origin. SampleVelocityAdaptive then calls Prepare, scores candidates with ProcessSample over
    // several narrowing rounds and rotates the winner back to world space. Obstacles beyond
    // kMaxItems of a kind are dropped, so the order of adding matters when there are many.
    inline Vector2f XZ(const Vector3f& v) { return Vector2f(v.x, v.z); }
    inline float Cross2D(const Vector2f& u, const Vector2f& v) { return u.x * v.y - u.y * v.x; }

    // Entry and exit of the ray origin + rel * t against a circle; false when it misses.
    bool SweepCircle(const Vector2f& rel, const Vector2f& centre, float radius, float& t, float& t2)
    {
        // Solves |rel * t - centre| = radius as a quadratic in t. With rel (2, 0), centre (6, 0)
        // and radius 1: a = 4, b = 12, c = 35, root = 2, so entry is 2.5 and exit 3.5. The caller
        // must rule out a rel near zero, because a is the divisor.
        const float a = SqrMagnitude(rel);
        const float b = Dot(rel, centre);
        const float c = SqrMagnitude(centre) - radius * radius;
        const float disc = b * b - a * c;
        if (!(disc >= 0.0f))
            return false;
        const float root = std::sqrt(disc);
        t = (b - root) / a;
        t2 = (b + root) / a;
        return true;
    }
}

ObstacleAvoidanceParams GetDefaultObstacleAvoidanceParams()
{
    ObstacleAvoidanceParams p;
    p.velBias = 0.7f;
    p.weightDesiredVelocity = 0.2f;
    p.weightCurrentVelocity = 0.1f;
    p.weightTimeOfImpact = 2.0f;
    p.adaptiveDivisions = 7;
    p.adaptiveRings = 3;
    p.adaptiveDepth = 3;
    return p;
}

void ObstacleAvoidanceQuery::Reset()
{
    m_CircleCount = m_SegmentCount = m_RectangleCount = 0;
    m_Radius = m_Height = 0.0f;
    m_Rotation = m_Inverse = Quaternionf::identity();
    m_Origin = Vector3f::zero;
    m_Params = GetDefaultObstacleAvoidanceParams();
    m_Horizon = m_InvHorizon = m_InvMaxSpeed = 0.0f;
}

void ObstacleAvoidanceQuery::BeginAgent(const Vector3f& position, const Quaternionf& surfaceRotation, float radius, float height)
{
    m_CircleCount = m_SegmentCount = m_RectangleCount = 0;
    m_Rotation = surfaceRotation;
    m_Inverse = Conjugate(surfaceRotation);
    m_Origin = position;
    m_Radius = radius;
    m_Height = height;
}

void ObstacleAvoidanceQuery::AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity)
{
    if (m_CircleCount >= kMaxItems)
        return;
    Circle& c = m_Circles[m_CircleCount++];
    c.position = XZ(ToLocalPoint(position));
    c.velocity = XZ(ToLocalVector(velocity));
    // Growing the obstacle by the agent's radius lets the agent be treated as a point in the
    // sweep.
    c.radius = radius + m_Radius;
    c.weight = weight;
}

void ObstacleAvoidanceQuery::AddSegment(const Vector3f& p0, const Vector3f& p1)
{
    if (m_SegmentCount >= kMaxItems)
        return;
    Vector2f a = XZ(ToLocalPoint(p0)), b = XZ(ToLocalPoint(p1));
    const Vector2f ab = b - a;
    const float len2 = SqrMagnitude(ab);
    float t = len2 > 0.0f ? std::clamp(Dot(-a, ab) / len2, 0.0f, 1.0f) : 0.0f;
    const float dist = SqrMagnitude(a + ab * t);
    // dist is a squared length, so the limit means 0.05 units. A wall this close is moved along
    // its normal until it is 0.025 away on that side: at 0.01 the push is 0.015. A wall without
    // length has a zero normal and stays put.
    if (dist < 0.0025f)
    {
        const float len = std::sqrt(len2);
        const Vector2f n = len > 0.00001f ? Vector2f(-ab.y, ab.x) * (1.0f / len) : Vector2f(0.0f, 0.0f);
        const float push = std::max(0.025f - Dot(n, b), 0.0f);
        a += n * push;
        b += n * push;
    }
    else if ((-a.x) * ab.y - (-a.y) * ab.x < 0.0f)
        return;
    m_Segments[m_SegmentCount++] = {a, b, 0.5f};
}

void ObstacleAvoidanceQuery::AddRectangle(const Vector2f& p0, const Vector2f& p1, const Vector2f& velocity, float radius, float weight)
{
    if (m_RectangleCount >= kMaxItems)
        return;
    Rectangle& r = m_Rectangles[m_RectangleCount++];
    r.p0 = p0;
    r.p1 = p1;
    r.velocity = velocity;
    // The derived fields stay zero until Prepare fills them from p0 and p1, so scoring before that
    // would treat the rectangle as a circle.
    r.middle = r.direction = Vector2f(0.0f, 0.0f);
    r.halfLength = 0.0f;
    r.radius = radius;
    r.weight = weight;
}

void ObstacleAvoidanceQuery::AddCapsule(const Vector3f& centre, const Vector3f& size, const Vector3f& axis, const Vector3f& velocity)
{
    const Vector3f c = ToLocalPoint(centre);
    const Vector3f a = ToLocalVector(axis);
    const Vector2f v = XZ(ToLocalVector(velocity));
    Vector2f ends[2];
    float rho = 0.0f;
    // Only the part of the capsule between the agent's feet and its height counts. One end gives a
    // circle; two ends give two circles joined by a rectangle.
    const int count = SliceCapsuleByBand(ends, rho, c, size, a, 0.0f, m_Height);
    for (int i = 0; i < count && m_CircleCount < kMaxItems; ++i)
        m_Circles[m_CircleCount++] = {ends[i], v, rho + m_Radius, 1.0f};
    if (count == 2)
        AddRectangle(ends[0], ends[1], v, rho + m_Radius, 1.0f);
}

void ObstacleAvoidanceQuery::AddBox(const Vector3f& centre, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity)
{
    Vector3f corners[8];
    GetBoxCorners(corners, ToLocalPoint(centre), size, ToLocalVector(axisX), ToLocalVector(axisY), ToLocalVector(axisZ));
    const Vector2f v = XZ(ToLocalVector(velocity));
    NavMeshEdge2D edges[kBoxBandMaxPoints];
    Vector2f points[kBoxBandMaxPoints];
    const int n = BoxBandOffsetEdges(edges, points, corners, 0.0f, m_Height, m_Radius);
    if (n < 3)
        return;
    bool endsEdge[kBoxBandMaxPoints] = {};
    for (int k = 0; k < n; ++k)
    {
        const Vector2f a = points[k], b = points[(k + 1) % n];
        // An edge counts if the agent lies on its left or on its line. Otherwise it still counts
        // when the matching edge before the offset is within 0.05 units of the agent.
        bool counts = (b.y - a.y) * (0.0f - a.x) - (b.x - a.x) * (0.0f - a.y) <= 0.0f;
        if (!counts)
        {
            const Vector2f e = edges[k].to - edges[k].from;
            const float len2 = SqrMagnitude(e);
            const float t = len2 > 0.0f ? std::clamp(Dot(-edges[k].from, e) / len2, 0.0f, 1.0f) : 0.0f;
            counts = SqrMagnitude(edges[k].from + e * t) < 0.0025f;
        }
        if (!counts)
            continue;
        AddRectangle(a, b, v, m_Radius, 1.0f);
        // Corners are marked here and added afterwards, so a corner shared by two counted edges
        // gives one circle, not two.
        endsEdge[k] = endsEdge[(k + 1) % n] = true;
    }
    for (int k = 0; k < n; ++k)
        if (endsEdge[k] && m_CircleCount < kMaxItems)
            m_Circles[m_CircleCount++] = {points[k], v, m_Radius, 1.0f};
}

void ObstacleAvoidanceQuery::Prepare(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params)
{
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        Rectangle& r = m_Rectangles[i];
        r.middle = (r.p0 + r.p1) * 0.5f;
        const float len = Magnitude(r.p1 - r.p0);
        if (len >= 0.000001f)
        {
            r.direction = (r.p1 - r.p0) * (1.0f / len);
            r.halfLength = len * 0.5f;
        }
        else
        {
            r.direction = Vector2f(0.0f, 0.0f);
            r.halfLength = 0.0f;
        }
    }
    m_Params = params;
    m_Horizon = horizon;
    // Both divisors must be above zero; SampleVelocityAdaptive returns early for values below
    // 0.00001 before it calls this.
    m_InvHorizon = 1.0f / horizon;
    m_InvMaxSpeed = 1.0f / maxSpeed;
}

float ObstacleAvoidanceQuery::ProcessSample(const Vector2f& candidate, const Vector2f& velocity, const Vector2f& desiredVelocity) const
{
    // Starting at the horizon means that later collisions do not change the score.
    float tmin = m_Horizon;
    for (int i = 0; i < m_CircleCount; ++i)
    {
        const Circle& c = m_Circles[i];
        // The weight sets how much of the avoiding falls to this agent. At 1 the obstacle's
        // velocity is taken as it is; at 0.5 the average of both velocities is used, as if the
        // other side gave way too.
        const Vector2f rel = candidate - (velocity * (1.0f - c.weight) + c.velocity * c.weight);
        if (SqrMagnitude(rel) < 0.0001f)
            continue;
        float t, t2;
        if (!SweepCircle(rel, c.position, c.radius, t, t2))
            continue;
        // The agent already overlaps the obstacle. Entry -1 and exit 4 give 0.5, entry -4 and exit
        // 1 give 8, so candidates that get out sooner score better.
        if (t < 0.0f && t2 > 0.0f)
            t = -2.0f * t / t2;
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_RectangleCount; ++i)
    {
        const Rectangle& r = m_Rectangles[i];
        const Vector2f rel = candidate - (velocity * (1.0f - r.weight) + r.velocity * r.weight);
        if (SqrMagnitude(rel) < 0.0001f)
            continue;
        float t, t2;
        if (r.halfLength < 0.000001f)
        {
            if (!SweepCircle(rel, r.middle, r.radius, t, t2))
                continue;
        }
        else
        {
            const Vector2f normal(-r.direction.y, r.direction.x);
            float entry = -3.4028235e38f, exit = 3.4028235e38f;
            bool used = false;
            const Vector2f axes[2] = {r.direction, normal};
            const float halves[2] = {r.halfLength, r.radius};
            for (int k = 0; k < 2; ++k)
            {
                const float speed = Dot(rel, axes[k]);
                if (std::fabs(speed) <= 0.000001f)
                    continue;
                used = true;
                const float centre = Dot(r.middle, axes[k]);
                // Each axis gives the time span in which the agent is between two parallel sides,
                // and the overlap of the spans is the hit. With middle (0, 5), direction (1, 0),
                // half length 2, radius 1 and rel (0.5, 2) the spans are -4 to 4 and 2 to 3, so
                // entry is 2.
                float ta = (centre - halves[k]) / speed, tb = (centre + halves[k]) / speed;
                if (ta > tb)
                    std::swap(ta, tb);
                entry = std::max(entry, ta);
                exit = std::min(exit, tb);
            }
            if (!used || entry > exit)
                continue;
            t = entry;
            t2 = exit;
        }
        if (t < 0.0f && t2 > 0.0f)
            t = -2.0f * t / t2;
        const Vector2f d = r.p1 - r.p0;
        const float len2 = SqrMagnitude(d);
        const float s = len2 > 0.0f ? std::clamp(Dot(rel * t - r.p0, d) / len2, 0.0f, 1.0f) : 0.0f;
        const float f = 1.0f - 2.0f * s;
        // The factor is 1 at the ends and 0.5 in the middle. A hit in the middle counts as twice
        // as near, which favours candidates that pass towards an end.
        t = t * (0.5f * f * f + 0.5f);
        if (t >= 0.0f && t < tmin)
            tmin = t;
    }
    for (int i = 0; i < m_SegmentCount; ++i)
    {
        const Segment& sg = m_Segments[i];
        const Vector2f d = sg.p1 - sg.p0;
        const float den = d.x * candidate.y - d.y * candidate.x;
        if (std::fabs(den) < 0.000001f)
            continue;
        const Vector2f r = -sg.p0;
        // Walls do not move, so the candidate itself is the ray. For a wall from (-1, 2) to (1, 2)
        // and candidate (0, 1), den is 2, t is 2 and s is 0.5. The weight of 0.5 then doubles the
        // time to 4, so walls press less than other obstacles.
        const float t = (d.y * r.x - d.x * r.y) / den;
        if (t < 0.0f)
            continue;
        const float s = (r.x * candidate.y - r.y * candidate.x) / den;
        if (s < 0.0f || s > 1.0f)
            continue;
        tmin = std::min(tmin, t / sg.weight);
    }
    // Lower is better. With the default weight of 2 the impact term falls from 20 for an immediate
    // hit to about 1.8 at the full horizon; the 0.1 keeps the divisor above zero.
    return m_Params.weightDesiredVelocity * Magnitude(candidate - desiredVelocity) * m_InvMaxSpeed
        + m_Params.weightCurrentVelocity * Magnitude(candidate - velocity) * m_InvMaxSpeed + m_Params.weightTimeOfImpact / (tmin * m_InvHorizon + 0.1f);
}

int ObstacleAvoidanceQuery::SampleVelocityAdaptive(Vector3f& planned, const Vector3f& velocity, const Vector3f& desiredVelocity, float radius, float height, float maxSpeed,
    float horizon, const ObstacleAvoidanceParams& params)
{
    (void)radius;
    (void)height;
    // Written as negations so that a NaN horizon or speed takes the early way out.
    if (!(horizon >= 0.00001f) || (m_CircleCount == 0 && m_SegmentCount == 0))
    {
        planned = desiredVelocity;
        return 0;
    }
    planned = Vector3f::zero;
    if (!(maxSpeed >= 0.00001f))
        return 0;
    Prepare(maxSpeed, horizon, params);
    const Vector2f v = XZ(ToLocalVector(velocity));
    const Vector2f dv = XZ(ToLocalVector(desiredVelocity));

    // The clamps keep the pattern within its 1 + 3 * 7 entries.
    const int divisions = std::clamp(int(params.adaptiveDivisions), 1, 7);
    const int rings = std::clamp(int(params.adaptiveRings), 1, 3);
    const int depth = int(params.adaptiveDepth);
    Vector2f pattern[1 + 3 * 7];
    int patternCount = 0;
    pattern[patternCount++] = Vector2f(0.0f, 0.0f);
    const float da = 6.2831855f / float(divisions);
    const float dang = std::atan2(dv.y, dv.x);
    for (int j = 0; j < rings; ++j)
    {
        const float r = float(rings - j) / float(rings);
        // Rings run from the outside in. The first, third and so on start in the desired
        // direction, and the ones between are turned by half a step to fill the gaps.
        float angle = dang + ((j & 1) != 0 ? 0.5f * da : 0.0f);
        for (int i = 0; i < divisions; ++i)
        {
            pattern[patternCount++] = Vector2f(std::cos(angle) * r, std::sin(angle) * r);
            angle += da;
        }
    }

    // With a bias of 0.7 and a maximum speed of 3.5 the first round searches a radius of 1.05
    // around 0.7 of the desired velocity. The 4 percent sideways shift keeps the samples from
    // lying evenly about the desired line.
    float cr = (1.0f - params.velBias) * maxSpeed;
    Vector2f res(params.velBias * dv.x + 0.04f * dv.y, params.velBias * dv.y - 0.04f * dv.x);
    const float limit = (maxSpeed + 0.001f) * (maxSpeed + 0.001f);
    int scored = 0;
    for (int k = 1; k <= depth; ++k)
    {
        float best = 3.4028235e38f;
        Vector2f bestCandidate(0.0f, 0.0f);
        for (int i = 0; i < patternCount; ++i)
        {
            Vector2f candidate;
            // The desired velocity itself replaces the centre sample once, and it is not held to
            // the speed limit.
            if (k == 1 && i == 0)
                candidate = dv;
            else
            {
                candidate = res + pattern[i] * cr;
                if (SqrMagnitude(candidate) > limit)
                    continue;
            }
            const float penalty = ProcessSample(candidate, v, dv);
            ++scored;
            if (penalty < best)
            {
                best = penalty;
                bestCandidate = candidate;
            }
        }
        // The next round searches around the winner with half the radius: 1.05, 0.525, 0.2625. If
        // no candidate was scored as better than the start value, the winner is zero velocity.
        res = bestCandidate;
        cr *= 0.5f;
    }
    planned = RotateVectorByQuat(m_Rotation, Vector3f(res.x, 0.0f, res.y));
    return scored;
}
