// The legacy deferred path's final pass: the light buffer at the fragment (2^-light unless
// KAVRI_HDR_ON; a smaller buffer is read at its last texel) on the albedo, plus the ambient.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
};
layout(set = 0, binding = 2) uniform sampler2D _LightBuffer;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    ivec2 texel = min(ivec2(gl_FragCoord.xy), textureSize(_LightBuffer, 0) - 1);
    vec3 light = texelFetch(_LightBuffer, texel, 0).rgb;
#ifndef KAVRI_HDR_ON
    light = -log2(light);
#endif
    SV_Target0 = vec4(_Color.rgb * (light + 0.2), 1.0);
}
