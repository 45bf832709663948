// Sampler keys byte for byte, the sampler description of a key (filters, address modes, the
// reversed comparison, anisotropy against the device's limit), and descriptor writes per binding.
#include "Runtime/GfxDevice/vulkan/VKSamplerDescription.h"

#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKLookupTables.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

// Checks the key bytes, the description made from a key, and the descriptor writes. The key tests
// compare raw memory, so they fix the layout as well as the values. The description test runs a
// table of settings through both packing and expansion under a temporary anisotropy limit. The
// write test reads back what the fake driver recorded for each update.
TEST(VulkanSamplerKey, SettingsPackIntoEightBytes)
{
    const SamplerSettings settings = {2, 0, 1, 3, 16, -0.5f, 2};
    const SamplerKey key = PackSamplerKey(settings);
    // Byte 1 is 2 + (2 << 2) + (0 << 4) + (1 << 6) = 0x4A. The last four bytes are -0.5f,
    // 0xBF000000, in little-endian order.
    const uint8_t expected[8] = {0x10, 0x4A, 0x03, 0x00, 0x00, 0x00, 0x00, 0xBF};
    EXPECT_EQ(0, std::memcmp(expected, &key, 8));
    // Every field is masked to its width.
    const SamplerKey masked = PackSamplerKey(SamplerSettings{6, 5, 4, 7, 0x123, 0.0f, 7});
    // 0x123 keeps its low byte 0x23. Filter 6 becomes 2, compare 7 becomes 3, wrap U 5 becomes 1
    // and wrap V 4 becomes 0, so byte 1 is 2 + 12 + 16 = 0x1E.
    const uint8_t maskedBytes[8] = {0x23, 0x1E, 0x03, 0x00, 0, 0, 0, 0};
    EXPECT_EQ(0, std::memcmp(maskedBytes, &masked, 8));
}

TEST(VulkanSamplerKey, DescriptionFollowsTheKeyAlone)
{
    GraphicsCaps& caps = GetGraphicsCaps();
    const int32_t savedLimit = caps.maxAnisoLevel;
    // A fixed limit makes the expected values independent of the machine, and 8 lies between the
    // requested levels 4 and 16.
    caps.maxAnisoLevel = 8;
    struct Case
    {
        SamplerSettings settings;
        VkFilter filter;
        VkSamplerMipmapMode mipmap;
        VkBool32 compare;
        VkBool32 anisotropy;
        float maxAnisotropy;
    };
    // The anisotropy levels cover each path: 0 is off, 1 is also off, 16 is cut to the limit of 8,
    // and 4 passes unchanged. Only the third row has shadow compare 0, so only it expects a depth
    // comparison.
    const Case cases[] = {
        {{0, 0, 0, 0, 0, 0.0f, 1}, VK_FILTER_NEAREST, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FALSE, VK_FALSE, 1.0f},
        {{1, 1, 1, 1, 1, 0.0f, 1}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_NEAREST, VK_FALSE, VK_FALSE, 1.0f},
        {{2, 2, 2, 2, 16, 0.0f, 0}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_TRUE, VK_TRUE, 8.0f},
        {{2, 3, 0, 1, 4, 1.5f, 3}, VK_FILTER_LINEAR, VK_SAMPLER_MIPMAP_MODE_LINEAR, VK_FALSE, VK_TRUE, 4.0f},
    };
    for (const Case& c : cases)
    {
        const VkSamplerCreateInfo info = MakeSamplerCreateInfo(PackSamplerKey(c.settings));
        EXPECT_EQ(VK_STRUCTURE_TYPE_SAMPLER_CREATE_INFO, info.sType);
        EXPECT_EQ(c.filter, info.magFilter);
        EXPECT_EQ(c.filter, info.minFilter);
        EXPECT_EQ(c.mipmap, info.mipmapMode);
        EXPECT_EQ(GetVulkanSamplerAddressMode(c.settings.wrapU), info.addressModeU);
        EXPECT_EQ(GetVulkanSamplerAddressMode(c.settings.wrapV), info.addressModeV);
        EXPECT_EQ(GetVulkanSamplerAddressMode(c.settings.wrapW), info.addressModeW);
        EXPECT_EQ(c.settings.mipBias, info.mipLodBias);
        EXPECT_EQ(c.compare, info.compareEnable);
        // With comparison off the operator is left zeroed, which is VK_COMPARE_OP_NEVER.
        EXPECT_EQ(c.compare ? VK_COMPARE_OP_GREATER : VK_COMPARE_OP_NEVER, info.compareOp);
        EXPECT_EQ(c.anisotropy, info.anisotropyEnable);
        EXPECT_EQ(c.maxAnisotropy, info.maxAnisotropy);
        uint32_t maxLodBits;
        // Comparing bits pins the exact value; 0x7F7FFFFF is the largest finite float.
        std::memcpy(&maxLodBits, &info.maxLod, 4);
        EXPECT_EQ(0x7F7FFFFFu, maxLodBits);
        EXPECT_EQ(0.0f, info.minLod);
        EXPECT_EQ(VK_FALSE, info.unnormalizedCoordinates);
    }
    // The caps object is shared, so the limit must be put back for other tests. The checks above
    // are EXPECTs, which do not leave the function early, so a failed one still reaches this line.
    caps.maxAnisoLevel = savedLimit;
}

