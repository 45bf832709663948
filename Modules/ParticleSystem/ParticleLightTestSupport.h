// Test support for the lights module: a template Light component on an inactive game object of its
// own, so that only the module's copies of it light anything.
#pragma once

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Math/Color.h"
#include "Runtime/Scene/SceneTestObjects.h"

namespace ParticleTest
{
inline LightComponent* MakeTemplateLight(SceneObjects& objects, int32_t type, float range, float intensity, const ColorRGBAf& color)
{
    GameObject* gameObject = objects.MakeGameObject("template light", nullptr, false);
    LightComponent* light = objects.Make<LightComponent>();
    gameObject->AddComponentInternal(light);
    SharedLightData& data = light->MakeDataWritable();
    data.m_Type = type;
    data.m_Range = range;
    data.m_Intensity = intensity;
    data.m_Color = color;
    light->RefreshDerivedData();
    return light;
}
} // namespace ParticleTest
