// The light's animatable properties through the table it registers with an animation module: the
// 14 paths in their order under kind 25, each getter and setter with its edge cases, a held record
// left as it was, and no table without a module.
#include "Runtime/Graphics/Lighting/LightAnimationBindings.h"

#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/FloatPropertyBindingTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Objects/ModuleInterfacesTestSupport.h"
#include "Runtime/Utilities/CRC32.h"

#include <cmath>

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
// Drives the bindings the way an animation module would. The fixture installs a recording module,
// lets initialization register the table and then takes the table from that registration. Bind
// turns a path into a curve on a light, and Get and Set go through such a curve, so the accessors
// are reached by way of the table's path lookup. The path list serves both as the expected table
// order and as the set of setters tried on a held record. Since the table is process-wide, tests
// must clean it up before and after use.
const char* const kPaths[14] = {"m_Color.r", "m_Color.g", "m_Color.b", "m_Color.a", "m_CookieSize", "m_DrawHalo", "m_Intensity", "m_Range",
    "m_Shadows.m_Strength", "m_Shadows.m_Bias", "m_Shadows.m_NormalBias", "m_Shadows.m_NearPlane", "m_SpotAngle", "m_ColorTemperature"};

// Gives each test a freshly registered table and a module whose recorded registrations start out
// empty.
class LightAnimationBindingsTest : public testing::Test
{
protected:
    void SetUp() override
    {
        // The light class made its table at start-up (without a module: none); start over with one.
        CleanupLightAnimationBindings();
        // Must come before initialization, which returns without making a table when no module is
        // set.
        SetAnimationModule(&module);
        InitializeLightAnimationBindings();
        // Fatal on failure, because the next line reads the first registration.
        ASSERT_EQ(1u, module.registrations.size());
        table = static_cast<const FloatPropertyBindingTable*>(module.registrations[0].binding);
    }
    void TearDown() override
    {
        // Cleanup comes first so the withdrawal still reaches the module. The module is a member
        // of the fixture, so the global pointer must be cleared before the fixture goes away.
        CleanupLightAnimationBindings();
        SetAnimationModule(nullptr);
    }
    // A curve on the path, bound as the module binds one.
    BoundCurve Bind(const char* path, Object& light)
    {
        GenericBinding binding = {};
        // Does not stop the test when it fails; the path is printed to show which binding is
        // missing.
        EXPECT_TRUE(table->BindPath(binding, EngineString(path, kMemString), false)) << path;
        BoundCurve curve = {};
        curve.bindType = uint32_t(kLightPropertyBindingType);
        // The curve's field is not const, while the fixture keeps its table pointer const.
        curve.customBinding = const_cast<FloatPropertyBindingTable*>(table);
        curve.targetObject = &light;
        table->GetBoundType(&light, binding, curve);
        return curve;
    }
    float Get(const char* path, LightComponent& light) { return table->GetFloatValue(Bind(path, light)); }
    void Set(const char* path, LightComponent& light, float value) { table->SetFloatValue(Bind(path, light), value); }

    BindingRecordingAnimationModule module;
    const FloatPropertyBindingTable* table = nullptr;
};
} // namespace

TEST_F(LightAnimationBindingsTest, FourteenPathsInTheirOrderUnderKindTwentyFive)
{
    EXPECT_EQ(&kTypeRecordLight, module.registrations[0].type);
    EXPECT_EQ(25, module.registrations[0].bindingType);
    EXPECT_EQ(table, GetLightAnimationBindings());
    ASSERT_EQ(14, table->GetPropertyCount());
    for (int i = 0; i < 14; ++i)
    {
        // The table holds a CRC32 of each path, so comparing index by index catches swapped rows
        // as well as misspelt ones.
        EXPECT_EQ(ComputeCRC32(kPaths[i], std::strlen(kPaths[i])), table->propertyHashes[i]) << kPaths[i];
        // Index 5 is m_DrawHalo, the only bool among the paths.
        EXPECT_EQ(i == 5 ? &kTypeRecordBool : &kTypeRecordFloat, table->valueTypes[i]) << kPaths[i];
    }
    InitializeLightAnimationBindings();
    EXPECT_EQ(1u, module.registrations.size()) << "one table per process";
    CleanupLightAnimationBindings();
    // Withdrawing is itself a registration, with a null binding, so the recorded count goes from 1
    // to 2.
    ASSERT_EQ(2u, module.registrations.size());
    EXPECT_EQ(nullptr, module.registrations[1].binding) << "withdrawn before it is freed";
    EXPECT_EQ(nullptr, GetLightAnimationBindings());
}

