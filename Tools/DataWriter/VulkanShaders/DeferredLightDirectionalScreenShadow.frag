#version 450
#extension GL_GOOGLE_include_directive : require
#define DIRECTIONAL 1
#define SHADOWS_SCREEN 1
#include "DeferredLight.glsl"
