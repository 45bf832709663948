#version 450
// GUI vertices with the clip texture's coordinates: the clip matrix maps the position after the
// object matrix (the clip's own space) onto the clip texture's opaque interior.
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    vec4 _MainTex_ST;
    mat4 kavri_GUIClipTextureMatrix;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec4 vs_COLOR0;
layout(location = 1) out vec2 vs_TEXCOORD0;
layout(location = 2) out vec2 vs_TEXCOORD1;
void main()
{
    vec4 world = kavri_ObjectToWorld * vec4(in_POSITION0.xyz, 1.0);
    gl_Position = kavri_MatrixVP * world;
    vs_COLOR0 = in_COLOR0;
    vs_TEXCOORD0 = in_TEXCOORD0 * _MainTex_ST.xy + _MainTex_ST.zw;
    vs_TEXCOORD1 = (kavri_GUIClipTextureMatrix * vec4(world.xy, 0.0, 1.0)).xy;
}
