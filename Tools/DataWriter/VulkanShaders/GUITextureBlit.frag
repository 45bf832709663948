#version 450
// A script's texture blit: the texture times the vertex colour, masked by the clip texture.
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(set = 0, binding = 3) uniform sampler2D _GUIClipTexture;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 color = texture(_MainTex, vs_TEXCOORD0) * vs_COLOR0;
    color.a *= texture(_GUIClipTexture, vs_TEXCOORD1).a;
    SV_Target0 = color;
}
