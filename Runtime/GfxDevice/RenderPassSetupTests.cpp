// The render pass of a render-target set-up: which surfaces become attachments, the sub-pass,
// resolved stores of multisampled surfaces and the packed location word.
#include "Runtime/GfxDevice/RenderPassSetup.h"

#include <gtest/gtest.h>

namespace
{
// One set-up and what it must build. The first six fields feed the set-up and the last four are
// the expected results, so a new row has to keep the positional order.
struct AttachmentCase
{
    const char* name;
    int32_t colorCount;
    // Goes to the first colour surface only; the other two always have storage.
    uint32_t firstColorFlags;
    bool depth;
    uint32_t depthFlags;
    uint32_t targetFlags;
    size_t attachments;
    // -1 when no depth attachment is expected, which also skips the depth checks at the end of the
    // loop.
    int32_t depthIndex;
    size_t colorAttachments;
    int32_t readOnlyDepth;
};

TEST(BuildRenderPassSetup, ColourAndDepthSurfacesBecomeAttachments)
{
    // The rows cross the two ways an attachment can vanish, a null pointer and a surface without
    // storage, with the flags that choose the depth mode. The last row loses both colour and depth
    // and still expects one sub-pass, with empty lists.
    const AttachmentCase cases[] = {
        {"depth-only target: the colour surface has no storage", 1, kSurfaceNoStorage, true, 0, 0, 1, 0, 0, 0},
        {"colour and depth", 1, 0, true, 0, 0, 2, 1, 1, 0},
        {"three colours", 3, 0, false, 0, 0, 3, -1, 3, 0},
        {"of several colours none is dropped", 2, kSurfaceNoStorage, false, 0, 0, 2, -1, 2, 0},
        {"depth without storage", 1, 0, true, kSurfaceNoStorage, 0, 1, -1, 1, 0},
        {"read-only depth", 2, 0, true, 0, kRenderTargetReadOnlyDepth, 3, 2, 2, 1},
        {"read-only flag without depth", 1, 0, false, 0, kRenderTargetReadOnlyDepth, 1, -1, 1, 0},
        {"depth sampled by the pass", 1, 0, true, 0, kRenderTargetSampledDepth, 2, 1, 1, 2},
        {"sampled depth over the read-only flag", 1, 0, true, 0, kRenderTargetSampledDepth | kRenderTargetReadOnlyDepth, 2, 1, 1, 2},
        {"sampled flag without depth", 1, 0, false, 0, kRenderTargetSampledDepth, 1, -1, 1, 0},
        {"nothing", 1, kSurfaceNoStorage, false, 0, 0, 0, -1, 0, 0},
    };
    // The surfaces live outside the loop because attachments hold pointers to them, and the checks
    // compare those addresses.
    RenderSurfaceBase colors[3] = {};
    RenderSurfaceBase depth = {};
    RenderPassSetup pass;
    for (const AttachmentCase& c : cases)
    {
        RenderTargetSetup targets = {};
        // All three slots are filled whatever the case's colour count, so a build that read past
        // colorCount would show up as extra attachments.
        for (int32_t i = 0; i < 3; ++i)
        {
            // One sample keeps the resolve rule out of this test, so store actions must come
            // through unchanged.
            colors[i].samples = 1;
            colors[i].flags = i == 0 ? c.firstColorFlags : 0;
            targets.color[i] = &colors[i];
            targets.colorLoadAction[i] = uint8_t(kRenderPassClear);
            targets.colorStoreAction[i] = uint8_t(kRenderPassStore);
        }
        depth.samples = 1;
        depth.flags = c.depthFlags;
        targets.depth = c.depth ? &depth : nullptr;
        // Depth gets other actions than the colours, so mixing up the two sources would fail the
        // checks below.
        targets.depthLoadAction = uint8_t(kRenderPassDontCare);
        targets.depthStoreAction = uint8_t(kRenderPassStoreDontCare);
        targets.colorCount = c.colorCount;
        targets.flags = c.targetFlags;
        // The same record is rebuilt for every case: nothing of the previous one stays.
        BuildRenderPassSetup(pass, targets);
        // The size checks are fatal because the code after them indexes into these arrays; a mere
        // expectation would let a short array be read out of bounds.
        ASSERT_EQ(1u, pass.subPasses.size()) << c.name;
        const SubPassDescription& subPass = pass.subPasses[0];
        ASSERT_EQ(c.attachments, pass.attachments.size()) << c.name;
        EXPECT_EQ(c.depthIndex, pass.depthAttachmentIndex) << c.name;
        ASSERT_EQ(c.colorAttachments, subPass.colorAttachments.size()) << c.name;
        EXPECT_TRUE(subPass.inputAttachments.empty()) << c.name;
        EXPECT_EQ(c.readOnlyDepth, subPass.readOnlyDepth) << c.name;
        // Target i must be attachment i and must point at surface i, which proves both the order
        // and that no slot was skipped.
        for (size_t i = 0; i < c.colorAttachments; ++i)
        {
            EXPECT_EQ(int32_t(i), subPass.colorAttachments[i]) << c.name;
            EXPECT_EQ(&colors[i], pass.attachments[i].surface) << c.name;
            EXPECT_EQ(kRenderPassClear, pass.attachments[i].loadAction) << c.name;
        }
        if (c.depthIndex >= 0)
        {
            const RenderPassAttachment& attachment = pass.attachments[size_t(c.depthIndex)];
            EXPECT_EQ(&depth, attachment.surface) << c.name;
            EXPECT_EQ(kRenderPassDontCare, attachment.loadAction) << c.name;
            EXPECT_EQ(kRenderPassStoreDontCare, attachment.storeAction) << c.name;
        }
        // Holds for the empty case too, so the label has to be set even when nothing is pushed.
        EXPECT_EQ(kMemDynamicArray.identifier, pass.attachments.get_memory_label().identifier) << c.name;
    }
}

// Colour and depth share the same samples, flags and store action in each row, so one expected
// value covers both attachments and shows that the resolve rule treats them alike.
TEST(BuildRenderPassSetup, StoredMultisampledSurfacesAreResolved)
{
    struct Case
    {
        int32_t samples;
        uint32_t flags;
        uint8_t store;
        int32_t expected;
    };
    // The limit is more than one sample: 2 and 4 resolve, while 1 and 0 keep their store. With 4
    // samples, only an unwanted store or a surface that keeps its samples escapes the resolve.
    const Case cases[] = {
        {4, 0, kRenderPassStore, kRenderPassResolve},
        {4, 0, kRenderPassStoreAndResolve, kRenderPassResolve},
        {4, 0, kRenderPassStoreDontCare, kRenderPassStoreDontCare},
        {4, kSurfaceKeepsSamples, kRenderPassStore, kRenderPassStore},
        {2, 0, kRenderPassStore, kRenderPassResolve},
        {1, 0, kRenderPassStore, kRenderPassStore},
        {0, 0, kRenderPassStore, kRenderPassStore},
    };
    for (const Case& c : cases)
    {
        RenderSurfaceBase color = {};
        color.samples = c.samples;
        color.flags = c.flags;
        // Copied after samples and flags are set, so the depth surface matches the colour one.
        RenderSurfaceBase depth = color;
        RenderTargetSetup targets = {};
        targets.color[0] = &color;
        targets.depth = &depth;
        targets.colorCount = 1;
        targets.colorStoreAction[0] = c.store;
        targets.depthStoreAction = c.store;
        RenderPassSetup pass;
        BuildRenderPassSetup(pass, targets);
        ASSERT_EQ(2u, pass.attachments.size());
        EXPECT_EQ(c.expected, pass.attachments[0].storeAction) << c.samples << " samples, flags " << c.flags << ", store " << int(c.store);
        EXPECT_EQ(c.expected, pass.attachments[1].storeAction) << c.samples << " samples, flags " << c.flags << ", store " << int(c.store);
    }
}

// Mip, face and slice take three different values, so a field packed into another's bits would
// read back wrong.
TEST(BuildRenderPassSetup, EveryAttachmentRendersAtTheSetupsMipFaceAndSlice)
{
    // Zeroed surfaces count as having storage, so both become attachments.
    RenderSurfaceBase color = {}, depth = {};
    RenderTargetSetup targets = {};
    targets.color[0] = &color;
    targets.depth = &depth;
    targets.colorCount = 1;
    targets.mipLevel = 2;
    targets.cubemapFace = 5;
    targets.depthSlice = 7;
    RenderPassSetup pass;
    BuildRenderPassSetup(pass, targets);
    ASSERT_EQ(2u, pass.attachments.size());
    for (const RenderPassAttachment& attachment : pass.attachments)
    {
        // Slice 7 stays in the low bits, mip 2 shifted by 20 adds 0x00200000 and face 5 shifted by
        // 28 adds 0x50000000, which together make 0x50200007.
        EXPECT_EQ(0x50200007u, attachment.placement.packed);
        EXPECT_EQ(2, attachment.placement.MipLevel());
        EXPECT_EQ(5, attachment.placement.CubemapFace());
        EXPECT_EQ(7, attachment.placement.DepthSlice());
    }
}
}
