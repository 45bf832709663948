// The unlit particle shader "Kavri/Particle": the main texture times the vertex colour, opaque
// (depth tested and written), for vertices already in world space. GLSL for OpenGL core and ES and
// a Vulkan form (VulkanParticleShaders/).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

inline constexpr char kParticleShaderName[] = "Kavri/Particle";

ShaderFileData MakeParticleShaderData();
