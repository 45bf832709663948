// One light of the deferred paths at the fragment, by its type keyword: the attenuation texture (an
// alpha texture) by the squared distance over the squared range, the cookie through the light's
// space (a spot's only in front of it), the shadow by the screen-space mask, the spot's map (four
// taps with SHADOWS_SOFT) or the point light's cube of distances. The
// deferred shading light lights the G-buffer's albedo, 2^-light multiplied into the LDR buffer (the
// blend is then (2, 0)), the light itself added to an HDR target; the legacy path's light
// (PREPASS) is the light alone, 2^-light with ENCODE_LDR.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    mat4 kavri_WorldToCamera;
    mat4 kavri_WorldToLight;
    mat4 kavri_WorldToShadow0;
    vec4 _ZBufferParams;
    vec4 _WorldSpaceCameraPos;
    vec4 _LightPos;
    vec4 _LightDir;
    vec4 _LightColor;
    vec4 _LightShadowData;
    float _SrcBlend;
    vec4 _LightPositionRange;
    vec4 _ShadowOffsets0;
    vec4 _ShadowOffsets1;
    vec4 _ShadowOffsets2;
    vec4 _ShadowOffsets3;
};
#include "DeferredWorldPosition.glsl"
#ifdef PREPASS
layout(set = 0, binding = 3) uniform sampler2D _CameraNormalsTexture;
#else
layout(set = 0, binding = 3) uniform sampler2D _CameraGBufferTexture0;
layout(set = 0, binding = 4) uniform sampler2D _CameraGBufferTexture2;
#endif
layout(set = 0, binding = 5) uniform sampler2D _LightTextureB0;
#if defined(POINT_COOKIE)
layout(set = 0, binding = 6) uniform samplerCube _LightTexture0;
#elif !defined(POINT)
layout(set = 0, binding = 6) uniform sampler2D _LightTexture0;
#endif
#if defined(SHADOWS_SCREEN)
layout(set = 0, binding = 7) uniform sampler2D _ShadowMapTexture;
#elif defined(SHADOWS_DEPTH)
layout(set = 0, binding = 7) uniform sampler2DShadow _ShadowMapTexture;
#elif defined(SHADOWS_CUBE)
layout(set = 0, binding = 7) uniform samplerCube _ShadowMapTexture;
#endif
layout(location = 0) out vec4 SV_Target0;
float Attenuation(vec3 world, out vec3 toLight)
{
#if defined(DIRECTIONAL) || defined(DIRECTIONAL_COOKIE)
    toLight = -_LightDir.xyz;
#if defined(DIRECTIONAL_COOKIE)
    return texture(_LightTexture0, (kavri_WorldToLight * vec4(world, 1.0)).xy).w;
#else
    return 1.0;
#endif
#else
    vec3 d = _LightPos.xyz - world;
    toLight = normalize(d);
    float atten = texture(_LightTextureB0, vec2(dot(d, d) * _LightPos.w, 0.5)).a;
#if defined(SPOT)
    vec4 cookie = kavri_WorldToLight * vec4(world, 1.0);
    atten *= cookie.w < 0.0 ? texture(_LightTexture0, cookie.xy / cookie.w).w : 0.0;
#elif defined(POINT_COOKIE)
    atten *= texture(_LightTexture0, (kavri_WorldToLight * vec4(world, 1.0)).xyz).w;
#endif
    return atten;
#endif
}
float Shadow(vec3 world, ivec2 texel)
{
#if defined(SHADOWS_SCREEN)
    return texelFetch(_ShadowMapTexture, texel, 0).r;
#elif defined(SHADOWS_DEPTH) && defined(SHADOWS_SOFT)
    vec4 c = kavri_WorldToShadow0 * vec4(world, 1.0);
    vec3 p = c.xyz / c.w;
    float s = texture(_ShadowMapTexture, p + vec3(_ShadowOffsets0.xy, 0.0)) + texture(_ShadowMapTexture, p + vec3(_ShadowOffsets1.xy, 0.0)) +
        texture(_ShadowMapTexture, p + vec3(_ShadowOffsets2.xy, 0.0)) + texture(_ShadowMapTexture, p + vec3(_ShadowOffsets3.xy, 0.0));
    return mix(_LightShadowData.x, 1.0, s * 0.25);
#elif defined(SHADOWS_DEPTH)
    vec4 c = kavri_WorldToShadow0 * vec4(world, 1.0);
    return mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c.xyz / c.w));
#elif defined(SHADOWS_CUBE)
    vec3 d = world - _LightPositionRange.xyz;
    return texture(_ShadowMapTexture, d).r < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#else
    return 1.0;
#endif
}
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec3 world = WorldPosition(texel);
    vec3 toLight;
    float atten = Attenuation(world, toLight) * Shadow(world, texel);
#ifdef PREPASS
    vec3 normal = normalize(texelFetch(_CameraNormalsTexture, texel, 0).xyz * 2.0 - 1.0);
    vec3 light = _LightColor.rgb * (max(dot(normal, toLight), 0.0) * atten);
#ifdef ENCODE_LDR
    SV_Target0 = vec4(exp2(-light), 1.0);
#else
    SV_Target0 = vec4(light, 0.0);
#endif
#else
    vec3 normal = normalize(texelFetch(_CameraGBufferTexture2, texel, 0).xyz * 2.0 - 1.0);
    vec3 light = _LightColor.rgb * texelFetch(_CameraGBufferTexture0, texel, 0).rgb * (max(dot(normal, toLight), 0.0) * atten);
    SV_Target0 = _SrcBlend == 2.0 ? vec4(exp2(-light), 1.0) : vec4(light, 0.0);
#endif
}
