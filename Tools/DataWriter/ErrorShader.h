// The built-in error shader of the default resource file ("Internal-ErrorShader", parsed name
// "Hidden/Kavri/ErrorShader"): one pass drawing every mesh in solid magenta through the object's
// world matrix and the camera's view-projection, depth-tested and written, both faces drawn, so
// a shader that cannot run stands out; GLSL for the OpenGL core and ES renderers and its Vulkan
// form.
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <string>

// The colour every pixel the error shader draws gets.
extern const float kErrorShaderColor[4];

// The one-text GLSL program ("#version 330" for core, "#version 300 es" for ES).
std::string MakeErrorShaderProgram(bool es);
// The parsed form: the "_Color" property of the simple form and the one pass.
SerializedShader MakeErrorShaderParsedForm();
// The Shader object with its GL core, ES and Vulkan program tables.
ShaderFileData MakeErrorShaderData();
