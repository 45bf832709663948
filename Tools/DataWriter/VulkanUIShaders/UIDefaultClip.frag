#version 450
#extension GL_GOOGLE_include_directive : require
#define KAVRI_UI_CLIP_RECT 1
#include "UIDefault.glsl"
