#version 450
// Sprite vertices carry the renderer's colour and are already mirrored by its flips; "_Flip" mirrors
// them again only where a caller sets it (the sprite draws keep it neutral).
layout(set = 0, binding = 0) uniform VertexGlobals
{
    mat4 kavri_ObjectToWorld;
    mat4 kavri_MatrixVP;
    vec4 _Flip;
};
layout(location = 0) in vec4 in_POSITION0;
layout(location = 2) in vec4 in_COLOR0;
layout(location = 3) in vec2 in_TEXCOORD0;
layout(location = 0) out vec2 vs_TEXCOORD0;
layout(location = 1) out vec4 vs_COLOR0;
void main()
{
    vec4 local = vec4(in_POSITION0.xy * _Flip.xy, in_POSITION0.z, 1.0);
    gl_Position = kavri_MatrixVP * (kavri_ObjectToWorld * local);
    vs_TEXCOORD0 = in_TEXCOORD0;
    vs_COLOR0 = in_COLOR0;
}
