#version 450
#extension GL_GOOGLE_include_directive : require
#define POINT 1
#define SHADOWS_CUBE 1
#define PREPASS 1
#include "DeferredLight.glsl"
