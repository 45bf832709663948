// Bounds of a game object's renderer: world box, eight world corners, or the box in the local
// space of the transform that places the renderer. Renderers and transforms are reached through
// the interfaces their owners install.
#pragma once

#include "Runtime/Math/AABB.h"

class GameObject;
class RendererProvider;

// Null removes the interface: every object then has no renderer. The transforms are read through
// the scene graph's matrix interface (Runtime/Scene/TransformMatrixProvider.h).
void SetRendererProvider(RendererProvider* queries);

// The zero box when the object has no renderer or its box is empty.
AABB GetRendererWorldBounds(GameObject* gameObject);
bool TryGetRendererWorldBounds(GameObject* gameObject, AABB* out);
// The renderer's bounds in the local space of its effective transform.
bool GetRendererWorldAABB(GameObject* gameObject, AABB* out);
// The same box under the name colliders know it by: it is in the renderer transform's local space.
inline bool GetRendererLocalAABB(GameObject* gameObject, AABB* out) { return GetRendererWorldAABB(gameObject, out); }
// Without a renderer the corners are left untouched; otherwise written, and true when the box is not empty.
bool GetRendererBoundsCorners(GameObject* gameObject, Vector3f outCorners[8]);
