#version 450
layout(set = 0, binding = 1) uniform FragmentGlobals
{
    float _ArraySliceIndex;
};
layout(set = 0, binding = 2) uniform sampler2DMSArray _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
void main()
{
    ivec2 size = textureSize(_MainTex).xy;
    ivec2 texel = clamp(ivec2(vs_TEXCOORD0 * vec2(size)), ivec2(0), size - ivec2(1));
    gl_FragDepth = texelFetch(_MainTex, ivec3(texel, int(_ArraySliceIndex)), 0).r;
}
