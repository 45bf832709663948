#version 450
#extension GL_GOOGLE_include_directive : require
// The built-in skinning kernel for 4 bones a vertex.
#define SKIN_BONES 4
#define SKIN_NORMALS 0
#define SKIN_TANGENTS 0
#include "SkinningKernel.glsl"
