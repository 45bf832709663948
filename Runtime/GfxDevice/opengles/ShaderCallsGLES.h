// The call layer's shader and program wrappers: compile, check, link, detach and delete, with the
// driver's info logs printed on failure, and the sampler-type queries reflection needs.
#pragma once

#include "Runtime/GfxDevice/opengles/CallLayerGLES.h"

// Stage kinds: 0 vertex, 1 tessellation control, 2 tessellation evaluation, 3 geometry,
// 4 fragment, 5 compute.
enum ShaderStageKindGLES : int32_t
{
    kGLShaderVertex = 0,
    kGLShaderTessControl,
    kGLShaderTessEvaluation,
    kGLShaderGeometry,
    kGLShaderFragment,
    kGLShaderCompute,
};

// Creates the shader, sets its one source string and compiles it; the status is not tested here.
GLuint CompileShader(CallLayerGLES& api, int32_t kind, const char* source);
// False (after printing the info log, or reporting that there is none) deletes the shader and
// sets the name to -1.
bool CheckShaderCompiled(CallLayerGLES& api, GLuint* shader, int32_t instanceID);
// Attaches the non-zero names in the order given.
GLuint CreateProgramWithShaders(CallLayerGLES& api, GLuint vertex, GLuint tessControl, GLuint tessEvaluation, GLuint geometry, GLuint fragment);
void LinkProgram(CallLayerGLES& api, GLuint program);
// False (after reporting the link log) deletes the program and sets the name to -1.
bool CheckProgramLinked(CallLayerGLES& api, GLuint* program);
void DetachShaders(CallLayerGLES& api, GLuint program, const GLuint* shaders, int count);
void DeleteShader(CallLayerGLES& api, GLuint* shader);
// Unbinds the program first when it is the current one.
void DeleteProgram(CallLayerGLES& api, GLuint* program);

// The texture dimension a sampler type reads (2 2D, 3 3D, 4 cube, 5 2D array, 6 cube array,
// 7 buffer), -1 for a type that is no sampler.
int32_t GetSamplerDimension(GLenum type);
bool IsMultisampleSampler(GLenum type);
