#include "Runtime/RenderLoops/ScalableBufferManager.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Threads/Mutex.h"

#include <new>

// Surfaces are created and destroyed on the render thread and the main thread alike.
struct ScalableBufferManager::Surfaces
{
    Mutex mutex;
    dynamic_array<RenderSurfaceBase*> list{kMemGfxDevice};
};

ScalableBufferManager::ScalableBufferManager()
    : m_Surfaces(KAVRI_NEW(Surfaces, kMemGfxDevice)()), m_WidthScale(1.0f), m_HeightScale(1.0f)
{
}

ScalableBufferManager::~ScalableBufferManager()
{
    KAVRI_DELETE(m_Surfaces, kMemGfxDevice);
}

void ScalableBufferManager::AddRenderSurface(RenderSurfaceBase* surface)
{
    if (surface == nullptr)
        return;
    Mutex::AutoLock lock(m_Surfaces->mutex);
    for (RenderSurfaceBase* s : m_Surfaces->list)
        if (s == surface)
            return;
    m_Surfaces->list.push_back(surface);
}

void ScalableBufferManager::RemoveRenderSurface(RenderSurfaceBase* surface)
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    for (RenderSurfaceBase*& s : m_Surfaces->list)
        if (s == surface)
        {
            m_Surfaces->list.erase_swap_back(&s);
            return;
        }
}

bool ScalableBufferManager::Contains(const RenderSurfaceBase* surface) const
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    for (RenderSurfaceBase* s : m_Surfaces->list)
        if (s == surface)
            return true;
    return false;
}

size_t ScalableBufferManager::GetSurfaceCount() const
{
    Mutex::AutoLock lock(m_Surfaces->mutex);
    return m_Surfaces->list.size();
}

ScalableBufferManager& GetScalableBufferManager()
{
    // Built on first use and kept to the end of the process: surfaces may be destroyed by static
    // destructors after any ordered teardown.
    alignas(ScalableBufferManager) static unsigned char s_Storage[sizeof(ScalableBufferManager)];
    static ScalableBufferManager* s_Manager = new (s_Storage) ScalableBufferManager();
    return *s_Manager;
}
