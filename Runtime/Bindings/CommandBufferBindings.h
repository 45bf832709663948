// The internal calls of KavriEngine.Rendering.CommandBuffer: the buffer's life, name and size, and
// the recording of the commands that need no engine objects (global values and arrays, viewport,
// clears, matrices, depth bias, temporary render textures, keywords, plug-in events). The native
// buffer's pointer is the managed object's first field. KavriEngine.Graphics' execution of a
// buffer at once is in GraphicsCommandBindings.h.
#pragma once

#include "Runtime/Utilities/BuildInfo.h"

#include <cstdint>

typedef struct _MonoObject MonoObject;
typedef struct _MonoArray MonoArray;
struct ScriptingStringObject;
typedef ScriptingStringObject* ScriptingStringPtr;

class GpuFence;
class RenderingCommandBuffer;
struct RenderTextureDesc;
struct TextureIdentifier;

// KavriEngine.Rendering.RenderTargetIdentifier as the managed struct lays it out (sequential, the
// platform's alignment): the commands copy only the first three words; the size is the stride of
// a managed array of them.
struct ManagedRenderTargetIdentifier
{
    int32_t type;
    int32_t nameID;
    int32_t instanceID;
    void* bufferPointer;
    int32_t mipLevel;
    int32_t cubeFace;
    int32_t depthSlice;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(ManagedRenderTargetIdentifier) == 28, "the managed identifier is seven words");
#endif

// The three words a command takes from a managed identifier; a null pointer gives the empty one.
TextureIdentifier TextureIdentifierOfManaged(const ManagedRenderTargetIdentifier* identifier);

// The registrar of the core table's CommandBuffer group (installed by static registration); it also
// runs the Graphics calls of GraphicsCommandBindings.h.
void RegisterCommandBufferBindings();

// The native buffer behind a managed command buffer: null for a null object or a released one.
RenderingCommandBuffer* CommandBufferOfManaged(MonoObject* managed);

void CommandBuffer_InitBuffer(MonoObject* self);
void CommandBuffer_ReleaseBuffer(MonoObject* self);
void CommandBuffer_Clear(MonoObject* self);
int32_t CommandBuffer_get_sizeInBytes(MonoObject* self);
ScriptingStringPtr CommandBuffer_get_name(MonoObject* self);
void CommandBuffer_set_name(MonoObject* self, ScriptingStringPtr name);
void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t nameID, float value);
void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int32_t nameID, const float* value);
void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int32_t nameID, const float* value);
// The same vector command as SetGlobalVector.
void CommandBuffer_INTERNAL_CALL_SetGlobalColor(MonoObject* self, int32_t nameID, const float* value);
// A null array raises the argument-null exception, an empty one "Zero-sized array is not allowed.",
// both before the buffer is looked at.
void CommandBuffer_SetGlobalFloatArray(MonoObject* self, int32_t nameID, MonoArray* values);
void CommandBuffer_SetGlobalVectorArray(MonoObject* self, int32_t nameID, MonoArray* values);
void CommandBuffer_SetGlobalMatrixArray(MonoObject* self, int32_t nameID, MonoArray* values);
// Generic lists: the list's items up to its size.
void CommandBuffer_SetGlobalFloatArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values);
void CommandBuffer_SetGlobalVectorArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values);
void CommandBuffer_SetGlobalMatrixArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values);
void CommandBuffer_INTERNAL_CALL_SetViewport(MonoObject* self, const float* rect);
// Flags: 1 colour, 6 depth with stencil.
void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, bool clearDepth, bool clearColor, const float* color, float depth);
void CommandBuffer_SetGlobalDepthBias(MonoObject* self, float bias, float slopeBias);
void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
    int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memoryless, bool useDynamicScale);
// A texture array of the given slices; depth bits map as for GetTemporaryRT.
void CommandBuffer_GetTemporaryRTArray(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthBuffer,
    int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, bool useDynamicScale);
// The script's descriptor as it is.
void CommandBuffer_INTERNAL_CALL_GetTemporaryRT(MonoObject* self, int32_t nameID, const RenderTextureDesc* desc, int32_t filter);
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameID);
void CommandBuffer_INTERNAL_CALL_SetViewMatrix(MonoObject* self, const float* view);
void CommandBuffer_INTERNAL_CALL_SetProjectionMatrix(MonoObject* self, const float* projection);
void CommandBuffer_INTERNAL_CALL_SetViewProjectionMatrices(MonoObject* self, const float* view, const float* projection);
void CommandBuffer_EnableShaderKeyword(MonoObject* self, ScriptingStringPtr keyword);
void CommandBuffer_DisableShaderKeyword(MonoObject* self, ScriptingStringPtr keyword);
void CommandBuffer_ClearRandomWriteTargets(MonoObject* self);
// The buffer's id, 0 for a null or released one.
void CommandBuffer_SetGlobalBuffer(MonoObject* self, int32_t nameID, MonoObject* buffer);
// Both native buffers as they are (null allowed).
void CommandBuffer_CopyCounterValue(MonoObject* self, MonoObject* source, MonoObject* destination, int32_t destinationOffset);
// The index is checked against the device's random write targets, then the buffer (null raises).
// Draws whose arguments are read from a compute buffer: a null or released one raises the
// null-reference exception "GetRef" before anything is recorded.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect(MonoObject* self, const float* matrix, MonoObject* material, int32_t pass,
    int32_t topology, MonoObject* arguments, int32_t argumentOffset, MonoObject* properties);
void CommandBuffer_Internal_DrawMeshInstancedIndirect(MonoObject* self, MonoObject* mesh, int32_t submesh, MonoObject* material, int32_t pass,
    MonoObject* arguments, int32_t argumentOffset, MonoObject* properties);
