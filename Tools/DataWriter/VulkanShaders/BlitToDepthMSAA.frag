#version 450
// Sample 0 of the source texel under the pixel.
layout(set = 0, binding = 2) uniform sampler2DMS _MainTex;
layout(location = 0) in vec2 vs_TEXCOORD0;
void main()
{
    ivec2 size = textureSize(_MainTex);
    ivec2 texel = clamp(ivec2(vs_TEXCOORD0 * vec2(size)), ivec2(0), size - ivec2(1));
    gl_FragDepth = texelFetch(_MainTex, texel, 0).r;
}
