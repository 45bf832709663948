// Compute skinning: the kernel table, the group counts and what one skinning call binds and
// dispatches on a recording compute shader.
#include "Runtime/GfxDevice/ComputeSkinning.h"

#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"
#include "Runtime/Shaders/ComputeShaderBase.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
// Checks compute skinning without a GPU: the recording shader turns each parameter write, buffer
// binding and dispatch into a line of text, and the tests compare those lines with the expected
// ones. FindSkinningShader stands in as the provider, counts how often it is asked and can answer
// null. The shader, the counter and the missing flag are shared by the tests, so a test sets up
// what it relies on before it skins, and takes the provider out again at its end.
class RecordingComputeShader : public ComputeShaderBase
{
public:
    std::vector<std::string> calls;
    bool WriteValueParameter(const FastPropertyName& name, int32_t byteCount, const void* data) override
    {
        // Stays 0 in the log when the size is not 4, since only a four-byte value is copied out.
        int32_t value = 0;
        if (byteCount == 4)
            std::memcpy(&value, data, 4);
        Log("WriteValueParameter(%s, %d, %d)", name.GetName(), byteCount, value);
        return true;
    }
    // Buffers show as the identifier their description's sixth word carries (0 for none).
    bool BindBufferParameter(uint32_t kernel, const FastPropertyName& name, GfxBuffer* buffer) override
    {
        Log("BindBufferParameter(%u, %s, %u)", kernel, name.GetName(), buffer != nullptr ? buffer->GetDesc().flags : 0u);
        return true;
    }
    bool Dispatch(uint32_t kernel, uint32_t x, uint32_t y, uint32_t z) override
    {
        Log("Dispatch(%u, %u, %u, %u)", kernel, x, y, z);
        return true;
    }

private:
    // The format string is argument 2 for the compiler's check because the implicit this counts as
    // argument 1. Text beyond 159 characters is cut off by vsnprintf.
    void Log(const char* format, ...) __attribute__((format(printf, 2, 3)))
    {
        char text[160];
        va_list args;
        va_start(args, format);
        std::vsnprintf(text, sizeof(text), format, args);
        va_end(args);
        calls.emplace_back(text);
    }
};

RecordingComputeShader s_Shader;
int s_Lookups = 0;
bool s_ResourceMissing = false;

// The count rises on a null answer too, which lets a test tell a repeated lookup from a cached
// shader.
ComputeShaderBase* FindSkinningShader()
{
    ++s_Lookups;
    return s_ResourceMissing ? nullptr : &s_Shader;
}

// The identifier sits in the description's flags, the field BindBufferParameter prints, so each
// buffer can be recognised in the log.
GfxBufferDesc BufferWithID(uint32_t id)
{
    return GfxBufferDesc{256, kGfxBufferTargetCompute, 0, 4, 0, id};
}
}

TEST(ComputeSkinning, KernelTableFollowsChannelsAndBonesPerVertex)
{
    struct Case
    {
        uint32_t channels;
        int32_t bones;
        int32_t kernel;
    };
    const uint32_t P = kSkinChannelPosition, N = kSkinChannelNormal, T = kSkinChannelTangent;
    const Case kCases[] = {
        {P, 1, 0}, {P | N, 1, 1}, {P | T, 1, 2}, {P | N | T, 1, 3},
        {P, 2, 4}, {P | N, 2, 5}, {P | T, 2, 6}, {P | N | T, 2, 7},
        {P, 4, 8}, {P | N, 4, 9}, {P | T, 4, 10}, {P | N | T, 4, 11},
        // Position is required, and nothing beyond normals and tangents may come with it.
        {N, 1, -1}, {N | T, 4, -1}, {0, 1, -1}, {P | 0x4, 1, -1}, {P | 0x8, 2, -1}, {P | N | T | 0x10, 4, -1},
    };
    for (const Case& c : kCases)
        EXPECT_EQ(c.kernel, GetSkinningKernelIndex(c.channels, c.bones)) << c.channels << " " << c.bones;
}

