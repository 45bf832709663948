// KavriEngine.Graphics' calls that act on the device at once or queue draws with the scene: render
// targets from render buffers, meshes drawn now or queued, the random write targets, the
// procedural draws and running a command buffer now.
#pragma once

#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class AABB;
class GpuFence;
struct Quaternionf;
struct CameraRenderBuffer;
struct Vector3f;

// The record of Graphics.DrawMesh, laid out as the managed one.
struct ScriptDrawMeshArguments
{
    int32_t layer;
    int32_t subMeshIndex;
    Matrix4x4f matrix;
    int32_t castShadows;
    int32_t receiveShadows;
    // The probe anchor Transform's instance id; 0 for none.
    int32_t probeAnchorID;
    uint8_t useLightProbes;
};
static_assert(sizeof(ScriptDrawMeshArguments) == 88, "the managed DrawMesh record");

// Run by the CommandBuffer group's registrar (CommandBufferBindings.h).
void RegisterGraphicsCommandBindings();

// Render buffers (managed RenderBuffer values, read as buffer records) checked first: a refusal is
// an ArgumentException with its message and changes nothing; only the first 8 colour buffers are
// checked and bound. The simple forms take the surfaces' pending load and store actions.
void Graphics_Internal_SetRTSimple(const CameraRenderBuffer* color, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace,
    int32_t depthSlice);
void Graphics_Internal_SetMRTSimple(MonoArray* colors, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
// The action arrays hold RenderBufferLoadAction and RenderBufferStoreAction values; missing ones are 0.
void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
    MonoArray* colorLoadActions, MonoArray* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction);
// The mesh now with the script's last material.SetPass (a mesh without a native one raises the
// null-object exception): from a position and rotation, and from a matrix.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, int32_t subMeshIndex, const Vector3f* position, const Quaternionf* rotation);
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, int32_t subMeshIndex, const Matrix4x4f* matrix);
// A mesh intermediate renderer queued for the camera (0: every camera) with its scene's culling
// mask, the probe anchor, light probes and the property block's copy; nothing without a mesh and a
// material (the managed side refuses them).
void Graphics_Internal_DrawMeshMatrix(const ScriptDrawMeshArguments* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh,
    MonoObject* camera);
// The material, then the mesh (null-object exception); the count is cut to the matrix array.
void Graphics_Internal_DrawMeshInstanced(MonoObject* mesh, int32_t subMeshIndex, MonoObject* material, MonoArray* matrices, int32_t count,
    MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer, MonoObject* camera);
void Graphics_ClearRandomWriteTargets();
// The index checks first ("index must be positive", then the device's limit), then the buffer
// ("GetRef"); the counter is reset unless preserved; the device binds the device buffer.
void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer, bool preserveCounterValue);
void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// A null or released buffer logs "Graphics.DrawProceduralIndirect with null buffer" and draws nothing.
void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* arguments, int32_t argumentOffset);
// The argument buffer first ("GetRef"), then the material and the mesh (null-object exception); the
// draw is queued for the camera (0: every camera) with its scene's culling mask.
void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(MonoObject* mesh, int32_t submesh, MonoObject* material, const AABB* bounds,
    MonoObject* arguments, int32_t argumentOffset, MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer,
    MonoObject* camera);
// A null or released command buffer raises ArgumentNullException "buffer"; queue type 3.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer);
void Graphics_ExecuteCommandBufferAsync(MonoObject* buffer, int32_t queueType);
// A fence from the GPU fence pool inserted by the device after the stage; null without a pool.
void Graphics_INTERNAL_CALL_Internal_CreateGPUFence(int32_t stage, GpuFence** outFence);
// A null fence does nothing; else the device waits on it before the stage.
void Graphics_WaitOnGPUFence_Internal(GpuFence* fence, int32_t stage);
