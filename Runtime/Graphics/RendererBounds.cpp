// Renderer bounds queries over the renderer and transform interfaces.
#include "Runtime/Graphics/RendererBounds.h"

#include "Runtime/Graphics/RendererProvider.h"
#include "Runtime/Math/Matrix3x3.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Scene/TransformMatrixProvider.h"

#include <atomic>

namespace
{
    // Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
    // provider as it was set up before installation.
    std::atomic<RendererProvider*> s_RendererProvider{nullptr};

    // Loads the provider once and hands it back, so the caller asks the same provider that found
    // the renderer even if another is installed meanwhile. The provider may be null when the
    // result is null, so check the renderer first.
    Renderer* FindRenderer(GameObject* gameObject, RendererProvider** queries)
    {
        *queries = s_RendererProvider.load(std::memory_order_acquire);
        if (*queries == nullptr || gameObject == nullptr)
            return nullptr;
        return (*queries)->GetRendererComponent(gameObject);
    }

    // A NaN extent is not empty.
    inline bool IsEmpty(const AABB& box)
    {
        // All three extents must be zero: a flat box such as (1, 0, 1) still counts as a box.
        return box.m_Extent.x == 0.0f && box.m_Extent.y == 0.0f && box.m_Extent.z == 0.0f;
    }
}

void SetRendererProvider(RendererProvider* queries)
{
    s_RendererProvider.store(queries, std::memory_order_release);
}

bool TryGetRendererWorldBounds(GameObject* gameObject, AABB* out)
{
    RendererProvider* queries;
    Renderer* renderer = FindRenderer(gameObject, &queries);
    if (renderer != nullptr)
    {
        AABB world;
        queries->GetWorldAABB(renderer, &world);
        // An empty box is reported as the zero box, so its centre is not passed on as a position.
        if (!IsEmpty(world))
        {
            *out = world;
            return true;
        }
    }
    *out = AABB::zero;
    return false;
}

AABB GetRendererWorldBounds(GameObject* gameObject)
{
    AABB result;
    // The result can be ignored because the box is written on both paths.
    TryGetRendererWorldBounds(gameObject, &result);
    return result;
}

bool GetRendererWorldAABB(GameObject* gameObject, AABB* out)
{
    RendererProvider* queries;
    Renderer* renderer = FindRenderer(gameObject, &queries);
    TransformMatrixProvider* transforms = GetTransformMatrixProvider();
    if (renderer == nullptr || transforms == nullptr)
    {
        *out = AABB::zero;
        return false;
    }

    Matrix4x4f rendererToWorld;
    AABB localBox;
    queries->GetTransformInfo(renderer, &rendererToWorld, &localBox);
    if (IsEmpty(localBox))
    {
        *out = AABB::zero;
        return false;
    }

    Matrix4x4f worldToPlacing, rendererToPlacing;
    transforms->GetWorldToLocalMatrix(queries->GetEffectiveTransform(renderer), &worldToPlacing);
    // Takes the box from renderer space through world space into the placing transform's space.
    // With identity rendererToWorld and a placing transform at x = 10, a centre at x = 12 becomes
    // 2.
    MultiplyMatrices4x4(worldToPlacing, rendererToWorld, rendererToPlacing);
    TransformAABB(localBox, rendererToPlacing, *out);
    return true;
}

bool GetRendererBoundsCorners(GameObject* gameObject, Vector3f outCorners[8])
{
    RendererProvider* queries;
    Renderer* renderer = FindRenderer(gameObject, &queries);
    if (renderer == nullptr)
        return false;

    AABB box;
    if (queries->IsSkinnedMeshRenderer(renderer))
    {
        // A skinned renderer's corners come from its world box and are already in world space, so
        // no transform is applied.
        queries->GetWorldAABB(renderer, &box);
        box.GetVertices(outCorners);
    }
    else
    {
        TransformMatrixProvider* transforms = GetTransformMatrixProvider();
        if (transforms == nullptr)
            return false;
        // The local box under the full matrix gives the tighter, oriented box.
        queries->GetLocalAABB(renderer, &box);
        box.GetVertices(outCorners);
        Matrix4x4f localToWorld;
        transforms->GetLocalToWorldMatrix(queries->GetEffectiveTransform(renderer), &localToWorld);
        TransformPointsPacked(localToWorld, outCorners, outCorners, 8);
    }
    // Tested after the corners are written: an empty box returns false, yet its corners are filled
    // in.
    return !IsEmpty(box);
}
