#version 450
// A fragment stage sampling two textures with a branch and a loop.
layout(set = 0, binding = 1) uniform sampler2D mainTexture;
layout(set = 0, binding = 2) uniform sampler2D detailTexture;
layout(location = 0) in vec4 color;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec4 result;
void main()
{
    vec4 base = texture(mainTexture, texcoord) * color;
    vec4 detail = vec4(0.0);
    for (int i = 0; i < 4; ++i)
        detail += texture(detailTexture, texcoord * float(i + 1)) * 0.25;
    if (base.a < 0.1)
        discard;
    result = vec4(base.rgb * detail.rgb * 2.0, base.a);
}
