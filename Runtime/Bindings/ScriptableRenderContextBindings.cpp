// The render context's internal calls: each records one command on the native context.
#include "Runtime/Bindings/ScriptableRenderContextBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstring>

namespace
{
ScriptableRenderContext* ContextOf(ScriptableRenderContext* const* self)
{
    return self != nullptr ? *self : nullptr;
}

RenderingCommandBuffer& CommandBufferOrRaise(MonoObject* commandBuffer)
{
    RenderingCommandBuffer* buffer = nullptr;
    if (commandBuffer != nullptr)
        std::memcpy(&buffer, reinterpret_cast<uint8_t*>(commandBuffer) + kManagedFirstFieldOffset, sizeof(buffer));
    if (buffer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *buffer;
}

template<void (ScriptableRenderContext::*Record)(Camera*)>
void RecordCameraCommand(ScriptableRenderContext* const* self, MonoObject* camera)
{
    Camera& native = *NativeOrRaise<Camera>(camera);
    if (ScriptableRenderContext* context = ContextOf(self))
        (context->*Record)(&native);
}
}

void ScriptableRenderContext_Submit_Internal(ScriptableRenderContext* const* self)
{
    if (ScriptableRenderContext* context = ContextOf(self))
        context->Submit();
}

void ScriptableRenderContext_DrawSkybox_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::DrawSkybox>(self, camera);
}

void ScriptableRenderContext_SetupCameraProperties_Internal(ScriptableRenderContext* const* self, MonoObject* camera, bool stereoSetup)
{
    Camera& native = *NativeOrRaise<Camera>(camera);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->SetupCameraProperties(&native, stereoSetup);
}

void ScriptableRenderContext_StereoEndRender_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StereoEndRender>(self, camera);
}

void ScriptableRenderContext_StartMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StartMultiEye>(self, camera);
}

void ScriptableRenderContext_StopMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StopMultiEye>(self, camera);
}

void ScriptableRenderContext_ExecuteCommandBuffer_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer)
{
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(commandBuffer);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->ExecuteCommandBuffer(buffer);
}

void ScriptableRenderContext_ExecuteCommandBufferAsync_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer, int32_t queueType)
{
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(commandBuffer);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->ExecuteCommandBufferAsync(buffer, queueType);
}

namespace
{
const char* const kScriptableRenderContextNames[] = {
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::Submit_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::DrawSkybox_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::SetupCameraProperties_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StereoEndRender_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StartMultiEye_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StopMultiEye_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBufferAsync_Internal",
    nullptr,
};
const void* const kScriptableRenderContextFunctions[] = {
    reinterpret_cast<const void*>(&ScriptableRenderContext_Submit_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_DrawSkybox_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_SetupCameraProperties_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StereoEndRender_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StartMultiEye_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StopMultiEye_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_ExecuteCommandBuffer_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_ExecuteCommandBufferAsync_Internal),
};
static_assert(sizeof(kScriptableRenderContextNames) / sizeof(kScriptableRenderContextNames[0])
    == sizeof(kScriptableRenderContextFunctions) / sizeof(kScriptableRenderContextFunctions[0]) + 1);
}

void RegisterScriptableRenderContextBindings()
{
    RegisterBindingTable(kScriptableRenderContextNames, kScriptableRenderContextFunctions);
}
