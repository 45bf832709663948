#version 450
#extension GL_GOOGLE_include_directive : require
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
    float _Cutoff;
};
layout(set = 0, binding = 2) uniform sampler2D _MainTex;
layout(location = 0) in vec4 vs_TEXCOORD0;
layout(location = 1) in vec2 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
#include "DepthNormalsEncode.glsl"
void main()
{
    if (texture(_MainTex, vs_TEXCOORD1).a * _Color.a < _Cutoff)
        discard;
    SV_Target0 = EncodeDepthNormal(vs_TEXCOORD0);
}
