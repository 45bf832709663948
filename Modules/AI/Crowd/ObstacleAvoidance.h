// Local avoidance: candidate velocities sampled on rings around a biased centre and refined,
// each scored by its distance from the desired and current velocities and by the time to the
// first collision with the circles, swept circles and walls gathered for one agent. Geometry
// is in the agent's surface frame (x and z of the frame, origin at the agent).
#pragma once

#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct ObstacleAvoidanceParams
{
    float velBias;
    float weightDesiredVelocity;
    float weightCurrentVelocity;
    float weightTimeOfImpact;
    uint8_t adaptiveDivisions;
    uint8_t adaptiveRings;
    uint8_t adaptiveDepth;
};

ObstacleAvoidanceParams GetDefaultObstacleAvoidanceParams();

class ObstacleAvoidanceQuery
{
public:
    static constexpr int kMaxItems = 104;

    struct Circle
    {
        Vector2f position;
        Vector2f velocity;
        float radius;
        float weight;
    };
    struct Segment
    {
        Vector2f p0;
        Vector2f p1;
        float weight;
    };
    struct Rectangle
    {
        Vector2f p0;
        Vector2f p1;
        Vector2f velocity;
        Vector2f middle;
        Vector2f direction;
        float halfLength;
        float radius;
        float weight;
    };

    ObstacleAvoidanceQuery() { Reset(); }

    void Reset();
    void BeginAgent(const Vector3f& position, const Quaternionf& surfaceRotation, float radius, float height);
    void AddCircle(const Vector3f& position, float radius, float weight, const Vector3f& velocity);
    void AddSegment(const Vector3f& p0, const Vector3f& p1);
    void AddCapsule(const Vector3f& centre, const Vector3f& size, const Vector3f& axis, const Vector3f& velocity);
    void AddBox(const Vector3f& centre, const Vector3f& size, const Vector3f& axisX, const Vector3f& axisY, const Vector3f& axisZ, const Vector3f& velocity);
    int SampleVelocityAdaptive(Vector3f& planned, const Vector3f& velocity, const Vector3f& desiredVelocity, float radius, float height, float maxSpeed, float horizon,
        const ObstacleAvoidanceParams& params);

    float ProcessSample(const Vector2f& candidate, const Vector2f& velocity, const Vector2f& desiredVelocity) const;

    int GetCircleCount() const { return m_CircleCount; }
    int GetSegmentCount() const { return m_SegmentCount; }
    int GetRectangleCount() const { return m_RectangleCount; }
    const Circle& GetCircle(int i) const { return m_Circles[i]; }
    const Segment& GetSegment(int i) const { return m_Segments[i]; }
    const Rectangle& GetRectangle(int i) const { return m_Rectangles[i]; }

private:
    Vector3f ToLocalPoint(const Vector3f& world) const { return RotateVectorByQuat(m_Inverse, world - m_Origin); }
    Vector3f ToLocalVector(const Vector3f& world) const { return RotateVectorByQuat(m_Inverse, world); }
    void AddRectangle(const Vector2f& p0, const Vector2f& p1, const Vector2f& velocity, float radius, float weight);
    void Prepare(float maxSpeed, float horizon, const ObstacleAvoidanceParams& params);

    Circle m_Circles[kMaxItems];
    Segment m_Segments[kMaxItems];
    Rectangle m_Rectangles[kMaxItems];
    ObstacleAvoidanceParams m_Params;
    // World to local: rotate by m_Inverse after subtracting m_Origin.
    Quaternionf m_Rotation;
    Quaternionf m_Inverse;
    Vector3f m_Origin;
    float m_Radius;
    float m_Height;
    float m_Horizon;
    float m_InvHorizon;
    float m_InvMaxSpeed;
    int m_CircleCount;
    int m_SegmentCount;
    int m_RectangleCount;
};
