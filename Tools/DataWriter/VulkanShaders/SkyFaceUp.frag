#version 450
#extension GL_GOOGLE_include_directive : require
#define FACE_COLOR _UpColor
#include "SkyFace.glsl"
