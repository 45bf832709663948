// Render passes by key: the fixed-size byte key that captures everything a VkRenderPass depends
// on, built from the engine's render-pass description, its translation into a VkRenderPass, and
// the device-wide cache of passes that every recording device shares.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKLoader.h"
#include "Runtime/Threads/Mutex.h"

#include <cstdint>

struct RenderPassSetup;

// 386 bytes compared and ordered as bytes; every unused byte is zero.
struct RenderPassKey
{
    static constexpr uint32_t kMaxAttachments = 9;
    static constexpr uint32_t kMaxSubpasses = 8;
    static constexpr uint32_t kMaxSubpassAttachments = 9;
    static constexpr uint8_t kNone = 0xFF;

    // Byte 0 format; byte 1 log2 samples (bits 0-2), resolved multisampled surface (3), depth
    // format (4); byte 2 load (bits 0-1), stencil load (2-3), store don't-care (4), appended
    // resolve attachment (5); byte 3 face or slice selector; bytes 4-5 low half of the placement.
    struct Attachment
    {
        uint8_t format;
        uint8_t samples;
        uint8_t operations;
        int8_t selector;
        uint8_t placement[2];
    };
    struct Subpass
    {
        uint8_t colorCount;
        uint8_t inputCount;
        // Bit 7 has depth; bits 0-6 preserve count.
        uint8_t depthAndPreserveCount;
        uint8_t colors[kMaxSubpassAttachments];
        uint8_t inputs[kMaxSubpassAttachments];
        uint8_t resolves[kMaxSubpassAttachments];
        uint8_t preserves[kMaxSubpassAttachments];
        uint8_t depth;
        uint8_t readOnlyDepth;
    };

    uint8_t attachmentCount;
    uint8_t zero0;
    Attachment attachments[kMaxAttachments];
    uint8_t subpassCount;
    Subpass subpasses[kMaxSubpasses];
    uint8_t zero1;
};
static_assert(sizeof(RenderPassKey) == 386, "386-byte render-pass keys");

bool operator<(const RenderPassKey& a, const RenderPassKey& b);
bool operator==(const RenderPassKey& a, const RenderPassKey& b);

// What the device knows of each description attachment's surface.
struct RenderPassSurfaceFormat
{
    VkFormat format;
    uint32_t samples;
    // False for a multisampled surface with nothing to resolve into in the pass (no texture of its
    // own, so its framebuffer has no resolve view): it gets no resolve attachment and keeps its
    // samples for an explicit resolve instead.
    bool hasResolveTarget = true;
};

// One attachment record per description attachment (surfaces given by formats, one per
// attachment), then a resolve attachment for every multisampled surface whose store action asks
// for a resolve. A description beyond the key's limits gives a key without attachments (no pass).
void BuildRenderPassKey(const RenderPassSetup& setup, const RenderPassSurfaceFormat* formats, RenderPassKey& key);
// The key of the pass framebuffers are made with: every load DONT_CARE, every store STORE, so one
// framebuffer serves every load and store variant.
RenderPassKey MakeCompatibleRenderPassKey(const RenderPassKey& key);
// The pass for a key; the result of the driver call is not checked (a failure gives 0).
VkRenderPass CreateRenderPass(VkDevice device, const RenderPassKey& key);

class RenderPassCache
{
public:
    explicit RenderPassCache(VkDevice device) : m_Device(device), m_Passes(kMemGfxDevice) {}
    // Destroys every pass.
    ~RenderPassCache();
    RenderPassCache(const RenderPassCache&) = delete;
    RenderPassCache& operator=(const RenderPassCache&) = delete;

    // 0 for a key without attachments; a failed creation is tried again at the next request.
    // Any recording thread.
    VkRenderPass GetRenderPass(const RenderPassKey& key);
    size_t GetPassCountForTests();

private:
    struct Entry
    {
        RenderPassKey key;
        VkRenderPass pass;
    };
    VkDevice m_Device;
    Mutex m_Mutex;
    // Kept in key order.
    dynamic_array<Entry> m_Passes;
};
