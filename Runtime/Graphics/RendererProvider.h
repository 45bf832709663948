// The questions that code outside the renderers (bounds queries of colliders, LOD groups,
// navigation, command buffers) asks of a game object's renderer. The renderer code implements
// this interface and installs it with SetRendererProvider (Runtime/Graphics/RendererBounds.h).
#pragma once

class GameObject;
class Matrix4x4f;
class Renderer;
class Transform;
struct AABB;

class RendererProvider
{
public:
    virtual ~RendererProvider() {}

    // The first component of the object that is a Renderer (or derives from it); null when none.
    virtual Renderer* GetRendererComponent(GameObject* gameObject) = 0;
    // Whether the renderer is a SkinnedMeshRenderer, by the type registry's index range.
    virtual bool IsSkinnedMeshRenderer(Renderer* renderer) = 0;
    // Both bring the renderer's transform data up to date first.
    virtual void GetWorldAABB(Renderer* renderer, AABB* out) = 0;
    virtual void GetLocalAABB(Renderer* renderer, AABB* out) = 0;
    // Brings the transform record up to date and reads its world matrix and local bounds.
    virtual void GetTransformInfo(Renderer* renderer, Matrix4x4f* worldMatrix, AABB* localAABB) = 0;
    // The static batch root for statically batched renderers, else the renderer's own transform.
    virtual Transform* GetEffectiveTransform(Renderer* renderer) = 0;
};
