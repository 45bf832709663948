// Test support for the Vulkan device: the driver environment of this machine, a scripted fake
// driver installed into the function table, and the harness that runs a test on lavapipe
// (optionally under the validation layer, whose reports fail the test).
#pragma once

#include "Runtime/GfxDevice/vulkan/VKCommandRecorder.h"
#include "Runtime/GfxDevice/vulkan/VKContext.h"
#include "Runtime/GfxDevice/vulkan/VKDebugReport.h"
#include "Runtime/GfxDevice/vulkan/VKFence.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKFramebufferCache.h"
#include "Runtime/GfxDevice/vulkan/VKImage.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

// Lavapipe only, on both builds: under the emulator the i386 loader cannot read the driver
// folder (EOVERFLOW), so it is named directly; the host gets the same for deterministic runs.
inline bool ValidationLayerRequested()
{
    // The match is a substring test, so the layer also counts when the variable lists several
    // layers. An unset variable means no validation. The environment is read afresh on each call.
    const char* layers = std::getenv("VK_INSTANCE_LAYERS");
    return layers != nullptr && std::strstr(layers, "VK_LAYER_KHRONOS_validation") != nullptr;
}

// The layer folder cannot be read there either, so the validation layer's manifest is named too.
inline void PrepareVulkanDriverEnvironment()
{
    // A driver already named in the environment wins, because the default is set only when the
    // variable is absent. The pointer size picks the manifest of the matching architecture: 4
    // bytes selects the i686 file, anything else the x86_64 one. This has to run before the loader
    // looks for drivers.
    if (std::getenv("VK_DRIVER_FILES") == nullptr)
        setenv("VK_DRIVER_FILES",
            sizeof(void*) == 4 ? "/usr/share/vulkan/icd.d/lvp_icd.i686.json" : "/usr/share/vulkan/icd.d/lvp_icd.x86_64.json", 1);
    // The layer path is needed only where both conditions meet: a 32-bit build and a run that asks
    // for validation. Setting it replaces the loader's normal explicit layer search, so other runs
    // keep the default folders, and a path given by the user is kept.
    if (sizeof(void*) == 4 && ValidationLayerRequested() && std::getenv("VK_LAYER_PATH") == nullptr)
        setenv("VK_LAYER_PATH", "/usr/share/vulkan/explicit_layer.d/VkLayer_khronos_validation.json", 1);
}

// A scripted driver: every answer comes from the public fields. Installing it replaces the whole
// function table; the destructor puts the previous table back.
class FakeVulkanDriver
{
public:
    // The field initialisers have already run when this body starts, so the values assigned at its
    // end are the defaults a test sees. A test changes the public fields after construction and
    // before the code under test asks for them.
    FakeVulkanDriver()
    {
        // The real library stays loaded underneath, so creation code that loads it first keeps
        // the fake entries.
        LoadVulkanLibrary();
        // The copy is taken after the load and before the clear, so the destructor puts back
        // whatever the load left in the table. Taken earlier, it could restore a table without the
        // real entries.
        m_Saved = vk;
        // Clearing first leaves every function without a line below as a null entry, so a call to
        // one fails at once and cannot reach the real driver with fake handles. Code under test
        // that needs another Vulkan function needs both a static function in this class and an
        // assignment here.
        std::memset(&vk, 0, sizeof(vk));
        // Vulkan entry points are plain function pointers with no user data, so the static
        // functions below find their fake through this pointer. One fake can therefore be
        // installed at a time.
        s_Current = this;
        // Lookup by name is faked as well, so code that fetches its functions through the instance
        // is answered from the loader's table and not by the real library.
        vk.vkGetInstanceProcAddr = GetInstanceProcAddr;
        vk.vkCreateInstance = CreateInstance;
        vk.vkDestroyInstance = DestroyInstance;
        vk.vkEnumerateInstanceExtensionProperties = EnumerateInstanceExtensionProperties;
        vk.vkEnumerateInstanceLayerProperties = EnumerateInstanceLayerProperties;
        vk.vkEnumeratePhysicalDevices = EnumeratePhysicalDevices;
        vk.vkGetPhysicalDeviceProperties = GetPhysicalDeviceProperties;
        vk.vkGetPhysicalDeviceFeatures = GetPhysicalDeviceFeatures;
        vk.vkGetPhysicalDeviceFormatProperties = GetPhysicalDeviceFormatProperties;
        vk.vkGetPhysicalDeviceImageFormatProperties = GetPhysicalDeviceImageFormatProperties;
        vk.vkGetPhysicalDeviceQueueFamilyProperties = GetPhysicalDeviceQueueFamilyProperties;
        vk.vkGetPhysicalDeviceMemoryProperties = GetPhysicalDeviceMemoryProperties;
        vk.vkCreateDevice = CreateDevice;
        vk.vkDestroyDevice = DestroyDevice;
        vk.vkEnumerateDeviceExtensionProperties = EnumerateDeviceExtensionProperties;
        vk.vkGetDeviceQueue = GetDeviceQueue;
        vk.vkAllocateMemory = AllocateMemory;
        vk.vkFreeMemory = FreeMemory;
        vk.vkMapMemory = MapMemory;
        vk.vkUnmapMemory = UnmapMemory;
        vk.vkFlushMappedMemoryRanges = FlushMappedMemoryRanges;
        vk.vkInvalidateMappedMemoryRanges = InvalidateMappedMemoryRanges;
        vk.vkGetBufferMemoryRequirements = GetBufferMemoryRequirements;
        vk.vkGetImageMemoryRequirements = GetImageMemoryRequirements;
        vk.vkBindBufferMemory = BindBufferMemory;
        vk.vkBindImageMemory = BindImageMemory;
        vk.vkCreateFence = CreateFence;
        vk.vkDestroyFence = DestroyFence;
        vk.vkResetFences = ResetFences;
        vk.vkWaitForFences = WaitForFences;
        vk.vkDeviceWaitIdle = DeviceWaitIdle;
        vk.vkCreateCommandPool = CreateCommandPool;
        vk.vkDestroyCommandPool = DestroyCommandPool;
        vk.vkResetCommandPool = ResetCommandPool;
        vk.vkAllocateCommandBuffers = AllocateCommandBuffers;
        vk.vkBeginCommandBuffer = BeginCommandBuffer;
        vk.vkEndCommandBuffer = EndCommandBuffer;
        vk.vkCmdPipelineBarrier = CmdPipelineBarrier;
        vk.vkCmdBeginRenderPass = CmdBeginRenderPass;
        vk.vkCreateRenderPass = CreateRenderPass;
        vk.vkDestroyRenderPass = DestroyRenderPass;
        vk.vkCmdEndRenderPass = CmdEndRenderPass;
        vk.vkCmdNextSubpass = CmdNextSubpass;
        vk.vkCmdCopyBuffer = CmdCopyBuffer;
        vk.vkCmdBlitImage = CmdBlitImage;
        vk.vkCmdCopyImage = CmdCopyImage;
        vk.vkCmdResolveImage = CmdResolveImage;
        vk.vkCmdCopyImageToBuffer = CmdCopyImageToBuffer;
        vk.vkCmdClearDepthStencilImage = CmdClearDepthStencilImage;
        vk.vkCmdClearColorImage = CmdClearColorImage;
        vk.vkCmdCopyQueryPoolResults = CmdCopyQueryPoolResults;
        vk.vkCmdResetQueryPool = CmdResetQueryPool;
        vk.vkCreatePipelineCache = CreatePipelineCache;
        vk.vkDestroyPipelineCache = DestroyPipelineCache;
        vk.vkGetPipelineCacheData = GetPipelineCacheData;
        vk.vkCreateBuffer = CreateBuffer;
        vk.vkDestroyBuffer = DestroyBuffer;
        vk.vkCreateBufferView = CreateBufferView;
        vk.vkDestroyBufferView = DestroyBufferView;
        vk.vkCreateImage = CreateImage;
        vk.vkDestroyImage = DestroyImage;
        vk.vkCreateImageView = CreateImageView;
        vk.vkDestroyImageView = DestroyImageView;
        vk.vkCreateFramebuffer = CreateFramebuffer;
        vk.vkDestroyFramebuffer = DestroyFramebuffer;
        vk.vkUpdateDescriptorSets = UpdateDescriptorSets;
        vk.vkCreateDescriptorSetLayout = CreateDescriptorSetLayout;
        vk.vkDestroyDescriptorSetLayout = DestroyDescriptorSetLayout;
        vk.vkCreateDescriptorPool = CreateDescriptorPool;
        vk.vkDestroyDescriptorPool = DestroyDescriptorPool;
        vk.vkAllocateDescriptorSets = AllocateDescriptorSets;
        vk.vkCreateSemaphore = CreateSemaphore;
        vk.vkDestroySemaphore = DestroySemaphore;
        vk.vkQueueSubmit = QueueSubmit;
        vk.vkQueuePresentKHR = QueuePresent;
        vk.vkCmdExecuteCommands = CmdExecuteCommands;
        vk.vkCmdWriteTimestamp = CmdWriteTimestamp;
        vk.vkCmdCopyBufferToImage = CmdCopyBufferToImage;
        vk.vkCmdClearAttachments = CmdClearAttachments;

        // The default machine has one physical device. A test for a machine without devices clears
        // this list, and one for device selection adds more handles.
        physicalDevices = {FakeHandle<VkPhysicalDevice>(0x100)};
        VkQueueFamilyProperties graphics = {};
        // One family offers graphics, compute and transfer, so a search for any of these finds
        // family 0. Tests of the search replace the list.
        graphics.queueFlags = VK_QUEUE_GRAPHICS_BIT | VK_QUEUE_COMPUTE_BIT | VK_QUEUE_TRANSFER_BIT;
        graphics.queueCount = 1;
        queueFamilies = {graphics};
        // The macro packs major, minor and patch into one integer: 1 << 22 plus 0 << 12 plus 3,
        // which is 4194307. Code that compares versions must compare against packed values too.
        properties.apiVersion = VK_MAKE_VERSION(1, 0, 3);
        properties.vendorID = 0x10005;
        properties.deviceID = 0x42;
        std::strcpy(properties.deviceName, "fake device");
        properties.limits.maxColorAttachments = 8;
        properties.limits.maxImageDimension2D = 4096;
        memory.memoryHeapCount = 1;
        // Both memory types below point at this single heap of 2^30 bytes, or 1 GiB. The heap size
        // is only reported: AllocateMemory does not count allocations against it.
        memory.memoryHeaps[0] = {uint64_t(1) << 30, VK_MEMORY_HEAP_DEVICE_LOCAL_BIT};
        memory.memoryTypeCount = 2;
        // Type 0 is device local and not host visible, while type 1 is host visible and coherent.
        // The two share no property flag, so the index recorded in allocationTypes shows which
        // kind of memory the code chose.
        memory.memoryTypes[0] = {VK_MEMORY_PROPERTY_DEVICE_LOCAL_BIT, 0};
        memory.memoryTypes[1] = {VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT, 0};
    }
    ~FakeVulkanDriver()
    {
        // The blocks are released here and not in FreeMemory, so a pointer a test got by mapping
        // stays readable after the code under test has freed the memory, until the fake itself
        // goes away.
        for (uint8_t* block : m_MappedBlocks)
            delete[] block;
        // From here on Current() has nothing to return and the table goes back to the previous
        // entries. Objects made through the fake must be destroyed before it, otherwise their
        // destroy calls would carry fake handles to another driver. Declaring them after the fake
        // in a test gives that order.
        s_Current = nullptr;
        vk = m_Saved;
        // The format table learnt the fake's features; later tests start from a clean table.
        ResetFormatFeaturesForTests();
    }
    // A copy would own the same memory blocks and delete them a second time, and its destructor
    // would also restore the function table again.
    FakeVulkanDriver(const FakeVulkanDriver&) = delete;
    FakeVulkanDriver& operator=(const FakeVulkanDriver&) = delete;

