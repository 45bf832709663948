/*
 * Keeps the scale factors, a ring of recent settings and an address-sorted set of surfaces, and
 * reaches the quality level and the device only through installed function pointers. Building the
 * manager records the first settings and hands them to the device; later records only fill the
 * ring. Registering or unregistering a surface updates the set under its mutex and calls the
 * device outside it, while a factor differs from 1. The mutex guards the set alone, not the
 * factors or the ring. The process-wide manager is built on first use and never destroyed;
 * clean-up just empties its set.
 */
#include "Runtime/RenderLoops/ScalableBufferManager.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <algorithm>
#include <atomic>
#include <new>

namespace
{
typedef void (*ApplySettingsCall)(const ScalableBufferManagerSettings& settings);
typedef void (*ResizeSurfaceCall)(RenderSurfaceBase* surface, float widthScale, float heightScale);

// Atomic, so that a call can be installed or replaced while another thread reads it. Null means
// not installed.
std::atomic<ScalableBufferVSyncSource> s_VSyncSource{nullptr};
std::atomic<ApplySettingsCall> s_ApplySettings{nullptr};
std::atomic<ResizeSurfaceCall> s_ResizeSurface{nullptr};

void ResizeOnDevice(RenderSurfaceBase* surface, float widthScale, float heightScale)
{
    // Loaded once into a local, so the pointer that is tested is also the one called, even if it
    // is exchanged in between.
    if (ResizeSurfaceCall resize = s_ResizeSurface.load(std::memory_order_acquire))
        resize(surface, widthScale, heightScale);
}
}

ScalableBufferVSyncSource SetScalableBufferVSyncSource(ScalableBufferVSyncSource source)
{
    return s_VSyncSource.exchange(source, std::memory_order_acq_rel);
}

ScalableBufferDeviceCalls SetScalableBufferDeviceCalls(const ScalableBufferDeviceCalls& calls)
{
    ScalableBufferDeviceCalls previous;
    // The two calls are exchanged one after the other and not as a pair.
    previous.applySettings = s_ApplySettings.exchange(calls.applySettings, std::memory_order_acq_rel);
    previous.resizeSurface = s_ResizeSurface.exchange(calls.resizeSurface, std::memory_order_acq_rel);
    return previous;
}

// Surfaces are created and destroyed on the render thread and the main thread alike. Ordered by
// address.
struct ScalableBufferManager::Surfaces
{
    Mutex mutex;
    dynamic_array<RenderSurfaceBase*> sorted{kMemGfxDevice};

    // Answers the first entry whose address is not below the given one: the surface itself, its
    // place for insertion, or the end. With 0x10 and 0x30 held, 0x20 gives the place of 0x30, so
    // callers must compare before they take it as found. The mutex must be held while the position
    // is used.
    RenderSurfaceBase** Find(const RenderSurfaceBase* surface)
    {
        return std::lower_bound(sorted.begin(), sorted.end(), surface,
            [](const RenderSurfaceBase* a, const RenderSurfaceBase* b) { return a < b; });
    }
};

ScalableBufferManager::ScalableBufferManager()
    : m_Surfaces(KAVRI_NEW(Surfaces, kMemGfxDevice)()), m_WidthScale(1.0f), m_HeightScale(1.0f), m_Settings(), m_NextSlot(0)
{
    // The factors and the slot index are already initialised here, so the first settings are 1.0
    // by 1.0 in slot 0. They are recorded even when no device call is installed.
    const ScalableBufferManagerSettings& first = RecordSettings();
    if (ApplySettingsCall apply = s_ApplySettings.load(std::memory_order_acquire))
        apply(first);
}

ScalableBufferManager::~ScalableBufferManager()
{
    KAVRI_DELETE(m_Surfaces, kMemGfxDevice);
}

void ScalableBufferManager::ResizeBuffers(float, float)
{
}

