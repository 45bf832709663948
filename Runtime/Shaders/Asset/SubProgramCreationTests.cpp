// Variants from their records: which the device can use, channel bindings, constant-buffer sizes
// and kinds, the device's limits and missing blob entries.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Shaders/Asset/RuntimeShaderTestSupport.h"
#include "Runtime/Shaders/ShaderProgram.h"
#include "Runtime/Shaders/StereoConstantBuffers.h"
#include "Runtime/Shaders/SubProgram.h"

#include <gtest/gtest.h>

namespace
{
    // The tests build a serialized record, turn it into a variant through Create, and check the
    // result, the captured log messages and what the test device recorded. The last test goes
    // through ShaderProgram instead, to see how a set of variants is loaded. Created owns a
    // variant for one scope and accepts null, since refusing a record is a valid outcome. The
    // scoped device is declared before the variant in each test, so the variant is deleted while
    // its device still exists.
    struct Created
    {
        explicit Created(SubProgram* created) : variant(created) {}
        ~Created()
        {
            if (variant != nullptr)
                KAVRI_DELETE(variant, kSubProgramLabel);
        }
        SubProgram* variant;
    };

    // The caller owns the result. Tests that expect a variant hand it to Created, and the one that
    // expects refusal compares the pointer with null directly.
    SubProgram* Create(const SerializedSubProgram& record)
    {
        // With null for the other two arguments the messages call the shader '<unknown shader>',
        // the text that the report tests below match.
        return SubProgram::CreateFromSerialized(record, nullptr, nullptr);
    }
}

TEST(SubProgramFromRecord, TierAndRequirementsChooseTheVariantsOfThisDevice)
{
    ScopedProgramTestDevice scoped;
    GraphicsCaps& caps = scoped.device.EditCaps();
    caps.activeTier = 2;
    caps.shaderCaps = 0x3;
    struct Case
    {
        int32_t tier;
        int32_t requirements;
        bool created;
    };
    // With active tier 2, tier 1 is refused, while 2, 3 and even 7 pass, so the record's tier only
    // has to reach the device's. Requirements must be a subset of the capability bits 0x3: 0x2 is
    // contained in them, 0x4 is not.
    const Case cases[] = {{1, 0, false}, {2, 0, true}, {3, 0, true}, {7, 0, true}, {3, 0x2, true}, {3, 0x4, false}};
    for (const Case& c : cases)
    {
        SerializedSubProgram record = TestVariant(ShaderKeywordSet());
        record.m_ShaderHardwareTier = c.tier;
        record.m_ShaderRequirements = c.requirements;
        Created created(Create(record));
        EXPECT_EQ(c.created, created.variant != nullptr) << c.tier << " " << c.requirements;
    }
}

TEST(SubProgramFromRecord, ChannelBindingsAndTheInputMask)
{
    ScopedProgramTestDevice scoped;
    SerializedSubProgram record = TestVariant(ShaderKeywordSet());
    record.m_Channels.m_Channels.push_back(ShaderBindChannel{0, 12});
    record.m_Channels.m_Channels.push_back(ShaderBindChannel{1, 27});
    record.m_Channels.m_Channels.push_back(ShaderBindChannel{2, 11});
    record.m_Channels.m_Channels.push_back(ShaderBindChannel{3, 28});
    record.m_Channels.m_Channels.push_back(ShaderBindChannel{-1, 13});
    Created created(Create(record));
    ASSERT_NE(nullptr, created.variant);
    const int32_t* targets = created.variant->GetChannelTargets();
    // Sources 0 and 1 receive 12 - 12 = 0 and 27 - 12 = 15. The targets 11 and 28 lie just outside
    // 12 to 27, so sources 2 and 3 keep -1, and the channel with source -1 leaves no trace.
    const int32_t expected[8] = {0, 15, -1, -1, -1, -1, -1, -1};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(expected[i], targets[i]) << i;
    EXPECT_EQ(1, created.variant->GetInputChannelMask());
    // The same channels with an explicit source map: the mask must now equal the map. Bit 4 of
    // 0x13 matches no source in the record, so it can only have come from the map.
    record.m_Channels.m_SourceMap = 0x13;
    Created second(Create(record));
    EXPECT_EQ(0x13, second.variant->GetInputChannelMask());
}

