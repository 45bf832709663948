#version 450
// The vertex colour with its alpha times the glyph coverage (the font texture's alpha).
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = vec4(vs_COLOR0.rgb, vs_COLOR0.a * texture(_MainTex, vs_TEXCOORD0).a);
}
