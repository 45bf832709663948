#version 450
// The reflections onto the lighting target, encoded as the lights are.
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _SrcBlend;
};
layout(set = 0, binding = 2) uniform sampler2D _CameraReflectionsTexture;
layout(location = 0) in vec3 vs_TEXCOORD0;
layout(location = 0) out vec4 SV_Target0;
void main()
{
    vec3 reflection = texelFetch(_CameraReflectionsTexture, ivec2(gl_FragCoord.xy), 0).rgb;
    SV_Target0 = _SrcBlend == 2.0 ? vec4(exp2(-reflection), 1.0) : vec4(reflection, 0.0);
}
