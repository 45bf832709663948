// The Light component (class "Light") as scenes store it. Every setting, stored and derived, lives
// in the shared record of its runtime Light, which culling jobs and the render thread may hold
// while the component changes: every write goes to a record of the light's own first (copy on
// write). While active and enabled the light is in the light manager's list with its halo and
// flare entries.
#pragma once

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scene/Behaviour.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class Flare;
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
    // The record's defaults (its cookie and baking output stay).
    void Reset() override;
    // The owner id, the transform's matrices while listed, the derived data, halo and flare, and
    // the cookie's cached description.
    void OnLoaded() override;
    // The record's rules: cookie kinds, kinds and bake types, clamps.
    void CheckConsistency() override;
    // Releases every command buffer of every light event, then the record.
    void CleanupBeforeDestroy() override;
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    void AddToManager() override;
    void RemoveFromManager() override;

    // The runtime light, listed in the light manager while the component is active and enabled.
    Light* GetLight() const { return m_Light; }
    bool IsInLightManager() const;
    // The record as it stands; the one to write is MakeDataWritable's.
    const SharedLightData& GetData() const;
    // A record of the light's own (a copy when others hold the current one). Callers that write
    // settings directly run RefreshDerivedData afterwards.
    SharedLightData& MakeDataWritable();
    // After any change of the settings: the cookie's presence, the derived values, halo and flare.
    void RefreshDerivedData();

    // 3 (area) also bakes the light (lightmapping 2).
    void SetType(int32_t type);
    void SetColor(const ColorRGBAf& color);
    // Never below 0.
    void SetIntensity(float intensity);
    // The cookie texture (null for none); the one already set changes nothing.
    Object* GetCookie() const;
    void SetCookie(Object* texture);
    // The shadow type alone; nothing is recomputed.
    void SetShadowType(int32_t type);
    Flare* GetFlare() const;
    // The same flare (or none over none) changes nothing; an active light registers the new one.
    void SetFlare(Flare* flare);
    // Events 0..5 (the light events); a null buffer is reported and changes nothing.
    void AddCommandBuffer(int32_t event, RenderingCommandBuffer* buffer, uint32_t flags);
    // 13 values in [0, 1], or none for the default; false (nothing changed) for another count.
    bool SetFalloffTable(const float* values, int32_t count);

    // The light's halo and flare entries after a change of what they show.
    void SetupHalo();
    void SetupFlare();
    // Settles a pending move of the light (and of every other moved light) first.
    void UpdateTransformIfChanged();
    // The transform's matrices and the values derived from them (no halo or flare refresh).
    void UpdateTransformData();
    // The transform moved: while listed, its matrices and a full refresh.
    void OnTransformChanged();

private:
    void AttachFlare();
    Light* m_Light;
    // Instance id; 0 for none.
    int32_t m_FlareID;
};

// Installs the Light class's factory and class callbacks (a static initialiser calls it); false
// when the record is not an engine class.
bool RegisterLightComponentClass();
