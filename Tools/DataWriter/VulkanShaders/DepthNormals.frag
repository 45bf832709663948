#version 450
#extension GL_GOOGLE_include_directive : require
layout(location = 0) in vec4 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
#include "DepthNormalsEncode.glsl"
void main()
{
    SV_Target0 = EncodeDepthNormal(vs_TEXCOORD0);
}