TEST_F(LightAnimationBindingsTest, SettersStoreThroughTheLightAndGettersReadItBack)
{
    // want differs from value where a setter clamps or turns the float into a bool.
    struct Case
    {
        const char* path;
        float value;
        float want;
        const char* what;
    };
    const Case cases[] = {
        {"m_Intensity", -1.0f, 0.0f, "a negative intensity stores 0"},
        {"m_Intensity", 2.5f, 2.5f, "intensity"},
        {"m_Range", -5.0f, 0.0f, "a negative range stores 0"},
        {"m_Range", 12.0f, 12.0f, "range"},
        {"m_DrawHalo", 0.0005f, 0.0f, "within 0.001 of 0 is off"},
        {"m_DrawHalo", -1.0f, 1.0f, "-1 is on"},
        {"m_DrawHalo", 0.002f, 1.0f, "just past 0.001 is on"},
        {"m_Shadows.m_Strength", 0.25f, 0.25f, "shadow strength, unchecked"},
        {"m_Shadows.m_Bias", -0.5f, -0.5f, "shadow bias, unchecked"},
        {"m_Shadows.m_NormalBias", 0.75f, 0.75f, "normal bias"},
        {"m_Shadows.m_NearPlane", 0.3f, 0.3f, "near plane"},
        {"m_SpotAngle", 45.0f, 45.0f, "spot angle"},
        {"m_CookieSize", 4.0f, 4.0f, "cookie size"},
        {"m_ColorTemperature", 3500.0f, 3500.0f, "colour temperature in kelvin, a float"},
        {"m_Color.a", 0.5f, 0.5f, "alpha"},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // A new light for each case, so a value left by the case before cannot make this one pass.
        LightComponent light(kMemBaseObject);
        light.Reset();
        Set(c.path, light, c.value);
        // Exact comparison works because the expected floats are stored and read back without
        // arithmetic.
        EXPECT_EQ(c.want, Get(c.path, light));
    }
}

// A colour channel keeps the other three; the spot angle and the colour temperature refresh what
// follows from them; an area light reads its derived range.
TEST_F(LightAnimationBindingsTest, ChannelsDerivedValuesAndTheAreaRange)
{
    LightComponent light(kMemBaseObject);
    light.Reset();
    light.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 0.4f));
    Set("m_Color.g", light, 0.9f);
    EXPECT_EQ(ColorRGBAf(0.1f, 0.9f, 0.3f, 0.4f), light.GetData().m_Color);

    // The type is set before the angle, so the refresh in the setter already sees a spot light.
    light.SetType(kLightSpot);
    Set("m_SpotAngle", light, 60.0f);
    // The cotangent is of half the angle: 60 degrees gives 1 / tan(30), about 1.732.
    EXPECT_FLOAT_EQ(1.0f / std::tan(30.0f * 3.14159265f / 180.0f), light.GetData().m_SpotCotangent) << "refreshed";
    Set("m_SpotAngle", light, 500.0f);
    EXPECT_EQ(179.0f, light.GetData().m_SpotAngle) << "checked like a stored one";

    light.SetType(kLightArea);
    // Written straight into the record, so the refresh has to be called by hand. The getter must
    // then return the derived range and not this 3.
    light.MakeDataWritable().m_Range = 3.0f;
    light.RefreshDerivedData();
    EXPECT_EQ(light.GetData().m_AreaLightRange, Get("m_Range", light));
    EXPECT_NE(3.0f, Get("m_Range", light)) << "the area range, not the stored range";
}

// A record another holder keeps (the render thread's frame, say) is not changed by any setter:
// the light writes into its own copy.
TEST_F(LightAnimationBindingsTest, AHeldRecordKeepsItsValues)
{
    LightComponent light(kMemBaseObject);
    light.Reset();
    for (const char* path : kPaths)
    {
        SCOPED_TRACE(path);
        // The const_cast is needed to take a reference; the test writes nothing through this
        // pointer.
        SharedLightData* held = const_cast<SharedLightData*>(&light.GetData());
        // With a second holder the count is above 1, which makes the setter's MakeDataWritable
        // clone the record.
        held->AddRef();
        const ColorRGBAf color = held->m_Color;
        const float values[] = {held->m_Intensity, held->m_Range, held->m_SpotAngle, held->m_CookieSize, held->m_Shadows.m_Strength,
            held->m_Shadows.m_Bias, held->m_Shadows.m_NormalBias, held->m_Shadows.m_NearPlane, held->m_ColorTemperature};
        const bool halo = held->m_DrawHalo;
        // The same 2 goes to every path, so it has to come through each setter's checks unchanged.
        // For m_DrawHalo it counts as true and reads back as 1.
        Set(path, light, 2.0f);
        // A different address shows that the light has moved to its own copy.
        EXPECT_NE(held, &light.GetData());
        EXPECT_EQ(color, held->m_Color);
        // Same fields in the same order as the values taken before the write, since the two arrays
        // are compared byte by byte.
        const float after[] = {held->m_Intensity, held->m_Range, held->m_SpotAngle, held->m_CookieSize, held->m_Shadows.m_Strength,
            held->m_Shadows.m_Bias, held->m_Shadows.m_NormalBias, held->m_Shadows.m_NearPlane, held->m_ColorTemperature};
        EXPECT_EQ(0, std::memcmp(values, after, sizeof(values)));
        EXPECT_EQ(halo, held->m_DrawHalo);
        EXPECT_EQ(std::strcmp(path, "m_DrawHalo") == 0 ? 1.0f : 2.0f, Get(path, light)) << "the light's own copy has the value";
        // Gives back the test's own reference. The light dropped its reference when it switched to
        // the copy, and the next round holds that copy in turn.
        held->Release();
    }
}

// Runs without the fixture, whose set-up would install a module.
TEST(LightAnimationBindings, WithoutTheAnimationModuleNoTableExists)
{
    // Drops a table that may be left from earlier, since initialization would otherwise keep it
    // and the null check would fail.
    CleanupLightAnimationBindings();
    SetAnimationModule(nullptr);
    InitializeLightAnimationBindings();
    EXPECT_EQ(nullptr, GetLightAnimationBindings());
    // Cleaning up with no table must be harmless and leave the pointer null.
    CleanupLightAnimationBindings();
    EXPECT_EQ(nullptr, GetLightAnimationBindings());
}
