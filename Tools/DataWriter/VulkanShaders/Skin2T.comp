#version 450
#extension GL_GOOGLE_include_directive : require
// The built-in skinning kernel for 2 bones a vertex, with tangents.
#define SKIN_BONES 2
#define SKIN_NORMALS 0
#define SKIN_TANGENTS 1
#include "SkinningKernel.glsl"
