#version 450
#extension GL_GOOGLE_include_directive : require
#define POINT_COOKIE 1
#include "DeferredLight.glsl"
