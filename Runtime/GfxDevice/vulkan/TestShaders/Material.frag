#version 450
// A fragment stage with a 64-byte uniform buffer (a vec3 member padded to 16 bytes, an array of
// floats padded per element) read from two functions, beside a texture.
layout(set = 1, binding = 3) uniform Material
{
    vec4 tint;
    vec3 lightDirection;
    float weights[2];
} material;
layout(set = 0, binding = 1) uniform sampler2D mainTexture;
layout(location = 0) in vec4 color;
layout(location = 1) in vec2 texcoord;
layout(location = 0) out vec4 result;
float Lighting(vec3 normal)
{
    return max(dot(normal, material.lightDirection), 0.0) * material.weights[0] + material.weights[1];
}
void main()
{
    vec4 base = texture(mainTexture, texcoord) * color * material.tint;
    result = vec4(base.rgb * Lighting(normalize(color.xyz)), base.a);
}
