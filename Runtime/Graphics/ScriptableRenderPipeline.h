// The engine's questions to the scriptable render pipeline, as a seam: camera rendering and
// reflection-probe rendering hand their cameras to the pipeline named by the graphics settings,
// and the default materials and shader come from its asset. The scripting side installs the
// implementation; without it no pipeline is active and every query gives null.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Camera;
class Material;
class Shader;

// The kinds of default materials a pipeline asset answers, each through its own managed method.
enum DefaultMaterialKind : int32_t
{
    kDefaultMaterial = 0,
    kDefaultParticleMaterial = 1,
    kDefaultLineMaterial = 2,
    kDefaultTerrainMaterial = 3,
    kDefaultUIMaterial = 4,
    kDefaultUIOverdrawMaterial = 5,
    kDefaultUIETC1SupportedMaterial = 6,
    kDefault2DMaterial = 7,
};

typedef void (*ScriptableRenderCallback)(void* userData);

struct ScriptableRenderPipelineFunctions
{
    void (*renderWithPipeline)(const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData);
    bool (*isActive)();
    Material* (*getDefaultMaterial)(DefaultMaterialKind kind);
    Shader* (*getDefaultShader)();
};
// Null removes the implementation.
void SetScriptableRenderPipelineFunctions(const ScriptableRenderPipelineFunctions* functions);

// Renders the cameras through the pipeline; nothing without an implementation.
void RenderWithScriptableRenderPipeline(const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData);
bool IsScriptableRenderPipelineActive();
// Null for a kind above 7, without a pipeline asset or when the asset has no such method.
Material* GetDefaultMaterialFromRenderPipeline(DefaultMaterialKind kind);
Shader* GetDefaultShaderFromRenderPipeline();
