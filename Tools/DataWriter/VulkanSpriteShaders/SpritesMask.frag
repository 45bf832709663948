#version 450
// The mask's shape: texels whose alpha is below "_Cutoff" are left out (the pass writes no colour,
// only the stencil the mask's node sets).
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _Cutoff;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec4 texel = texture(_MainTex, vs_TEXCOORD0);
    if (texel.a < _Cutoff)
        discard;
    SV_Target0 = texel;
}
