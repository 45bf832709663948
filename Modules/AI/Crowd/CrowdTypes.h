// The crowd's records: handles, agent parameters, agents, obstacles and link traversals. They
// live in flat arrays indexed by slot that may move when a pool grows, so nothing keeps a
// record pointer across AddAgent or AddObstacle; handles reach records again.
#pragma once

#include "Modules/AI/Crowd/LocalBoundary.h"
#include "Modules/AI/Crowd/PathCorridor.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

// Bits 0-3 kind, 4-35 slot, 36-51 salt; 0 is no handle.
typedef uint64_t CrowdHandle;

inline constexpr uint32_t kCrowdHandleAgent = 1;
inline constexpr uint32_t kCrowdHandleObstacle = 2;

inline constexpr CrowdHandle MakeCrowdHandle(uint32_t kind, uint32_t slot, uint32_t salt)
{
    return CrowdHandle(kind & 0xFu) | (CrowdHandle(slot) << 4) | (CrowdHandle(salt & 0xFFFFu) << 36);
}
inline constexpr uint32_t GetCrowdHandleKind(CrowdHandle h) { return uint32_t(h & 0xFu); }
inline constexpr uint32_t GetCrowdHandleSlot(CrowdHandle h) { return uint32_t((h >> 4) & 0xFFFFFFFFu); }
inline constexpr uint32_t GetCrowdHandleSalt(CrowdHandle h) { return uint32_t((h >> 36) & 0xFFFFu); }
// The salt after a free: never 0, so a freed slot's handles stay dead until it wraps.
inline constexpr uint32_t NextCrowdSalt(uint32_t salt)
{
    const uint32_t next = (salt + 1u) & 0xFFFFu;
    return next == 0 ? 1u : next;
}

inline constexpr uint8_t kUpdateObstacleAvoidance = 0x01;
inline constexpr uint8_t kUpdateAutoTraverseOffMeshLink = 0x02;
inline constexpr uint8_t kUpdateAutoBraking = 0x04;
inline constexpr uint8_t kUpdateAutoRepath = 0x08;

struct CrowdAgentParams
{
    float radius;
    float height;
    float maxAcceleration;
    float maxSpeed;
    float stoppingDistance;
    // Higher is more important.
    uint8_t priority;
    uint8_t updateFlags;
    uint8_t avoidanceType;
};

struct CrowdNeighbour
{
    CrowdHandle handle;
    float time;
};

inline constexpr uint8_t kTargetNone = 0;
inline constexpr uint8_t kTargetRequesting = 1;
inline constexpr uint8_t kTargetWaitingForPath = 2;

inline constexpr uint8_t kAgentStateIdle = 0;
inline constexpr uint8_t kAgentStateWalking = 1;
inline constexpr uint8_t kAgentStateOffMeshLink = 2;
inline constexpr uint8_t kAgentStateWaitingForLink = 3;

inline constexpr uint8_t kAgentActive = 0x01;
inline constexpr uint8_t kAgentBraking = 0x02;
inline constexpr uint8_t kAgentRequestPending = 0x04;
inline constexpr uint8_t kAgentStopped = 0x08;
inline constexpr uint8_t kAgentHasDestination = 0x10;
inline constexpr uint8_t kAgentNeedsReplan = 0x20;
// The bits the crowd owns; 0x40 and 0x80 belong to the caller.
inline constexpr uint8_t kAgentCrowdFlags = 0x3F;

inline constexpr int kCrowdMaxNeighbours = 8;
inline constexpr int kCrowdMaxCorners = 4;

struct CrowdAgent
{
    PathCorridor corridor;
    LocalBoundary boundary;
    CrowdAgentParams params;
    CrowdNeighbour neighbours[kCrowdMaxNeighbours];
    // While the slot is free: the next free slot.
    int neighbourCount;
    NavMeshPolyRef cornerPolys[kCrowdMaxCorners];
    Vector3f cornerVerts[kCrowdMaxCorners];
    uint8_t cornerFlags[kCrowdMaxCorners];
    int cornerCount;
    Vector3f position;
    Vector3f displacement;
    Vector3f desiredVelocity;
    Vector3f velocity;
    Vector3f plannedVelocity;
    // The position before integration during a frame, then the velocity travelled.
    Vector3f actualVelocity;
    float remainingDistance;
    float topologyTimer;
    float desiredSpeed;
    Vector3f destination;
    Vector3f requestTarget;
    NavMeshPolyRef targetRef;
    uint8_t targetState;
    uint8_t state;
    uint8_t flags;
    uint32_t salt;
};

struct OffMeshLinkTraversal
{
    Vector3f entryPosition;
    Vector3f linkStart;
    Vector3f linkEnd;
    NavMeshPolyRef linkRef;
    float progress;
    float length;
};

inline constexpr int kObstacleShapeNone = 0;
inline constexpr int kObstacleShapeCapsule = 1;
inline constexpr int kObstacleShapeBox = 2;

struct CrowdObstacle
{
    Vector3f position;
    Vector3f velocity;
    // Capsule: radius the larger of x and z, y the half height; box: half extents.
    Vector3f size;
    // Half extents of the world-aligned bounds.
    Vector3f extents;
    Vector3f axisX;
    Vector3f axisY;
    Vector3f axisZ;
    int shape;
    int nextFree;
    uint32_t salt;
};
