#version 450
// Text: the vertex colour with the glyph texture's alpha, masked by the clip texture.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(set = 0, binding = 3) uniform sampler2D _GUIClipTexture;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 tint = vs_COLOR0 * _Color;
    SV_Target0 = vec4(tint.rgb, tint.a * texture(_MainTex, vs_TEXCOORD0).a * texture(_GUIClipTexture, vs_TEXCOORD1).a);
}
