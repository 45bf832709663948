#version 450
// Full-target quads of blits: view and projection only.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
};
layout(location = 0) in vec4 in_POSITION0;
void main()
{
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
}
