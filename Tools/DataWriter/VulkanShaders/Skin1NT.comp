#version 450
#extension GL_GOOGLE_include_directive : require
// The built-in skinning kernel for 1 bone a vertex, with normals, with tangents.
#define SKIN_BONES 1
#define SKIN_NORMALS 1
#define SKIN_TANGENTS 1
#include "SkinningKernel.glsl"
