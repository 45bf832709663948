#version 450
// A quad in the unit square with the world positions of its viewport points as normals.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
    vec4 _WorldSpaceCameraPos;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 1) in vec3 in_NORMAL0;
layout(location = 0) out vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_NORMAL0 - _WorldSpaceCameraPos.xyz;
}
