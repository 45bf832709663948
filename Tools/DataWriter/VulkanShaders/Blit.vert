#version 450
// The blit quad in the unit square of the blit's projection: view and projection only.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_MatrixVP;
    vec4 _MainTex_ST;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
void main()
{
    gl_Position = kavri_MatrixVP * vec4(in_POSITION0.xyz, 1.0);
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
}
