// The normal's stereographic projection, scaled into [0, 1], in red and green; the depth in two
// bytes' worth of precision in blue and alpha.
vec4 EncodeDepthNormal(vec4 normalDepth)
{
    vec3 n = normalize(normalDepth.xyz);
    vec2 stereo = n.xy / (n.z + 1.0) / 1.7777 * 0.5 + 0.5;
    vec2 depth = fract(vec2(1.0, 255.0) * clamp(normalDepth.w, 0.0, 1.0));
    depth.x -= depth.y * (1.0 / 255.0);
    return vec4(stereo, depth);
}
