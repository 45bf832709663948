// The vertex colour times the main texture (plus "_TextureSampleAdd", which turns an alpha-only
// texture's colour white); with KAVRI_UI_CLIP_RECT nothing is drawn outside "_ClipRect"
// (xMin, yMin, xMax, yMax in canvas space).
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _TextureSampleAdd;
    vec4 _ClipRect;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_COLOR0;
layout(location = 1) in vec2 vs_TEXCOORD0;
layout(location = 2) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 color = (texture(_MainTex, vs_TEXCOORD0) + _TextureSampleAdd) * vs_COLOR0;
#ifdef KAVRI_UI_CLIP_RECT
    vec2 inside = step(_ClipRect.xy, vs_TEXCOORD1) * step(vs_TEXCOORD1, _ClipRect.zw);
    color.a *= inside.x * inside.y;
#endif
    SV_Target0 = color;
}
