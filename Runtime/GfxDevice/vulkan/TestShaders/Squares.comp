#version 450
// A compute stage that reads nothing but its invocation index: one storage buffer, no push
// constants, so its layout is the one a first dispatch binding that buffer gives.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Values
{
    uint values[];
} target;
void main()
{
    uint index = gl_GlobalInvocationID.x;
    target.values[index] = index * index + 7u;
}
