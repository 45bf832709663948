// The process-wide map from a render surface to the render texture that owns it: open addressing
// with triangular probing, readers in parallel, writers alone. It exists while a graphics device
// exists; render textures register their surfaces when they create them and unregister them
// before the surfaces are destroyed.
#pragma once

#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <atomic>
#include <cstdint>

struct RenderSurfaceBase;
class RenderTexture;

class RenderSurfaceOwnerMap
{
public:
    // Keys are surface addresses, so the same code runs with 8-byte pointers on the host build.
    struct Slot
    {
        uint32_t tag;
        uintptr_t key;
        RenderTexture* value;
    };

    static constexpr uint32_t kEmptyTag = 0xFFFFFFFFu;
    static constexpr uint32_t kRemovedTag = 0xFFFFFFFEu;
    static constexpr int32_t kWriterInside = -15;

    explicit RenderSurfaceOwnerMap(MemLabel label);
    ~RenderSurfaceOwnerMap();
    RenderSurfaceOwnerMap(const RenderSurfaceOwnerMap&) = delete;
    RenderSurfaceOwnerMap& operator=(const RenderSurfaceOwnerMap&) = delete;

    // A zero key is ignored. False only when the table could not grow (out of memory).
    bool Register(uintptr_t key, RenderTexture* owner);
    void Unregister(uintptr_t key);
    RenderTexture* Find(uintptr_t key) const;

    // Read without the lock: for tests and statistics on a quiet map.
    uint32_t GetSlotCount() const { return m_Mask / 4 + 1; }
    uint32_t GetEntryCount() const { return m_Count; }
    uint32_t GetFreeBudget() const { return m_FreeBudget; }

    static uint32_t Hash(uintptr_t key);

private:
    // The slot of key, or null; the caller holds the lock.
    Slot* Search(uintptr_t key, uint32_t hash) const;
    bool Grow();
    void LockRead() const;
    void UnlockRead() const;
    void LockWrite() const;
    void UnlockWrite() const;

    Slot* m_Slots;
    uint32_t m_Mask;
    uint32_t m_Count;
    uint32_t m_FreeBudget;
    MemLabel m_Label;
    // 0 free, n > 0 readers inside, kWriterInside a writer inside.
    mutable std::atomic<int32_t> m_Lock;
};

#if KAVRI_I386_LAYOUT
static_assert(sizeof(RenderSurfaceOwnerMap::Slot) == 12, "a slot is tag, key and owner");
#endif

// Run by graphics device creation and destruction on the main thread, while no render texture can
// use the map.
void CreateRenderSurfaceOwnerMap();
void DestroyRenderSurfaceOwnerMap();
RenderSurfaceOwnerMap* GetRenderSurfaceOwnerMap();

// A null surface, or no map (no device), is ignored.
void RegisterRenderSurfaceOwner(const RenderSurfaceBase* surface, RenderTexture* owner);
void UnregisterRenderSurfaceOwner(const RenderSurfaceBase* surface);
RenderTexture* FindRenderSurfaceOwner(const RenderSurfaceBase* surface);
