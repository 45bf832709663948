/*
 * Exercises the light manager through a fixture that builds bare lights on scene transforms and
 * keeps a reference of its own to each light's first record. The tests cover the list and its
 * count, lookups by layer, falloff interning, the sun rule, refreshing after moves and setting
 * changes, halo and flare entries, and the order of the scene update. The manager and several
 * providers are global, so the tests take their lights off the list or destroy them, and put back
 * or clear the hooks they set. The fixture's second reference matters: a light whose record is
 * shared moves to a new one when refreshed, so tests read through GetSharedData again after a
 * refresh.
 */
#include "Runtime/Graphics/Lighting/LightManager.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/LensFlare.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/LightProbeProxyVolumeSeam.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Math/ColorUtility.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformChangeDispatch.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Lights are made on the heap and held by unique_ptr, so the references Make returns stay valid
// while the vectors grow.
class LightManagerTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(nullptr, GetTransformChangeDispatch());
        // An existing manager is reused and TearDown does not destroy it. State such as interned
        // falloff tables can therefore carry over from one test to the next.
        if (GetLightManager() == nullptr)
            CreateLightManager();
        manager = GetLightManager();
        ASSERT_NE(nullptr, manager);
    }
    void TearDown() override
    {
        // The lights go first, while their transforms in objects still exist; after that the
        // fixture drops its own references to the records.
        lights.clear();
        for (SharedLightData* data : shared)
            data->Release();
    }

    // The record is created with one reference, which the fixture keeps in shared, and the light
    // holds another. The light is not listed: each test decides when to call AddLight. Entries in
    // shared and lights have the same index.
    Light& Make(int32_t type, uint32_t cullingMask, float x = 0.0f)
    {
        SharedLightData* data = SharedLightData::Create(kMemTempAlloc);
        data->Reset();
        data->m_Type = type;
        data->m_CullingMask = cullingMask;
        shared.push_back(data);
        GameObject* gameObject = objects.MakeGameObject("light");
        gameObject->GetTransform()->SetPosition(Vector3f(x, 0, 0));
        lights.push_back(std::make_unique<Light>(data, gameObject->GetTransform()));
        return *lights.back();
    }
    // Walks the links themselves rather than asking for the count, so the tests can hold one
    // against the other.
    std::vector<Light*> Listed() const
    {
        std::vector<Light*> out;
        manager->ForEachLight([&](Light& light) { out.push_back(&light); });
        return out;
    }

    LightManager* manager = nullptr;
    SceneObjects objects;
    std::vector<SharedLightData*> shared;
    std::vector<std::unique_ptr<Light>> lights;
};

TEST_F(LightManagerTest, AddingALightTwiceKeepsOneEntryAtTheEnd)
{
    Light& a = Make(kLightPoint, ~0u);
    Light& b = Make(kLightPoint, ~0u);
    manager->AddLight(a);
    manager->AddLight(b);
    EXPECT_EQ((std::vector<Light*>{&a, &b}), Listed());
    // Adding a again moves it behind b instead of listing it twice, which turns a, b into b, a.
    manager->AddLight(a);
    EXPECT_EQ((std::vector<Light*>{&b, &a}), Listed());
    manager->RemoveLight(b);
    // The second removal finds b unlinked and must change neither the list nor the count;
    // otherwise the final count would not be 0.
    manager->RemoveLight(b);
    EXPECT_EQ((std::vector<Light*>{&a}), Listed());
    manager->RemoveLight(a);
    EXPECT_EQ(0, manager->GetLightCount());
}


