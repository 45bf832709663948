#version 450
// The texel 16 pixels down and left of the pixel, fetched without filtering.
layout(set = 0, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) out vec4 result;
void main()
{
    result = texelFetch(mainTexture, ivec2(gl_FragCoord.xy) - ivec2(16), 0);
}
