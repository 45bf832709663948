// The tight mesh the texture code traces for a sprite, handed to the mesh code that writes it into
// the sprite's render data: neither of the two may include the other, both see this record.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

struct SpriteOutlineMesh
{
    SpriteOutlineMesh() : positions(kMemDefault), indices(kMemDefault) {}

    // Sprite units around the pivot (z 0).
    dynamic_array<Vector3f> positions;
    // Three per triangle, already in the order the sprite draws them.
    dynamic_array<uint16_t> indices;
};
