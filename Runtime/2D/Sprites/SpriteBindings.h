// The sprite's collider-outline internal calls (the core group kCoreInternalCallsSpritePhysicsShapes),
// for callers that register them outside the core start-up.
#pragma once

void RegisterSpritePhysicsShapeBindings();