// The count is kept beside the links: after any run of adds, re-adds, removes of listed and unlisted
// lights and destroyed lights, it matches a walk of the list.
TEST_F(LightManagerTest, LightCountFollowsTheListThroughAddsRemovesAndDestruction)
{
    std::vector<Light*> pool;
    for (int i = 0; i < 6; ++i)
        pool.push_back(&Make(kLightPoint, ~0u));
    // The fixed seed gives the same sequence in each run, so a failing step number can be
    // reproduced.
    std::mt19937 random(78);
    for (int step = 0; step < 400; ++step)
    {
        Light& light = *pool[random() % pool.size()];
        // About one step in three removes and the others add. With six lights and 400 steps,
        // re-adds of listed lights and removes of unlisted ones both come up often.
        if (random() % 3 == 0)
            manager->RemoveLight(light);
        else
            manager->AddLight(light);
        ASSERT_EQ(static_cast<int32_t>(Listed().size()), manager->GetLightCount()) << "step " << step;
    }
    // A listed light that is destroyed takes itself off the list.
    for (int i = 0; i < 2; ++i)
        manager->AddLight(*lights[size_t(i)]);
    // From here the first two pointers in pool dangle, so the rest of the test goes through lights
    // and starts at index 2.
    lights[0].reset();
    lights[1].reset();
    EXPECT_EQ(static_cast<int32_t>(Listed().size()), manager->GetLightCount());
    for (size_t i = 2; i < lights.size(); ++i)
        manager->RemoveLight(*lights[i]);
    EXPECT_EQ(0, manager->GetLightCount());
}
TEST_F(LightManagerTest, GetLightsMatchesTypeAndCullingMaskLayer)
{
    // The masks overlap on layer 4 only, so that layer tells the spot and the point light apart by
    // type, while layers 9 and 2 tell the two point lights apart by mask.
    Light& spot = Make(kLightSpot, 1u << 4);
    Light& point = Make(kLightPoint, (1u << 4) | (1u << 9));
    Light& other = Make(kLightPoint, 1u << 2);
    manager->AddLight(spot);
    manager->AddLight(point);
    manager->AddLight(other);
    struct Case
    {
        int32_t type;
        int32_t layer;
        std::vector<Light*> expected;
    };
    // Layer 40 lies outside the 32 mask bits and must give an empty list rather than wrap round to
    // another layer.
    const Case cases[] = {
        {kLightPoint, 4, {&point}},
        {kLightPoint, 2, {&other}},
        {kLightPoint, 9, {&point}},
        {kLightSpot, 4, {&spot}},
        {kLightSpot, 9, {}},
        {kLightDirectional, 4, {}},
        {kLightPoint, 40, {}},
    };
    // One array serves all the cases: GetLights clears it first, so nothing from the case before
    // may show up in the next.
    dynamic_array<Light*> found(kMemTempAlloc);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.layer);
        manager->GetLights(c.type, c.layer, found);
        EXPECT_EQ(c.expected, std::vector<Light*>(found.begin(), found.end()));
    }
    manager->RemoveLight(spot);
    manager->RemoveLight(point);
    manager->RemoveLight(other);
}

// Tables are interned by the hash of their 52 bytes: equal tables share one object, a new table
// gets a new one, and zeros or the default table's values give the default object.
TEST_F(LightManagerTest, FalloffTablesAreSharedByTheirBytes)
{
    // The manager may already hold tables from other tests, so the sizes are checked relative to
    // this start.
    const size_t before = manager->GetFalloffTableSize();
    const float zero[kLightFalloffTableSize] = {};
    // Zeros resolve to the default object before the table is searched, so this call adds no
    // entry: one new table later gives before + 1, not before + 2.
    LightFalloffObject* none = manager->AcquireFalloffObject(zero);
    EXPECT_EQ(manager->GetDefaultFalloffObject(), none);
    float table[kLightFalloffTableSize] = {};
    table[5] = 0.25f;
    LightFalloffObject* a = manager->AcquireFalloffObject(table);
    LightFalloffObject* b = manager->AcquireFalloffObject(table);
    ASSERT_NE(nullptr, a);
    EXPECT_EQ(a, b);
    EXPECT_EQ(before + 1, manager->GetFalloffTableSize());
    EXPECT_EQ(0.25f, a->GetTable()[5]);
    float other[kLightFalloffTableSize] = {};
    other[5] = 0.5f;
    LightFalloffObject* c = manager->AcquireFalloffObject(other);
    EXPECT_NE(a, c);
    EXPECT_EQ(before + 2, manager->GetFalloffTableSize());
    // Creation gives the table's reference (1), the first acquire adds its caller's (2) and the
    // second acquire finds the entry and adds another (3).
    EXPECT_EQ(3, a->GetRefCount()) << "the table's reference and two callers'";
    // One release for each acquire. The object behind a and b is released twice, which leaves the
    // table's own reference.
    for (LightFalloffObject* held : {none, a, b, c})
        held->Release();
}

