// The default user-interface shader "UI/Default": the vertex colour times "_MainTex" (white by
// default) plus "_TextureSampleAdd", blended over what is behind, depth tested by the global
// "kavri_GUIZTestMode", with the "KAVRI_UI_CLIP_RECT" variant that draws nothing outside
// "_ClipRect". GLSL for OpenGL core and ES and a Vulkan form (VulkanUIShaders/).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <vector>

inline constexpr char kUIDefaultShaderName[] = "UI/Default";

ShaderFileData MakeUIDefaultShaderData();
// The user-interface shaders the data builder writes into the extra resources.
void AppendUIShaderData(std::vector<ShaderFileData>& shaders);
