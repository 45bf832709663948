#version 450
// A compute stage whose values come from its invocation index and a constant block bound beside
// the storage buffer it writes.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0) buffer Values
{
    uint values[];
} target;
layout(set = 0, binding = 1) uniform Parameters
{
    uint scale;
    uint bias;
} parameters;
void main()
{
    uint index = gl_GlobalInvocationID.x;
    target.values[index] = index * parameters.scale + parameters.bias;
}
