// Sprites drawn instanced: the per-instance colour and flips come from each node's own record (the
// fill reads its SpriteDrawData), and renderers of one sprite are one geometry run drawn from the
// sprite's buffer set with one call.
#include "Runtime/2D/Sprites/SpriteSceneTestSupport.h"

#include "Runtime/RenderLoops/Instancing/InstancingTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
constexpr int32_t kPassChannels = (1 << kShaderChannelVertex) | (1 << kShaderChannelTexCoord0);
// One record per instance: the colour, then the flip factors.
constexpr int32_t kRecordStride = 32;

struct SpriteInstancingTest : InstancingTest
{
    void SetUp() override
    {
        InstancingTest::SetUp();
        UseRenderer(kGfxRendererVulkan, 65536);
        ASSERT_TRUE(scene.Make());
        // As loading does: the sprite gets its batch index.
        scene.sprite->OnLoaded();

        GpuProgramParameters::ConstantBuffer& transforms = program.AddBuffer("KavriInstancingTransforms", 100 * 64);
        TestProgram::AddValue(transforms, "kavri_ObjectToWorldArray", 0, 100, 0, 4, 4);
        GpuProgramParameters::ConstantBuffer& sprites = program.AddBuffer("KavriInstancingSprites", 100 * kRecordStride);
        GpuProgramParameters::StructParameter& record = TestProgram::AddStruct(sprites, "KavriInstancedSprites", 0, kRecordStride, 100);
        TestProgram::AddMember(record, "kavri_SpriteRendererColorArray", 0, 0, 1, 4);
        TestProgram::AddMember(record, "kavri_SpriteFlipArray", 16, 0, 1, 2);
        BuildLayout(layout, {&program});
    }
    void TearDown() override
    {
        queue.Clear();
        scene.Destroy();
        InstancingTest::TearDown();
    }
    const InstancingRecordingDevice::Upload* SpriteUpload() const
    {
        for (const InstancingRecordingDevice::Upload& upload : device.uploads)
            if (upload.nameID == PropertyNameToID("KavriInstancingSprites"))
                return &upload;
        return nullptr;
    }

    TestProgram program;
    InstancingLayout layout;
    SpriteTestScene scene;
};
}

TEST_F(SpriteInstancingTest, EachInstanceTakesItsRenderersColourAndFlipsAndOneSpriteIsOneDraw)
{
    struct Expected
    {
        ColorRGBAf color;
        bool flipX, flipY;
    };
    const Expected expected[] = {
        {ColorRGBAf(1.0f, 0.5f, 0.0f, 1.0f), true, false},
        {ColorRGBAf(0.0f, 0.25f, 1.0f, 0.5f), false, true},
        {ColorRGBAf(0.5f, 0.5f, 0.5f, 0.75f), true, true},
    };
    for (const Expected& e : expected)
        scene.AddRenderer(e.color, e.flipX, e.flipY, kSpriteMaskInteractionNone);
    std::vector<RenderNodeProvider*> providers(scene.renderers.begin(), scene.renderers.end());
    AddRenderNodesImmediate(providers.data(), int(providers.size()), queue);
    ASSERT_EQ(queue.GetSize(), 3u);

    std::vector<RenderNodeBatchPair> pairs;
    for (int32_t i = 0; i < 3; ++i)
        pairs.push_back(RenderNodeBatchPair{i, 0});
    RenderNodeBatchState state = {1, {0, 0}, &layout};
    DrawSpriteNodesBatched(queue, RenderNodeBatch{pairs.data(), 3, &state}, kPassChannels);

    ASSERT_NE(GetInstancedDrawProvider(), nullptr);
    ASSERT_TRUE(layout.IsInstanced()) << layout.GetMaxInstances();
    const InstancingRecordingDevice::Upload* upload = SpriteUpload();

    ASSERT_NE(upload, nullptr);
    // The last record ends with its last member.
    ASSERT_GE(upload->bytes.size(), size_t(2 * kRecordStride + 24));
    for (size_t i = 0; i < 3; ++i)
    {
        const size_t at = i * kRecordStride;
        const Expected& e = expected[i];
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 0), e.color.r) << i;
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 4), e.color.g) << i;
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 8), e.color.b) << i;
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 12), e.color.a) << i;
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 16), e.flipX ? -1.0f : 1.0f) << i;
        EXPECT_EQ(ReadAt<float>(upload->bytes, at + 20), e.flipY ? -1.0f : 1.0f) << i;
    }
    // The three nodes draw the one sprite's mesh: one set-up, one draw of three instances, from
    // the sprite's buffer set (no dynamic chunk).
    ASSERT_EQ(device.draws.size(), 1u);
    EXPECT_EQ(device.draws[0].instanceCount, 3u);
    for (const std::string& call : device.calls)
        EXPECT_NE(call.rfind("GetChunk", 0), 0u) << call;
}
