// The sprite services that shape code reaches through: a sprite's custom physics shape and its
// generated outline. The sprite code installs the implementation; shape code only sees this.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Math/Vector2.h"

#include <cstdint>

class Sprite;

typedef dynamic_array<dynamic_array<Vector2f> > SpritePathList;

class SpriteShapeProvider
{
public:
    // The sprite's m_PhysicsShape: its paths in sprite units, empty when it has none.
    virtual const SpritePathList& GetPhysicsShape(const Sprite& sprite) const = 0;
    // Fills outPaths with the outline paths in sprite units; a negative extrusion means the
    // sprite's own setting. Reports and leaves outPaths empty when the pixels cannot be read.
    virtual void GenerateOutline(const Sprite& sprite, float detail, uint8_t alphaTolerance, bool holeDetection,
        SpritePathList& outPaths, int extrusion) const = 0;

protected:
    ~SpriteShapeProvider() = default;
};

// Null until the sprite code installs its source; null uninstalls.
void SetSpriteShapeProvider(const SpriteShapeProvider* source);
const SpriteShapeProvider* GetSpriteShapeProvider();
