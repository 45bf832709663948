// The geometry-stage image set on lavapipe: made ready, bound as the first command of each primary
// command buffer a recorder begins and of no secondary one, and accepted by the validation layer.
#include "Runtime/GfxDevice/vulkan/VKGeometryStageImageSet.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// The commands seen, in order, by command buffer: "begin", then "bind set=N count=C" per bind.
struct CommandLog
{
    // Holds the commands of all command buffers mixed together, each with its handle, so that
    // CommandsOf can pick out one buffer's sequence.
    std::vector<std::pair<VkCommandBuffer, std::string>> entries;
    // The real entry points, kept so that the logging functions can pass each call on.
    PFN_vkBeginCommandBuffer begin = nullptr;
    PFN_vkCmdBindDescriptorSets bind = nullptr;
};
// Vulkan's entry points carry no user pointer, so the logging functions reach the log through this
// global. It has to be set before they are installed.
CommandLog* s_Log = nullptr;

// Forwards through the saved pointer; a call through the vk table would come straight back here.
VKAPI_ATTR VkResult VKAPI_CALL LogBegin(VkCommandBuffer commandBuffer, const VkCommandBufferBeginInfo* info)
{
    s_Log->entries.push_back({commandBuffer, "begin"});
    return s_Log->begin(commandBuffer, info);
}

VKAPI_ATTR void VKAPI_CALL LogBind(VkCommandBuffer commandBuffer, VkPipelineBindPoint point, VkPipelineLayout layout, uint32_t firstSet,
    uint32_t setCount, const VkDescriptorSet* sets, uint32_t offsetCount, const uint32_t* offsets)
{
    s_Log->entries.push_back({commandBuffer, "bind set=" + std::to_string(firstSet) + " count=" + std::to_string(setCount)});
    s_Log->bind(commandBuffer, point, layout, firstSet, setCount, sets, offsetCount, offsets);
}

std::vector<std::string> CommandsOf(const CommandLog& log, VkCommandBuffer commandBuffer)
{
    std::vector<std::string> commands;
    for (const auto& entry : log.entries)
        if (entry.first == commandBuffer)
            commands.push_back(entry.second);
    return commands;
}
}

TEST(VulkanLavapipe, GeometryStageImageSetStartsEveryPrimaryAndNoSecondary)
{
    LavapipeTestHarness harness;
    // The library is loaded before the layer is looked for. The test is skipped only if validation
    // was asked for and the loader works but has no such layer.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    {
        // The scope destroys the set and the buffer manager before the context whose device they
        // use.
        VKBufferManager buffers(context->physicalDevice, context->device);
        VKGeometryStageImageSet set(context->device, buffers);
        ASSERT_TRUE(set.IsReady());
        VKBufferResource* target = buffers.CreateBufferResource(256, VK_BUFFER_USAGE_TRANSFER_DST_BIT, VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT);
        ASSERT_NE(nullptr, target);

        CommandLog log;
        // Saved before the table entries are replaced, since the logging functions forward to
        // these.
        log.begin = vk.vkBeginCommandBuffer;
        log.bind = vk.vkCmdBindDescriptorSets;
        s_Log = &log;
        vk.vkBeginCommandBuffer = LogBegin;
        vk.vkCmdBindDescriptorSets = LogBind;

        struct Case
        {
            const char* name;
            bool primaryPool;
            int32_t kind;
            bool withSet;
            std::vector<std::string> expected;
        };
        // The second case shows that the bind comes from the start set and not from the recorder
        // itself. The third has a start set and must still record no bind.
        const Case cases[] = {
            {"a primary with the set", true, kVKRecordPrimary, true, {"begin", "bind set=0 count=1"}},
            {"a primary without it", true, kVKRecordPrimary, false, {"begin"}},
            {"a secondary outside a pass", false, kVKRecordSecondaryOutsidePass, true, {"begin"}},
        };
        for (const Case& c : cases)
        {
            VKCommandRecorder recorder(context->device, context->queueFamilyIndex, c.primaryPool);
            recorder.SetPrimaryStartSet(c.withSet ? &set : nullptr);
            recorder.Reset(1);
            recorder.Begin(c.kind, 0, 0, 0);
            const VkCommandBuffer commandBuffer = recorder.GetCommandBuffer();
            ASSERT_NE(nullptr, commandBuffer) << c.name;
            EXPECT_EQ(c.expected, CommandsOf(log, commandBuffer)) << c.name;
            // The primaries run: the set's layout and its bind must pass the validation layer.
            if (c.kind == kVKRecordPrimary)
            {
                // The value read back below proves that the command buffer holding the bind really
                // ran. The barrier makes the transfer's write visible to the host.
                vk.vkCmdFillBuffer(commandBuffer, U64ToHandle<VkBuffer>(target->GetBuffer()), 0, 256, 0x01020304u);
                RecordHostReadBarrier(&recorder, target->GetBuffer());
                SubmitAndWait(*context, recorder.End());
                EXPECT_EQ(0x01020304u, *static_cast<const uint32_t*>(target->GetMappedPointer())) << c.name;
            }
            else
                recorder.End();
            // A later recorder may be given the same command buffer handle, and old entries would
            // then count as its own.
            log.entries.clear();
        }
        // The table gets its own functions back before the log they write to goes out of scope.
        vk.vkBeginCommandBuffer = log.begin;
        vk.vkCmdBindDescriptorSets = log.bind;
        s_Log = nullptr;
        VKResource::DestroyResourceNow(target);
    }
    harness.DetachCallback();
    DestroyVulkanContext();
}