// Compute commands: a null or unbound compute shader raises the null-reference exception
// "computeShader is null" before anything else; arrays pass their length (0 for null).
void CommandBuffer_SetComputeFloatParam(MonoObject* self, MonoObject* shader, int32_t nameID, float value);
void CommandBuffer_SetComputeIntParam(MonoObject* self, MonoObject* shader, int32_t nameID, int32_t value);
void CommandBuffer_INTERNAL_CALL_SetComputeVectorParam(MonoObject* self, MonoObject* shader, int32_t nameID, const float* value);
void CommandBuffer_INTERNAL_CALL_SetComputeMatrixParam(MonoObject* self, MonoObject* shader, int32_t nameID, const float* value);
void CommandBuffer_SetComputeVectorArrayParam(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values);
void CommandBuffer_SetComputeMatrixArrayParam(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values);
void CommandBuffer_Internal_SetComputeFloats(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values);
void CommandBuffer_Internal_SetComputeInts(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values);
// The buffer (null or released: "GetRef") is reduced to its device buffer.
void CommandBuffer_SetComputeBufferParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameID, MonoObject* buffer);
// A negative kernel index raises "kernelIndex is negative".
void CommandBuffer_Internal_DispatchCompute(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t x, int32_t y, int32_t z);
void CommandBuffer_Internal_DispatchComputeIndirect(MonoObject* self, MonoObject* shader, int32_t kernel, MonoObject* arguments,
    int32_t argumentOffset);
void CommandBuffer_SetRandomWriteTarget_Buffer(MonoObject* self, int32_t index, MonoObject* buffer, bool preserveCounterValue);
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int32_t eventID);
void CommandBuffer_IssuePluginEventAndDataInternal(MonoObject* self, void* callback, int32_t eventID, void* data);
void CommandBuffer_IssuePluginCustomBlitInternal(MonoObject* self, void* callback, uint32_t command, const ManagedRenderTargetIdentifier* source,
    const ManagedRenderTargetIdentifier* destination, uint32_t commandParam, uint32_t commandFlags);
// The texture is recorded by its device texture id (0 for null).
void CommandBuffer_IssuePluginCustomTextureUpdateInternal(MonoObject* self, void* callback, MonoObject* texture, uint32_t userData);
// Fences come from the GPU fence pool (null without one); a null or released buffer records nothing
// and raises nothing, and creation still hands out the fence.
void CommandBuffer_INTERNAL_CALL_CreateGPUFence_Internal(MonoObject* self, int32_t stage, GpuFence** outFence);
void CommandBuffer_WaitOnGPUFence_Internal(MonoObject* self, GpuFence* fence, int32_t stage);
// Engine objects are recorded by instance id (0 for null or unbound); a null mesh or renderer raises
// the null-reference exception "mesh is null" or "renderer is null" before the buffer is looked at.
void CommandBuffer_INTERNAL_CALL_Internal_DrawMesh(MonoObject* self, MonoObject* mesh, const float* matrix, MonoObject* material, int32_t submesh,
    int32_t pass, MonoObject* properties);
void CommandBuffer_Internal_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t submesh, int32_t pass);
void CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural(MonoObject* self, const float* matrix, MonoObject* material, int32_t pass,
    int32_t topology, int32_t vertexCount, int32_t instanceCount, MonoObject* properties);
// Null matrices raise the argument-null exception, a count outside 0..length the argument one.
void CommandBuffer_Internal_DrawMeshInstanced(MonoObject* self, MonoObject* mesh, int32_t submesh, MonoObject* material, int32_t pass,
    MonoArray* matrices, int32_t count, MonoObject* properties);
void CommandBuffer_Internal_GenerateMips(MonoObject* self, MonoObject* texture);
void CommandBuffer_BeginSample(MonoObject* self, ScriptingStringPtr name);
void CommandBuffer_EndSample(MonoObject* self, ScriptingStringPtr name);
// Commands naming render targets and textures by managed identifier (read through the pointer).
void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const ManagedRenderTargetIdentifier* target, int32_t mipLevel, int32_t cubeFace,
    int32_t depthSlice);
void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const ManagedRenderTargetIdentifier* color, const ManagedRenderTargetIdentifier* depth,
    int32_t mipLevel, int32_t cubeFace, int32_t depthSlice);
// 1 to 8 colour identifiers, else "Invalid color buffer count for SetRenderTarget" is logged and
// nothing is recorded (a released buffer then raises nothing either).
void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors, const ManagedRenderTargetIdentifier* depth);
// The index is checked against the device's random write targets.
void CommandBuffer_SetRandomWriteTarget_Texture(MonoObject* self, int32_t index, const ManagedRenderTargetIdentifier* target);
void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t nameID, const ManagedRenderTargetIdentifier* texture);
void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, const ManagedRenderTargetIdentifier* shadowmap, int32_t mode);
void CommandBuffer_Internal_SetComputeTextureParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameID,
    const ManagedRenderTargetIdentifier* texture);
void CommandBuffer_CopyTexture_Internal(MonoObject* self, const ManagedRenderTargetIdentifier* source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, const ManagedRenderTargetIdentifier* destination,
    int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode);
// The material by instance id (0 for none: the engine's copy); the texture form's source is the
// texture's own identifier.
void CommandBuffer_INTERNAL_CALL_Blit_Identifier(MonoObject* self, const ManagedRenderTargetIdentifier* source,
    const ManagedRenderTargetIdentifier* destination, MonoObject* material, int32_t pass, const float* scale, const float* offset);
void CommandBuffer_INTERNAL_CALL_Blit_Texture(MonoObject* self, MonoObject* source, const ManagedRenderTargetIdentifier* destination,
    MonoObject* material, int32_t pass, const float* scale, const float* offset);