TEST(VulkanDescriptorWrite, OneUpdatePerMaskedBindingWithTheTypesInfoMember)
{
    FakeVulkanDriver driver;
    const VkDevice device = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);
    const VkDescriptorSet set = U64ToHandle<VkDescriptorSet>(0x3000);
    DescriptorPayload payloads[32];
    // The payload union has no initializer, so it is cleared before single members are set.
    std::memset(payloads, 0, sizeof(payloads));
    uint8_t types[32] = {};
    types[0] = VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER;
    payloads[0].buffer.buffer = U64ToHandle<VkBuffer>(0x10);
    // Binding 1 has a valid type but its bit is missing from mask 0x5, so it must produce no
    // write.
    types[1] = VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
    types[2] = VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
    payloads[2].image.imageView = U64ToHandle<VkImageView>(0x20);
    WriteDescriptorSet(set, 0x5, types, payloads, device);
    ASSERT_EQ(2u, driver.descriptorWrites.size());
    EXPECT_EQ(0u, driver.descriptorWrites[0].binding);
    // The member number tells which info pointer was used: 1 for image, 2 for texel buffer view, 3
    // for buffer.
    EXPECT_EQ(3, driver.descriptorWrites[0].member);
    EXPECT_EQ(0x10u, driver.descriptorWrites[0].handle);
    EXPECT_EQ(2u, driver.descriptorWrites[1].binding);
    EXPECT_EQ(1, driver.descriptorWrites[1].member);
    EXPECT_EQ(0x20u, driver.descriptorWrites[1].handle);
    EXPECT_EQ(0x3000u, driver.descriptorWrites[1].set);

    struct Case
    {
        VkDescriptorType type;
        int member;
    };
    // One row for each descriptor type the writer's switch handles.
    const Case cases[] = {
        {VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER, 1}, {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, 1},
        {VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT, 1}, {VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER, 2},
        {VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER, 2}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, 3},
        {VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 3}, {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC, 3},
    };
    for (const Case& c : cases)
    {
        driver.descriptorWrites.clear();
        // Binding 31 is the highest the mask can name, so each case also tests the end of the
        // loop.
        types[31] = static_cast<uint8_t>(c.type);
        WriteDescriptorSet(set, 0x80000000u, types, payloads, device);
        ASSERT_EQ(1u, driver.descriptorWrites.size()) << c.type;
        EXPECT_EQ(31u, driver.descriptorWrites[0].binding);
        EXPECT_EQ(c.type, driver.descriptorWrites[0].type);
        EXPECT_EQ(c.member, driver.descriptorWrites[0].member) << c.type;
    }
    driver.descriptorWrites.clear();
    // An empty mask ends the loop before its first pass, so no update is issued.
    WriteDescriptorSet(set, 0, types, payloads, device);
    EXPECT_TRUE(driver.descriptorWrites.empty());
}
