// The records of the 3D scene queries: the hit that crosses unchanged to managed code, the trigger
// interaction values, and the particle records of the raycast interface.
#pragma once

#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PhysicsParticleRecords.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Collider;
class Rigidbody;

struct Vector2fHit
{
    float x, y;
};

struct RaycastHit
{
    Vector3f point;
    Vector3f normal;
    int32_t faceID;
    float distance;
    Vector2fHit uv;
    // The native collider; replaced by its managed object before the record reaches scripts.
    Collider* collider;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(RaycastHit) == 44, "managed arrays of hits have 44-byte elements");
static_assert(offsetof(RaycastHit, collider) == 40, "the collider reference ends the hit");
#endif
static_assert(offsetof(RaycastHit, faceID) == 24 && offsetof(RaycastHit, distance) == 28 && offsetof(RaycastHit, uv) == 32,
    "hit fields in their managed order");

enum QueryTriggerInteraction : int32_t
{
    kQueryTriggerUseGlobal = 0,
    kQueryTriggerIgnore = 1,
    kQueryTriggerCollide = 2,
};

