// The Light component as scenes store it (its whole stored form). It keeps one runtime Light for
// its whole life, with a shared record of every stored setting the render loops read (kind, colour
// and colour temperature, intensity, ranges, spot angle, cookie, shadows, halo and flare, baking
// output and render mode) and the light's command buffers, which the shadow maps run at the light
// events; while active and enabled that light is in the light manager's list with its halo and
// flare entries.
#pragma once

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Light;
class RenderingCommandBuffer;

inline constexpr char kNullLightCommandBufferMessage[] = "null CommandBuffer passed to Light.AddCommandBuffer";

class LightComponent : public Behaviour
{
public:
    explicit LightComponent(MemLabel label);
    ~LightComponent() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    // The record takes the loaded settings, cookie and flare; its derived data is recomputed.
    void OnLoaded() override;
    // The record's rules (cookie kinds, clamps) applied to the stored settings.
    void CheckConsistency() override;
    // Releases every command buffer of every light event.
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // The runtime light, listed in the light manager while the component is active and enabled.
    Light* GetLight() const { return m_Light; }
    bool IsInLightManager() const;
    // The stored settings into the light's record (a record of its own), then its derived data,
    // halo and flare; run after any settings change and for every light when the graphics
    // settings' light flags change.
    void RefreshDerivedData();
    // Events 0..5 (the light events); a null buffer is reported and changes nothing.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);

    int32_t m_Type;       // the light kinds of the shared record (directional, point, spot, area)
    ColorRGBAf m_Color;
    float m_Intensity;
    float m_Range;
    float m_SpotAngle;
    uint32_t m_CullingMask;
    float m_CookieSize;
    ShadowSettings m_Shadows;
    int32_t m_CookieID;
    bool m_DrawHalo;
    LightBakingOutput m_BakingOutput;
    int32_t m_FlareID;
    int32_t m_RenderMode;
    int32_t m_Lightmapping;
    Vector2f m_AreaSize;
    float m_BounceIntensity;
    float m_ColorTemperature;
    bool m_UseColorTemperature;

private:
    void PushSettings();
    void PullCheckedSettings();
    void ResetStoredExtras();
    void AttachFlare();
    Light* m_Light;
};

// Installs the Light class's factory (a static initialiser calls it); false when the record is not
// an engine class.
bool RegisterLightComponentClass();
