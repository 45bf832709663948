// The matrix stacks and the immediate-mode save and restore of the device matrices.
#include "Runtime/GfxDevice/MatrixStack.h"

#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

// Keeps a fixed array of matrices with a depth that starts at 1, so there is a top entry, at index
// depth minus 1, to read or change even before the first push. Pushes beyond the array and pops of
// the last entry log an error and change nothing. Three shared stacks, indexed by kind, hold the
// device's world, view and projection matrices between PushDeviceMatrices and PopDeviceMatrices,
// which must be called in pairs for the depths to return to where they were.
void MatrixStack::Reset()
{
    m_Depth = 1;
    m_Matrices[0] = Matrix4x4f::identity;
}

void MatrixStack::Push()
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth] = m_Matrices[m_Depth - 1];
    ++m_Depth;
}

void MatrixStack::Push(const Matrix4x4f& matrix)
{
    if (m_Depth >= kStackDepth)
    {
        ErrorString("Matrix stack full depth reached");
        return;
    }
    m_Matrices[m_Depth - 1] = matrix;
    ++m_Depth;
}

void MatrixStack::Pop()
{
    if (m_Depth <= 1)
    {
        ErrorString("Matrix stack empty");
        return;
    }
    --m_Depth;
}

// Multiplies on the right, top times matrix, and builds the result in a local so the top entry is
// not overwritten while it is still being read.
void MatrixStack::MultMatrix(const Matrix4x4f& matrix)
{
    Matrix4x4f product;
    MultiplyMatrices4x4Scalar(m_Matrices[m_Depth - 1], matrix, product);
    m_Matrices[m_Depth - 1] = product;
}

static MatrixStack s_MatrixStacks[3];

MatrixStack& GetMatrixStack(MatrixStackKind kind)
{
    return s_MatrixStacks[kind];
}

void ResetMatrixStacks()
{
    for (MatrixStack& stack : s_MatrixStacks)
        stack.Reset();
}

static void ResetMatrixStacksCallback(void*)
{
    ResetMatrixStacks();
}

static RegisterRuntimeInitializeAndCleanup s_MatrixStacksRegistration(ResetMatrixStacksCallback, nullptr, 0);

void PushDeviceMatrices(GfxDevice& device)
{
    s_MatrixStacks[kMatrixStackWorld].Push(device.GetWorldMatrix());
    s_MatrixStacks[kMatrixStackView].Push(device.GetViewMatrix());
    s_MatrixStacks[kMatrixStackProjection].Push(device.GetProjectionMatrix());
}

void PopDeviceMatrices(GfxDevice& device)
{
    for (MatrixStack& stack : s_MatrixStacks)
        stack.Pop();
    device.SetProjectionMatrix(s_MatrixStacks[kMatrixStackProjection].GetMatrix());
    device.SetViewMatrix(s_MatrixStacks[kMatrixStackView].GetMatrix());
    device.SetWorldMatrix(s_MatrixStacks[kMatrixStackWorld].GetMatrix());
}
