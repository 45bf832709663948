#version 450
// Particle vertices are already in world space; the vertex colour is the particle's.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
layout(location = 1) out vec4 vs_COLOR0;
void main()
{
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_COLOR0 = in_COLOR0;
}
