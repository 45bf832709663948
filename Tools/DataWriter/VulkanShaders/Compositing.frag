#version 450
// The texture mixer's blend: each input weighted by its own alpha and added; an absent second
// texture reads the black default and adds nothing.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _AlphaParam;
    float _SecondAlphaParam;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(set = 0, binding = 3) uniform sampler2D _SecondTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    SV_Target0 = clamp(texture(_MainTex, vs_TEXCOORD0) * _AlphaParam + texture(_SecondTex, vs_TEXCOORD0) * _SecondAlphaParam, 0.0, 1.0);
}