// The answer refers into the ring and is overwritten by the fifth record after it; copy it to keep
// it longer.
const ScalableBufferManagerSettings& ScalableBufferManager::RecordSettings()
{
    ScalableBufferManagerSettings& slot = m_Settings[m_NextSlot];
    const ScalableBufferVSyncSource vSync = s_VSyncSource.load(std::memory_order_acquire);
    slot = ScalableBufferManagerSettings{m_WidthScale, m_HeightScale, vSync != nullptr ? vSync() : 0};
    // Wraps from slot 4 to 0: (4 + 1) % 5 = 0.
    m_NextSlot = (m_NextSlot + 1) % kSettingsRingSize;
    return slot;
}

void ScalableBufferManager::RegisterSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    {
        // The lock ends with this block, so the device is called below without holding the set's
        // mutex.
        Mutex::AutoLock lock(m_Surfaces->mutex);
        RenderSurfaceBase** position = m_Surfaces->Find(surface);
        // Inserting at the found position keeps the array sorted, on which Find's binary search
        // depends.
        if (position == m_Surfaces->sorted.end() || *position != surface)
            m_Surfaces->sorted.insert(position, surface);
    }
    if (IsScaled())
        ResizeOnDevice(surface, m_WidthScale, m_HeightScale);
}

void ScalableBufferManager::UnregisterSurface(RenderSurfaceBase* surface, bool resetSize)
{
    // Done before the lock is taken, for the same reason as in RegisterSurface.
    if (resetSize && IsScaled())
        ResizeOnDevice(surface, 1.0f, 1.0f);
    Mutex::AutoLock lock(m_Surfaces->mutex);
    RenderSurfaceBase** position = m_Surfaces->Find(surface);
    // Find may answer a neighbour or the end, and erasing that unchecked would drop another
    // surface.
    if (position != m_Surfaces->sorted.end() && *position == surface)
        m_Surfaces->sorted.erase(position);
}

bool ScalableBufferManager::Contains(const RenderSurfaceBase* surface) const
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    RenderSurfaceBase** position = m_Surfaces->Find(surface);
    return position != m_Surfaces->sorted.end() && *position == surface;
}

size_t ScalableBufferManager::GetSurfaceCount() const
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    return m_Surfaces->sorted.size();
}

void ScalableBufferManager::ReleaseSurfaceSet()
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    // Gives the array's memory back but keeps the set and its mutex, so later calls still work on
    // an empty set.
    m_Surfaces->sorted.clear_dealloc();
}

void ScalableBufferManager::SetScaleFactorsForTests(float widthScale, float heightScale)
{
    // Changes the factors alone: nothing is recorded, and surfaces registered earlier are not
    // resized.
    m_WidthScale = widthScale;
    m_HeightScale = heightScale;
}

namespace
{
std::atomic<bool> s_ManagerMade{false};
}

ScalableBufferManager& GetScalableBufferManager()
{
    // Built on first use and kept to the end of the process: surfaces may be destroyed by static
    // destructors after any ordered teardown.
    alignas(ScalableBufferManager) static unsigned char s_Storage[sizeof(ScalableBufferManager)];
    // Only a pointer is static, so no destructor runs for the manager at exit. The language makes
    // this initialisation happen once even when threads race for it.
    static ScalableBufferManager* s_Manager = new (s_Storage) ScalableBufferManager();
    s_ManagerMade.store(true, std::memory_order_release);
    return *s_Manager;
}

namespace
{
// The engine's clean-up frees the set's storage of a manager that was made; one never made is
// left alone.
void CleanupScalableBufferManager(void*)
{
    // Asked first because GetScalableBufferManager would otherwise build a manager merely to empty
    // it.
    if (s_ManagerMade.load(std::memory_order_acquire))
        GetScalableBufferManager().ReleaseSurfaceSet();
}
RegisterRuntimeInitializeAndCleanup s_ScalableBufferManagerRegistration(nullptr, CleanupScalableBufferManager, 0);
}
