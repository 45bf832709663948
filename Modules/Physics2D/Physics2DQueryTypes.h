// The hit record of 2D casts, with the layout of the managed struct: scripts' hit arrays are
// written in place (the collider pointer is then swapped for the collider's managed object).
#pragma once

#include "Runtime/Math/Vector2.h"
#include "Runtime/Utilities/BuildInfo.h"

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
#endif
