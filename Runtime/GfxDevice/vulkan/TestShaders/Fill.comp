#version 450
// A compute stage writing a storage buffer: shared memory, barriers and integer arithmetic.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Values
{
    uint values[];
} target;
layout(push_constant) uniform Parameters
{
    uint count;
    uint seed;
} parameters;
shared uint scratch[64];
void main()
{
    uint index = gl_GlobalInvocationID.x;
    scratch[gl_LocalInvocationID.x] = index * 2654435761u ^ parameters.seed;
    barrier();
    if (index < parameters.count)
        target.values[index] = scratch[(gl_LocalInvocationID.x + 1u) % 64u] + scratch[gl_LocalInvocationID.x];
}
