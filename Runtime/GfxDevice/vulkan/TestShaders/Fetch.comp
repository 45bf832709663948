#version 450
// A compute stage reading a texture: each thread copies one texel's red channel into a buffer.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) uniform sampler2D source;
layout(set = 0, binding = 1) buffer Values
{
    uint values[];
} target;
void main()
{
    uint index = gl_GlobalInvocationID.x;
    ivec2 texel = ivec2(int(index % 16u), int(index / 16u));
    target.values[index] = uint(round(texelFetch(source, texel, 0).r * 255.0));
}
