// The body of the built-in skinning kernels: one vertex a thread, its matrix blended from
// SKIN_BONES bones, its position (and with SKIN_NORMALS and SKIN_TANGENTS its normal and tangent)
// transformed from the skinned source stream into the output stream of the same layout.
layout(local_size_x = 64) in;
layout(set = 0, binding = 0, std430) readonly buffer g_mBones { mat4 g_Bones[]; };
layout(set = 0, binding = 1, std430) readonly buffer g_SourceVBO { float g_Source[]; };
// A bone index alone for one bone, else the weights (as float bits) followed by the indices.
layout(set = 0, binding = 2, std430) readonly buffer g_SourceSkin { uint g_Skin[]; };
layout(set = 0, binding = 3, std430) writeonly buffer g_MeshVertsOut { float g_Output[]; };
layout(set = 0, binding = 4, std140) uniform SkinParams { uint g_VertCount; };

const uint kNormalWord = 3u;
const uint kTangentWord = SKIN_NORMALS != 0 ? 6u : 3u;
const uint kWords = 3u + (SKIN_NORMALS != 0 ? 3u : 0u) + (SKIN_TANGENTS != 0 ? 4u : 0u);

vec3 Read3(uint i)
{
    return vec3(g_Source[i], g_Source[i + 1u], g_Source[i + 2u]);
}
void Write3(uint i, vec3 value)
{
    g_Output[i] = value.x;
    g_Output[i + 1u] = value.y;
    g_Output[i + 2u] = value.z;
}

void main()
{
    uint v = gl_GlobalInvocationID.x;
    if (v >= g_VertCount)
        return;
#if SKIN_BONES == 1
    mat4 m = g_Bones[g_Skin[v]];
#else
    uint s = v * uint(2 * SKIN_BONES);
    mat4 m = uintBitsToFloat(g_Skin[s]) * g_Bones[g_Skin[s + uint(SKIN_BONES)]];
    for (uint b = 1u; b < uint(SKIN_BONES); ++b)
        m += uintBitsToFloat(g_Skin[s + b]) * g_Bones[g_Skin[s + uint(SKIN_BONES) + b]];
#endif
    uint i = v * kWords;
    Write3(i, (m * vec4(Read3(i), 1.0)).xyz);
#if SKIN_NORMALS != 0
    Write3(i + kNormalWord, mat3(m) * Read3(i + kNormalWord));
#endif
#if SKIN_TANGENTS != 0
    Write3(i + kTangentWord, mat3(m) * Read3(i + kTangentWord));
    // The handedness sign is not a direction.
    g_Output[i + kTangentWord + 3u] = g_Source[i + kTangentWord + 3u];
#endif
}
