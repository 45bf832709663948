// The light's float property bindings.
#include "Runtime/Graphics/Lighting/LightAnimationBindings.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/FloatPropertyBindingTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <algorithm>

namespace
{
// Lets animation curves read and write light properties as floats, through one process-wide table
// of getter and setter functions handed to the animation module. An accessor receives a plain
// Object, casts it to the light and reads its record; setters go through the light component, so a
// record held elsewhere is not written. Values with limits or dependents are stored first, then
// checked, then refreshed. A null s_Table means nothing is registered, and both initialization and
// cleanup test it to decide whether they have work.
FloatPropertyBindingTable* s_Table = nullptr;

// The cast is unchecked, so the target must be a LightComponent; the table is registered for the
// light type alone.
LightComponent& LightOf(Object* target) { return *static_cast<LightComponent*>(target); }
const SharedLightData& DataOf(Object* target) { return LightOf(target).GetData(); }

// A bool travels as a float: anything further from 0 than 0.001 is true.
bool BoolOf(float value) { return value > 0.001f || value < -0.001f; }

template<int Channel>
float GetColor(Object* target)
{
    // Channels 0 to 3 step from r through g and b to a, so the colour's four floats must stay
    // adjacent and in that order.
    return (&DataOf(target).m_Color.r)[Channel];
}
template<int Channel>
void SetColor(Object* target, float value)
{
    // Works on a copy of the whole colour so the other channels survive: setting channel 1 of
    // (0.1, 0.2, 0.3, 0.4) to 0.9 gives (0.1, 0.9, 0.3, 0.4).
    ColorRGBAf color = DataOf(target).m_Color;
    (&color.r)[Channel] = value;
    LightOf(target).SetColor(color);
}

float GetCookieSize(Object* target) { return DataOf(target).m_CookieSize; }
void SetCookieSize(Object* target, float value)
{
    LightComponent& light = LightOf(target);
    light.MakeDataWritable().m_CookieSize = value;
    // Runs between the store and the refresh, so that derived values come from the checked size
    // and not the raw one.
    light.CheckConsistency();
    light.RefreshDerivedData();
}

float GetDrawHalo(Object* target) { return DataOf(target).m_DrawHalo ? 1.0f : 0.0f; }
void SetDrawHalo(Object* target, float value)
{
    LightComponent& light = LightOf(target);
    // 0.0005 turns the halo off, while 0.002 and -1 turn it on.
    light.MakeDataWritable().m_DrawHalo = BoolOf(value);
    // Only the halo entry is redone; the other derived values are not recomputed.
    light.SetupHalo();
}

float GetIntensity(Object* target) { return DataOf(target).m_Intensity; }
void SetIntensity(Object* target, float value) { LightOf(target).SetIntensity(value); }

// An area light's reach is its derived range.
float GetRange(Object* target)
{
    const SharedLightData& data = DataOf(target);
    // SetRange stores m_Range whatever the type, so an area light's getter reports a different
    // field from the one written.
    return data.m_Type == kLightArea ? data.m_AreaLightRange : data.m_Range;
}
void SetRange(Object* target, float value)
{
    LightComponent& light = LightOf(target);
    // A curve that dips to -5 stores 0.
    light.MakeDataWritable().m_Range = std::max(value, 0.0f);
    light.RefreshDerivedData();
}

float GetShadowStrength(Object* target) { return DataOf(target).m_Shadows.m_Strength; }
// The four shadow setters store the value as given, with neither a check nor a refresh: a bias of
// -0.5 stays -0.5.
void SetShadowStrength(Object* target, float value) { LightOf(target).MakeDataWritable().m_Shadows.m_Strength = value; }
float GetShadowBias(Object* target) { return DataOf(target).m_Shadows.m_Bias; }
void SetShadowBias(Object* target, float value) { LightOf(target).MakeDataWritable().m_Shadows.m_Bias = value; }
float GetShadowNormalBias(Object* target) { return DataOf(target).m_Shadows.m_NormalBias; }
void SetShadowNormalBias(Object* target, float value) { LightOf(target).MakeDataWritable().m_Shadows.m_NormalBias = value; }
float GetShadowNearPlane(Object* target) { return DataOf(target).m_Shadows.m_NearPlane; }
void SetShadowNearPlane(Object* target, float value) { LightOf(target).MakeDataWritable().m_Shadows.m_NearPlane = value; }

float GetSpotAngle(Object* target) { return DataOf(target).m_SpotAngle; }
void SetSpotAngle(Object* target, float value)
{
    LightComponent& light = LightOf(target);
    light.MakeDataWritable().m_SpotAngle = value;
    // An angle of 500 is brought down to 179 here, before the refresh derives the spot terms from
    // it.
    light.CheckConsistency();
    light.RefreshDerivedData();
}

// The colour temperature is a float in kelvin: animated as one, refreshed like the spot angle
// (a bool form would store 1 or 0 kelvin).
float GetColorTemperature(Object* target) { return DataOf(target).m_ColorTemperature; }
void SetColorTemperature(Object* target, float value)
{
    LightComponent& light = LightOf(target);
    light.MakeDataWritable().m_ColorTemperature = value;
    light.CheckConsistency();
    light.RefreshDerivedData();
}

// One row of the table. The accessors take and return floats even where valueType is bool.
struct LightProperty
{
    const char* path;
    const TypeRecord* valueType;
    FloatPropertyBindingTable::Getter getter;
    FloatPropertyBindingTable::Setter setter;
};
}

