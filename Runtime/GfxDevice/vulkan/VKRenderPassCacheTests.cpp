// Render-pass keys and the pass cache on the fake driver: keys that ignore clear values unless
// they clear, resolve attachments appended for multisampled targets, depth and input layouts,
// subpass dependencies, the compatible key, limits, and the cache's retry and destruction.
#include "Runtime/GfxDevice/vulkan/VKRenderPassCache.h"

#include "Runtime/GfxDevice/RenderPassSetup.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Store actions are passed as raw numbers: 0 stores, 1 resolves, 2 stores and resolves, 3
// discards. The placement is the same for each attachment, so it never makes two keys differ.
RenderPassAttachment Attachment(int32_t load, int32_t store, float red = 0.0f)
{
    RenderPassAttachment attachment = {};
    attachment.loadAction = load;
    attachment.storeAction = store;
    attachment.clearColor[0] = red;
    attachment.placement = RenderTargetPlacement::Make(0, 0, -1);
    return attachment;
}

// One subpass writing the given colour attachments, with an optional depth attachment.
RenderPassSetup OnePass(std::vector<RenderPassAttachment> attachments, std::vector<int32_t> colors, int32_t depth = -1)
{
    // Colours and depth are indices into the attachments. The default depth of -1 fails the key
    // builder's range test, so the subpass gets no depth.
    RenderPassSetup setup;
    for (const RenderPassAttachment& attachment : attachments)
        setup.attachments.push_back(attachment);
    SubPassDescription subpass;
    for (int32_t color : colors)
        subpass.colorAttachments.push_back(color);
    setup.subPasses.push_back(subpass);
    setup.depthAttachmentIndex = depth;
    return setup;
}

// The key starts uninitialised, so the comparisons in these tests also depend on
// BuildRenderPassKey clearing it. The builder indexes formats by attachment, so one entry is
// needed for each.
RenderPassKey KeyOf(const RenderPassSetup& setup, std::vector<RenderPassSurfaceFormat> formats)
{
    RenderPassKey key;
    BuildRenderPassKey(setup, formats.data(), key);
    return key;
}

const RenderPassSurfaceFormat kColor = {VK_FORMAT_R8G8B8A8_UNORM, 1};
const RenderPassSurfaceFormat kDepth = {VK_FORMAT_D32_SFLOAT, 1};
}

TEST(VulkanRenderPassCache, ClearValuesMatterOnlyThroughTheLoadAction)
{
    // Declared before the cache so that it is destroyed after it: the cache's destructor still
    // makes driver calls.
    FakeVulkanDriver driver;
    RenderPassCache cache(kDevice);
    // The two setups differ only in clear colour, which BuildRenderPassKey does not read, so the
    // keys match byte for byte and the second request finds the first pass.
    const RenderPassKey red = KeyOf(OnePass({Attachment(kRenderPassLoad, 0, 1.0f)}, {0}), {kColor});
    const RenderPassKey blue = KeyOf(OnePass({Attachment(kRenderPassLoad, 0, 0.0f)}, {0}), {kColor});
    EXPECT_TRUE(red == blue);
    const VkRenderPass pass = cache.GetRenderPass(red);
    EXPECT_NE(VK_NULL_HANDLE, pass);
    EXPECT_EQ(pass, cache.GetRenderPass(blue));
    // Clear sets the operations byte to 0x05 where load leaves 0x00, so this is a new key and a
    // second pass.
    const RenderPassKey clearing = KeyOf(OnePass({Attachment(kRenderPassClear, 0, 1.0f)}, {0}), {kColor});
    EXPECT_FALSE(red == clearing);
    EXPECT_NE(pass, cache.GetRenderPass(clearing));
    EXPECT_EQ(2u, cache.GetPassCountForTests());
    ASSERT_EQ(2u, driver.renderPasses.size());
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_LOAD, driver.renderPasses[0].attachments[0].loadOp);
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, driver.renderPasses[1].attachments[0].loadOp);
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_CLEAR, driver.renderPasses[1].attachments[0].stencilLoadOp);
    EXPECT_EQ(VK_IMAGE_LAYOUT_COLOR_ATTACHMENT_OPTIMAL, driver.renderPasses[1].attachments[0].initialLayout);

    // The compatible key drops loads and stores: both give one pass.
    EXPECT_TRUE(MakeCompatibleRenderPassKey(red) == MakeCompatibleRenderPassKey(clearing));
    // Clear with a discarded store packs to 0x15 and normalises to 0x0A: the low two bits read
    // DONT_CARE and bit 0x10 is gone.
    const RenderPassKey compatible = MakeCompatibleRenderPassKey(KeyOf(OnePass({Attachment(kRenderPassClear, 3)}, {0}), {kColor}));
    EXPECT_EQ(VK_ATTACHMENT_LOAD_OP_DONT_CARE, compatible.attachments[0].operations & 3);
    EXPECT_EQ(0, compatible.attachments[0].operations & 0x10) << "stored";
}