// The sun rule: the brightest directional light by (0.3 r + 0.59 g + 0.11 b) x intensity, sixteen
// times for a shadowed light, render mode 2 never, the first of equals; with the activity filter
// only lights that are not baked, have a culling mask and an intensity of at least 0.001.
TEST_F(LightManagerTest, TheBrightestDirectionalLightWinsTheSunRule)
{
    struct Entry
    {
        int32_t type;
        float intensity;
        int32_t shadows;
        int32_t renderMode;
        uint32_t cullingMask;
        bool baked;
    };
    struct Case
    {
        const char* what;
        std::vector<Entry> lights;
        // Indices into lights, where -1 means that no light is found; the first is for the rule
        // without the activity filter, the second with it.
        int expected;
        int expectedActive;
    };
    // The entries leave the colour alone, so intensity and shadows decide: a shadowed light of 1
    // scores as 16 and beats a plain one of 10. In the filter cases the light of 5 wins without
    // the filter and the light of 1 with it. An intensity of 0.0005 is under the 0.001 limit, so
    // the last case finds nothing once filtered.
    const Case cases[] = {
        {"none", {}, -1, -1},
        {"only point lights", {{kLightPoint, 5, 0, 0, ~0u, false}}, -1, -1},
        {"the brighter one", {{kLightDirectional, 1, 0, 0, ~0u, false}, {kLightDirectional, 2, 0, 0, ~0u, false}}, 1, 1},
        {"a shadowed light of 1 beats a plain one of 10", {{kLightDirectional, 10, 0, 0, ~0u, false}, {kLightDirectional, 1, 1, 0, ~0u, false}}, 1, 1},
        {"render mode 2 never wins", {{kLightDirectional, 100, 0, 2, ~0u, false}, {kLightDirectional, 1, 0, 0, ~0u, false}}, 1, 1},
        {"the first of equals", {{kLightDirectional, 1, 0, 0, ~0u, false}, {kLightDirectional, 1, 0, 0, ~0u, false}}, 0, 0},
        {"a baked light counts only without the filter", {{kLightDirectional, 5, 0, 0, ~0u, true}, {kLightDirectional, 1, 0, 0, ~0u, false}}, 0, 1},
        {"no culling mask likewise", {{kLightDirectional, 5, 0, 0, 0u, false}, {kLightDirectional, 1, 0, 0, ~0u, false}}, 0, 1},
        {"too dim likewise", {{kLightDirectional, 0.0005f, 0, 0, ~0u, false}}, 0, -1},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        std::vector<Light*> made;
        for (const Entry& e : c.lights)
        {
            Light& light = Make(e.type, e.cullingMask);
            SharedLightData* data = light.GetSharedData();
            data->m_Intensity = e.intensity;
            data->m_Shadows.m_Type = e.shadows;
            data->m_RenderMode = e.renderMode;
            // Both baking fields are set together, so that an entry describes either a fully baked
            // light or a realtime one.
            data->m_BakingOutput.isBaked = e.baked;
            data->m_BakingOutput.lightmapBakeMode.lightmapBakeType = e.baked ? kLightBakeBaked : kLightBakeRealtime;
            manager->AddLight(light);
            made.push_back(&light);
        }
        EXPECT_EQ(c.expected < 0 ? nullptr : made[size_t(c.expected)], FindBrightestDirectionalLight(false));
        EXPECT_EQ(c.expectedActive < 0 ? nullptr : made[size_t(c.expectedActive)], FindBrightestDirectionalLight(true));
        // The rule looks at the manager's whole list, so lights left from one case would compete
        // in the next.
        for (Light* light : made)
            manager->RemoveLight(*light);
    }
}

