// KavriEngine.Graphics' calls that act on the device at once and take compute buffers or command
// buffers: the random write targets, the procedural draws and running a command buffer now.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

class AABB;
class GPUFence;

// Run by the CommandBuffer group's registrar (CommandBufferBindings.h).
void RegisterGraphicsCommandBindings();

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
void Graphics_INTERNAL_CALL_Internal_CreateGPUFence(int32_t stage, GPUFence** outFence);
// A null fence does nothing; else the device waits on it before the stage.
void Graphics_WaitOnGPUFence_Internal(GPUFence* fence, int32_t stage);
