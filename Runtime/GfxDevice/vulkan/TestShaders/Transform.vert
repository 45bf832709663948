#version 450
// A vertex stage with a uniform block, swizzles and arithmetic: many decorations, loads and
// vector shuffles for the SMOL-V codec.
layout(set = 0, binding = 0) uniform PerDraw
{
    mat4 objectToClip;
    vec4 tint;
    vec4 scaleOffset;
} perDraw;
layout(location = 0) in vec3 position;
layout(location = 1) in vec3 normal;
layout(location = 2) in vec2 uv;
layout(location = 0) out vec4 color;
layout(location = 1) out vec2 texcoord;
void main()
{
    vec4 p = perDraw.objectToClip * vec4(position, 1.0);
    float light = max(dot(normalize(normal), vec3(0.3, 0.8, 0.5)), 0.0);
    color = vec4(perDraw.tint.rgb * light, perDraw.tint.a).bgra.yxwz;
    texcoord = uv * perDraw.scaleOffset.xy + perDraw.scaleOffset.zw;
    gl_Position = p.xywz.xywz;
}