// Covers both sides of the group boundaries: 64 vertices fill one group and 65 need a second.
// INT_MAX gives (2147483647 + 63) / 64 = 33554432, a sum that would overflow in 32 bits.
TEST(ComputeSkinning, EachGroupSkinsSixtyFourVertices)
{
    const int32_t kCases[][2] = {{0, 0}, {1, 1}, {63, 1}, {64, 1}, {65, 2}, {128, 2}, {129, 3}, {-5, 0}, {INT_MAX, 33554432}};
    for (const auto& c : kCases)
        EXPECT_EQ(c[1], GetSkinningGroupCount(c[0])) << c[0];
}

TEST(ComputeSkinning, SkinMeshOnGPUBindsTheBuffersInOrderAndDispatches)
{
    // Installing the provider also drops any cached shader, so the first call below has to look it
    // up.
    SetSkinningComputeShaderProvider(FindSkinningShader);
    s_ResourceMissing = false;
    s_Shader.calls.clear();
    RecordingGfxDevice device;
    GfxBuffer source(BufferWithID(11)), skin(BufferWithID(12)), bones(BufferWithID(13)), destination(BufferWithID(14));
    // The info's sourceVertexBuffer is a reference to a pointer, so it needs a named pointer that
    // outlives the call; &source alone would not bind.
    GfxBuffer* sourcePointer = &source;
    SkinBoneBuffer boneBuffer = {nullptr, &bones};
    // 65 vertices round up to 2 groups, and all three channels with 4 bones select kernel 11, the
    // first number in the expected bindings and dispatch.
    device.SkinMeshOnGPU(ComputeSkinMeshInfo{sourcePointer, &skin, &boneBuffer, &destination, 65,
        4, kSkinChannelPosition | kSkinChannelNormal | kSkinChannelTangent});
    const std::vector<std::string> expected = {
        "WriteValueParameter(g_VertCount, 4, 65)",
        "BindBufferParameter(11, g_mBones, 13)",
        "BindBufferParameter(11, g_SourceVBO, 11)",
        "BindBufferParameter(11, g_SourceSkin, 12)",
        "BindBufferParameter(11, g_MeshVertsOut, 14)",
        "Dispatch(11, 2, 1, 1)",
    };
    EXPECT_EQ(expected, s_Shader.calls);

    // A channel set with colours does nothing.
    s_Shader.calls.clear();
    // The shader is already cached here, so an empty log shows that the kernel check stopped the
    // call, not a failed lookup.
    device.SkinMeshOnGPU(ComputeSkinMeshInfo{sourcePointer, &skin, &boneBuffer, &destination, 64, 1, kSkinChannelPosition | 0x4});
    EXPECT_TRUE(s_Shader.calls.empty());
    SetSkinningComputeShaderProvider(nullptr);
}

TEST(ComputeSkinning, AMissingKernelResourceIsLookedUpAgainNextTime)
{
    SetSkinningComputeShaderProvider(FindSkinningShader);
    s_Shader.calls.clear();
    s_Lookups = 0;
    s_ResourceMissing = true;
    RecordingGfxDevice device;
    GfxBuffer buffer(BufferWithID(1));
    GfxBuffer* sourcePointer = &buffer;
    SkinBoneBuffer boneBuffer = {nullptr, &buffer};
    const ComputeSkinMeshInfo info{sourcePointer, &buffer, &boneBuffer, &buffer, 64, 1, kSkinChannelPosition};
    device.SkinMeshOnGPU(info);
    device.SkinMeshOnGPU(info);
    // Two calls, two lookups: the null answer was not cached.
    EXPECT_EQ(2, s_Lookups);
    EXPECT_TRUE(s_Shader.calls.empty());
    s_ResourceMissing = false;
    device.SkinMeshOnGPU(info);
    device.SkinMeshOnGPU(info);
    // Found once, then kept.
    EXPECT_EQ(3, s_Lookups);
    std::vector<std::string> dispatches;
    for (const std::string& call : s_Shader.calls)
        if (call.rfind("Dispatch", 0) == 0)
            dispatches.push_back(call);
    // Position alone with 1 bone is kernel 0, and 64 vertices are exactly one group.
    EXPECT_EQ((std::vector<std::string>{"Dispatch(0, 1, 1, 1)", "Dispatch(0, 1, 1, 1)"}), dispatches);
    SetSkinningComputeShaderProvider(nullptr);
}
