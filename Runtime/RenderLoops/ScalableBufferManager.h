// ScalableBufferManager: the dynamic-resolution manager's set of render surfaces that follow the
// current width and height scale factors.
#pragma once

#include <cstddef>

struct RenderSurfaceBase;

class ScalableBufferManager
{
public:
    ScalableBufferManager();
    ~ScalableBufferManager();
    ScalableBufferManager(const ScalableBufferManager&) = delete;
    ScalableBufferManager& operator=(const ScalableBufferManager&) = delete;

    // Adding a surface twice keeps one entry; removing an unknown surface does nothing.
    void AddRenderSurface(RenderSurfaceBase* surface);
    void RemoveRenderSurface(RenderSurfaceBase* surface);
    bool Contains(const RenderSurfaceBase* surface) const;
    size_t GetSurfaceCount() const;

    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }

private:
    struct Surfaces;
    Surfaces* m_Surfaces;
    float m_WidthScale;
    float m_HeightScale;
};

ScalableBufferManager& GetScalableBufferManager();
