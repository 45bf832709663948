#version 450
// A vertex stage reading per-instance data from the instancing buffer: one block member, an array
// of two structs, which the program factory resizes for the device.
struct InstanceData
{
    mat4 objectToWorld;
    vec4 color;
};
layout(set = 0, binding = 0) uniform PerView
{
    mat4 worldToClip;
} perView;
layout(set = 0, binding = 1) uniform KavriInstancingProps
{
    InstanceData instances[2];
} instancing;
layout(location = 0) in vec3 position;
layout(location = 0) out vec4 color;
void main()
{
    InstanceData data = instancing.instances[gl_InstanceIndex];
    color = data.color;
    gl_Position = perView.worldToClip * data.objectToWorld * vec4(position, 1.0);
}