    template <typename Handle>
    static Handle FakeHandle(uintptr_t value)
    {
        // This suits dispatchable handles such as instances, devices and queues, which are
        // pointers on both builds. The other handle types are 64-bit integers on 32-bit builds,
        // which is why the functions below build those from uint64_t. The value is just a label
        // and must not be dereferenced.
        return reinterpret_cast<Handle>(value);
    }

    static VkExtensionProperties Extension(const char* name)
    {
        // The zeroed struct together with the copy limit of size minus one keeps the name
        // terminated, and a longer name is cut. The version field stays 0.
        VkExtensionProperties extension = {};
        std::strncpy(extension.extensionName, name, sizeof(extension.extensionName) - 1);
        return extension;
    }
    static VkLayerProperties Layer(const char* name)
    {
        // As with extensions, the last byte stays zero so that the name ends inside its array. The
        // versions and the description stay empty.
        VkLayerProperties layer = {};
        std::strncpy(layer.layerName, name, sizeof(layer.layerName) - 1);
        return layer;
    }

    // Scripted answers.
    VkResult createInstanceResult = VK_SUCCESS;
    // A failing result is returned after the arguments have been recorded, so a test can still
    // check what the refused device was asked for.
    VkResult createDeviceResult = VK_SUCCESS;
    // A refused allocation still counts in allocateCalls, but adds nothing to allocationSizes or
    // allocationTypes.
    VkResult allocateResult = VK_SUCCESS;
    std::vector<VkLayerProperties> layers;
    std::vector<VkExtensionProperties> instanceExtensions;
    // Extensions a layer provides, by layer name.
    std::vector<std::pair<std::string, VkExtensionProperties>> layerExtensions;
    std::vector<VkExtensionProperties> deviceExtensions;
    // The constructor fills this list and queueFamilies, while the layer and extension lists start
    // empty, so by default the fake offers no layers or extensions.
    std::vector<VkPhysicalDevice> physicalDevices;
    std::vector<VkQueueFamilyProperties> queueFamilies;
    // All zero means that no optional feature is supported until a test switches one on.
    VkPhysicalDeviceFeatures features = {};
    VkPhysicalDeviceProperties properties = {};
    VkPhysicalDeviceMemoryProperties memory = {};
    // Format answers; formats not listed report no features.
    std::vector<std::pair<VkFormat, VkFormatProperties>> formats;
    // This is a bit mask and not a count: a test that wants 4x support sets the 1-sample and
    // 4-sample bits together. The same mask answers for every format in the list.
    VkSampleCountFlags imageSampleCounts = VK_SAMPLE_COUNT_1_BIT;
    // Size 1024, alignment 256 and a type mask of 0x3, whose bits 0 and 1 allow both default
    // memory types. Setting the mask to 0x2 would leave only the host-visible type 1. Images get
    // this same answer.
    VkMemoryRequirements bufferRequirements = {1024, 256, 0x3};
    // When set, a buffer's requirement is at least its own size (for rings of real-sized chunks).
    bool requirementsFollowBufferSize = false;
    // Pairs of buffer handle and requested size, added on creation and kept after destruction.
    // Entries cannot clash, because the handle number only grows during the life of the fake.
    std::vector<std::pair<uint64_t, uint64_t>> bufferSizes;

    // Fences: the answer a poll (timeout 0) gets for each fence, by creation index; the answer a
    // blocking wait gets, which also signals the fence.
    std::vector<VkResult> fencePollResults;
    // Even when this is set to an error, a blocking wait marks its fences as signalled, so a later
    // poll of them answers VK_SUCCESS.
    VkResult blockingWaitResult = VK_SUCCESS;

    // Command recording: every recorded call by name, in order, and the last barrier's masks.
    std::vector<std::string> commands;
    // The count also numbers the handles. It is raised before use, so the first pool is 0x4001.
    int poolsCreated = 0;
    int poolsDestroyed = 0;
    int poolResets = 0;
    int commandBuffersAllocated = 0;
    VkCommandBufferLevel lastLevel = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
    // A shallow copy: its pInheritanceInfo still points into the caller's memory and may be stale
    // once the call has returned. Read lastInheritance, which is copied by value.
    VkCommandBufferBeginInfo lastBegin = {};
    VkCommandBufferInheritanceInfo lastInheritance = {};
    uint32_t lastBarrierSrc = 0;
    uint32_t lastBarrierDst = 0;
    // The starting value means that no next-subpass call has been recorded. The contents given
    // when a render pass begins are kept in renderPassBegins and do not appear here.
    VkSubpassContents lastSubpassContents = VK_SUBPASS_CONTENTS_MAX_ENUM;
    // These two masks change only when a call carries a global memory barrier. After a call with
    // buffer or image barriers alone they still describe the earlier one.
    uint32_t lastMemoryBarrierSrcAccess = 0;
    uint32_t lastMemoryBarrierDstAccess = 0;

    // The pipeline cache's data (Vulkan header first) and what creation was given.
    std::vector<uint8_t> pipelineCacheData;
    // Replaced on each cache creation, so it holds the bytes given to the latest one. It is empty
    // when creation was given no data.
    std::vector<uint8_t> pipelineCacheInitialData;
    int pipelineCachesCreated = 0;
    int pipelineCachesDestroyed = 0;
    // The buffer sizes offered by calls that read the data. Calls that only ask for the size are
    // not logged, so a retry after a short read shows up as a second entry.
    std::vector<size_t> pipelineCacheDataRequests;

    // Buffers and buffer views: handles count up from 0x7000 and 0x8000; the usage and view
    // formats asked for; destructions by handle in order, also logged in `commands`.
    VkResult createBufferResult = VK_SUCCESS;
    // Counts successful creations only, whereas bufferUsages also has an entry for each refused
    // attempt. After a refusal, an index in bufferUsages no longer matches the handle number.
    int buffersCreated = 0;
    int bufferViewsCreated = 0;
    std::vector<uint32_t> bufferUsages;
    std::vector<VkFormat> bufferViewFormats;
    std::vector<uint64_t> destroyedBuffers;
    std::vector<uint64_t> destroyedBufferViews;

