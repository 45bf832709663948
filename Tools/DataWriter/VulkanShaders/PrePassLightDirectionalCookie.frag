#version 450
#extension GL_GOOGLE_include_directive : require
#define DIRECTIONAL_COOKIE 1
#define PREPASS 1
#define ENCODE_LDR 1
#include "DeferredLight.glsl"
