// The light record the light manager lists.
#include "Runtime/Graphics/Lighting/Light.h"

#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"

#include <algorithm>

namespace
{
// Keeps a light's shared record, halo entry and flare entry in step. Writers call MakeDataWritable
// first, then recompute the derived values, and RefreshDerivedData goes on to RefreshHaloAndFlare,
// which fetches the strengths and calls SetupHalo and SetupFlare. Each of those two creates its
// entry when first needed, updates it afterwards and drops it when a condition fails, with the
// stored handle telling which case applies. Being linked in the manager's list stands for active
// and enabled, so a refresh of an unlisted light removes entries instead of making them.
struct HaloAndFlareStrengths
{
    float halo;
    float flare;
    float flareFadeSpeed;
};

// Scenes without their own settings draw halos and flares with the defaults a new scene gets.
HaloAndFlareStrengths ActiveRenderSettings()
{
    const RenderSettings* settings = GetRenderSettings();
    if (settings == nullptr)
        return HaloAndFlareStrengths{0.5f, 1.0f, 3.0f};
    return HaloAndFlareStrengths{settings->m_HaloStrength, settings->m_FlareStrength, settings->m_FlareFadeSpeed};
}
}

Light::Light(SharedLightData* sharedData, Transform* transform)
    : m_ListNode{nullptr, nullptr, this}
    , m_SharedData(sharedData)
    , m_Transform(transform)
    , m_HaloHandle(0)
    , m_Flare(nullptr)
    , m_FlareHandle(-1)
{
    // Paired with a Release in the destructor, or in MakeDataWritable when the light moves to its
    // own copy.
    if (m_SharedData != nullptr)
        m_SharedData->AddRef();
}

Light::~Light()
{
    // Passing false sends both calls to their removal branch, so the zero strengths and masks are
    // not used. SetupHalo still reads the record, which is why the Release comes last.
    SetupHalo(false, 0.0f, 0);
    SetupFlare(false, 0.0f, 0.0f, 0);
    LightManager* manager = GetLightManager();
    if (manager != nullptr && m_ListNode.IsLinked())
        manager->RemoveLight(*this);
    if (m_SharedData != nullptr)
        m_SharedData->Release();
}

int32_t Light::GetType() const
{
    return m_SharedData != nullptr ? m_SharedData->m_Type : kLightDirectional;
}

uint32_t Light::GetCullingMask() const
{
    return m_SharedData != nullptr ? m_SharedData->m_CullingMask : 0u;
}

void Light::UpdateTransformData()
{
    if (m_SharedData == nullptr || m_Transform == nullptr)
        return;
    // Culled copies held by this frame's jobs keep the old placement.
    MakeDataWritable();
    // The matrices go in before Precalc, because the derived values follow from them.
    m_SharedData->UpdateTransformMatrices(*m_Transform);
    m_SharedData->Precalc();
}

void Light::UpdateTransformIfChanged()
{
    LightManager* manager = GetLightManager();
    if (manager != nullptr && m_ListNode.IsLinked() && !manager->IsLightTransformUpToDate(*this))
        manager->UpdateChangedLights();
}

SharedLightData* Light::MakeDataWritable()
{
    // A count of 1 means the light is the sole holder and may write in place. At 2, the clone
    // becomes the light's record and the old one drops to 1, kept by its other holder.
    if (m_SharedData != nullptr && m_SharedData->GetRefCount() > 1)
    {
        SharedLightData* own = SharedLightData::Clone(*m_SharedData);
        if (own != nullptr)
        {
            m_SharedData->Release();
            m_SharedData = own;
        }
    }
    return m_SharedData;
}

void Light::RefreshDerivedData()
{
    if (m_SharedData == nullptr)
        return;
    MakeDataWritable();
    // Both this write and Precalc must land in the light's own record, hence MakeDataWritable
    // before them.
    m_SharedData->m_HasCookie = m_SharedData->CookieResolves();
    m_SharedData->Precalc();
    RefreshHaloAndFlare(true, true);
}

void Light::RefreshHaloAndFlare(bool halo, bool flare)
{
    // A light with neither a halo nor a flare to keep or to make has nothing to look up (most
    // setter calls).
    halo = halo && (m_HaloHandle != 0 || (m_SharedData != nullptr && m_SharedData->m_DrawHalo));
    // A handle alone is reason enough to go on: an entry may still have to be removed after its
    // flare was cleared.
    flare = flare && (m_FlareHandle != -1 || m_Flare != nullptr);
    if (!halo && !flare)
        return;
    const HaloAndFlareStrengths strengths = ActiveRenderSettings();
    const bool activeAndEnabled = m_ListNode.IsLinked();
    const uint32_t layerMask = GetLayerMask();
    if (halo)
        SetupHalo(activeAndEnabled, strengths.halo, layerMask);
    if (flare)
        SetupFlare(activeAndEnabled, strengths.flare, strengths.flareFadeSpeed, layerMask);
}

