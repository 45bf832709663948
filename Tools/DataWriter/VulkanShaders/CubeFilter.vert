#version 450
// The quad corner through the device's view-projection; the direction passes on.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec3 in_TEXCOORD0;
layout(location = 0) out vec3 vs_TEXCOORD0;
void main()
{
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0;
}
