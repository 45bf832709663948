#version 450
// One sampler of each image kind: the 2D texture across the 64x64 target plus the colour of a
// cube, a 2D array, a volume and a cube array, so every kind's slot must hold an image.
layout(set = 0, binding = 1) uniform sampler2D planeTexture;
layout(set = 0, binding = 2) uniform samplerCube cubeTexture;
layout(set = 0, binding = 3) uniform sampler2DArray layeredTexture;
layout(set = 0, binding = 4) uniform sampler3D volumeTexture;
layout(set = 0, binding = 5) uniform samplerCubeArray cubesTexture;
layout(location = 0) out vec4 result;
void main()
{
    vec2 uv = gl_FragCoord.xy / 64.0;
    vec3 others = texture(cubeTexture, vec3(1.0, 0.0, 0.0)).rgb + texture(layeredTexture, vec3(uv, 0.0)).rgb +
        texture(volumeTexture, vec3(uv, 0.5)).rgb + texture(cubesTexture, vec4(1.0, 0.0, 0.0, 0.0)).rgb;
    result = texture(planeTexture, uv) + vec4(others, 0.0);
}
