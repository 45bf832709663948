#version 450
#extension GL_GOOGLE_include_directive : require
#define SPOT 1
#define SHADOWS_DEPTH 1
#define SHADOWS_SOFT 1
#include "DeferredLight.glsl"
