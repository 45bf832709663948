// MatrixStack: the small fixed-depth stack that saves and restores the device matrices for the
// immediate-mode drawing API, and the three process-wide stacks it uses.
#pragma once

#include "Runtime/Math/Matrix4x4.h"

class MatrixStack
{
public:
    static constexpr int kStackDepth = 16;

    MatrixStack() { Reset(); }

    void Reset();
    // Duplicates the top; "Matrix stack full depth reached" and no change at full depth.
    void Push();
    // Stores the matrix into the current top entry, then deepens the stack; the new top entry is
    // left as it was, and a later Pop makes the stored matrix the top again.
    void Push(const Matrix4x4f& matrix);
    // "Matrix stack empty" and no change at depth 1.
    void Pop();
    void SetMatrix(const Matrix4x4f& matrix) { m_Matrices[m_Depth - 1] = matrix; }
    void SetIdentity() { m_Matrices[m_Depth - 1] = Matrix4x4f::identity; }
    void MultMatrix(const Matrix4x4f& matrix);
    const Matrix4x4f& GetMatrix() const { return m_Matrices[m_Depth - 1]; }
    const Matrix4x4f& GetMatrix(int index) const { return m_Matrices[index]; }
    int GetDepth() const { return m_Depth; }

private:
    Matrix4x4f m_Matrices[kStackDepth];
    int m_Depth;
};

enum MatrixStackKind
{
    kMatrixStackWorld = 0,
    kMatrixStackView = 1,
    kMatrixStackProjection = 2,
};

MatrixStack& GetMatrixStack(MatrixStackKind kind);
void ResetMatrixStacks();

class GfxDevice;
// Pushes the device's world, view and projection matrices onto the three stacks.
void PushDeviceMatrices(GfxDevice& device);
// Pops the three stacks and sets the projection, the view (which resets the world) and the world.
void PopDeviceMatrices(GfxDevice& device);
