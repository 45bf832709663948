// The default sprite shader "Sprites/Default": the sprite's "_MainTex" tinted by the vertex colour
// (the renderer's colour, written with the flips into the vertices) and by "_RendererColor",
// its positions mirrored by "_Flip", blended over what is behind and depth tested without writing
// depth; and the masks' shader. GLSL for OpenGL core and ES and a Vulkan form (VulkanSpriteShaders/).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

#include <vector>

inline constexpr char kSpritesDefaultShaderName[] = "Sprites/Default";

ShaderFileData MakeSpritesDefaultShaderData();

// The sprite masks' shader "Sprites/Mask": texels below "_Cutoff" in alpha are left out and nothing
// but the stencil is written.
inline constexpr char kSpritesMaskShaderName[] = "Sprites/Mask";
ShaderFileData MakeSpritesMaskShaderData();
// The masks' GLSL vertex stage: positions placed by the object and view-projection matrices and
// the first texture coordinate (the unlit texture shader draws with it too).
extern const char kSpritesMaskVertexGLSL[];
