// LightProbeProxyVolume (class 259): a box around a large object (or the objects under one game
// object) and a grid of sample points in it, filled from the scene's light probes into volume
// textures the renderers with probe usage 2 read. This is the component: its stored settings,
// their clamps, the per-frame box and grid resolution and the dirty rules; the manager that fills
// and uploads the textures is LightProbeProxyVolumeManager.
#pragma once

#include "Runtime/Graphics/Lighting/ProbeVolumeLookup.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Transform;

enum : int32_t
{
    kProxyVolumeBoxFromLocalRenderers = 0,
    kProxyVolumeBoxFromWorldRenderers = 1,
    kProxyVolumeBoxCustom = 2,
    kProxyVolumeRefreshAutomatic = 0,
    kProxyVolumeRefreshEveryFrame = 1,
};

inline constexpr uint32_t kMaxProxyVolumeResolution = 32;

// The grid count for a box size and density: size x density + 0.5 truncated, rounded to the
// nearest power of two (a tie takes the larger; 0 gives 1), at most 32.
uint32_t ProxyVolumeCountForSize(float size, float probesPerUnit);

class LightProbeProxyVolume : public Behaviour
{
public:
    explicit LightProbeProxyVolume(MemLabel label);
    ~LightProbeProxyVolume() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void Reset() override;
    void CheckConsistency() override;
    void CleanupBeforeDestroy() override;
    void AddToManager() override;
    void RemoveFromManager() override;

    // Setters store what they are given (the per-frame update clamps) and set dirty only on a
    // change; NaN always counts as a change.
    void SetBoundingBoxMode(int32_t mode);
    void SetResolutionMode(int32_t mode);
    void SetRefreshMode(int32_t mode);
    void SetProbePositionMode(int32_t mode);
    void SetProbeDensity(float density);
    void SetResolution(uint32_t x, uint32_t y, uint32_t z);
    void SetCustomBox(const Vector3f& size, const Vector3f& origin);
    // The scripting "Update": refill at the next manager update.
    void RequestUpdate() { m_Dirty = true; }

    // Per frame, in this order, from the manager.
    void UpdateBounds();
    void UpdateResolution();

    // Local space of the box to world space, and the world-to-volume matrix the shaders use.
    Matrix4x4f GetVolumeMatrix() const;
    Matrix4x4f GetWorldToVolumeMatrix() const;
    // The grid point's world position (i along x fastest); corner mode puts the outer points on
    // the box faces.
    Vector3f GetGridPointPosition(uint32_t i, uint32_t j, uint32_t k, const Matrix4x4f& volumeMatrix) const;
    // What the render loops read of the volume: the current slot's textures, the box and matrix;
    // the default record while it has no combined texture.
    void GetRenderData(ProbeVolumeData& out) const;

    // The first probe-usage-2 renderer's last probe cell in the hierarchy, -1 without one.
    int32_t FindStartCell() const;

    int32_t m_BoundingBoxMode;
    int32_t m_ResolutionMode;
    int32_t m_RefreshMode;
    uint32_t m_ResolutionX;
    uint32_t m_ResolutionY;
    uint32_t m_ResolutionZ;
    float m_ResolutionProbesPerUnit;
    Vector3f m_BoundingBoxSize;
    Vector3f m_BoundingBoxOrigin;
    int32_t m_ProbePositionMode;

    Vector3f m_LocalCenter;
    Vector3f m_LocalExtents;
    AABB m_WorldBounds;
    uint32_t m_GridResolution[3];
    int16_t m_VolumeIndex;
    bool m_Dirty;
    // Texture instance ids by slot; 0 none.
    int32_t m_CombinedTextures[2];
    int32_t m_RealtimeTextures[2];
    uint32_t m_CurrentSlot;

private:
    // The renderers' box below the volume (local: in the volume transform's space).
    void CollectRendererBounds(bool local, Vector3f& min, Vector3f& max) const;
    void InitializeCustomBoxIfUnset();
};

// The volume on a game object (its first LightProbeProxyVolume component), or null.
LightProbeProxyVolume* FindLightProbeProxyVolume(const GameObject& gameObject);
