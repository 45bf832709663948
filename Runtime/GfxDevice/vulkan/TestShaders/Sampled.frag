#version 450
// A fragment stage sampling one texture across a 64x64 target, its coordinate from the pixel.
layout(set = 0, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) out vec4 result;
void main()
{
    result = texture(mainTexture, gl_FragCoord.xy / 64.0);
}
