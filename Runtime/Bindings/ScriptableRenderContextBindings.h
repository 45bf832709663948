// The internal calls of KavriEngine.Experimental.Rendering.ScriptableRenderContext: each receives
// the managed struct, whose one field is the native context (a context of null records nothing).
// A null camera raises the null-object exception and a null command buffer (or one whose native
// buffer was released) the null-reference exception "GetRef", before anything is recorded.
#pragma once

#include <cstdint>

typedef struct _MonoObject MonoObject;
class ScriptableRenderContext;

// Registered by the ScriptableRenderContext group's registrar (ScriptableCullingBindings.cpp).
void RegisterScriptableRenderContextBindings();

void ScriptableRenderContext_Submit_Internal(ScriptableRenderContext* const* self);
void ScriptableRenderContext_DrawSkybox_Internal(ScriptableRenderContext* const* self, MonoObject* camera);
void ScriptableRenderContext_SetupCameraProperties_Internal(ScriptableRenderContext* const* self, MonoObject* camera, bool stereoSetup);
void ScriptableRenderContext_StereoEndRender_Internal(ScriptableRenderContext* const* self, MonoObject* camera);
void ScriptableRenderContext_StartMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera);
void ScriptableRenderContext_StopMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera);
void ScriptableRenderContext_ExecuteCommandBuffer_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer);
void ScriptableRenderContext_ExecuteCommandBufferAsync_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer, int32_t queueType);