// The active sun rule settles each directional light's move first; the first light's settling runs
// the manager's refresh of every moved light while the rule is still walking the lights.
TEST_F(LightManagerTest, TheActiveSunRuleSettlesMovedLightsFirst)
{
    Light& dim = Make(kLightDirectional, ~0u);
    Light& bright = Make(kLightDirectional, ~0u);
    bright.GetSharedData()->m_Intensity = 3.0f;
    manager->AddLight(dim);
    manager->AddLight(bright);
    // Uses up the changes from creating and placing the lights, so that only the moves below are
    // pending.
    manager->UpdateChangedLights();
    dim.UpdateTransformData();
    bright.UpdateTransformData();
    dim.GetTransform()->SetPosition(Vector3f(2, 0, 0));
    bright.GetTransform()->SetPosition(Vector3f(4, 0, 0));
    ASSERT_FALSE(manager->IsLightTransformUpToDate(bright));

    // The filtered rule visits dim first because it was added first. Settling it also refreshes
    // bright, whose bit is then already clear when its turn comes.
    EXPECT_EQ(&bright, FindBrightestDirectionalLight(true));
    // Both records must show the new positions, the losing light's as well, since each directional
    // light is settled before the rule ranks them.
    EXPECT_EQ(2.0f, dim.GetSharedData()->m_LightToWorld.GetPosition().x);
    EXPECT_EQ(4.0f, bright.GetSharedData()->m_LightToWorld.GetPosition().x);
    EXPECT_TRUE(manager->IsLightTransformUpToDate(bright));
    EXPECT_EQ((std::vector<Light*>{&dim, &bright}), Listed()) << "the list is as it was";
    manager->RemoveLight(dim);
    manager->RemoveLight(bright);
}

TEST_F(LightManagerTest, MovedLightsAreRefreshedOnlyWhenTheirTransformChanged)
{
    Light& moving = Make(kLightPoint, ~0u, 1.0f);
    Light& still = Make(kLightPoint, ~0u, 2.0f);
    // The transform exists and has a position, but the manager does not track an unlisted light
    // and so cannot vouch for it.
    EXPECT_FALSE(manager->IsLightTransformUpToDate(moving)) << "not listed";
    manager->AddLight(moving);
    manager->AddLight(still);
    manager->UpdateChangedLights();
    moving.UpdateTransformData();
    still.UpdateTransformData();
    EXPECT_TRUE(manager->IsLightTransformUpToDate(moving));

    moving.GetTransform()->SetPosition(Vector3f(5, 0, 0));
    // A marker for the unmoved light: its transform is at x = 2, so a refresh would write 2 over
    // the identity's 0. Finding 0 later shows that nothing touched the record.
    still.GetSharedData()->m_LightToWorld = Matrix4x4f::identity;
    EXPECT_FALSE(manager->IsLightTransformUpToDate(moving));
    EXPECT_TRUE(manager->IsLightTransformUpToDate(still));
    // Only the moved light is asked to settle, yet that runs the manager's update, so this also
    // checks that the update passes over still.
    moving.UpdateTransformIfChanged();
    EXPECT_EQ(5.0f, moving.GetSharedData()->m_LightToWorld.GetPosition().x);
    EXPECT_EQ(0.0f, still.GetSharedData()->m_LightToWorld.GetPosition().x) << "an unmoved light is not refreshed";
    EXPECT_TRUE(manager->IsLightTransformUpToDate(moving));

    // The scene's update before a camera renders refreshes the lights that moved.
    moving.GetTransform()->SetPosition(Vector3f(7, 0, 0));
    UpdateSceneBeforeRendering();
    EXPECT_EQ(7.0f, moving.GetSharedData()->m_LightToWorld.GetPosition().x);

    manager->RemoveLight(moving);
    EXPECT_FALSE(manager->IsLightTransformUpToDate(moving));
    manager->RemoveLight(still);
}

