// ScalableBufferManager: the dynamic-resolution state of the player. The width and height scale
// factors that dynamically scalable render targets follow, the set of such render surfaces, and a
// ring of the last five settings handed to the device. Dynamic resolution is not driven in this
// player (ResizeBuffers does nothing), so the factors stay 1.0 and the device is never asked to
// resize; the bookkeeping is complete all the same.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>
#include <cstdint>

struct RenderSurfaceBase;

// One setting handed to the device.
struct ScalableBufferManagerSettings
{
    float widthScale;
    float heightScale;
    int32_t vSyncCount;
};

// The layers above install what the manager asks of them: the current quality level's
// vSyncCount (0 until installed) and the current device's two dynamic-resolution operations
// (nothing is called until installed).
// Each setter answers what it replaced.
typedef int32_t (*ScalableBufferVSyncSource)();
struct ScalableBufferDeviceCalls
{
    void (*applySettings)(const ScalableBufferManagerSettings& settings);
    void (*resizeSurface)(RenderSurfaceBase* surface, float widthScale, float heightScale);
};
ScalableBufferVSyncSource SetScalableBufferVSyncSource(ScalableBufferVSyncSource source);
ScalableBufferDeviceCalls SetScalableBufferDeviceCalls(const ScalableBufferDeviceCalls& calls);

class ScalableBufferManager
{
public:
    static constexpr uint32_t kSettingsRingSize = 5;

    // Records the first settings and applies them on the device.
    ScalableBufferManager();
    ~ScalableBufferManager();
    ScalableBufferManager(const ScalableBufferManager&) = delete;
    ScalableBufferManager& operator=(const ScalableBufferManager&) = delete;

    float GetWidthScaleFactor() const { return m_WidthScale; }
    float GetHeightScaleFactor() const { return m_HeightScale; }
    // No effect in this player.
    void ResizeBuffers(float widthScale, float heightScale);
    // Writes the current factors and vSyncCount into the next ring slot and answers it.
    const ScalableBufferManagerSettings& RecordSettings();
    const ScalableBufferManagerSettings& GetSettings(uint32_t slot) const { return m_Settings[slot % kSettingsRingSize]; }
    uint32_t GetNextSettingsSlot() const { return m_NextSlot; }

    // Adding a surface twice keeps one entry; with a factor other than 1 the device resizes it
    // (again when it was registered already).
    void RegisterSurface(RenderSurfaceBase* surface);
    // With resetSize and a factor other than 1 the device first resizes it back to full size.
    // Removing an unknown surface does nothing.
    void UnregisterSurface(RenderSurfaceBase* surface, bool resetSize);
    bool Contains(const RenderSurfaceBase* surface) const;
    size_t GetSurfaceCount() const;

    // Frees the surface set's storage (the engine's clean-up); the manager stays usable, so a
    // surface released later finds an empty set.
    void ReleaseSurfaceSet();

    // Dynamic resolution is never driven here: tests set the factors to reach the device calls.
    void SetScaleFactorsForTests(float widthScale, float heightScale);

private:
    bool IsScaled() const { return m_WidthScale != 1.0f || m_HeightScale != 1.0f; }

    struct Surfaces;
    Surfaces* m_Surfaces;
    float m_WidthScale;
    float m_HeightScale;
    ScalableBufferManagerSettings m_Settings[kSettingsRingSize];
    uint32_t m_NextSlot;
};

// Made on first use (and once by the engine's graphics initialisation).
ScalableBufferManager& GetScalableBufferManager();
