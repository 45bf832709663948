// The unlit texture shader "Kavri/UnlitTexture": the main texture as it is, opaque (depth tested
// and written), for meshes placed by their renderer (a quad showing a movie, say). GLSL for OpenGL
// core and ES and a Vulkan form (stages shared with the sprite mask and the blit copy).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

inline constexpr char kUnlitTextureShaderName[] = "Kavri/UnlitTexture";

ShaderFileData MakeUnlitTextureShaderData();