TEST(VulkanRenderPassCache, AMultisampledTargetThatResolvesGetsASingleSampleResolveAttachment)
{
    FakeVulkanDriver driver;
    RenderPassCache cache(kDevice);
    // Four samples, store action 1 and the default resolve target make the builder append a
    // record, so one described attachment becomes two.
    const RenderPassKey key = KeyOf(OnePass({Attachment(kRenderPassClear, 1)}, {0}), {{VK_FORMAT_R8G8B8A8_UNORM, 4}});
    ASSERT_EQ(2u, key.attachmentCount);
    EXPECT_EQ(0x0A, key.attachments[0].samples) << "4 samples, resolved";
    EXPECT_EQ(0x10, key.attachments[0].operations & 0x30) << "not stored, not the resolve copy";
    EXPECT_EQ(0x08, key.attachments[1].samples);
    EXPECT_EQ(0x30, key.attachments[1].operations & 0x30);
    EXPECT_EQ(1, key.subpasses[0].resolves[0]);
    cache.GetRenderPass(key);
    ASSERT_EQ(1u, driver.renderPasses.size());
    const FakeVulkanDriver::RenderPassInfo& pass = driver.renderPasses[0];
    ASSERT_EQ(2u, pass.attachments.size());
    EXPECT_EQ(VK_SAMPLE_COUNT_4_BIT, pass.attachments[0].samples);
    EXPECT_EQ(VK_ATTACHMENT_STORE_OP_DONT_CARE, pass.attachments[0].storeOp);
    EXPECT_EQ(VK_SAMPLE_COUNT_1_BIT, pass.attachments[1].samples);
    ASSERT_EQ(1u, pass.subpasses[0].resolves.size());
    EXPECT_EQ(1u, pass.subpasses[0].resolves[0].attachment);
    // A pass without depth still hands over a depth reference, marked unused; the two checks
    // together tell that apart from a null pointer.
    EXPECT_EQ(VK_ATTACHMENT_UNUSED, pass.subpasses[0].depth.attachment);
    EXPECT_TRUE(pass.subpasses[0].hasDepthReference);

    // Store and resolve stores the samples; a plain store appends nothing.
    const RenderPassKey stored = KeyOf(OnePass({Attachment(kRenderPassLoad, 2)}, {0}), {{VK_FORMAT_R8G8B8A8_UNORM, 4}});
    EXPECT_EQ(2u, stored.attachmentCount);
    EXPECT_EQ(0, stored.attachments[0].operations & 0x10);
    EXPECT_EQ(1u, KeyOf(OnePass({Attachment(kRenderPassLoad, 0)}, {0}), {{VK_FORMAT_R8G8B8A8_UNORM, 4}}).attachmentCount);

    // A multisampled depth buffer asking for a resolve gets none: only the colour resolve is
    // appended, and the colour slot names it rather than a depth copy.
    const RenderPassKey withDepth = KeyOf(OnePass({Attachment(kRenderPassClear, 1), Attachment(kRenderPassClear, 1)}, {0}, 1),
        {{VK_FORMAT_R8G8B8A8_UNORM, 4}, {VK_FORMAT_D32_SFLOAT, 4}});
    ASSERT_EQ(3u, withDepth.attachmentCount);
    EXPECT_EQ(VK_FORMAT_R8G8B8A8_UNORM, withDepth.attachments[2].format);
    EXPECT_EQ(2, withDepth.subpasses[0].resolves[0]);
    EXPECT_EQ(0, withDepth.attachments[1].samples & 0x08) << "the depth buffer is not marked resolved";
    EXPECT_TRUE(driver.renderPasses[0].subpasses[0].resolves.size() == 1);

    // A multisampled surface with nothing to resolve into in the pass (no texture of its own, as
    // its framebuffer has no resolve view) keeps its samples for an explicit resolve.
    const RenderPassKey unresolved =
        KeyOf(OnePass({Attachment(kRenderPassClear, 1)}, {0}), {RenderPassSurfaceFormat{VK_FORMAT_R8G8B8A8_UNORM, 4, false}});
    // Store action 1 would otherwise set the don't-care bit; with hasResolveTarget false the
    // builder keeps the samples, so the operations byte is 0x05 with 0x10 clear.
    EXPECT_EQ(1u, unresolved.attachmentCount);
    EXPECT_EQ(0x02, unresolved.attachments[0].samples) << "4 samples, not resolved";
    EXPECT_EQ(0, unresolved.attachments[0].operations & 0x10) << "stored";
    EXPECT_EQ(RenderPassKey::kNone, unresolved.subpasses[0].resolves[0]);
}

