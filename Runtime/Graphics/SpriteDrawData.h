// The custom data of a sprite renderer's render node, as the instanced fill reads it: the colour,
// then the flip bytes (0 or 1). The sprite renderer writes it when it makes its node.
#pragma once

#include <cstdint>

struct SpriteDrawData
{
    float color[4];
    uint8_t flipX;
    uint8_t flipY;
};