// With the linear-intensity flag on, refreshing the listed lights recomputes their final colour in
// place of the gamma rule, on a record of each light's own: a render job still holding the old
// record keeps reading the old colour.
TEST_F(LightManagerTest, RefreshingTheListedLightsRecomputesTheirColoursUnderTheLightFlags)
{
    GraphicsSettings settings(kMemDefault);
    // The light records read the flag through the installed graphics settings, so the test puts
    // its own object in that slot and puts the saved one back before settings goes out of scope.
    GameManager* saved = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    SetManagerByIndex(kManagerGraphicsSettings, &settings);

    struct Case
    {
        bool listed;
        bool useTemperature;
    };
    // The third light is not listed and stands for lights that the manager's refresh must not
    // reach.
    const Case cases[] = {{true, false}, {true, true}, {false, true}};
    std::vector<Light*> made;
    for (const Case& c : cases)
    {
        Light& light = Make(kLightPoint, ~0u);
        SharedLightData* data = light.GetSharedData();
        data->m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
        data->m_Intensity = 2.0f;
        data->m_UseColorTemperature = c.useTemperature;
        data->m_ColorTemperature = 3000.0f;
        // Works out the final colour under the gamma rule while the flag is off, which gives the
        // starting values compared below.
        data->Precalc();
        if (c.listed)
            manager->AddLight(light);
        made.push_back(&light);
    }
    // The gamma rule multiplies first and converts afterwards: 0.5 x 2 = 1, 0.25 x 2 = 0.5 and 1 x
    // 2 = 2 are each converted, and alpha is 1 x 2 = 2. The same values are expected of the lights
    // that use a colour temperature.
    const ColorRGBAf gamma(GammaToLinearSpace(1.0f), GammaToLinearSpace(0.5f), GammaToLinearSpace(2.0f), 2.0f);
    EXPECT_FLOAT_EQ(gamma.g, made[0]->GetSharedData()->m_FinalColor.g);

    settings.SetLightsUseLinearIntensity(true);
    manager->RefreshAllLightsDerivedData();
    for (size_t i = 0; i < made.size(); ++i)
    {
        SCOPED_TRACE(i);
        const Case& c = cases[i];
        const SharedLightData* data = made[i]->GetSharedData();
        if (!c.listed)
        {
            EXPECT_EQ(shared[i], data);
            EXPECT_FLOAT_EQ(gamma.r, data->m_FinalColor.r) << "a light the manager does not hold is left alone";
            continue;
        }
        ASSERT_NE(shared[i], data) << "the record the job holds is not written";
        // Before the refresh the fixture and the light each held this record. The light has moved
        // to its own, so one reference is left on the old record and one on the new.
        EXPECT_EQ(1, shared[i]->GetRefCount());
        EXPECT_EQ(1, data->GetRefCount());
        EXPECT_FLOAT_EQ(gamma.g, shared[i]->m_FinalColor.g);
        const ColorRGBAf t = c.useTemperature ? CorrelatedColorTemperatureToRGB(3000.0f) : ColorRGBAf(1, 1, 1, 1);
        // The linear rule converts the colour first and then multiplies by the temperature colour
        // and the intensity. Without a temperature, t is white and drops out.
        EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f) * t.r * 2.0f, data->m_FinalColor.r);
        EXPECT_FLOAT_EQ(GammaToLinearSpace(0.25f) * t.g * 2.0f, data->m_FinalColor.g);
        EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f) * t.b * 2.0f, data->m_FinalColor.b);
        EXPECT_FLOAT_EQ(t.a * 2.0f, data->m_FinalColor.a);
    }

    // A record the light already owns is refreshed where it is.
    const SharedLightData* owned = made[0]->GetSharedData();
    settings.SetLightsUseLinearIntensity(false);
    manager->RefreshAllLightsDerivedData();
    // After the first refresh the light is the only holder of its record, so no copy is needed:
    // the pointer stays the same while the colour returns to the gamma value.
    EXPECT_EQ(owned, made[0]->GetSharedData());
    EXPECT_FLOAT_EQ(gamma.g, owned->m_FinalColor.g);

    for (Light* light : made)
        manager->RemoveLight(*light);
    SetManagerByIndex(kManagerGraphicsSettings, saved);
}

