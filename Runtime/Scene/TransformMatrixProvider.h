// The transform matrices that geometry code outside the scene graph reads, as an interface so that
// math code need not include the scene graph. Transform's class initialisation installs the scene
// graph's implementation (CalculateGlobalMatrix and its inverse, Runtime/Scene/TransformSpaceConversions.h)
// with SetTransformMatrixProvider; the renderer bounds queries (Runtime/Graphics/RendererBounds.h) read it.
#pragma once

class Matrix4x4f;
class Transform;

class TransformMatrixProvider
{
public:
    virtual ~TransformMatrixProvider() {}

    // The full local-to-world matrix (all ancestors), bottom row (0, 0, 0, 1).
    virtual void GetLocalToWorldMatrix(Transform* transform, Matrix4x4f* out) = 0;
    // Its inverse, bottom row (0, 0, 0, 1).
    virtual void GetWorldToLocalMatrix(Transform* transform, Matrix4x4f* out) = 0;
};

// Null removes the interface: matrix-based bounds queries then answer "no bounds".
void SetTransformMatrixProvider(TransformMatrixProvider* queries);
TransformMatrixProvider* GetTransformMatrixProvider();
