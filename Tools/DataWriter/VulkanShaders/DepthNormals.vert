#version 450
#extension GL_GOOGLE_include_directive : require
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_WorldToObject;
    mat4 kavri_MatrixV;
    mat4 kavri_MatrixVP;
    vec4 _ProjectionParams;
};
#include "DepthNormalsVertex.glsl"
void main()
{
    ViewNormalAndDepth();
}
