// The records 2D queries exchange with scripts, in the layouts of the managed structs: scripts' hit
// arrays and filters are read and written in place (a hit's collider pointer is then swapped for
// the collider's managed object).
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Collider2D;

struct RaycastHit2D
{
    Vector2f centroid;
    Vector2f point;
    Vector2f normal;
    float distance;
    float fraction;
    Collider2D* collider;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(RaycastHit2D) == 36, "the managed RaycastHit2D");
static_assert(offsetof(RaycastHit2D, collider) == 32, "the managed RaycastHit2D");
#endif

struct QueryFilter2D
{
    bool includeTriggers;
    bool filterByLayer;
    bool filterByDepth;
    bool outsideDepth;
    bool filterByNormalAngle;
    bool outsideNormalAngle;
    uint8_t reserved[2];
    int32_t layerMask;
    float minDepth;
    float maxDepth;
    float minNormalAngle;
    float maxNormalAngle;
};
static_assert(sizeof(QueryFilter2D) == 28, "the scripts' filter struct");
static_assert(offsetof(QueryFilter2D, layerMask) == 8 && offsetof(QueryFilter2D, maxNormalAngle) == 24, "the scripts' filter struct");

struct ColliderDistanceInfo2D
{
    Vector2f pointA;
    Vector2f pointB;
    Vector2f normal;
    float distance;
    int32_t isValid;
};
static_assert(sizeof(ColliderDistanceInfo2D) == 32, "the scripts' distance record");
