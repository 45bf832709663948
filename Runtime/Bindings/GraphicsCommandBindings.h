// KavriEngine.Graphics' calls that act on the device at once and take compute buffers or command
// buffers: the random write targets, the procedural draws and running a command buffer now.
#pragma once

#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Run by the CommandBuffer group's registrar (CommandBufferBindings.h).
void RegisterGraphicsCommandBindings();

void Graphics_ClearRandomWriteTargets();
// The index checks first ("index must be positive", then the device's limit), then the buffer
// ("GetRef"); the counter is reset unless preserved; the device binds the device buffer.
void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer, bool preserveCounterValue);
void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount);
// A null or released buffer logs "Graphics.DrawProceduralIndirect with null buffer" and draws nothing.
void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* arguments, int32_t argumentOffset);
// A null or released command buffer raises ArgumentNullException "buffer"; queue type 3.
void Graphics_ExecuteCommandBuffer(MonoObject* buffer);
void Graphics_ExecuteCommandBufferAsync(MonoObject* buffer, int32_t queueType);
