#version 450
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _ForceNoMotion;
};
layout(location = 0) in vec4 vs_TEXCOORD0;
layout(location = 1) in vec4 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec2 motion = (vs_TEXCOORD0.xy / vs_TEXCOORD0.w - vs_TEXCOORD1.xy / vs_TEXCOORD1.w) * 0.5;
    SV_Target0 = _ForceNoMotion > 0.5 ? vec4(0.0) : vec4(motion, 0.0, 1.0);
}