    // Images, views and framebuffers: handles count up from 0x9000, 0xA000 and 0xB000; what
    // creation was given; destructions by handle in order, also logged in `commands`.
    VkResult createImageResult = VK_SUCCESS;
    VkResult createImageViewResult = VK_SUCCESS;
    VkResult createFramebufferResult = VK_SUCCESS;
    // These infos are shallow copies. The plain fields can be read at any time, but pointers such
    // as pNext, or pAttachments of a framebuffer, belong to the caller and may be stale after the
    // call.
    std::vector<VkImageCreateInfo> imageInfos;
    std::vector<VkImageViewCreateInfo> viewInfos;
    std::vector<VkFramebufferCreateInfo> framebufferInfos;
    std::vector<uint64_t> destroyedImages;
    std::vector<uint64_t> destroyedImageViews;
    std::vector<uint64_t> destroyedFramebuffers;
    // Render passes: handles count up from 0xF000; what each creation was given, copied out;
    // destructions in order, also logged in `commands`.
    struct RenderPassInfo
    {
        struct Subpass
        {
            std::vector<VkAttachmentReference> colors;
            std::vector<VkAttachmentReference> inputs;
            // Empty when no resolve array was passed.
            std::vector<VkAttachmentReference> resolves;
            // Tells a subpass with no depth attachment from one whose reference was given. When
            // false, depth is zeroed, which would otherwise read as a reference to attachment 0.
            bool hasDepthReference;
            VkAttachmentReference depth;
        };
        std::vector<VkAttachmentDescription> attachments;
        std::vector<Subpass> subpasses;
        std::vector<VkSubpassDependency> dependencies;
    };
    VkResult createRenderPassResult = VK_SUCCESS;
    std::vector<RenderPassInfo> renderPasses;
    std::vector<uint64_t> destroyedRenderPasses;

    // The regions of every blit (with its filter), image copy, resolve and image-to-buffer copy.
    std::vector<VkImageBlit> blitRegions;
    // One filter per call, while blitRegions gets one entry per region. A single blit of three
    // regions adds three regions and one filter, so the two lists match by index only when each
    // blit has one region.
    std::vector<VkFilter> blitFilters;
    std::vector<VkImageCopy> copyRegions;
    std::vector<VkImageResolve> resolveRegions;
    std::vector<VkBufferImageCopy> imageToBufferRegions;
    // Every image barrier recorded, with the stage masks of its call.
    std::vector<VkImageMemoryBarrier> imageBarriers;
    // Parallel to imageBarriers: a call with two image barriers adds its pair of stage masks
    // twice, so entry i holds the source and destination stages of barrier i.
    std::vector<std::pair<uint32_t, uint32_t>> imageBarrierStages;

    // Descriptor writes: per update call, the binding, type, which info member was set (1 image,
    // 2 texel buffer view, 3 buffer) and the first handle it names.
    struct DescriptorWrite
    {
        uint64_t set;
        uint32_t binding;
        VkDescriptorType type;
        // 0 means that the write named none of the three kinds of info, and handle is then 0 as
        // well.
        int member;
        uint64_t handle;
    };
    std::vector<DescriptorWrite> descriptorWrites;

    // Descriptor set layouts, pools and sets: handles count up from 0xC000, 0xD000 and 0xE000;
    // the bindings of each layout and the sizes of each pool as given; destructions in order,
    // also logged in `commands`.
    VkResult createDescriptorSetLayoutResult = VK_SUCCESS;
    std::vector<std::vector<VkDescriptorSetLayoutBinding>> setLayoutBindings;
    struct DescriptorPoolInfo
    {
        // The limit is recorded and not enforced: AllocateDescriptorSets goes on handing out sets
        // beyond it. A test of pool turnover compares this value with the entries in
        // descriptorSetPools.
        uint32_t maxSets;
        std::vector<VkDescriptorPoolSize> sizes;
    };
    std::vector<DescriptorPoolInfo> descriptorPools;
    std::vector<uint64_t> destroyedSetLayouts;
    std::vector<uint64_t> destroyedDescriptorPools;
    // Per allocated set: the pool it came from.
    std::vector<uint64_t> descriptorSetPools;

    // Queue submissions and presentations, each also logged in `commands` ("QueueSubmit",
    // "QueuePresent"); submissions answer from submitResults first, then VK_SUCCESS. Semaphore
    // handles count up from 0x3001.
    struct Submission
    {
        // Entry i of waits is waited for at the stages in entry i of waitStages, so both lists
        // have the same length.
        std::vector<uint64_t> waits;
        std::vector<uint32_t> waitStages;
        std::vector<VkCommandBuffer> commandBuffers;
        std::vector<uint64_t> signals;
        // 0 when the submission was made without a fence. When one call submits several batches,
        // each of their records carries the same fence.
        uint64_t fence;
    };
    struct Presentation
    {
        // 0 when the presentation waited for no semaphore, otherwise the first one it named.
        uint64_t waitSemaphore;
        uint64_t swapchain;
        uint32_t imageIndex;
    };
    struct RenderPassBegin
    {
        uint64_t renderPass;
        uint64_t framebuffer;
        uint32_t clearValueCount;
        VkSubpassContents contents;
        // Copied out of the begin info, whose array need only live for the length of the call. Its
        // length equals clearValueCount.
        std::vector<VkClearValue> clearValues;
        VkRect2D renderArea;
    };
    std::vector<Submission> submissions;
    // Consumed from the front, one result per submit call. With an error followed by VK_SUCCESS,
    // the first submit fails, the second succeeds and later ones succeed because the list is
    // empty.
    std::vector<VkResult> submitResults;
    std::vector<Presentation> presentations;
    VkResult presentResult = VK_SUCCESS;
    int semaphoresCreated = 0;
    std::vector<uint64_t> destroyedSemaphores;
    // One inner list per execute call, in recording order, so a test can tell two calls with one
    // buffer each from one call with two.
    std::vector<std::vector<VkCommandBuffer>> executedSecondaries;
    std::vector<RenderPassBegin> renderPassBegins;
    // The attachments and first rectangle of the last attachment clear.
    std::vector<VkClearAttachment> attachmentClears;
    // Overwritten by each attachment clear together with attachmentClears. When a call gives
    // several rectangles, the first is kept.
    VkClearRect lastClearRect = {};

    // What the code under test did.
    int fencesCreated = 0;
    int fencesDestroyed = 0;
    int fenceResets = 0;
    // Counts calls and not fences, and leaves out polls with a timeout of 0. A test that expects
    // no stall checks that this stays 0.
    int blockingWaits = 0;
    int deviceWaitIdleCalls = 0;
    int createInstanceCalls = 0;
    int destroyInstanceCalls = 0;
    int createDeviceCalls = 0;
    int destroyDeviceCalls = 0;
    int allocateCalls = 0;
    int freeCalls = 0;
    int mapCalls = 0;
    int unmapCalls = 0;
    int flushCalls = 0;
    int invalidateCalls = 0;
    int bindCalls = 0;
    // Shared by flushes and invalidations: it holds the first range of whichever call came last.
    VkMappedMemoryRange lastRange = {};
    // Every flushed range, and the range count of each flush call.
    std::vector<VkMappedMemoryRange> flushedRanges;
    // Splits flushedRanges back into calls. Counts of 2 and 1 mean that the first two ranges came
    // from the first flush and the third from the second.
    std::vector<uint32_t> flushRangeCounts;
    std::vector<std::string> instanceLayersPassed;
    std::vector<std::string> instanceExtensionsPassed;
    std::vector<std::string> deviceExtensionsPassed;
    VkPhysicalDevice deviceCreatedOn = nullptr;
    uint32_t queueFamilyCreated = 0;
    VkPhysicalDeviceFeatures featuresPassed = {};
    // Entry i here and entry i of allocationTypes describe the same successful allocation.
    std::vector<uint64_t> allocationSizes;
    std::vector<uint32_t> allocationTypes;
    // The fake's memory handle is the address of its block, so this can be compared with the
    // handle that an allocation returned. Buffer and image binds both write it.
    uint64_t lastBoundMemory = 0;
    uint64_t lastBoundOffset = 0;

    // Valid only between construction and destruction of a fake, because the pointer is
    // dereferenced without a check.
    static FakeVulkanDriver& Current() { return *s_Current; }

private:
    template <typename T>
    static VkResult Enumerate(const std::vector<T>& items, uint32_t* count, T* out)
    {
        // Follows Vulkan's two-call pattern: a null output asks for the count alone, and a second
        // call with an array of that size fetches the items.
        if (out == nullptr)
        {
            *count = static_cast<uint32_t>(items.size());
            return VK_SUCCESS;
        }
        // Copies no more than the caller has room for. With three items and room for two, it
        // copies two, sets the count to 2 and returns VK_INCOMPLETE. With room for five, it copies
        // three, sets the count to 3 and returns VK_SUCCESS.
        const uint32_t n = *count < items.size() ? *count : static_cast<uint32_t>(items.size());
        for (uint32_t i = 0; i < n; ++i)
            out[i] = items[i];
        *count = n;
        return n < items.size() ? VK_INCOMPLETE : VK_SUCCESS;
    }