// The refresh marks a cookie only when its id names a texture now (the texture layer answers).
TEST_F(LightManagerTest, RefreshMarksTheCookieOnlyWhenItResolves)
{
    const LightCookieTextureQuery saved = GetLightCookieTextureQuery();
    // The query reports a size for any id but says yes only to 7, so the flag has to follow the
    // returned answer and not the filled-in size.
    SetLightCookieTextureQuery([](int32_t id, LightCookieTextureInfo* out) {
        out->glWidth = out->glHeight = 16;
        return id == 7;
    });
    struct Case
    {
        int32_t cookie;
        bool hasCookie;
    };
    // No cookie, an id that resolves, and a non-zero id that names no texture; the last must count
    // as having none.
    const Case cases[] = {{0, false}, {7, true}, {9, false}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.cookie);
        Light& light = Make(kLightSpot, ~0u);
        light.GetSharedData()->m_Cookie = c.cookie;
        // Starts from the opposite of the expected value, so the check passes only if the refresh
        // really writes the flag.
        light.GetSharedData()->m_HasCookie = !c.hasCookie;
        light.RefreshDerivedData();
        EXPECT_EQ(c.hasCookie, light.GetSharedData()->m_HasCookie);
    }
    SetLightCookieTextureQuery(saved);
}

TEST_F(LightManagerTest, HaloEntryFollowsTheDrawFlagTheStrengthAndTheLightsExtent)
{
    // The halo manager is dereferenced on the next line, so the registry is created first.
    CreateCameraRegistry();
    HaloManager& halos = *GetHaloManager();
    Light& light = Make(kLightPoint, ~0u);
    SharedLightData& data = *light.GetSharedData();
    light.SetupHalo(true, 0.5f, 1u << 2);
    // Handle 0 means that the light has no halo entry.
    EXPECT_EQ(0, light.GetHaloHandle()) << "the record draws no halo";

    data.m_DrawHalo = true;
    light.SetupHalo(true, 0.5f, 1u << 2);
    ASSERT_NE(0, light.GetHaloHandle());
    const HaloEntry* entry = halos.FindEntry(light.GetHaloHandle());
    ASSERT_NE(nullptr, entry);
    // Strength 0.5 is taken to gamma space and scaled to a byte; adding 0.5 before the cut rounds
    // to the nearest value. All four channels are expected to be scaled alike, alpha included.
    const uint8_t scaled = uint8_t(LinearToGammaSpace(0.5f) * 255.0f + 0.5f);
    EXPECT_EQ(ColorRGBA32(scaled, scaled, scaled, scaled), entry->color);
    // A size of 5 at strength 0.5 means the reset record has a range of 10.
    EXPECT_EQ(5.0f, entry->size) << "strength x range";
    EXPECT_EQ(light.GetTransform(), entry->transform);
    EXPECT_EQ(1u << 2, entry->layerMask);

    // Refreshed in place: the same entry, an area light measured by its larger side.
    const int32_t handle = light.GetHaloHandle();
    data.m_Type = kLightArea;
    data.m_AreaSize = Vector2f(2, 4);
    light.SetupHalo(true, 1.0f, 1u);
    EXPECT_EQ(handle, light.GetHaloHandle());
    // An area light uses the larger of its sides 2 and 4 in place of the range, so strength 1
    // gives 4.
    EXPECT_EQ(4.0f, halos.FindEntry(handle)->size);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 255), halos.FindEntry(handle)->color);

    // Inactive or disabled: the entry goes; back on, a new one; the light's end takes it away.
    light.SetupHalo(false, 1.0f, 1u);
    EXPECT_EQ(0, light.GetHaloHandle());
    EXPECT_EQ(nullptr, halos.FindEntry(handle));
    light.SetupHalo(true, 1.0f, 1u);
    const int32_t again = light.GetHaloHandle();
    ASSERT_NE(0, again);
    // This destroys the light, so the check after it uses only the saved handle.
    lights.clear();
    EXPECT_EQ(nullptr, halos.FindEntry(again));
}

