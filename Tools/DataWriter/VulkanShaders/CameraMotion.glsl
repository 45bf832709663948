// The camera's motion of the depth texture's points; with WRITE_DEPTH into a depth buffer of the
// motion texture's own.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    mat4 kavri_WorldToCamera;
    mat4 _NonJitteredVP;
    mat4 _PreviousVP;
    vec4 _ZBufferParams;
    vec4 _WorldSpaceCameraPos;
};
#include "DeferredWorldPosition.glsl"
layout(location = 0) out vec4 SV_Target0;
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy);
    vec4 world = vec4(WorldPosition(texel), 1.0);
    vec4 current = _NonJitteredVP * world;
    vec4 previous = _PreviousVP * world;
    SV_Target0 = vec4((current.xy / current.w - previous.xy / previous.w) * 0.5, 0.0, 1.0);
#ifdef WRITE_DEPTH
    gl_FragDepth = texelFetch(_CameraDepthTexture, texel, 0).r;
#endif
}