    static PFN_vkVoidFunction VKAPI_PTR GetInstanceProcAddr(VkInstance, const char* name)
    {
        // A linear search over the loader's list of names, where one index serves both the name
        // and the entry. A name that is not in the list gives null, as the real function does for
        // one it does not know.
        for (int i = 0; i < kVulkanFunctionCount; ++i)
            if (std::strcmp(GetVulkanFunctionName(i), name) == 0)
                return GetVulkanFunctionEntry(i);
        return nullptr;
    }
    static VkResult VKAPI_PTR CreateInstance(const VkInstanceCreateInfo* info, const VkAllocationCallbacks*, VkInstance* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.createInstanceCalls;
        // Cleared on each call, so the lists describe the latest creation and not the sum of all
        // attempts. They are filled before the scripted result is looked at, which lets a test
        // inspect the arguments of a refused instance.
        d.instanceLayersPassed.clear();
        d.instanceExtensionsPassed.clear();
        for (uint32_t i = 0; i < info->enabledLayerCount; ++i)
            d.instanceLayersPassed.push_back(info->ppEnabledLayerNames[i]);
        for (uint32_t i = 0; i < info->enabledExtensionCount; ++i)
            d.instanceExtensionsPassed.push_back(info->ppEnabledExtensionNames[i]);
        if (d.createInstanceResult != VK_SUCCESS)
            return d.createInstanceResult;
        *out = FakeHandle<VkInstance>(0x10);
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyInstance(VkInstance, const VkAllocationCallbacks*) { ++Current().destroyInstanceCalls; }
    static VkResult VKAPI_PTR EnumerateInstanceExtensionProperties(const char* layer, uint32_t* count, VkExtensionProperties* out)
    {
        FakeVulkanDriver& d = Current();
        // Without a layer name the question is about the loader and drivers. With one, the answer
        // is gathered from layerExtensions, where a layer that provides several extensions has one
        // entry for each.
        if (layer == nullptr)
            return Enumerate(d.instanceExtensions, count, out);
        std::vector<VkExtensionProperties> provided;
        for (const auto& entry : d.layerExtensions)
            if (entry.first == layer)
                provided.push_back(entry.second);
        // A layer without entries yields a count of 0 and VK_SUCCESS. The temporary list is
        // rebuilt on both calls of the two-call pattern, so the answers agree as long as the
        // script does not change between them.
        return Enumerate(provided, count, out);
    }
    static VkResult VKAPI_PTR EnumerateInstanceLayerProperties(uint32_t* count, VkLayerProperties* out)
    {
        return Enumerate(Current().layers, count, out);
    }
    static VkResult VKAPI_PTR EnumeratePhysicalDevices(VkInstance, uint32_t* count, VkPhysicalDevice* out)
    {
        return Enumerate(Current().physicalDevices, count, out);
    }
    static void VKAPI_PTR GetPhysicalDeviceProperties(VkPhysicalDevice, VkPhysicalDeviceProperties* out)
    {
        *out = Current().properties;
    }
    static void VKAPI_PTR GetPhysicalDeviceFeatures(VkPhysicalDevice, VkPhysicalDeviceFeatures* out)
    {
        *out = Current().features;
    }
    static void VKAPI_PTR GetPhysicalDeviceFormatProperties(VkPhysicalDevice, VkFormat format, VkFormatProperties* out)
    {
        *out = VkFormatProperties{};
        // The loop runs to the end, so when a format is listed twice the later entry wins. A test
        // can therefore override an earlier answer by appending.
        for (const auto& entry : Current().formats)
            if (entry.first == format)
                *out = entry.second;
    }
    static VkResult VKAPI_PTR GetPhysicalDeviceImageFormatProperties(VkPhysicalDevice, VkFormat format, VkImageType,
        VkImageTiling, VkImageUsageFlags, VkImageCreateFlags, VkImageFormatProperties* out)
    {
        *out = VkImageFormatProperties{};
        // Being listed is enough for success, whatever the image type, tiling and usage. Only
        // sampleCounts is filled in; the extents, mip levels and layers stay 0, so code that reads
        // those needs them scripted here first.
        for (const auto& entry : Current().formats)
            if (entry.first == format)
            {
                out->sampleCounts = Current().imageSampleCounts;
                return VK_SUCCESS;
            }
        return VK_ERROR_FORMAT_NOT_SUPPORTED;
    }
    static void VKAPI_PTR GetPhysicalDeviceQueueFamilyProperties(VkPhysicalDevice, uint32_t* count, VkQueueFamilyProperties* out)
    {
        // The Vulkan function returns nothing, so the incomplete result is dropped. The count
        // written back still tells the caller how many families it received.
        Enumerate(Current().queueFamilies, count, out);
    }
    static void VKAPI_PTR GetPhysicalDeviceMemoryProperties(VkPhysicalDevice, VkPhysicalDeviceMemoryProperties* out)
    {
        *out = Current().memory;
    }
    static VkResult VKAPI_PTR CreateDevice(VkPhysicalDevice physicalDevice, const VkDeviceCreateInfo* info,
        const VkAllocationCallbacks*, VkDevice* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.createDeviceCalls;
        d.deviceCreatedOn = physicalDevice;
        // Reads the first queue info and the enabled features without checks, so the code under
        // test must request at least one queue and pass a feature struct. Further queue infos are
        // not recorded.
        d.queueFamilyCreated = info->pQueueCreateInfos[0].queueFamilyIndex;
        d.featuresPassed = *info->pEnabledFeatures;
        d.deviceExtensionsPassed.clear();
        for (uint32_t i = 0; i < info->enabledExtensionCount; ++i)
            d.deviceExtensionsPassed.push_back(info->ppEnabledExtensionNames[i]);
        if (d.createDeviceResult != VK_SUCCESS)
            return d.createDeviceResult;
        *out = FakeHandle<VkDevice>(0x20);
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyDevice(VkDevice, const VkAllocationCallbacks*) { ++Current().destroyDeviceCalls; }
    static VkResult VKAPI_PTR EnumerateDeviceExtensionProperties(VkPhysicalDevice, const char*, uint32_t* count,
        VkExtensionProperties* out)
    {
        // The physical device and the layer name are ignored: every device reports the same
        // extensions.
        return Enumerate(Current().deviceExtensions, count, out);
    }
    // Every family and queue index gives the same handle, so queues obtained for different
    // purposes compare equal.
    static void VKAPI_PTR GetDeviceQueue(VkDevice, uint32_t, uint32_t, VkQueue* out) { *out = FakeHandle<VkQueue>(0x30); }
    static VkResult VKAPI_PTR AllocateMemory(VkDevice, const VkMemoryAllocateInfo* info, const VkAllocationCallbacks*,
        VkDeviceMemory* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.allocateCalls;
        // The scripted failure comes before the logs and the allocation, so those lists hold only
        // memory that really exists.
        if (d.allocateResult != VK_SUCCESS)
            return d.allocateResult;
        d.allocationSizes.push_back(info->allocationSize);
        d.allocationTypes.push_back(info->memoryTypeIndex);
        // Real host memory backs each allocation and its address becomes the handle, which lets
        // MapMemory return a usable pointer without a lookup. The bytes start uninitialised, so a
        // test must not expect zeros.
        uint8_t* block = new uint8_t[info->allocationSize];
        d.m_MappedBlocks.push_back(block);
        *out = reinterpret_cast<VkDeviceMemory>(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(block)));
        return VK_SUCCESS;
    }
    // Counts only; the block stays in m_MappedBlocks until the destructor. Comparing freeCalls
    // with allocateCalls shows whether the code under test gave everything back.
    static void VKAPI_PTR FreeMemory(VkDevice, VkDeviceMemory, const VkAllocationCallbacks*) { ++Current().freeCalls; }
    static VkResult VKAPI_PTR MapMemory(VkDevice, VkDeviceMemory memory, VkDeviceSize offset, VkDeviceSize, VkMemoryMapFlags,
        void** out)
    {
        // The pointer is computed from the handle plus the offset, so mapping the same memory
        // twice gives the same address. The size is ignored, and memory of the type that is not
        // host visible can be mapped here as well.
        ++Current().mapCalls;
        *out = reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(reinterpret_cast<uint64_t>(memory))) + offset;
        return VK_SUCCESS;
    }
    static void VKAPI_PTR UnmapMemory(VkDevice, VkDeviceMemory) { ++Current().unmapCalls; }
    static VkResult VKAPI_PTR FlushMappedMemoryRanges(VkDevice, uint32_t count, const VkMappedMemoryRange* ranges)
    {
        FakeVulkanDriver& d = Current();
        ++d.flushCalls;
        // Reads the first range unconditionally, so a flush must pass at least one. The ranges are
        // copied by value and remain readable after the call.
        d.lastRange = ranges[0];
        d.flushRangeCounts.push_back(count);
        d.flushedRanges.insert(d.flushedRanges.end(), ranges, ranges + count);
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR InvalidateMappedMemoryRanges(VkDevice, uint32_t, const VkMappedMemoryRange* ranges)
    {
        ++Current().invalidateCalls;
        Current().lastRange = ranges[0];
        return VK_SUCCESS;
    }
    static void VKAPI_PTR GetBufferMemoryRequirements(VkDevice, VkBuffer buffer, VkMemoryRequirements* out)
    {
        FakeVulkanDriver& d = Current();
        *out = d.bufferRequirements;
        // The requirement becomes the larger of the scripted size and the buffer's own. With the
        // default of 1024, a buffer of 4096 bytes reports 4096 and one of 100 bytes still reports
        // 1024. The size is not rounded up to the alignment.
        if (d.requirementsFollowBufferSize)
            for (const auto& entry : d.bufferSizes)
                if (entry.first == HandleToU64(buffer) && entry.second > out->size)
                    out->size = entry.second;
    }
    // Takes no account of the image's extent or format: each image reports bufferRequirements
    // exactly as scripted, also when requirementsFollowBufferSize is set.
    static void VKAPI_PTR GetImageMemoryRequirements(VkDevice, VkImage, VkMemoryRequirements* out)
    {
        *out = Current().bufferRequirements;
    }
    static VkResult VKAPI_PTR BindBufferMemory(VkDevice, VkBuffer, VkDeviceMemory memory, VkDeviceSize offset)
    {
        FakeVulkanDriver& d = Current();
        ++d.bindCalls;
        d.lastBoundMemory = reinterpret_cast<uint64_t>(memory);
        d.lastBoundOffset = offset;
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR BindImageMemory(VkDevice, VkImage, VkDeviceMemory memory, VkDeviceSize offset)
    {
        // Shares the buffer path, so image binds raise the same bindCalls and overwrite the same
        // last memory and offset. That path ignores the device and buffer, so empty handles will
        // do.
        return BindBufferMemory(nullptr, VkBuffer{}, memory, offset);
    }

    static uint32_t FenceIndex(VkFence fence)
    {
        // Reverses the numbering in CreateFence: handle 0x1002 is the third fence and gives index
        // 2. Only handles made by this fake may be passed, because the result indexes
        // fencePollResults directly.
        return static_cast<uint32_t>(reinterpret_cast<uint64_t>(fence) - 0x1000);
    }
    static VkResult VKAPI_PTR CreateFence(VkDevice, const VkFenceCreateInfo*, const VkAllocationCallbacks*, VkFence* out)
    {
        FakeVulkanDriver& d = Current();
        *out = reinterpret_cast<VkFence>(uint64_t(0x1000 + d.fencesCreated));
        // Raised after the handle has been built, so fences are numbered from 0 and the first is
        // 0x1000. Most other objects here count from 1.
        ++d.fencesCreated;
        // Grows the list only when the test has not already scripted an answer for this fence. If
        // it holds one VK_SUCCESS before any creation, fence 0 polls as signalled and fence 1 gets
        // VK_TIMEOUT, meaning still pending.
        if (d.fencePollResults.size() < size_t(d.fencesCreated))
            d.fencePollResults.resize(d.fencesCreated, VK_TIMEOUT);
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyFence(VkDevice, VkFence, const VkAllocationCallbacks*) { ++Current().fencesDestroyed; }
    static VkResult VKAPI_PTR ResetFences(VkDevice, uint32_t count, const VkFence* fences)
    {
        FakeVulkanDriver& d = Current();
        // A reset fence is pending again, which also discards an answer scripted for it earlier. A
        // test that wants a reused fence to be signalled must set its entry after the reset.
        for (uint32_t i = 0; i < count; ++i)
            d.fencePollResults[FenceIndex(fences[i])] = VK_TIMEOUT;
        d.fenceResets += static_cast<int>(count);
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR WaitForFences(VkDevice, uint32_t count, const VkFence* fences, VkBool32, uint64_t timeout)
    {
        FakeVulkanDriver& d = Current();
        // A poll looks at the first fence alone and changes nothing, so it repeats the same answer
        // until the test, a reset or a blocking wait changes the entry.
        if (timeout == 0)
            return d.fencePollResults[FenceIndex(fences[0])];
        ++d.blockingWaits;
        // A blocking wait returns at once, as if the GPU had just finished all the named fences,
        // so a test cannot hang here. Later polls of these fences then see VK_SUCCESS.
        for (uint32_t i = 0; i < count; ++i)
            d.fencePollResults[FenceIndex(fences[i])] = VK_SUCCESS;
        return d.blockingWaitResult;
    }
    static VkResult VKAPI_PTR DeviceWaitIdle(VkDevice)
    {
        ++Current().deviceWaitIdleCalls;
        return VK_SUCCESS;
    }

    static VkResult VKAPI_PTR CreateCommandPool(VkDevice, const VkCommandPoolCreateInfo*, const VkAllocationCallbacks*,
        VkCommandPool* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.poolsCreated;
        *out = reinterpret_cast<VkCommandPool>(uint64_t(0x4000 + d.poolsCreated));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyCommandPool(VkDevice, VkCommandPool, const VkAllocationCallbacks*) { ++Current().poolsDestroyed; }
    static VkResult VKAPI_PTR ResetCommandPool(VkDevice, VkCommandPool, VkCommandPoolResetFlags)
    {
        ++Current().poolResets;
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR AllocateCommandBuffers(VkDevice, const VkCommandBufferAllocateInfo* info, VkCommandBuffer* out)
    {
        FakeVulkanDriver& d = Current();
        // Each call yields one handle, so the code under test has to allocate its command buffers
        // one at a time. The first handle is 0x5001.
        ++d.commandBuffersAllocated;
        d.lastLevel = info->level;
        *out = reinterpret_cast<VkCommandBuffer>(uintptr_t(0x5000 + d.commandBuffersAllocated));
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR BeginCommandBuffer(VkCommandBuffer, const VkCommandBufferBeginInfo* info)
    {
        FakeVulkanDriver& d = Current();
        d.lastBegin = *info;
        // Copied by value because the pointed-to struct belongs to the caller. A command buffer
        // begun without one, as primaries usually are, resets this to zeros, so no values linger
        // from an earlier secondary.
        d.lastInheritance = info->pInheritanceInfo != nullptr ? *info->pInheritanceInfo : VkCommandBufferInheritanceInfo{};
        d.commands.push_back("Begin");
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR EndCommandBuffer(VkCommandBuffer)
    {
        Current().commands.push_back("End");
        return VK_SUCCESS;
    }
    static void VKAPI_PTR CmdPipelineBarrier(VkCommandBuffer, VkPipelineStageFlags src, VkPipelineStageFlags dst,
        VkDependencyFlags, uint32_t memoryCount, const VkMemoryBarrier* memory, uint32_t bufferCount,
        const VkBufferMemoryBarrier*, uint32_t imageCount, const VkImageMemoryBarrier* images)
    {
        FakeVulkanDriver& d = Current();
        // Image barriers are stored whatever name the call is logged under, so a call that also
        // carries a global barrier loses none of them.
        for (uint32_t i = 0; i < imageCount; ++i)
        {
            d.imageBarriers.push_back(images[i]);
            d.imageBarrierStages.emplace_back(src, dst);
        }
        d.lastBarrierSrc = src;
        d.lastBarrierDst = dst;
        // Each call logs a single name, chosen by priority: global, then buffer, then image. One
        // memory barrier with two image barriers logs GlobalBarrier and still adds two entries to
        // imageBarriers. Code that splits or merges barrier calls therefore changes the command
        // log.
        if (memoryCount != 0)
        {
            d.lastMemoryBarrierSrcAccess = memory[0].srcAccessMask;
            d.lastMemoryBarrierDstAccess = memory[0].dstAccessMask;
            d.commands.push_back("GlobalBarrier");
        }
        else
            d.commands.push_back(bufferCount != 0 ? "BufferBarrier" : imageCount != 0 ? "ImageBarrier" : "EmptyBarrier");
    }
    static void VKAPI_PTR CmdBeginRenderPass(VkCommandBuffer, const VkRenderPassBeginInfo* info, VkSubpassContents contents)
    {
        FakeVulkanDriver& d = Current();
        // The clear values are copied through a begin and end pointer, so a pass with a count of 0
        // and a null array gives an empty list.
        d.renderPassBegins.push_back({HandleToU64(info->renderPass), HandleToU64(info->framebuffer), info->clearValueCount, contents,
            std::vector<VkClearValue>(info->pClearValues, info->pClearValues + info->clearValueCount), info->renderArea});
        d.commands.push_back("BeginRenderPass");
    }
    static VkResult VKAPI_PTR CreateSemaphore(VkDevice, const VkSemaphoreCreateInfo*, const VkAllocationCallbacks*, VkSemaphore* out)
    {
        FakeVulkanDriver& d = Current();
        *out = U64ToHandle<VkSemaphore>(uint64_t(0x3000 + ++d.semaphoresCreated));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroySemaphore(VkDevice, VkSemaphore semaphore, const VkAllocationCallbacks*)
    {
        Current().destroyedSemaphores.push_back(HandleToU64(semaphore));
    }
    static VkResult VKAPI_PTR QueueSubmit(VkQueue, uint32_t count, const VkSubmitInfo* infos, VkFence fence)
    {
        FakeVulkanDriver& d = Current();
        // Makes one record per submit info but one log entry per call, so a call with three
        // batches adds three submissions and a single "QueueSubmit".
        for (uint32_t i = 0; i < count; ++i)
        {
            const VkSubmitInfo& info = infos[i];
            Submission record;
            for (uint32_t w = 0; w < info.waitSemaphoreCount; ++w)
            {
                record.waits.push_back(HandleToU64(info.pWaitSemaphores[w]));
                record.waitStages.push_back(info.pWaitDstStageMask[w]);
            }
            record.commandBuffers.assign(info.pCommandBuffers, info.pCommandBuffers + info.commandBufferCount);
            for (uint32_t s = 0; s < info.signalSemaphoreCount; ++s)
                record.signals.push_back(HandleToU64(info.pSignalSemaphores[s]));
            record.fence = HandleToU64(fence);
            d.submissions.push_back(record);
        }
        d.commands.push_back("QueueSubmit");
        // The scripted answer is taken after recording, so a submit that fails still appears in
        // submissions and commands. Tests that count submissions must include the refused ones.
        if (!d.submitResults.empty())
        {
            const VkResult result = d.submitResults.front();
            d.submitResults.erase(d.submitResults.begin());
            return result;
        }
        return VK_SUCCESS;
    }
    static VkResult VKAPI_PTR QueuePresent(VkQueue, const VkPresentInfoKHR* info)
    {
        FakeVulkanDriver& d = Current();
        // Keeps the first semaphore, swapchain and image index. The call must name at least one
        // swapchain, since that entry is read without looking at the count.
        d.presentations.push_back({info->waitSemaphoreCount != 0 ? HandleToU64(info->pWaitSemaphores[0]) : 0,
            HandleToU64(info->pSwapchains[0]), info->pImageIndices[0]});
        d.commands.push_back("QueuePresent");
        return d.presentResult;
    }
    static void VKAPI_PTR CmdExecuteCommands(VkCommandBuffer, uint32_t count, const VkCommandBuffer* buffers)
    {
        FakeVulkanDriver& d = Current();
        d.executedSecondaries.emplace_back(buffers, buffers + count);
        d.commands.push_back("ExecuteCommands");
    }
    static void VKAPI_PTR CmdWriteTimestamp(VkCommandBuffer, VkPipelineStageFlagBits, VkQueryPool, uint32_t)
    {
        Current().commands.push_back("WriteTimestamp");
    }
    static void VKAPI_PTR CmdClearAttachments(VkCommandBuffer, uint32_t count, const VkClearAttachment* attachments, uint32_t,
        const VkClearRect* rects)
    {
        FakeVulkanDriver& d = Current();
        // Replaces the previous clear instead of adding to it. The rectangle count is ignored, but
        // one rectangle must be present.
        d.attachmentClears.assign(attachments, attachments + count);
        d.lastClearRect = rects[0];
        d.commands.push_back("ClearAttachments");
    }
    static void VKAPI_PTR CmdCopyBufferToImage(VkCommandBuffer, VkBuffer, VkImage, VkImageLayout, uint32_t, const VkBufferImageCopy*)
    {
        Current().commands.push_back("CopyBufferToImage");
    }
    static VkResult VKAPI_PTR CreateRenderPass(VkDevice, const VkRenderPassCreateInfo* info, const VkAllocationCallbacks*,
        VkRenderPass* out)
    {
        // The create info is a tree of pointers that need only be valid during the call, so
        // everything a test may look at later is copied into vectors here.
        FakeVulkanDriver& d = Current();
        RenderPassInfo record;
        record.attachments.assign(info->pAttachments, info->pAttachments + info->attachmentCount);
        for (uint32_t s = 0; s < info->subpassCount; ++s)
        {
            const VkSubpassDescription& from = info->pSubpasses[s];
            RenderPassInfo::Subpass subpass;
            subpass.colors.assign(from.pColorAttachments, from.pColorAttachments + from.colorAttachmentCount);
            subpass.inputs.assign(from.pInputAttachments, from.pInputAttachments + from.inputAttachmentCount);
            // Vulkan gives the resolve array no count of its own: when present it has one entry
            // per colour attachment. Two colours with a resolve array thus give two entries, where
            // an unused one is marked by its attachment index.
            if (from.pResolveAttachments != nullptr)
                subpass.resolves.assign(from.pResolveAttachments, from.pResolveAttachments + from.colorAttachmentCount);
            subpass.hasDepthReference = from.pDepthStencilAttachment != nullptr;
            subpass.depth = subpass.hasDepthReference ? *from.pDepthStencilAttachment : VkAttachmentReference{};
            record.subpasses.push_back(subpass);
        }
        record.dependencies.assign(info->pDependencies, info->pDependencies + info->dependencyCount);
        d.renderPasses.push_back(record);
        // The record is already stored when a scripted failure returns, and the handle number
        // comes from the list size. If the first creation is refused, the next one that succeeds
        // gets 0xF002.
        if (d.createRenderPassResult != VK_SUCCESS)
            return d.createRenderPassResult;
        *out = U64ToHandle<VkRenderPass>(uint64_t(0xF000 + d.renderPasses.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyRenderPass(VkDevice, VkRenderPass pass, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedRenderPasses.push_back(HandleToU64(pass));
        d.commands.push_back("DestroyRenderPass");
    }
    static void VKAPI_PTR CmdEndRenderPass(VkCommandBuffer) { Current().commands.push_back("EndRenderPass"); }
    static void VKAPI_PTR CmdNextSubpass(VkCommandBuffer, VkSubpassContents contents)
    {
        Current().commands.push_back("NextSubpass");
        Current().lastSubpassContents = contents;
    }
    static void VKAPI_PTR CmdCopyBuffer(VkCommandBuffer, VkBuffer, VkBuffer, uint32_t, const VkBufferCopy*)
    {
        // Logs the name only, as do the clears of whole images and the query commands below. A
        // test can check that they happened and in what order, but not their arguments.
        Current().commands.push_back("CopyBuffer");
    }
    static void VKAPI_PTR CmdBlitImage(VkCommandBuffer, VkImage, VkImageLayout, VkImage, VkImageLayout, uint32_t count,
        const VkImageBlit* regions, VkFilter filter)
    {
        FakeVulkanDriver& d = Current();
        // Appends, so regions of successive blits pile up over the whole test. A test interested
        // in one blit has to note the list size beforehand or clear the list.
        d.blitRegions.insert(d.blitRegions.end(), regions, regions + count);
        d.blitFilters.push_back(filter);
        d.commands.push_back("BlitImage");
    }
    static void VKAPI_PTR CmdCopyImage(VkCommandBuffer, VkImage, VkImageLayout, VkImage, VkImageLayout, uint32_t count,
        const VkImageCopy* regions)
    {
        FakeVulkanDriver& d = Current();
        d.copyRegions.insert(d.copyRegions.end(), regions, regions + count);
        d.commands.push_back("CopyImage");
    }
    static void VKAPI_PTR CmdResolveImage(VkCommandBuffer, VkImage, VkImageLayout, VkImage, VkImageLayout, uint32_t count,
        const VkImageResolve* regions)
    {
        FakeVulkanDriver& d = Current();
        d.resolveRegions.insert(d.resolveRegions.end(), regions, regions + count);
        d.commands.push_back("ResolveImage");
    }
    static void VKAPI_PTR CmdCopyImageToBuffer(VkCommandBuffer, VkImage, VkImageLayout, VkBuffer, uint32_t count,
        const VkBufferImageCopy* regions)
    {
        FakeVulkanDriver& d = Current();
        d.imageToBufferRegions.insert(d.imageToBufferRegions.end(), regions, regions + count);
        d.commands.push_back("CopyImageToBuffer");
    }
    static void VKAPI_PTR CmdClearDepthStencilImage(VkCommandBuffer, VkImage, VkImageLayout, const VkClearDepthStencilValue*,
        uint32_t, const VkImageSubresourceRange*)
    {
        Current().commands.push_back("ClearDepthStencilImage");
    }
    static void VKAPI_PTR CmdClearColorImage(VkCommandBuffer, VkImage, VkImageLayout, const VkClearColorValue*, uint32_t,
        const VkImageSubresourceRange*)
    {
        Current().commands.push_back("ClearColorImage");
    }
    static void VKAPI_PTR CmdCopyQueryPoolResults(VkCommandBuffer, VkQueryPool, uint32_t, uint32_t, VkBuffer, VkDeviceSize,
        VkDeviceSize, VkQueryResultFlags)
    {
        Current().commands.push_back("CopyQueryPoolResults");
    }
    static void VKAPI_PTR CmdResetQueryPool(VkCommandBuffer, VkQueryPool, uint32_t, uint32_t)
    {
        Current().commands.push_back("ResetQueryPool");
    }

    static VkResult VKAPI_PTR CreatePipelineCache(VkDevice, const VkPipelineCacheCreateInfo* info, const VkAllocationCallbacks*,
        VkPipelineCache* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.pipelineCachesCreated;
        // A cache created without data passes a null pointer and a size of 0, and the assignment
        // then leaves the record empty. Each creation returns the same fixed handle, so caches are
        // told apart by count only.
        const uint8_t* bytes = static_cast<const uint8_t*>(info->pInitialData);
        d.pipelineCacheInitialData.assign(bytes, bytes + info->initialDataSize);
        *out = reinterpret_cast<VkPipelineCache>(uint64_t(0x6000));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyPipelineCache(VkDevice, VkPipelineCache, const VkAllocationCallbacks*)
    {
        ++Current().pipelineCachesDestroyed;
    }
    static VkResult VKAPI_PTR GetPipelineCacheData(VkDevice, VkPipelineCache, size_t* size, void* data)
    {
        FakeVulkanDriver& d = Current();
        const std::vector<uint8_t>& bytes = d.pipelineCacheData;
        // The size query returns before the log line, so pipelineCacheDataRequests holds real
        // reads alone.
        if (data == nullptr)
        {
            *size = bytes.size();
            return VK_SUCCESS;
        }
        d.pipelineCacheDataRequests.push_back(*size);
        // Copies what fits. With 100 bytes of data and room for 64, it copies 64, writes back 64
        // and returns VK_INCOMPLETE; with room for 200 it copies 100 and returns VK_SUCCESS.
        const size_t n = *size < bytes.size() ? *size : bytes.size();
        std::memcpy(data, bytes.data(), n);
        *size = n;
        return n < bytes.size() ? VK_INCOMPLETE : VK_SUCCESS;
    }

    static VkResult VKAPI_PTR CreateBuffer(VkDevice, const VkBufferCreateInfo* info, const VkAllocationCallbacks*, VkBuffer* out)
    {
        FakeVulkanDriver& d = Current();
        d.bufferUsages.push_back(info->usage);
        if (d.createBufferResult != VK_SUCCESS)
            return d.createBufferResult;
        // Reached only on success, so a refused buffer uses up no handle number. Images, views,
        // framebuffers and set layouts differ: their number comes from a log that also counts
        // refusals.
        ++d.buffersCreated;
        *out = U64ToHandle<VkBuffer>(uint64_t(0x7000 + d.buffersCreated));
        // Remembered for GetBufferMemoryRequirements, which receives only the handle and could not
        // otherwise know the size.
        d.bufferSizes.emplace_back(HandleToU64(*out), info->size);
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyBuffer(VkDevice, VkBuffer buffer, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedBuffers.push_back(HandleToU64(buffer));
        // Destructions go into the same log as the recorded commands, so a test can check that a
        // resource was destroyed after the submission or command that used it.
        d.commands.push_back("DestroyBuffer");
    }
    static VkResult VKAPI_PTR CreateBufferView(VkDevice, const VkBufferViewCreateInfo* info, const VkAllocationCallbacks*,
        VkBufferView* out)
    {
        FakeVulkanDriver& d = Current();
        ++d.bufferViewsCreated;
        d.bufferViewFormats.push_back(info->format);
        *out = U64ToHandle<VkBufferView>(uint64_t(0x8000 + d.bufferViewsCreated));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyBufferView(VkDevice, VkBufferView view, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedBufferViews.push_back(HandleToU64(view));
        d.commands.push_back("DestroyBufferView");
    }

    static VkResult VKAPI_PTR CreateImage(VkDevice, const VkImageCreateInfo* info, const VkAllocationCallbacks*, VkImage* out)
    {
        FakeVulkanDriver& d = Current();
        // Stored before the result is examined, so a refused creation leaves its info behind and
        // skips a number: after one refusal, the next image is 0x9002 and its info is entry 1.
        d.imageInfos.push_back(*info);
        if (d.createImageResult != VK_SUCCESS)
            return d.createImageResult;
        *out = U64ToHandle<VkImage>(uint64_t(0x9000 + d.imageInfos.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyImage(VkDevice, VkImage image, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedImages.push_back(HandleToU64(image));
        d.commands.push_back("DestroyImage");
    }
    static VkResult VKAPI_PTR CreateImageView(VkDevice, const VkImageViewCreateInfo* info, const VkAllocationCallbacks*,
        VkImageView* out)
    {
        FakeVulkanDriver& d = Current();
        d.viewInfos.push_back(*info);
        if (d.createImageViewResult != VK_SUCCESS)
            return d.createImageViewResult;
        *out = U64ToHandle<VkImageView>(uint64_t(0xA000 + d.viewInfos.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyImageView(VkDevice, VkImageView view, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedImageViews.push_back(HandleToU64(view));
        d.commands.push_back("DestroyImageView");
    }
    static VkResult VKAPI_PTR CreateFramebuffer(VkDevice, const VkFramebufferCreateInfo* info, const VkAllocationCallbacks*,
        VkFramebuffer* out)
    {
        FakeVulkanDriver& d = Current();
        d.framebufferInfos.push_back(*info);
        if (d.createFramebufferResult != VK_SUCCESS)
            return d.createFramebufferResult;
        *out = U64ToHandle<VkFramebuffer>(uint64_t(0xB000 + d.framebufferInfos.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyFramebuffer(VkDevice, VkFramebuffer framebuffer, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedFramebuffers.push_back(HandleToU64(framebuffer));
        d.commands.push_back("DestroyFramebuffer");
    }

    static void VKAPI_PTR UpdateDescriptorSets(VkDevice, uint32_t count, const VkWriteDescriptorSet* writes, uint32_t,
        const VkCopyDescriptorSet*)
    {
        FakeVulkanDriver& d = Current();
        for (uint32_t i = 0; i < count; ++i)
        {
            const VkWriteDescriptorSet& w = writes[i];
            // Starts as a write with no info. The branches below pick the first info pointer that
            // is set, in the order image, texel view, buffer, and do not consult the descriptor
            // type. The code under test must leave unused pointers null for the record to be
            // right.
            DescriptorWrite record = {HandleToU64(w.dstSet), w.dstBinding, w.descriptorType, 0, 0};
            if (w.pImageInfo != nullptr)
                record = {record.set, record.binding, record.type, 1, HandleToU64(w.pImageInfo->imageView)};
            else if (w.pTexelBufferView != nullptr)
                record = {record.set, record.binding, record.type, 2, HandleToU64(w.pTexelBufferView[0])};
            else if (w.pBufferInfo != nullptr)
                record = {record.set, record.binding, record.type, 3, HandleToU64(w.pBufferInfo->buffer)};
            d.descriptorWrites.push_back(record);
        }
    }

    static VkResult VKAPI_PTR CreateDescriptorSetLayout(VkDevice, const VkDescriptorSetLayoutCreateInfo* info,
        const VkAllocationCallbacks*, VkDescriptorSetLayout* out)
    {
        FakeVulkanDriver& d = Current();
        // Copies the binding array itself. The pImmutableSamplers pointer inside each binding
        // still refers to the caller's memory.
        d.setLayoutBindings.emplace_back(info->pBindings, info->pBindings + info->bindingCount);
        if (d.createDescriptorSetLayoutResult != VK_SUCCESS)
            return d.createDescriptorSetLayoutResult;
        *out = U64ToHandle<VkDescriptorSetLayout>(uint64_t(0xC000 + d.setLayoutBindings.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyDescriptorSetLayout(VkDevice, VkDescriptorSetLayout layout, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedSetLayouts.push_back(HandleToU64(layout));
        d.commands.push_back("DestroyDescriptorSetLayout");
    }
    static VkResult VKAPI_PTR CreateDescriptorPool(VkDevice, const VkDescriptorPoolCreateInfo* info, const VkAllocationCallbacks*,
        VkDescriptorPool* out)
    {
        FakeVulkanDriver& d = Current();
        d.descriptorPools.push_back({info->maxSets, std::vector<VkDescriptorPoolSize>(info->pPoolSizes, info->pPoolSizes + info->poolSizeCount)});
        *out = U64ToHandle<VkDescriptorPool>(uint64_t(0xD000 + d.descriptorPools.size()));
        return VK_SUCCESS;
    }
    static void VKAPI_PTR DestroyDescriptorPool(VkDevice, VkDescriptorPool pool, const VkAllocationCallbacks*)
    {
        FakeVulkanDriver& d = Current();
        d.destroyedDescriptorPools.push_back(HandleToU64(pool));
        d.commands.push_back("DestroyDescriptorPool");
    }
    static VkResult VKAPI_PTR AllocateDescriptorSets(VkDevice, const VkDescriptorSetAllocateInfo* info, VkDescriptorSet* out)
    {
        FakeVulkanDriver& d = Current();
        for (uint32_t i = 0; i < info->descriptorSetCount; ++i)
        {
            // The pool is noted before the handle is built, so the list size gives the number.
            // Allocating two sets from the first pool stores 0xD001 twice and returns 0xE001 and
            // 0xE002.
            d.descriptorSetPools.push_back(HandleToU64(info->descriptorPool));
            out[i] = U64ToHandle<VkDescriptorSet>(uint64_t(0xE000 + d.descriptorSetPools.size()));
        }
        return VK_SUCCESS;
    }

    VulkanFunctionTable m_Saved;
    // Owns every block handed out as device memory, from AllocateMemory until the destructor.
    std::vector<uint8_t*> m_MappedBlocks;
    static inline FakeVulkanDriver* s_Current = nullptr;
};

// A surface whose attachment views are given directly, with an optional resolve view.
class ScriptedAttachmentSurface : public VKAttachmentSurface
{
public:
    // The view values are stored as given and never created or destroyed here. A resolve view of 0
    // means none, which makes this a single-sampled surface.
    ScriptedAttachmentSurface(VKImage* image, uint64_t view, uint64_t resolveView = 0, uint8_t flag = 0)
        : m_Image(image), m_View(view), m_ResolveView(resolveView), m_Flag(flag)
    {
    }
    AttachmentView GetAttachmentView(VKCommandRecorder*, int32_t face, int32_t slice, int32_t, int32_t mip) override
    {
        // Starts from the empty view, so a field not assigned below keeps its neutral value. Face,
        // slice and mip are echoed back, letting a test see which part of the surface the caller
        // asked for.
        AttachmentView view = EmptyAttachmentView();
        view.view = m_View;
        view.image = m_Image;
        view.face = face;
        view.slice = slice;
        view.mip = mip;
        view.flag = m_Flag;
        return view;
    }
    AttachmentView GetResolveAttachmentView(VKCommandRecorder*, int32_t, int32_t, int32_t, int32_t) override
    {
        // Only the view is filled in; unlike the main attachment, it carries no image, face, slice
        // or mip. Without a resolve view this is an empty attachment view with view 0.
        AttachmentView view = EmptyAttachmentView();
        view.view = m_ResolveView;
        return view;
    }
    bool NeedsResolve() const override { return m_ResolveView != 0; }
    VKImage* GetImage(int32_t) const override { return m_Image; }
    // The format comes from the image, so a surface built with a null image must not be asked for
    // it.
    VkFormat GetVkFormat() const override { return m_Image->format; }
    // Derived from the resolve view alone: 4 samples with one and 1 without. The image itself is
    // not consulted, so the test must give it a matching sample count where that matters.
    uint32_t GetSampleCount() const override { return m_ResolveView != 0 ? 4 : 1; }

private:
    // Borrowed and not owned: the image must outlive this surface.
    VKImage* m_Image;
    uint64_t m_View;
    uint64_t m_ResolveView;
    uint8_t m_Flag;
};

// Runs a test against lavapipe. With VK_INSTANCE_LAYERS naming the validation layer, the report
// extension is requested, the engine's debug-report callback is installed on the context's
// instance, and any error report fails the test at the end.
class LavapipeTestHarness
{
public:
    LavapipeTestHarness() : m_SavedCompleted(VKFence::GetCompletedValue())
    {
        // Every test records from fence value 1 on, as a new device does: what an earlier test's
        // device left completed must not make this test's recordings look finished.
        VKFence::SetCompletedValueForTests(0);
        // Comes before anything in the test creates an instance, since the loader picks its
        // drivers and layers from the environment at that point. A test should therefore build the
        // harness first.
        PrepareVulkanDriverEnvironment();
        s_Current = this;
        if (ValidationLayerRequested())
        {
            // The extension has to be requested before the instance is created, because an
            // instance's extensions are fixed at creation and the callback in AttachCallback
            // depends on it.
            AddRequestedInstanceExtension("VK_EXT_debug_report");
            SetDebugReportObserverForTests(Observe);
        }
    }
    ~LavapipeTestHarness()
    {
        // The callback goes first, so that no new reports arrive while the errors are read. It
        // needs the instance to be alive still; a test that destroys its instance before the
        // harness must call DetachCallback itself beforehand.
        DetachCallback();
        SetDebugReportObserverForTests(nullptr);
        std::lock_guard<std::mutex> lock(m_Mutex);
        // Each collected error becomes a non-fatal failure here, so a test can pass all its own
        // checks and still fail at the end of its scope.
        for (const std::string& error : m_Errors)
            ADD_FAILURE() << "validation error: " << error;
        s_Current = nullptr;
        // Puts back the value saved at construction, so code that runs after this test sees the
        // fence state it had before.
        VKFence::SetCompletedValueForTests(m_SavedCompleted);
    }

    // Whether this run checks against the validation layer, and whether the loader found it
    // (under the emulator it may not: the test then skips with one line).
    bool validationRequested = ValidationLayerRequested();
    bool ValidationLayerPresent() const { return LayerInstalled(); }
    static bool LayerInstalled()
    {
        uint32_t count = 0;
        // The entry is null until the Vulkan library has been loaded, and the layer then counts as
        // absent. Call this after loading.
        if (vk.vkEnumerateInstanceLayerProperties == nullptr)
            return false;
        vk.vkEnumerateInstanceLayerProperties(&count, nullptr);
        std::vector<VkLayerProperties> layers(count);
        vk.vkEnumerateInstanceLayerProperties(&count, layers.data());
        // The installed name must match exactly, whereas the request check accepts the name
        // anywhere in the variable.
        for (const VkLayerProperties& layer : layers)
            if (std::strcmp(layer.layerName, "VK_LAYER_KHRONOS_validation") == 0)
                return true;
        return false;
    }

    // Call once the instance exists.
    void AttachCallback(VkInstance instance)
    {
        // Does nothing in a run without validation, so tests can call it unconditionally.
        if (!validationRequested || instance == nullptr)
            return;
        m_Instance = instance;
        m_Callback = CreateDebugReportCallback(instance);
    }
    void DetachCallback()
    {
        // Clearing the handle afterwards turns a second call into a no-op, so a test may detach
        // early and the destructor can still call this.
        if (m_Callback != 0)
            DestroyDebugReportCallback(m_Instance, m_Callback);
        m_Callback = 0;
    }
    bool CallbackInstalled() const { return m_Callback != 0; }

private:
    static void Observe(VkDebugReportFlagsEXT flags, int32_t code, const char* prefix, const char* message)
    {
        // Warnings and performance or information reports are dropped; only those with the error
        // bit can fail a test. The pointer check covers reports that arrive when no harness is
        // alive.
        if (s_Current == nullptr || (flags & VK_DEBUG_REPORT_ERROR_BIT_EXT) == 0)
            return;
        // Reports may come from whichever thread made the offending Vulkan call, so the list is
        // guarded here and in the destructor.
        std::lock_guard<std::mutex> lock(s_Current->m_Mutex);
        // A std::string cannot be built from a null pointer, so a missing prefix or message
        // becomes an empty string. The result has the form "prefix: message".
        s_Current->m_Errors.push_back(std::string(prefix != nullptr ? prefix : "") + ": " + (message != nullptr ? message : ""));
    }

    uint64_t m_SavedCompleted;
    VkInstance m_Instance = nullptr;
    uint64_t m_Callback = 0;
    std::mutex m_Mutex;
    std::vector<std::string> m_Errors;
    static inline LavapipeTestHarness* s_Current = nullptr;
};

// Makes the transfers written into a host-visible buffer visible to the host after the submission.
inline void RecordHostReadBarrier(VKCommandRecorder* recorder, uint64_t buffer)
{
    // Record this after the copies into the buffer and outside a render pass, then submit and wait
    // before reading. The fence wait shows that the work is finished, while this barrier makes the
    // written bytes available to host reads.
    VkBufferMemoryBarrier toHost = {};
    toHost.sType = VK_STRUCTURE_TYPE_BUFFER_MEMORY_BARRIER;
    toHost.srcAccessMask = VK_ACCESS_TRANSFER_WRITE_BIT;
    toHost.dstAccessMask = VK_ACCESS_HOST_READ_BIT;
    // Ignoring both families means that the buffer stays with its queue family and no ownership
    // transfer takes place.
    toHost.srcQueueFamilyIndex = toHost.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
    toHost.buffer = U64ToHandle<VkBuffer>(buffer);
    // Together with the zero offset this covers the whole buffer, so callers need not pass its
    // size.
    toHost.size = VK_WHOLE_SIZE;
    recorder->BufferBarriers(VK_PIPELINE_STAGE_TRANSFER_BIT, VK_PIPELINE_STAGE_HOST_BIT, 1, &toHost);
}

// An RGBA8 clear of colour as the device writes it, each channel rounded to the nearest byte.
inline void ColorToRGBA8(const float color[4], uint8_t out[4])
{
    // Adding 0.5 before truncation rounds to the nearest: 0.5 gives 127.5 + 0.5 = 128, and 1.0
    // gives 255.5, cut to 255. Channels must lie between 0 and 1, because a value outside that
    // range may not fit the byte. The conversion is linear, so it does not match sRGB formats.
    for (int c = 0; c < 4; ++c)
        out[c] = static_cast<uint8_t>(color[c] * 255.0f + 0.5f);
}

// How many bytes of texelCount 4-byte texels differ from the expected texel.
inline int CountBytesOtherThanTexel(const uint8_t* pixels, uint32_t texelCount, const uint8_t expected[4])
{
    int wrong = 0;
    // The remainder picks the channel, so byte 6 is compared with expected[2]. Bytes are counted
    // and not texels: one texel wrong in all four channels adds 4. A count of zero texels gives 0.
    for (uint32_t i = 0; i < texelCount * 4; ++i)
        wrong += pixels[i] != expected[i % 4];
    return wrong;
}

// One command buffer submitted on the graphics queue and waited for, a minute at most.
inline void SubmitAndWait(const VKContext& vulkan, VkCommandBuffer commandBuffer)
{
    VkFenceCreateInfo fenceInfo = {};
    fenceInfo.sType = VK_STRUCTURE_TYPE_FENCE_CREATE_INFO;
    VkFence fence = VK_NULL_HANDLE;
    // A fatal assertion in a helper returns from the helper alone, so the calling test goes on
    // after a failure here. The checks below are non-fatal, which lets the function reach the line
    // that destroys the fence.
    ASSERT_EQ(VK_SUCCESS, vk.vkCreateFence(vulkan.device, &fenceInfo, nullptr, &fence));
    VkSubmitInfo submit = {};
    submit.sType = VK_STRUCTURE_TYPE_SUBMIT_INFO;
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &commandBuffer;
    EXPECT_EQ(VK_SUCCESS, vk.vkQueueSubmit(vulkan.graphicsQueue, 1, &submit, fence));
    // The timeout is in nanoseconds: 60 times 1000000000 is 60000000000, too large for 32 bits,
    // which is why the first factor is widened to 64 bits. The limit turns a stuck submission into
    // a test failure instead of a hang.
    EXPECT_EQ(VK_SUCCESS, vk.vkWaitForFences(vulkan.device, 1, &fence, VK_TRUE, uint64_t(60) * 1000000000));
    // The order matters: Vulkan requires the submission that signals a fence to have finished
    // before the fence is destroyed, so this follows the wait.
    vk.vkDestroyFence(vulkan.device, fence, nullptr);
}
