// The engine side of the scriptable render pipeline: each render builds a render context on the
// stack and hands it, with the cameras and the graphics settings' pipeline asset, to the managed
// "DoRenderLoop_Internal" of the render pipeline manager; the asset's managed getters answer the
// default material and shader queries. Installed into the graphics seam at start-up.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"

#include <cstdint>

typedef struct _MonoArray MonoArray;
typedef struct _MonoObject MonoObject;
class Object;
class ScriptableRenderContext;
struct ScriptableCullResults;

// Builds a context, invokes the pipeline, clears every camera's intermediate renderers and
// destroys the context (dropping what was recorded and not submitted).
void RenderWithScriptableRenderPipelineThroughRuntime(const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData);
// Null, without calling anything, when no scripting runtime is present; otherwise the last cull
// the pipeline made through the context, or null.
ScriptableCullResults* InvokeRenderPipeline(const dynamic_array<Camera*>& cameras, ScriptableRenderContext& context, ScriptableRenderCallback callback,
    void* userData);
// One managed Camera wrapper per camera, in list order.
MonoArray* MakeManagedCameraArray(const dynamic_array<Camera*>& cameras);
bool IsScriptableRenderPipelineActiveThroughRuntime();
// The native object of what the asset's instance method of that name (declared on its class or a
// base, no arguments) returns; null without an asset, a method or a live native result.
Object* InvokeRenderPipelineGetter(const char* methodName);
Material* GetDefaultMaterialFromRenderPipelineAsset(DefaultMaterialKind kind);
Shader* GetDefaultShaderFromRenderPipelineAsset();
// Clears every camera's intermediate renderers; the argument is ignored.
void ClearAllIntermediateRenderersCallback(void* ignored);
// The default 2D material's instance id from the pipeline asset, 0 for none.
int32_t Default2DMaterialInstanceID();
// Installs the functions above into the graphics seam and the graphics settings' default sprite
// material query (done at start-up).
void InstallScriptableRenderPipelineEntry();
