#version 450
// Object-space vertices placed by the renderer's matrix; only the first texture coordinate.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0));
    vs_TEXCOORD0 = in_TEXCOORD0;
}
