#version 450
#extension GL_GOOGLE_include_directive : require
#define WRITE_DEPTH 1
#include "CameraMotion.glsl"
