// The light record the light manager lists.
#include "Runtime/Graphics/Lighting/Light.h"

#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Math/ColorConversions.h"

#include <algorithm>

Light::Light(SharedLightData* sharedData, Transform* transform)
    : m_ListNode{nullptr, nullptr, this}
    , m_SharedData(sharedData)
    , m_Transform(transform)
    , m_Parameters{}
    , m_SharedParameters(nullptr)
    , m_HaloHandle(0)
{
    if (m_SharedData != nullptr)
        m_SharedData->AddRef();
}

Light::~Light()
{
    SetupHalo(false, 0.0f, 0);
    LightManager* manager = GetLightManager();
    if (manager != nullptr && m_ListNode.IsLinked())
        manager->RemoveLight(*this);
    if (m_SharedParameters != nullptr)
        m_SharedParameters->Release();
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

void Light::UpdateCachedTransform()
{
    if (m_SharedData != nullptr && m_Transform != nullptr)
        m_SharedData->UpdateTransformMatrices(*m_Transform);
}

void Light::UpdateTransformIfChanged()
{
    LightManager* manager = GetLightManager();
    if (manager != nullptr && m_ListNode.IsLinked() && !manager->IsLightTransformUpToDate(*this))
        manager->UpdateChangedLights();
}

void Light::RefreshDerivedData()
{
    if (m_SharedData == nullptr)
        return;
    if (m_SharedData->GetRefCount() > 1)
    {
        SharedLightData* own = SharedLightData::Clone(*m_SharedData);
        if (own == nullptr)
            return;
        m_SharedData->Release();
        m_SharedData = own;
    }
    // The cookie cache holds the id only when the texture resolved at its last refresh.
    m_SharedData->m_HasCookie = m_SharedData->m_Cookie != 0 && m_SharedData->m_CookieDescription.textureID == m_SharedData->m_Cookie;
    m_SharedData->Precalc();
}

void Light::SetParameterBlock(const LightParameterBlock& block)
{
    m_Parameters = block;
    LightManager* manager = GetLightManager();
    SharedLightParameters* shared = manager != nullptr ? manager->GetSharedLightData(block) : nullptr;
    if (m_SharedParameters != nullptr)
        m_SharedParameters->Release();
    m_SharedParameters = shared;
}

namespace
{
uint8_t HaloColorByte(float v)
{
    return uint8_t(std::min(1.0f, std::max(0.0f, v)) * 255.0f + 0.5f);
}
}

void Light::SetupHalo(bool activeAndEnabled, float haloStrength, uint32_t layerMask)
{
    HaloManager* halos = GetHaloManager();
    if (m_SharedData != nullptr && m_SharedData->m_DrawHalo && activeAndEnabled && halos != nullptr)
    {
        if (m_HaloHandle == 0)
            m_HaloHandle = halos->AddHalo();
        if (m_HaloHandle == 0)
            return;
        // Halos are coloured in gamma space whatever the project's colour space.
        const ColorRGBAf& c = m_SharedData->m_FinalColor;
        const float strength = LinearToGammaSpace(haloStrength);
        const ColorRGBA32 color(HaloColorByte(LinearToGammaSpace(c.r) * strength), HaloColorByte(LinearToGammaSpace(c.g) * strength),
            HaloColorByte(LinearToGammaSpace(c.b) * strength), HaloColorByte(c.a * strength));
        const float extent = m_SharedData->m_Type == kLightArea ? std::max(m_SharedData->m_AreaSize.x, m_SharedData->m_AreaSize.y)
                                                                : m_SharedData->m_Range;
        halos->UpdateEntry(m_HaloHandle, m_Transform, color, haloStrength * extent, layerMask);
        return;
    }
    if (m_HaloHandle != 0 && halos != nullptr)
        halos->RemoveEntry(m_HaloHandle);
    m_HaloHandle = 0;
}