TEST_F(LightManagerTest, RefreshKeepsTheHaloAndFlareEntriesOfListedLightsInStep)
{
    // A gamma project: shaders, halos and flares take the gamma form of the final colour.
    SetActiveColorSpaceProvider([] { return int(kGammaColorSpace); });
    CreateCameraRegistry();
    HaloManager& halos = *GetHaloManager();
    FlareManager& flares = GetFlareManager();
    // A local object published by pointer; it is taken out again with SetRenderSettings(nullptr)
    // before the test ends.
    RenderSettings settings;
    settings.m_HaloStrength = 1.0f;
    settings.m_FlareStrength = 2.0f;
    settings.m_FlareFadeSpeed = 4.0f;
    SetRenderSettings(&settings);

    Light& light = Make(kLightPoint, ~0u);
    light.GetTransform()->GetGameObjectPtr()->SetLayer(3);
    // Good for the set-up only: the first refresh moves the light to a record of its own, and for
    // that reason the steps below fetch the record again.
    SharedLightData& data = *light.GetSharedData();
    data.m_DrawHalo = true;
    data.m_Range = 6.0f;
    data.m_Color = ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f);
    Flare* flare = objects.Make<Flare>();
    light.SetFlare(flare);
    // For flares -1 means no entry, unlike halos, where it is 0.
    EXPECT_EQ(-1, light.GetFlareHandle()) << "an unlisted light registers no flare";

    struct Step
    {
        const char* change;
        std::function<void()> apply;
        bool halo;
        bool flare;
        uint8_t directional;
    };
    // The steps build on each other: the light stays directional from the third step on, and the
    // halo stays off until it is switched back on. An unlisted light has neither entry even though
    // its record still asks for a halo and its flare is still set.
    const Step steps[] = {
        {"unlisted", [] {}, false, false, 0},
        {"listed", [&] { manager->AddLight(light); }, true, true, 0},
        {"made directional", [&] { light.GetSharedData()->m_Type = kLightDirectional; }, true, true, 1},
        {"halo switched off", [&] { light.GetSharedData()->m_DrawHalo = false; }, false, true, 1},
        {"flare taken away", [&] { light.SetFlare(nullptr); }, false, false, 1},
        {"flare and halo back", [&] { light.SetFlare(flare); light.GetSharedData()->m_DrawHalo = true; }, true, true, 1},
        {"unlisted again", [&] { manager->RemoveLight(light); }, false, false, 1},
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.change);
        // Kept so that the entry can be looked up after the light has given up its handle.
        const int32_t flareBefore = light.GetFlareHandle();
        step.apply();
        light.RefreshDerivedData();
        const SharedLightData& now = *light.GetSharedData();
        const HaloEntry* halo = light.GetHaloHandle() != 0 ? halos.FindEntry(light.GetHaloHandle()) : nullptr;
        EXPECT_EQ(step.halo, halo != nullptr);
        if (halo != nullptr)
        {
            // Strength 1 x range 6; becoming directional does not change the size.
            EXPECT_EQ(6.0f, halo->size) << "strength x range";
            EXPECT_EQ(1u << 3, halo->layerMask);
            EXPECT_EQ(light.GetTransform(), halo->transform);
        }
        EXPECT_EQ(step.flare, light.GetFlareHandle() != -1);
        if (flareBefore != -1)
            EXPECT_EQ(step.flare ? 1 : 0, flares.GetEntry(flareBefore).inUse) << "a removed flare frees its entry";
        if (light.GetFlareHandle() == -1)
            continue;
        const FlareEntry& entry = flares.GetEntry(light.GetFlareHandle());
        EXPECT_EQ(1, entry.inUse);
        EXPECT_EQ(flare->GetInstanceID(), entry.flareId);
        EXPECT_EQ(light.GetTransform(), entry.transform);
        EXPECT_EQ(step.directional, entry.directional);
        // Brightness and fade speed come straight from the render settings above: 2 and 4.
        EXPECT_EQ(2.0f, entry.brightness);
        EXPECT_EQ(4.0f, entry.fadeSpeed);
        EXPECT_EQ(1u << 3, entry.layerMask);
        EXPECT_EQ(6u, entry.ignoreLayers);
        EXPECT_FLOAT_EQ(LinearToGammaSpace(now.m_FinalColor.g), entry.color.g) << "flares are coloured in gamma space";
        // Alpha is compared without conversion: only the colour channels go through the gamma
        // curve.
        EXPECT_EQ(now.m_FinalColor.a, entry.color.a);
    }

    // A listed light's end takes its flare entry with it.
    SetRenderSettings(nullptr);
    SetActiveColorSpaceProvider(nullptr);
    // The last step left the light unlisted but with its flare still set, so listing and
    // refreshing it registers a new entry for the destruction check.
    manager->AddLight(light);
    light.RefreshDerivedData();
    const int32_t handle = light.GetFlareHandle();
    ASSERT_NE(-1, handle);
    lights.clear();
    EXPECT_EQ(0, flares.GetEntry(handle).inUse);
}
}