TEST(VulkanRenderPassCache, DepthInputsAndSubpassDependencies)
{
    FakeVulkanDriver driver;
    RenderPassCache cache(kDevice);
    // The first subpass writes colour 0 and depth 1; the second, added below, reads both as inputs
    // and writes colour 2.
    RenderPassSetup setup = OnePass({Attachment(kRenderPassLoad, 0), Attachment(kRenderPassClear, 0), Attachment(kRenderPassLoad, 0)}, {0}, 1);
    SubPassDescription second;
    second.colorAttachments.push_back(2);
    second.inputAttachments.push_back(0);
    second.inputAttachments.push_back(1);
    // Depth is both an input and the depth attachment of this subpass, and Vulkan wants one layout
    // for both uses; 1 selects the read-only layout, which matches the input reference.
    second.readOnlyDepth = 1;
    setup.subPasses.push_back(second);
    const RenderPassKey key = KeyOf(setup, {kColor, kDepth, kColor});
    EXPECT_EQ(0x10, key.attachments[1].samples & 0x10);
    EXPECT_EQ(0x80, key.subpasses[1].depthAndPreserveCount);
    cache.GetRenderPass(key);
    ASSERT_EQ(1u, driver.renderPasses.size());
    const FakeVulkanDriver::RenderPassInfo& pass = driver.renderPasses[0];
    // The layout at the end of the pass stays the attachment one, even though the last subpass
    // reads depth through a read-only layout.
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, pass.attachments[1].finalLayout);
    EXPECT_EQ(1u, pass.subpasses[0].depth.attachment);
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, pass.subpasses[0].depth.layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, pass.subpasses[1].depth.layout);
    ASSERT_EQ(2u, pass.subpasses[1].inputs.size());
    EXPECT_EQ(VK_IMAGE_LAYOUT_SHADER_READ_ONLY_OPTIMAL, pass.subpasses[1].inputs[0].layout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_READ_ONLY_OPTIMAL, pass.subpasses[1].inputs[1].layout);
    EXPECT_TRUE(pass.subpasses[1].resolves.empty());
    // Only the step from subpass 0 to subpass 1 counts here: a readOnlyDepth of 1 adds no external
    // dependency.
    ASSERT_EQ(1u, pass.dependencies.size());
    const VkSubpassDependency& dependency = pass.dependencies[0];
    EXPECT_EQ(0u, dependency.srcSubpass);
    EXPECT_EQ(1u, dependency.dstSubpass);
    // Late fragment tests (0x200) and colour output (0x400) come before early tests (0x100) and
    // fragment shading (0x80). The access masks are colour and depth writes (0x100, 0x400), then
    // input and depth reads (0x10, 0x200).
    EXPECT_EQ(0x600u, dependency.srcStageMask);
    EXPECT_EQ(0x180u, dependency.dstStageMask);
    EXPECT_EQ(0x500u, dependency.srcAccessMask);
    EXPECT_EQ(0x210u, dependency.dstAccessMask);
    EXPECT_EQ(uint32_t(VK_DEPENDENCY_BY_REGION_BIT), dependency.dependencyFlags);

    // An attachment without a format is unused wherever it is named.
    const RenderPassKey holes = KeyOf(OnePass({Attachment(kRenderPassLoad, 0), Attachment(kRenderPassLoad, 0)}, {0, 1}),
        {{VK_FORMAT_UNDEFINED, 1}, kColor});
    cache.GetRenderPass(holes);
    // The record with format 0 keeps its place, so the second colour is still index 1; attachments
    // are not renumbered around a hole.
    EXPECT_EQ(VK_ATTACHMENT_UNUSED, driver.renderPasses.back().subpasses[0].colors[0].attachment);
    EXPECT_EQ(1u, driver.renderPasses.back().subpasses[0].colors[1].attachment);
}