void InitializeLightAnimationBindings()
{
    IAnimationModule* animation = GetAnimationModule();
    // A second call while a table exists does nothing, which keeps it to one table and one
    // registration.
    if (animation == nullptr || s_Table != nullptr)
        return;
    s_Table = CreateFloatPropertyBindingTable();
    if (s_Table == nullptr)
        return;
    // In this order: curves bind by the position too.
    const LightProperty properties[] = {
        {"m_Color.r", &kTypeRecordFloat, GetColor<0>, SetColor<0>},
        {"m_Color.g", &kTypeRecordFloat, GetColor<1>, SetColor<1>},
        {"m_Color.b", &kTypeRecordFloat, GetColor<2>, SetColor<2>},
        {"m_Color.a", &kTypeRecordFloat, GetColor<3>, SetColor<3>},
        {"m_CookieSize", &kTypeRecordFloat, GetCookieSize, SetCookieSize},
        {"m_DrawHalo", &kTypeRecordBool, GetDrawHalo, SetDrawHalo},
        {"m_Intensity", &kTypeRecordFloat, GetIntensity, SetIntensity},
        {"m_Range", &kTypeRecordFloat, GetRange, SetRange},
        {"m_Shadows.m_Strength", &kTypeRecordFloat, GetShadowStrength, SetShadowStrength},
        {"m_Shadows.m_Bias", &kTypeRecordFloat, GetShadowBias, SetShadowBias},
        {"m_Shadows.m_NormalBias", &kTypeRecordFloat, GetShadowNormalBias, SetShadowNormalBias},
        {"m_Shadows.m_NearPlane", &kTypeRecordFloat, GetShadowNearPlane, SetShadowNearPlane},
        {"m_SpotAngle", &kTypeRecordFloat, GetSpotAngle, SetSpotAngle},
        {"m_ColorTemperature", &kTypeRecordFloat, GetColorTemperature, SetColorTemperature},
    };
    // All rows are in place before the module gets to see the table.
    for (const LightProperty& property : properties)
        s_Table->AddProperty(property.path, property.valueType, property.getter, property.setter);
    animation->RegisterCustomBinding(&kTypeRecordLight, kLightPropertyBindingType, s_Table);
}

void CleanupLightAnimationBindings()
{
    if (s_Table == nullptr)
        return;
    // The module must not call a table that is about to be freed.
    if (IAnimationModule* animation = GetAnimationModule())
        animation->RegisterCustomBinding(&kTypeRecordLight, kLightPropertyBindingType, nullptr);
    DestroyFloatPropertyBindingTable(s_Table);
    // Back to null, so a repeated cleanup returns early and a later initialization can build a new
    // table.
    s_Table = nullptr;
}

const FloatPropertyBindingTable* GetLightAnimationBindings() { return s_Table; }
