// The pipeline-state record's lifecycle: Reset clears the whole key and the random-write slots,
// Invalidate keeps the render-pass and vertex parts, a new render-target description rebuilds the
// render-pass part at subpass 0, and the slot setters ignore slots out of range.
#include "Runtime/GfxDevice/vulkan/VKPipelineStateRecord.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
// The tests only store and compare these addresses and never dereference them, so the values need
// only be non-null.
const VKVertexDeclaration* const kLayout = reinterpret_cast<const VKVertexDeclaration*>(uintptr_t(0x2000));
const DeviceBlendState* const kBlend = reinterpret_cast<const DeviceBlendState*>(uintptr_t(0x3000));

// A record with every part of the key and every applied field set.
VKPipelineStateRecord UsedRecord()
{
    // The struct has no constructor, so its fields hold garbage until Reset. Reset must also come
    // before the assignments below, which it would otherwise wipe.
    VKPipelineStateRecord record;
    record.Reset();
    record.key.program = reinterpret_cast<GpuProgramVK*>(uintptr_t(0x1000));
    record.key.streamCount = 2;
    record.key.strides[0] = 32;
    record.key.strides[1] = 8;
    record.key.vertexLayout = kLayout;
    record.key.blendState = kBlend;
    record.key.renderPass.attachmentCount = 1;
    record.key.renderPass.attachments[0].format = 37;
    record.key.depthBias = 1.0f;
    record.key.variantMask = 5;
    record.key.topology = 3;
    record.key.flags = 0x12;
    // Going through the setter rather than writing the slot directly also sets randomWritesDirty
    // to 1, which the Init check further down relies on.
    record.SetRandomWriteSlotBuffer(2, reinterpret_cast<VKRandomWriteBuffer*>(uintptr_t(0x4000)));
    record.appliedViewport = {1, 2, 3, 4};
    record.appliedScissor = {1, 2, 3, 4};
    record.appliedStencilRef = 7;
    record.appliedFlags = 1;
    record.boundPipeline = 0x7001;
    return record;
}

// Slot 2 is looked at because UsedRecord fills that one. The two random-write checks hold after
// Reset and Invalidate but not after a bare Init, which leaves the slots and their mark alone.
void ExpectNothingApplied(const VKPipelineStateRecord& record)
{
    EXPECT_EQ(0, record.appliedViewport.width);
    EXPECT_EQ(0, record.appliedScissor.height);
    EXPECT_EQ(~0u, record.appliedStencilRef);
    EXPECT_EQ(0, record.appliedFlags);
    EXPECT_EQ(0u, record.boundPipeline);
    EXPECT_EQ(0, record.randomWritesDirty);
    EXPECT_EQ(nullptr, record.randomWrites[2].target);
}
}

TEST(VulkanPipelineStateRecord, ResetClearsTheWholeKeyAndInvalidateKeepsThePassAndVertexParts)
{
    VKPipelineStateRecord record = UsedRecord();
    record.Reset();
    ExpectNothingApplied(record);
    // The comparison below is a memcmp, which also reads padding bytes, so the expected key is
    // zeroed as raw memory. The cull mode is set afterwards because zero is itself a forced mode
    // (no culling), not the absence of one.
    VKPipelineKey empty;
    std::memset(static_cast<void*>(&empty), 0, sizeof(empty));
    empty.forcedCullMode = kNoForcedCullMode;
    EXPECT_EQ(0, std::memcmp(&empty, &record.key, sizeof(empty)));

    record = UsedRecord();
    // Copied first because Invalidate changes the record in place.
    const RenderPassKey pass = record.key.renderPass;
    record.Invalidate();
    ExpectNothingApplied(record);
    EXPECT_TRUE(pass == record.key.renderPass);
    EXPECT_EQ(2u, record.key.streamCount);
    EXPECT_EQ(32, record.key.strides[0]);
    EXPECT_EQ(8, record.key.strides[1]);
    EXPECT_EQ(kLayout, record.key.vertexLayout);
    EXPECT_EQ(nullptr, record.key.program);
    EXPECT_EQ(nullptr, record.key.blendState);
    EXPECT_EQ(0.0f, record.key.depthBias);
    EXPECT_EQ(0u, record.key.variantMask);
    EXPECT_EQ(0, record.key.flags);
    EXPECT_EQ(kNoForcedCullMode, record.key.forcedCullMode);

    // Init forgets only what was applied.
    record = UsedRecord();
    record.Init();
    EXPECT_EQ(0u, record.boundPipeline);
    EXPECT_EQ(~0u, record.appliedStencilRef);
    // Slot 2 still holds its target after Init. If the mark were lost, later draws would not bind
    // the slots.
    EXPECT_EQ(1, record.randomWritesDirty);
    EXPECT_EQ(5u, record.key.variantMask);
}

TEST(VulkanPipelineStateRecord, ANewDescriptionRebuildsTheRenderPassPartAtSubpassZero)
{
    RenderPassSetup setup;
    setup.subPasses.resize_initialized(1);
    setup.subPasses[0].colorAttachments.push_back(0);
    RenderPassAttachment attachment = {};
    attachment.loadAction = kRenderPassClear;
    setup.attachments.push_back(attachment);
    const RenderPassSurfaceFormat formats[] = {{VK_FORMAT_R8G8B8A8_UNORM, 1}};
    // The expected key comes from the same builder and inputs, so this test checks that the
    // record's old pass is fully replaced, not what the builder puts into a key.
    RenderPassKey expected;
    BuildRenderPassKey(setup, formats, expected);

    VKPipelineStateRecord record = UsedRecord();
    // Both low bits are set here, so 0x13 must become 0x10: the subpass index goes back to 0 while
    // bit 4 survives.
    record.key.flags = 0x13;
    record.RefreshRenderPassPart(setup, formats);
    EXPECT_TRUE(expected == record.key.renderPass);
    EXPECT_EQ(0x10, record.key.flags) << "subpass bits cleared, the rest kept";
    EXPECT_EQ(kBlend, record.key.blendState);
}

TEST(VulkanPipelineStateRecord, SlotSettersMarkOnlyRealTargetsAndIgnoreSlotsOutOfRange)
{
    VKPipelineStateRecord record;
    record.Reset();
    VKImage* const image = reinterpret_cast<VKImage*>(uintptr_t(0x5000));
    // -1 and 8 are the nearest values on either side of the valid range 0-7.
    for (int slot : {-1, VKPipelineStateRecord::kRandomWriteSlotCount})
    {
        record.SetRandomWriteSlotTexture(slot, image);
        EXPECT_EQ(0, record.randomWritesDirty) << slot;
    }
    // A null texture still records its kind, but with no target to bind it must not raise the
    // mark.
    record.SetRandomWriteSlotTexture(7, nullptr);
    EXPECT_EQ(kRandomWriteTexture, record.randomWrites[7].kind);
    EXPECT_EQ(0, record.randomWritesDirty);
    record.SetRandomWriteSlotTexture(7, image);
    EXPECT_EQ(1, record.randomWritesDirty);
    EXPECT_EQ(image, record.randomWrites[7].target);
    record.ClearRandomWriteSlots();
    EXPECT_EQ(0, record.randomWritesDirty);
    EXPECT_EQ(kRandomWriteNone, record.randomWrites[7].kind);
}