uint32_t Light::GetLayerMask() const
{
    const GameObject* gameObject = m_Transform != nullptr ? m_Transform->GetGameObjectPtr() : nullptr;
    const uint32_t layer = gameObject != nullptr ? gameObject->GetLayer() : 0u;
    // Layer 5 gives 32. A layer of 32 or more gives an empty mask, since shifting a 32-bit value
    // that far is undefined.
    return layer < 32u ? 1u << layer : 0u;
}

namespace
{
uint8_t HaloColorByte(float v)
{
    // Clamps before scaling and rounds to nearest: 0.5 becomes 128, 1.7 becomes 255 and -0.2
    // becomes 0.
    return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}

// Halos and flares take the colour shaders get, in gamma space also in a linear project.
ColorRGBAf GammaFinalColor(const SharedLightData& data)
{
    const ColorRGBAf& c = data.m_ShaderColor;
    if (GetActiveColorSpace() != kLinearColorSpace)
        return c;
    // Alpha passes through unconverted.
    return ColorRGBAf(LinearToGammaSpace(c.r), LinearToGammaSpace(c.g), LinearToGammaSpace(c.b), c.a);
}

// Flares of lights are never hidden by colliders on these layers.
const uint32_t kLightFlareIgnoreLayers = 6u;
}

void Light::SetupHalo(bool activeAndEnabled, float haloStrength, uint32_t layerMask)
{
    HaloManager* halos = GetHaloManager();
    if (m_SharedData != nullptr && m_SharedData->m_DrawHalo && activeAndEnabled && halos != nullptr)
    {
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        // Still 0 means no entry was handed out; the next call tries again.
        if (m_HaloHandle == 0)
            return;
        const ColorRGBAf c = GammaFinalColor(*m_SharedData);
        // The converted strength scales the colour only; the entry's size below uses haloStrength
        // as given.
        const float strength = LinearToGammaSpace(haloStrength);
        const ColorRGBA32 color(HaloColorByte(c.r * strength), HaloColorByte(c.g * strength), HaloColorByte(c.b * strength),
            HaloColorByte(c.a * strength));
        // An area light of 2 by 5 has an extent of 5, so a strength of 0.5 gives a halo size of
        // 2.5.
        const float extent = m_SharedData->m_Type == kLightArea ? std::max(m_SharedData->m_AreaSize.x, m_SharedData->m_AreaSize.y)
                                                                : m_SharedData->m_Range;
        halos->UpdateEntry(m_HaloHandle, m_Transform, color, haloStrength * extent, layerMask);
        return;
    }
    if (m_HaloHandle != 0 && halos != nullptr)
        halos->RemoveEntry(m_HaloHandle);
    // Reset even when the halo manager is gone, so a stale handle is not reused later.
    m_HaloHandle = 0;
}

void Light::SetupFlare(bool activeAndEnabled, float flareStrength, float fadeSpeed, uint32_t layerMask)
{
    if (m_Flare != nullptr && activeAndEnabled && m_SharedData != nullptr)
    {
        // The flare manager reads the transform's position; settle a pending move first.
        UpdateTransformIfChanged();
        FlareManager& flares = GetFlareManager();
        if (m_FlareHandle == -1)
            m_FlareHandle = flares.AddFlare();
        flares.UpdateFlare(m_FlareHandle, m_Flare, m_Transform, m_SharedData->m_Type == kLightDirectional ? 1 : 0, flareStrength,
            GammaFinalColor(*m_SharedData), fadeSpeed, layerMask, kLightFlareIgnoreLayers);
        return;
    }
    // SetFlare(nullptr) on a listed light ends up here and drops the old flare's entry.
    if (m_FlareHandle != -1)
        GetFlareManager().DeleteFlare(m_FlareHandle);
    m_FlareHandle = -1;
}

void Light::SetFlare(Flare* flare)
{
    if (flare == m_Flare)
        return;
    // Stored for an unlisted light too, ready for the SetupFlare call that follows when it joins.
    m_Flare = flare;
    if (!m_ListNode.IsLinked())
        return;
    const HaloAndFlareStrengths strengths = ActiveRenderSettings();
    SetupFlare(true, strengths.flare, strengths.flareFadeSpeed, GetLayerMask());
}
