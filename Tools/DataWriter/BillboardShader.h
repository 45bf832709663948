// The billboard shader "Kavri/Billboard": camera-facing cards built from the billboard vertices
// (Runtime/Effects/BillboardShaderSource.h), the atlas image facing the view, cut out where the
// atlas is clear, depth tested and written and seen from either side. GLSL for OpenGL core and ES
// and a Vulkan form (VulkanShaders/Billboard.vert with the blit copy's fragment stage).
#pragma once

#include "Tools/DataWriter/ShaderData.h"

inline constexpr char kBillboardShaderName[] = "Kavri/Billboard";

ShaderFileData MakeBillboardShaderData();
