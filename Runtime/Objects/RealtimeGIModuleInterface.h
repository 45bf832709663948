// The realtime global illumination module's services to cameras and lights, published through
// SetRealtimeGIModule (ModuleInterfaces.h) while the module is present; and the handle a light
// record keeps on the module's per-light data.
#pragma once

#include <atomic>
#include <cstdint>

class Camera;

// What the module shares with the lights (their falloff table): counted atomically, because
// light records are freed from culling jobs; the last release destroys it through Destroy.
class RealtimeGILightHolder
{
public:
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release()
    {
        if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
            Destroy();
    }
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

protected:
    virtual ~RealtimeGILightHolder() = default;
    virtual void Destroy() = 0;

private:
    std::atomic<int32_t> m_RefCount{1};
};

class RealtimeGIModuleInterface
{
public:
    virtual ~RealtimeGIModuleInterface() = default;
    // Whether a debug visualisation is set up; when it is, it is drawn after each camera renders.
    virtual bool HasGIDebugVisualisation() = 0;
    virtual void DrawGIDebugVisualisation(Camera& camera) = 0;
    // A new reference on the holder a light record starts with (the default falloff table), or
    // null when the module keeps none.
    virtual RealtimeGILightHolder* AcquireDefaultLightHolder() { return nullptr; }
};

// A light record's reference on the module's holder: empty without the module. Copies share the
// holder with one more reference.
class RealtimeGIHandle
{
public:
    RealtimeGIHandle() = default;
    RealtimeGIHandle(const RealtimeGIHandle& other);
    RealtimeGIHandle& operator=(const RealtimeGIHandle&) = delete;
    ~RealtimeGIHandle() { Clear(); }

    // Drops the reference and takes the module's default holder (none without the module).
    void Reset();
    // Drops the reference and stays empty.
    void Clear();
    RealtimeGILightHolder* Get() const { return m_Holder; }

private:
    RealtimeGILightHolder* m_Holder = nullptr;
};
