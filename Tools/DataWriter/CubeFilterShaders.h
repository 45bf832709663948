// The hidden built-in cube filter shaders: "Hidden/CubeBlend" (mixes "_TexA" and "_TexB" by
// "_value"), "Hidden/CubeBlur" (a weighted disc of "_Radius" texels of size "_Texel" x "_Scale"
// around each direction of level "_Level" of "_MainTex") and "Hidden/CubeCopy" (level "_Level" of
// "_MainTex"). Each draws a full-face quad whose texture coordinate is the cube direction, with
// no depth test, no depth write and no culling; GLSL for the OpenGL core and ES renderers and
// the Vulkan form.
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <string>

// The three names, in the order of the engine's cube filter materials.
extern const char* const kCubeFilterShaderNames[3];

// The one-text GLSL program of the shader ("#version 330" for core, "#version 300 es" for ES);
// empty for an unknown name.
std::string MakeCubeFilterProgram(const char* shaderName, bool es);
// The parsed form: the properties it reads and one full-target pass (its programs are given by
// MakeGLSLShaderData).
SerializedShader MakeCubeFilterParsedShader(const char* shaderName);
// The Shader object with its GL core, ES and Vulkan program tables.
ShaderFileData MakeCubeFilterShaderData(const char* shaderName);
