#version 450
#extension GL_GOOGLE_include_directive : require
#define KAVRI_HDR_ON 1
#include "LitPrePassFinal.glsl"
