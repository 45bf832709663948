#version 450
// A fragment stage reading the pixel an earlier subpass wrote, its channels reversed.
layout(input_attachment_index = 0, set = 0, binding = 0) uniform subpassInput earlier;
layout(location = 0) out vec4 result;
void main()
{
    result = subpassLoad(earlier).abgr;
}