// A depth the subpass samples while its stencil is written: the general layout (both uses share it)
// and an external dependency from the depth drawn before to the fragment shaders that read it.
TEST(VulkanRenderPassCache, ASampledDepthIsInTheGeneralLayoutAfterTheDepthDrawnBefore)
{
    FakeVulkanDriver driver;
    RenderPassCache cache(kDevice);
    RenderPassSetup setup = OnePass({Attachment(kRenderPassLoad, 0), Attachment(kRenderPassLoad, 0)}, {0}, 1);
    setup.subPasses[0].readOnlyDepth = 2;
    const RenderPassKey key = KeyOf(setup, {kColor, kDepth});
    EXPECT_EQ(2, key.subpasses[0].readOnlyDepth);
    cache.GetRenderPass(key);
    ASSERT_EQ(1u, driver.renderPasses.size());
    const FakeVulkanDriver::RenderPassInfo& pass = driver.renderPasses[0];
    // The general layout applies only inside the subpass; the pass starts and ends in the
    // attachment layout.
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, pass.attachments[1].initialLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_DEPTH_STENCIL_ATTACHMENT_OPTIMAL, pass.attachments[1].finalLayout);
    EXPECT_EQ(VK_IMAGE_LAYOUT_GENERAL, pass.subpasses[0].depth.layout);
    // With a single subpass there is no step between subpasses, so the one dependency is the
    // external one.
    ASSERT_EQ(1u, pass.dependencies.size());
    const VkSubpassDependency& dependency = pass.dependencies[0];
    EXPECT_EQ(VK_SUBPASS_EXTERNAL, dependency.srcSubpass);
    EXPECT_EQ(0u, dependency.dstSubpass);
    EXPECT_EQ(uint32_t(VK_ACCESS_DEPTH_STENCIL_ATTACHMENT_WRITE_BIT), dependency.srcAccessMask);
    EXPECT_NE(0u, dependency.dstAccessMask & VK_ACCESS_SHADER_READ_BIT);
    EXPECT_NE(0u, dependency.dstStageMask & VK_PIPELINE_STAGE_FRAGMENT_SHADER_BIT);
}

TEST(VulkanRenderPassCache, EmptyOrOversizedKeysGiveNoPassAndFailuresAreRetried)
{
    FakeVulkanDriver driver;
    {
        // The inner scope ends the cache's life before the last check, so that its destroy calls
        // can be counted.
        RenderPassCache cache(kDevice);
        RenderPassSetup none;
        EXPECT_EQ(VK_NULL_HANDLE, cache.GetRenderPass(KeyOf(none, {})));
        // Ten attachments are one more than kMaxAttachments, so the builder returns the cleared
        // key and the cache answers without calling the driver.
        std::vector<RenderPassAttachment> many(10, Attachment(kRenderPassLoad, 0));
        std::vector<RenderPassSurfaceFormat> formats(10, kColor);
        const RenderPassKey oversized = KeyOf(OnePass(many, {0}), formats);
        EXPECT_EQ(0u, oversized.attachmentCount);
        EXPECT_EQ(VK_NULL_HANDLE, cache.GetRenderPass(oversized));
        EXPECT_TRUE(driver.renderPasses.empty());

        driver.createRenderPassResult = VK_ERROR_OUT_OF_HOST_MEMORY;
        const RenderPassKey key = KeyOf(OnePass({Attachment(kRenderPassLoad, 0)}, {0}), {kColor});
        // The failed creation leaves an entry with a null handle, and the repeated request fills
        // that same entry. The fake driver lists both attempts, so it shows two passes where the
        // cache counts one.
        EXPECT_EQ(VK_NULL_HANDLE, cache.GetRenderPass(key));
        driver.createRenderPassResult = VK_SUCCESS;
        EXPECT_NE(VK_NULL_HANDLE, cache.GetRenderPass(key));
        EXPECT_EQ(2u, driver.renderPasses.size());
        EXPECT_EQ(1u, cache.GetPassCountForTests());
    }
    // Only the attempt that succeeded left a handle to destroy.
    EXPECT_EQ(1u, driver.destroyedRenderPasses.size());
}
