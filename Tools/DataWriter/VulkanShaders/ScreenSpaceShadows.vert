#version 450
// The screen-space shadow mask's quad: the unit square, its texture coordinates, and the camera's
// far-plane corner (view space, z forward) in the second set.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 4) in vec3 in_TEXCOORD1;
layout(location = 0) out vec2 vs_TEXCOORD0;
layout(location = 1) out vec3 vs_TEXCOORD1;
void main()
{
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_TEXCOORD1 = in_TEXCOORD1;
}
