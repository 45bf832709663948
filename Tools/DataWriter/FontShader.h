// The built-in font shader "Font.shader" ("Kavri/Font"): the vertex colour with its alpha times
// the glyph coverage of "_MainTex" (the font texture's alpha), blended over what is behind,
// without depth writes or culling. GLSL for OpenGL core and ES and a Vulkan form
// (VulkanFontShaders/).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

inline constexpr char kFontShaderName[] = "Kavri/Font";

ShaderFileData MakeFontShaderData();
