// The Light component as scenes store it (its whole stored form). While active and enabled it keeps
// one runtime Light in the light manager's list, with a shared record of every stored setting the
// render loops read (kind, colour and colour temperature, intensity, ranges, spot angle, cookie,
// shadows, halo and flare, baking output and render mode), and its command buffers, which the
// shadow maps run at the light events.
#pragma once

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Math/Vector2.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Light;
class RenderEventCommandBuffers;

class LightComponent : public Behaviour
{
public:
    explicit LightComponent(MemLabel label);
    ~LightComponent() override;
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    void Reset() override;
    // A listed light takes the loaded settings at once.
    void OnLoaded() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // Null while not in the light manager's list.
    Light* GetLight() const { return m_Light; }

    // The light's command buffers per light event, made on first use; they belong to the effect
    // renderers (Runtime/Effects/LightCommandBuffers.cpp) and go with the component.
    RenderEventCommandBuffers& GetCommandBuffers();
    bool HasCommandBuffers() const;
    void ReleaseCommandBuffers();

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
    void ResetStoredExtras();
    Light* m_Light;
    RenderEventCommandBuffers* m_CommandBuffers;
};

// Installs the Light class's factory (a static initialiser calls it); false when the record is not
// an engine class.
bool RegisterLightComponentClass();
