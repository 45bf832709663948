// The screen-space shadow mask's fragment stages: the fragment's world position from the camera's
// depth texture (reversed on this device, which "_ZBufferParams" follows), the cascade weights by
// the including stage's MASK_* choice, the map compared through the cascade's world-to-shadow
// matrix (whose depth row is negated for the reversed map), the shadow faded out past the
// shadow distance; the attenuation in red.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    vec4 _ZBufferParams;
    vec4 _LightShadowData;
    mat4 kavri_CameraToWorld;
    mat4 kavri_WorldToShadow0;
    mat4 kavri_WorldToShadow1;
    mat4 kavri_WorldToShadow2;
    mat4 kavri_WorldToShadow3;
    vec4 _LightSplitsNear;
    vec4 _LightSplitsFar;
    vec4 kavri_ShadowSplitSpheres0;
    vec4 kavri_ShadowSplitSpheres1;
    vec4 kavri_ShadowSplitSpheres2;
    vec4 kavri_ShadowSplitSpheres3;
    vec4 kavri_ShadowSplitSqRadii;
};
layout(set = 0, binding = 2) uniform sampler2D _CameraDepthTexture;
layout(set = 0, binding = 3) uniform sampler2DShadow _ShadowMapTexture;
layout(location = 0) in vec2 vs_TEXCOORD0;
layout(location = 1) in vec3 vs_TEXCOORD1;
layout(location = 0) out vec4 SV_Target0;

vec4 Weights(vec3 world, float z)
{
#if defined(MASK_SINGLE_CASCADE)
    return vec4(1.0, 0.0, 0.0, 0.0);
#elif defined(MASK_SPLIT_SPHERES)
    vec3 d0 = world - kavri_ShadowSplitSpheres0.xyz, d1 = world - kavri_ShadowSplitSpheres1.xyz;
    vec3 d2 = world - kavri_ShadowSplitSpheres2.xyz, d3 = world - kavri_ShadowSplitSpheres3.xyz;
    vec4 w = vec4(lessThan(vec4(dot(d0, d0), dot(d1, d1), dot(d2, d2), dot(d3, d3)), kavri_ShadowSplitSqRadii));
    w.yzw = clamp(w.yzw - w.xyz, 0.0, 1.0);
    return w;
#else
    return vec4(greaterThanEqual(vec4(z), _LightSplitsNear)) * vec4(lessThan(vec4(z), _LightSplitsFar));
#endif
}

void main()
{
    float depth = texture(_CameraDepthTexture, vs_TEXCOORD0).r;
    vec3 view = vs_TEXCOORD1 * (1.0 / (_ZBufferParams.x * depth + _ZBufferParams.y));
    vec3 world = (kavri_CameraToWorld * vec4(view, 1.0)).xyz;
    vec4 w = Weights(world, view.z);
    vec4 p = vec4(world, 1.0);
    vec4 c = (kavri_WorldToShadow0 * p) * w.x + (kavri_WorldToShadow1 * p) * w.y + (kavri_WorldToShadow2 * p) * w.z +
        (kavri_WorldToShadow3 * p) * w.w;
#if defined(MASK_SOFT)
    vec2 texel = 0.5 / vec2(textureSize(_ShadowMapTexture, 0));
    float s = texture(_ShadowMapTexture, c.xyz + vec3(-texel.x, -texel.y, 0.0)) + texture(_ShadowMapTexture, c.xyz + vec3(texel.x, -texel.y, 0.0)) +
        texture(_ShadowMapTexture, c.xyz + vec3(-texel.x, texel.y, 0.0)) + texture(_ShadowMapTexture, c.xyz + vec3(texel.x, texel.y, 0.0));
    float shadow = mix(_LightShadowData.x, 1.0, s * 0.25);
#else
    float shadow = mix(_LightShadowData.x, 1.0, texture(_ShadowMapTexture, c.xyz));
#endif
    // Past the shadow distance the shadow fades out.
    float fade = clamp(view.z * _LightShadowData.z + _LightShadowData.w, 0.0, 1.0);
    SV_Target0 = vec4(clamp(shadow + fade, 0.0, 1.0), 1.0, 1.0, 1.0);
}
