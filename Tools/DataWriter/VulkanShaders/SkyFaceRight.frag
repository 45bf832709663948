#version 450
#extension GL_GOOGLE_include_directive : require
#define FACE_COLOR _RightColor
#include "SkyFace.glsl"
