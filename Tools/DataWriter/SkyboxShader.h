// The project's own six-sided sky shader: one pass per cube face (+Z, -Z, +X, -X, +Y, -Y, the order
// the sky draws its faces in), each filling its face with a flat colour property. GLSL for OpenGL
// core and ES, and a Vulkan form (VulkanShaders/SkyFace*).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

inline constexpr char kFlatFaceSkyShaderName[] = "Kavri/Skybox/Flat Faces";
// The colour property of each face, in pass order.
extern const char* const kFlatFaceSkyColorNames[6];

// Depth tested against the scene (less or equal), never written, no culling: the sky fills what
// the scene left free.
ShaderFileData MakeFlatFaceSkyShaderData(const char* name = kFlatFaceSkyShaderName);
