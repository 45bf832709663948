// KavriEngine.Graphics on the calling thread's device: random write targets, procedural draws and
// command buffers run at once on the global pass state.
#include "Runtime/Bindings/GraphicsCommandBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Materials/Material.h"

namespace
{
void ExecuteNow(MonoObject* managed, int32_t queueType)
{
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    if (buffer == nullptr)
        RaiseArgumentNullException("buffer");
    ExecuteCommandBufferFromScript(*buffer, queueType);
}

// The scene culling mask of the camera's scene; the default mask without a camera or scene.
uint64_t SceneCullingMaskOf(const Camera* camera)
{
    const GameObject* object = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    const Transform* transform = object != nullptr ? object->GetTransform() : nullptr;
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    return scene != nullptr ? scene->GetSceneCullingMask() : kDefaultSceneCullingMask;
}

// A script may release the arguments buffer of a queued indirect draw before any camera draws it.
const bool s_IndirectArgumentsListenerInstalled = ComputeBuffer::GetReleaseListeners().Register(ForgetIndirectMeshArguments);
} // namespace

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer, bool preserveCounterValue)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    const int32_t targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, targets);
    ComputeBuffer& native = ComputeBufferOrRaise(buffer);
    if (!preserveCounterValue)
        native.SetCounterValue(0);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetBuffer(index, native.GetBufferHandle());
}

void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* arguments, int32_t argumentOffset)
{
    const ComputeBuffer* buffer = ComputeBufferOfManaged(arguments);
    if (buffer == nullptr)
    {
        KAVRI_REPORT("Graphics.DrawProceduralIndirect with null buffer", kLogModeError);
        return;
    }
    DrawProceduralIndirect(GfxPrimitiveType(topology), buffer->GetBufferHandle(), uint32_t(argumentOffset));
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(MonoObject* mesh, int32_t submesh, MonoObject* material, const AABB* bounds,
    MonoObject* arguments, int32_t argumentOffset, MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer,
    MonoObject* camera)
{
    (void)s_IndirectArgumentsListenerInstalled;
    GfxBuffer* buffer = ComputeBufferOrRaise(arguments).GetBufferHandle();
    Material* nativeMaterial = NativeOrRaise<Material>(material);
    Mesh* nativeMesh = NativeOrRaise<Mesh>(mesh);
    Object* cameraObject = camera != nullptr ? GetNativeObjectOfWrapper(camera) : nullptr;
    const Camera* nativeCamera = cameraObject != nullptr && cameraObject->Is<Camera>() ? static_cast<const Camera*>(cameraObject) : nullptr;
    AddIndirectMeshIntermediateRenderer(nativeMesh, submesh, nativeMaterial->GetInstanceID(), *bounds, GetMaterialPropertyBlockSheet(properties),
        uint8_t(castShadows), receiveShadows, layer, SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0,
        buffer, uint32_t(argumentOffset));
}

void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    ExecuteNow(buffer, kComputeQueueGraphics);
}

void Graphics_ExecuteCommandBufferAsync(MonoObject* buffer, int32_t queueType)
{
    ExecuteNow(buffer, queueType);
}

void Graphics_INTERNAL_CALL_Internal_CreateGPUFence(int32_t stage, GPUFence** outFence)
{
    GPUFencePool* pool = GetGPUFencePool();
    GPUFence* fence = pool != nullptr ? pool->Allocate() : nullptr;
    if (fence != nullptr)
        if (GfxDevice* device = GetGfxDevice())
            device->CreateGPUFence(fence->GetDeviceFence(), stage);
    *outFence = fence;
}

void Graphics_WaitOnGPUFence_Internal(GPUFence* fence, int32_t stage)
{
    if (fence != nullptr)
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnGPUFence(fence->GetDeviceFence(), stage);
}

namespace
{
#define KAVRI_GRAPHICS_COMMAND_CALLS(X) \
    X(ClearRandomWriteTargets)           \
    X(Internal_SetRandomWriteTargetBuffer) \
    X(DrawProcedural)                    \
    X(DrawProceduralIndirect)            \
    X(INTERNAL_CALL_Internal_DrawMeshInstancedIndirect) \
    X(ExecuteCommandBuffer)              \
    X(ExecuteCommandBufferAsync)         \
    X(INTERNAL_CALL_Internal_CreateGPUFence) \
    X(WaitOnGPUFence_Internal)

#define KAVRI_GRAPHICS_COMMAND_NAME(method) "KavriEngine.Graphics::" #method,
#define KAVRI_GRAPHICS_COMMAND_FUNCTION(method) reinterpret_cast<const void*>(&Graphics_##method),
const char* const kGraphicsCommandNames[] = {KAVRI_GRAPHICS_COMMAND_CALLS(KAVRI_GRAPHICS_COMMAND_NAME) nullptr};
const void* const kGraphicsCommandFunctions[] = {KAVRI_GRAPHICS_COMMAND_CALLS(KAVRI_GRAPHICS_COMMAND_FUNCTION)};
#undef KAVRI_GRAPHICS_COMMAND_NAME
#undef KAVRI_GRAPHICS_COMMAND_FUNCTION
#undef KAVRI_GRAPHICS_COMMAND_CALLS
static_assert(sizeof(kGraphicsCommandNames) / sizeof(kGraphicsCommandNames[0]) == sizeof(kGraphicsCommandFunctions) / sizeof(kGraphicsCommandFunctions[0]) + 1);
} // namespace

void RegisterGraphicsCommandBindings()
{
    RegisterBindingTable(kGraphicsCommandNames, kGraphicsCommandFunctions);
}
