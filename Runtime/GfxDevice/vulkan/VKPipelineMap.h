// The per-program pipeline map: pipeline keys to the VkPipeline made for each, found without a
// lock on every draw, created under the program's mutex through the device's pipeline cache. A
// table that must grow is replaced by a larger copy; the old one is retired through the deferred
// destruction a frame later, so readers still probing it stay valid.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineState.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

// One open-addressing table (power-of-two buckets, XXH32 of the key bytes, triangular probing).
// Buckets are written once, before they are published; a bucket not yet published reads as empty.
struct VKPipelineTable;

class VKPipelineMap
{
public:
    static constexpr uint32_t kInitialBucketCount = 32;

    VKPipelineMap();
    // Frees the table, not the pipelines (DestroyPipelines does that).
    ~VKPipelineMap();
    VKPipelineMap(const VKPipelineMap&) = delete;
    VKPipelineMap& operator=(const VKPipelineMap&) = delete;

    // The key's pipeline, created on first use; 0 when creation failed (reported once per key,
    // never retried) or the program cannot draw (placeholders never reach the driver). Any thread.
    VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, const VKPipelineProgram& program,
        const VKPipelineDeviceState& device);
    // The same with the key's hash (VKHashPipelineKey) already made.
    VkPipeline GetGraphicsPipeline(const VKPipelineKey& key, uint32_t hash, const VKPipelineProgram& program,
        const VKPipelineDeviceState& device);
    // The lock-free lookup alone: the stored pipeline, or 0 when absent or failed.
    VkPipeline Find(const VKPipelineKey& key) const;
    VkPipeline Find(const VKPipelineKey& key, uint32_t hash) const;
    // At program destruction (no draw may use the map then): every pipeline destroyed, the map
    // back to 32 empty buckets.
    void DestroyPipelines(VkDevice device);
    // The same emptying, the pipelines handed to the caller instead (appended to out), for a
    // destruction that must wait until the GPU is past its last use of them.
    void TakePipelines(dynamic_array<uint64_t>& out);

    uint32_t GetBucketCount() const;
    uint32_t GetEntryCount() const;

private:
    std::atomic<VKPipelineTable*> m_Table;
    mutable Mutex m_Mutex;
};

// The hash the map files a key under: XXH32 of the key bytes.
uint32_t VKHashPipelineKey(const VKPipelineKey& key);

// The hash of the last key one recording thread looked up. Consecutive draws mostly repeat their
// key, and comparing the key bytes costs a small part of hashing them.
class VKPipelineKeyHashMemo
{
public:
    uint32_t HashOf(const VKPipelineKey& key);

private:
    VKPipelineKey m_Key;
    uint32_t m_Hash = 0;
    bool m_Valid = false;
};

// What one recording device object looks its draws' pipelines up with.
struct VKPipelineLookup
{
    const VKPipelineDeviceState* device;
    VKPipelineKeyHashMemo keyHashes;
};

// Test support: tables retired by growth and since released by the deferred destruction.
uint32_t GetReleasedPipelineTableCountForTests();
