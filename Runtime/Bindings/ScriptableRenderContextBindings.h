// The internal calls of KavriEngine.Experimental.Rendering.ScriptableRenderContext: each receives
// the managed struct, whose one field is the native context (a context of null records nothing).
// A null camera raises the null-object exception and a null command buffer (or one whose native
// buffer was released) the null-reference exception "GetRef", before anything is recorded.
#pragma once

#include <cstdint>

typedef struct _MonoArray MonoArray;
typedef struct _MonoObject MonoObject;
class ScriptableRenderContext;
struct DrawRendererSettings;
struct DrawShadowsRecord;
struct FilterSettings;
struct ManagedRenderTargetIdentifier;
struct RenderStateBlock;
struct ScriptableCullResults;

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

// DrawRenderers: renderers is the managed FilterResults, whose one field is the native cull. The
// state map's count is capped at the array's length (a null array: no overrides).
void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_Internal(ScriptableRenderContext* const* self, ScriptableCullResults* const* renderers,
    const DrawRendererSettings* settings, const FilterSettings* filter);
void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ScriptableRenderContext* const* self,
    ScriptableCullResults* const* renderers, const DrawRendererSettings* settings, const FilterSettings* filter, const RenderStateBlock* block);
void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateMap_Internal(ScriptableRenderContext* const* self,
    ScriptableCullResults* const* renderers, const DrawRendererSettings* settings, const FilterSettings* filter, MonoArray* stateMap,
    int32_t count);
// The managed DrawShadowsSettings is the record as the context keeps it.
void ScriptableRenderContext_DrawShadows_Internal(ScriptableRenderContext* const* self, const DrawShadowsRecord* settings);

// Render passes: a null array element reaches the context as a missing attachment; more than 8
// attachments are refused by the context with its message.
void ScriptableRenderContext_BeginRenderPassInternal(ScriptableRenderContext* context, int32_t width, int32_t height, int32_t sampleCount,
    MonoArray* colors, MonoObject* depth);
void ScriptableRenderContext_BeginSubPassInternal(ScriptableRenderContext* context, MonoArray* colors, MonoArray* inputs, bool readOnlyDepth);
void ScriptableRenderContext_EndRenderPassInternal(ScriptableRenderContext* context);

// KavriEngine.Experimental.Rendering.RenderPassAttachment (group RenderPassAttachment).
void RegisterRenderPassAttachmentBindings();
void RenderPassAttachment_Internal_CreateAttachment(MonoObject* self);
int32_t RenderPassAttachment_get_loadAction(MonoObject* self);
void RenderPassAttachment_set_loadAction(MonoObject* self, int32_t value);
int32_t RenderPassAttachment_get_storeAction(MonoObject* self);
void RenderPassAttachment_set_storeAction(MonoObject* self, int32_t value);
int32_t RenderPassAttachment_get_format(MonoObject* self);
void RenderPassAttachment_set_format(MonoObject* self, int32_t value);
void RenderPassAttachment_INTERNAL_get_clearColor(MonoObject* self, float* value);
void RenderPassAttachment_INTERNAL_set_clearColor(MonoObject* self, const float* value);
float RenderPassAttachment_get_clearDepth(MonoObject* self);
void RenderPassAttachment_set_clearDepth(MonoObject* self, float value);
uint32_t RenderPassAttachment_get_clearStencil(MonoObject* self);
void RenderPassAttachment_set_clearStencil(MonoObject* self, uint32_t value);
// Where the attachment loads from and stores to, and where it resolves to, as scripts' target
// identifiers (the managed struct's seven words).
void RenderPassAttachment_INTERNAL_get_loadStoreTarget(MonoObject* self, ManagedRenderTargetIdentifier* value);
void RenderPassAttachment_INTERNAL_set_loadStoreTarget(MonoObject* self, const ManagedRenderTargetIdentifier* value);
void RenderPassAttachment_INTERNAL_get_resolveTarget(MonoObject* self, ManagedRenderTargetIdentifier* value);
void RenderPassAttachment_INTERNAL_set_resolveTarget(MonoObject* self, const ManagedRenderTargetIdentifier* value);