TEST(SubProgramFromRecord, ConstantBufferSizesAndKinds)
{
    InitializeStereoConstantBufferNames();
    struct Case
    {
        GfxDeviceRenderer renderer;
        const char* name;
        int32_t size;
        int32_t expectedSize;
        int32_t expectedKind;
        bool warned;
    };
    // Sizes round up to a multiple of 16: 100 becomes 112, 112 stays, 1000 becomes 1008. Names
    // starting with KavriInstancing give kind 1 on both renderers. KavriStereoGlobals gives kind 2
    // only on D3D11 and only at 1088 bytes; at 1000 bytes it falls back to kind 0 with a warning,
    // and the variant is still created.
    const Case cases[] = {
        {kGfxRendererVulkan, "Ordinary", 100, 112, 0, false},
        {kGfxRendererVulkan, "Ordinary", 112, 112, 0, false},
        {kGfxRendererVulkan, "KavriInstancingPerDraw", 64, 64, 1, false},
        {kGfxRendererVulkan, "KavriStereoGlobals", 1088, 1088, 0, false},
        {kGfxRendererD3D11, "KavriStereoGlobals", 1088, 1088, 2, false},
        {kGfxRendererD3D11, "KavriStereoGlobals", 1000, 1008, 0, true},
        {kGfxRendererD3D11, "KavriInstancingX", 16, 16, 1, false},
    };
    for (const Case& c : cases)
    {
        // A new device for each case carries the renderer under test, and its call list covers
        // this case alone.
        ScopedProgramTestDevice scoped(c.renderer);
        SerializedSubProgram record = TestVariant(ShaderKeywordSet());
        // A kind every renderer accepts, so that the check reaches the buffers.
        record.m_GpuProgramType = 0;
        ConstantBuffer buffer;
        buffer.m_Name = c.name;
        buffer.m_Size = c.size;
        record.m_ConstantBuffers.push_back(buffer);
        // The binding refers to the buffer by name, and its index 5 must come out as the buffer's
        // bindIndex.
        BufferBinding binding;
        binding.m_Name = c.name;
        binding.m_Index = 5;
        record.m_ConstantBufferBindings.push_back(binding);
        LogTestCapture capture;
        Created created(Create(record));
        ASSERT_NE(nullptr, created.variant) << c.name;
        const auto& buffers = created.variant->GetParameters().GetConstantBuffers();
        ASSERT_EQ(1u, buffers.size());
        EXPECT_EQ(c.expectedSize, buffers[0].size) << c.name << " " << c.renderer;
        EXPECT_EQ(c.expectedKind, buffers[0].kind) << c.name << " " << c.renderer;
        EXPECT_EQ(5, buffers[0].bindIndex);
        EXPECT_EQ(c.warned, !capture.listened.empty()) << c.name << " " << c.renderer;
        // The device heard of the buffer with its rounded size.
        EXPECT_EQ(1u, scoped.device.CallsStartingWith("UpdateConstantBuffer").size());
    }
}

TEST(SubProgramFromRecord, TooManyTexturesDropTheVariantWithOneReport)
{
    ScopedProgramTestDevice scoped;
    scoped.device.EditCaps().maxTexUnits = 1;
    SerializedSubProgram record = TestVariant(ShaderKeywordSet());
    for (const char* name : {"_TexA", "_TexB"})
    {
        TextureParameter texture;
        texture.m_Name = name;
        texture.m_Dim = 2;
        record.m_TextureParams.push_back(texture);
    }
    LogTestCapture capture;
    // The same record is refused both times, but the count below allows only one report for the
    // two attempts.
    for (int i = 0; i < 2; ++i)
        EXPECT_EQ(nullptr, Create(record));
    size_t reports = 0;
    // Searching backwards from position 0 can only match at the start, so this is a prefix test
    // that tolerates text after the sentence.
    for (const CapturedListenerCall& call : capture.listened)
        if (call.text.rfind("Shader '<unknown shader>' uses 2 texture parameters, more than the 1 supported by the current graphics device.", 0) == 0)
            ++reports;
    EXPECT_EQ(1u, reports);
    // One texture is left, equal to the limit of 1, which shows that the limit itself is still
    // allowed.
    record.m_TextureParams.pop_back();
    Created created(Create(record));
    EXPECT_NE(nullptr, created.variant);
}

TEST(SubProgramFromRecord, AMissingBlobEntryIsReportedExceptOnTheNullDevice)
{
    for (GfxDeviceRenderer renderer : {kGfxRendererNull, kGfxRendererVulkan})
    {
        ScopedProgramTestDevice scoped(renderer);
        SerializedSubProgram record = TestVariant(ShaderKeywordSet());
        record.m_BlobIndex = 3;
        LogTestCapture capture;
        Created created(Create(record));
        // Creation goes on with the record's own data.
        EXPECT_NE(nullptr, created.variant);
        // The emptiness test comes first because the null device may leave no message to index.
        const bool reported = !capture.listened.empty() &&
            capture.listened[0].text.rfind("Failed to find expected binary shader data in '<unknown shader>'.", 0) == 0;
        EXPECT_EQ(renderer != kGfxRendererNull, reported);
    }
}

TEST(SubProgramFromRecord, StageProgramsMakeOnlyTheFirstGpuProgramAtLoad)
{
    ScopedProgramTestDevice scoped;
    dynamic_array<SerializedSubProgram> records(kMemTempAlloc);
    // Each variant gets its own keyword, 30 to 33, so the four differ in their keyword sets.
    for (uint32_t k = 0; k < 4; ++k)
        records.push_back(TestVariant(TestKeywords({30 + k})));
    ShaderProgram* program = ShaderProgram::CreateFromSerialized(1, records, 7, nullptr, nullptr);
    ASSERT_EQ(4, program->GetVariantCount());
    EXPECT_EQ(7, program->GetGpuProgramID());
    // Four variants exist but the device has made one program. The checks below show that it
    // belongs to variant 0 and that variant 1 has none yet.
    EXPECT_EQ(1, scoped.device.created);
    EXPECT_NE(nullptr, program->GetVariant(0)->GetGpuProgram());
    EXPECT_EQ(nullptr, program->GetVariant(1)->GetGpuProgram());
    // The program is given back by Release, while the scoped device is still alive.
    program->Release();
}
