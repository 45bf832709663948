// The depth texture's point on the fragment's ray: its eye depth over the ray's own (the camera's
// world-to-camera matrix looks down +z). The including stage declares the block with
// kavri_WorldToCamera, _ZBufferParams and _WorldSpaceCameraPos.
layout(set = 0, binding = 2) uniform sampler2D _CameraDepthTexture;
layout(location = 0) in vec3 vs_TEXCOORD0;
vec3 WorldPosition(ivec2 texel)
{
    float depth = texelFetch(_CameraDepthTexture, texel, 0).r;
    vec3 forward = vec3(kavri_WorldToCamera[0].z, kavri_WorldToCamera[1].z, kavri_WorldToCamera[2].z);
    float eye = 1.0 / (_ZBufferParams.z * depth + _ZBufferParams.w);
    return _WorldSpaceCameraPos.xyz + vs_TEXCOORD0 * (eye / dot(vs_TEXCOORD0, forward));
}
