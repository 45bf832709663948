// The internal calls of KavriEngine.Experimental.Rendering.ShaderPassName and DrawRendererSettings:
// a pass name's shader tag id, and the sort values of a camera. A null camera raises.
#pragma once

#include <cstdint>

typedef struct _MonoObject MonoObject;
struct ScriptingStringObject;

int32_t ShaderPassName_Init(ScriptingStringObject* name);
// Writes the sort fields only (the managed sort settings record, the settings' first fields).
void DrawRendererSettings_InitializeSortSettings(MonoObject* camera, void* sortSettings);

// Registered with the scriptable render context's group.
void RegisterDrawRendererBindings();
