// The default sprite shader "Sprites/Default": the sprite's "_MainTex" tinted by "_RendererColor",
// its positions mirrored by "_Flip", blended over what is behind and depth tested without writing
// depth. GLSL for OpenGL core and ES and a Vulkan form (VulkanSpriteShaders/).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <vector>

inline constexpr char kSpritesDefaultShaderName[] = "Sprites/Default";

ShaderFileData MakeSpritesDefaultShaderData();
