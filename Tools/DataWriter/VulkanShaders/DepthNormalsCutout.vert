#version 450
#extension GL_GOOGLE_include_directive : require
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_WorldToObject;
    mat4 kavri_MatrixV;
    mat4 kavri_MatrixVP;
    vec4 _ProjectionParams;
    vec4 _MainTex_ST;
};
#include "DepthNormalsVertex.glsl"
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 1) out vec2 vs_TEXCOORD1;
void main()
{
    ViewNormalAndDepth();
    vs_TEXCOORD1 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
