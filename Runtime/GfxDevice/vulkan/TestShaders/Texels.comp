#version 450
// A compute stage writing a storage image: each texel holds its own position.
layout(local_size_x = 8, local_size_y = 8) in;
layout(set = 0, binding = 0, rgba8) uniform writeonly image2D target;
void main()
{
    ivec2 texel = ivec2(gl_GlobalInvocationID.xy);
    imageStore(target, texel, vec4(float(texel.x) / 255.0, float(texel.y) / 255.0, 1.0, 1.0));
}
