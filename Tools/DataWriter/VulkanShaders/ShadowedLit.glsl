// The shadowed lit shader's fragment stages: the lit part of the colour scaled by Shadow(), which
// the including stage defines by its SHADOW_* choice. Every variant shares one block layout.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _Color;
    vec4 _LightColor0;
    vec4 _WorldSpaceLightPos0;
    vec4 _LightShadowData;
    vec4 _ShadowOffsets0;
    vec4 _ShadowOffsets1;
    vec4 _ShadowOffsets2;
    vec4 _ShadowOffsets3;
    vec4 _ProjectionParams;
    vec4 _LightPositionRange;
    mat4 kavri_WorldToShadow0;
#if defined(SHADOW_COOKIE)
    mat4 kavri_WorldToLight;
#endif
};
layout(location = 0) in vec3 vs_NORMAL0;
layout(location = 1) in vec3 vs_POSITION0;
layout(location = 2) in vec4 vs_SCREEN0;
layout(location = 0) out vec4 SV_Target0;

#if defined(SHADOW_HARD) || defined(SHADOW_SOFT)
// Compared by the sampler (reversed on this device: the map's depth row is negated in
// kavri_WorldToShadow0 and the compare runs the other way).
layout(set = 0, binding = 2) uniform sampler2DShadow _ShadowMapTexture;
vec3 ShadowCoord()
{
    vec4 c = kavri_WorldToShadow0 * vec4(vs_POSITION0, 1.0);
    return c.xyz / c.w;
}
#endif

#if defined(SHADOW_HARD)
float Shadow()
{
    return mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, ShadowCoord()));
}
#elif defined(SHADOW_SOFT)
float Shadow()
{
    vec3 c = ShadowCoord();
    float s = texture(_ShadowMapTexture, c + vec3(_ShadowOffsets0.xy, 0.0)) + texture(_ShadowMapTexture, c + vec3(_ShadowOffsets1.xy, 0.0)) +
        texture(_ShadowMapTexture, c + vec3(_ShadowOffsets2.xy, 0.0)) + texture(_ShadowMapTexture, c + vec3(_ShadowOffsets3.xy, 0.0));
    return mix(_LightShadowData.x, 1.0, s * 0.25);
}
#elif defined(SHADOW_SCREEN)
// The mask is drawn upright (its v runs up the screen) whatever way up the camera's projection
// renders. This device's clip space runs down the screen, except while the projection is inverted
// for a flipped render texture ("_ProjectionParams.x" -1), when it runs up.
layout(set = 0, binding = 2) uniform sampler2D _ShadowMapTexture;
float Shadow()
{
    vec2 ndc = vs_SCREEN0.xy / vs_SCREEN0.w;
    return texture(_ShadowMapTexture, vec2(ndc.x, -ndc.y * _ProjectionParams.x) * 0.5 + 0.5).r;
}
#elif defined(SHADOW_CUBE)
// The stored distance from the light over its range against the fragment's own, pulled in a
// little towards the light.
layout(set = 0, binding = 2) uniform samplerCube _ShadowMapTexture;
#if defined(SHADOW_COOKIE)
layout(set = 0, binding = 3) uniform samplerCube _LightTexture0;
#endif
float Shadow()
{
    vec3 d = vs_POSITION0 - _LightPositionRange.xyz;
    float stored = texture(_ShadowMapTexture, d).r;
#if defined(SHADOW_COOKIE)
    // Times the cookie's alpha along the fragment's direction in the light's space.
    float shadow = stored < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
    return shadow * texture(_LightTexture0, (kavri_WorldToLight * vec4(vs_POSITION0, 1.0)).xyz).a;
#else
    return stored < length(d) * _LightPositionRange.w * 0.97 ? _LightShadowData.x : 1.0;
#endif
}
#else
float Shadow()
{
    return 1.0;
}
#endif

void main()
{
#if defined(SHADOW_ADD)
    vec3 towards = normalize(_WorldSpaceLightPos0.xyz - vs_POSITION0 * _WorldSpaceLightPos0.w);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * max(dot(normalize(vs_NORMAL0), towards), 0.0) * Shadow(), 1.0);
#else
    float lambert = max(dot(normalize(vs_NORMAL0), _WorldSpaceLightPos0.xyz), 0.0);
    SV_Target0 = vec4(_Color.rgb * _LightColor0.rgb * lambert * Shadow() + _Color.rgb * 0.2, 1.0);
#endif
}
