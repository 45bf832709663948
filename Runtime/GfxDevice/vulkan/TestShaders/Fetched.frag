#version 450
// The texel 16 pixels down and left of the pixel, fetched without filtering. The back buffer's
// rows run top-down, the texture's bottom-up (it is drawn as a render texture is, unflipped), so
// the row is counted from the texture's other end.
layout(set = 0, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) out vec4 result;
void main()
{
    ivec2 texel = ivec2(gl_FragCoord.xy) - ivec2(16);
    texel.y = textureSize(mainTexture, 0).y - 1 - texel.y;
    result = texelFetch(mainTexture, texel, 0);
}
