// LODGroup (205): groups a game object's renderers into levels of detail. While enabled on an
// active game object it holds a record in the global LOD group manager, which per-camera LOD
// selection reads; it claims the renderers it lists (one group per renderer), writing their scene
// entries' group index and level mask, so that culling shows only the chosen levels.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Effects/LODGroupManager.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/Component.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Renderer;
class Transform;

inline constexpr const char kLODGroupTwoGroupsMessage[] = "Renderer '%s' is registered with more than one LODGroup ('%s' and '%s').";
inline constexpr const char kForceLODOutOfRangeMessage[] = "SetLODs: Attempting to force a LOD outside the number available LODs";
inline constexpr const char kForceLODDisabledMessage[] = "SetLODs: Attempting to force a LOD on a disabled LODGroup";

struct LODRenderer
{
    // Held as the renderer's instance id (0 = empty slot).
    PPtr<Renderer> renderer;

    static const char* GetTypeString() { return "LODRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(renderer, "renderer");
    }
};

struct LOD
{
    LOD() : screenRelativeHeight(0.0f), fadeTransitionWidth(0.0f), renderers(kMemDynamicArray) {}
    // The level is used while the group's relative screen height is at least this.
    float screenRelativeHeight;
    // Share of the level's height band, from its low end, over which it fades into the next.
    float fadeTransitionWidth;
    dynamic_array<LODRenderer> renderers;

    static const char* GetTypeString() { return "LOD"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(screenRelativeHeight, "screenRelativeHeight");
        transfer.Transfer(fadeTransitionWidth, "fadeTransitionWidth");
        transfer.Transfer(renderers, "renderers");
    }
};

class LODGroup : public Component
{
public:
    explicit LODGroup(MemLabel label);
    ~LODGroup() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset();
    void Deactivate(int deactivationMode) override;
    bool HasEnabledProperty() const override { return true; }
    bool GetEnabled() const override { return m_Enabled; }
    void SetEnabled(bool enabled) override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // Levels (no range check: callers stay below the count).
    LOD& GetLOD(int index) { return m_LODs[index]; }
    const LOD& GetLOD(int index) const { return m_LODs[index]; }
    int GetLODCount() const { return static_cast<int>(m_LODs.size()); }
    // A deep copy, cut to the eight levels a renderer's 8-bit mask can name.
    void SetLODs(const LOD* lods, int count);

    const Vector3f& GetLocalReferencePoint() const { return m_LocalReferencePoint; }
    void SetLocalReferencePoint(const Vector3f& point);
    float GetSize() const { return m_Size; }
    void SetSize(float size);
    int32_t GetFadeMode() const { return m_FadeMode; }
    void SetFadeMode(int32_t mode);
    bool GetAnimateCrossFading() const { return m_AnimateCrossFading; }
    void SetAnimateCrossFading(bool animate);

    Vector3f GetWorldReferencePoint() const;
    float GetWorldSpaceScale() const;
    float GetWorldSpaceSize() const { return m_Size * GetWorldSpaceScale(); }

    // Forces the level shown for every camera; a negative index ends forcing.
    void ForceLOD(int index);
    void RecalculateBounds();
    BoundsMinMax CalculateLocalBounds() const;
    BoundsMinMax CalculateBoundsFromRendererAssets() const;

    // The manager index (0 while unregistered) and the mask of the levels listing the renderer.
    void GetLODGroupIndexAndMask(const Renderer& renderer, int32_t& index, uint8_t& mask) const;
    // A destroyed renderer leaves the claimed list (the last entry takes its place).
    void RemoveClaimedRenderer(Renderer* renderer);
    // The manager moved this group's record.
    void SetLODGroupIndex(size_t index);

    size_t GetManagerIndex() const { return m_ManagerIndex; }
    const dynamic_array<Renderer*>& GetClaimedRenderers() const { return m_ClaimedRenderers; }
    // What the manager reads of the group; levels points into storage the caller provides.
    LODGroupDescription Describe(LODLevelDescription (&levels)[kMaximumLODLevels]) const;

private:
    void RegisterWithManager();
    void UnregisterFromManager();
    void UpdateManagerRecord();
    void ClaimRenderers();
    void ReleaseClaimedRenderers();
    void RefreshRecordAndClaims();
    Transform* GetTransform() const;
    BoundsMinMax CalculateBounds(bool fromAssets) const;

    Vector3f m_LocalReferencePoint;
    float m_Size;
    int32_t m_FadeMode;
    bool m_AnimateCrossFading;
    bool m_Enabled;
    dynamic_array<LOD> m_LODs;
    size_t m_ManagerIndex;
    dynamic_array<Renderer*> m_ClaimedRenderers;
};