namespace
{
// At namespace scope so that both the particle module and the capture-less lambda for the volumes
// can append to it.
std::vector<std::string> s_SceneUpdateSteps;
class RecordingParticleModule : public ParticleSystemModuleInterface
{
public:
    void SyncAllPendingUpdates() override { s_SceneUpdateSteps.push_back("particles"); }
};
}

// The scene update before rendering: the particle module's jobs first (skipped without the
// module), then renderers, moved lights and the proxy volumes; a second call finds nothing moved.
TEST_F(LightManagerTest, TheSceneUpdateRunsItsStepsInOrderWithOrWithoutParticles)
{
    // A local table whose address is handed over, so the hook is cleared at the end of the test.
    LightProbeProxyVolumeManagerFunctions volumes;
    volumes.update = [] { s_SceneUpdateSteps.push_back("volumes"); };
    SetLightProbeProxyVolumeManagerFunctions(&volumes);
    Light& light = Make(kLightPoint, ~0u);
    manager->AddLight(light);
    for (bool withParticles : {true, false})
    {
        SCOPED_TRACE(withParticles);
        RecordingParticleModule particles;
        SetParticleSystemModule(withParticles ? &particles : nullptr);
        s_SceneUpdateSteps.clear();
        // Each pass needs a position that differs from the last one, so that the transform counts
        // as moved: 4 in the first, 8 in the second.
        light.GetTransform()->SetPosition(Vector3f(withParticles ? 4.0f : 8.0f, 0, 0));
        ASSERT_FALSE(manager->IsLightTransformUpToDate(light));
        UpdateSceneBeforeRendering();
        EXPECT_TRUE(manager->IsLightTransformUpToDate(light));
        // The light step writes no entry to the log; its effect is read from the matrix instead.
        EXPECT_EQ(withParticles ? 4.0f : 8.0f, light.GetSharedData()->m_LightToWorld.GetPosition().x);
        // Only the particle and volume hooks record themselves. Without the module the volumes
        // must still run, so the list shrinks to one entry rather than to none.
        const std::vector<std::string> expected =
            withParticles ? std::vector<std::string>{"particles", "volumes"} : std::vector<std::string>{"volumes"};
        EXPECT_EQ(expected, s_SceneUpdateSteps);
        const SharedLightData* record = light.GetSharedData();
        UpdateSceneBeforeRendering();
        EXPECT_EQ(record, light.GetSharedData()) << "nothing moved the second time";
        // The module lives only for this pass of the loop, so its pointer is withdrawn before it
        // is destroyed.
        SetParticleSystemModule(nullptr);
    }
    manager->RemoveLight(light);
    SetLightProbeProxyVolumeManagerFunctions(nullptr);
}
