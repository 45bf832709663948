#version 450
#extension GL_GOOGLE_include_directive : require
#define SPOT 1
#include "DeferredLight.glsl"
