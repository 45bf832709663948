/*
 * Checks that a light's settings, derived values, list membership and stored form stay in step,
 * and that a record held by someone else is not written to. The copy-on-write tests take an extra
 * reference to the current record, change the light, and then compare the held record with what it
 * had. Tests on the fixture build lights on game objects and share one light manager, so they
 * compare counts with a value taken beforehand. The serialization tests use bare components, write
 * current or older layouts to bytes, and read them back through the matching reader.
 */
#include "Runtime/Graphics/Lighting/LightComponent.h"

#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/Halo.h"
#include "Runtime/Camera/SharedLightData.h"
#include "Runtime/GI/Enlighten/LightFalloffObject.h"
#include "Runtime/Graphics/GraphicsSettings.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Graphics/Lighting/LightingSettings.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
class LightComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The manager is process-wide and outlives a single test, so it is created by whichever
        // test runs first and reused by the rest.
        if (GetLightManager() == nullptr)
            CreateLightManager();
        ASSERT_NE(nullptr, GetLightManager());
    }
    LightComponent* MakeLight(const char* name, bool active = false)
    {
        // The object starts inactive and the component is added before any activation, so the
        // light joins the manager through Activate. Without active set, the caller gets an
        // unlisted light and can change settings before it is listed.
        GameObject* gameObject = objects.MakeGameObject(name, nullptr, false);
        LightComponent* light = objects.Make<LightComponent>();
        gameObject->AddComponentInternal(light);
        if (active)
            gameObject->Activate();
        return light;
    }
    SceneObjects objects;
};

// The active colour space a test asks for, for as long as it lives.
struct ColorSpaceScope
{
    explicit ColorSpaceScope(int colorSpace)
    {
        // The value goes in before the provider that reads it. It is static because the provider
        // is a lambda without captures, which can see no member of this object.
        s_ColorSpace = colorSpace;
        SetActiveColorSpaceProvider([] { return s_ColorSpace; });
    }
    // Puts back no provider at all rather than an earlier one, so two of these scopes must not be
    // nested.
    ~ColorSpaceScope() { SetActiveColorSpaceProvider(nullptr); }
    static inline int s_ColorSpace = 0;
};
}

// A new light's record holds the defaults with its derived values: a 30 degree spot cone and the
// reach of a 1 x 1 area light of intensity 1.
TEST_F(LightComponentTest, ANewLightHoldsTheDefaultsAndTheirDerivedValues)
{
    LightComponent* light = MakeLight("Lamp");
    // Asked for explicitly because the light is inactive: neither OnLoaded nor AddToManager has
    // run to refresh it.
    light->RefreshDerivedData();
    const SharedLightData& data = light->GetData();
    EXPECT_EQ(int32_t(kLightPoint), data.m_Type);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), data.m_Color);
    EXPECT_EQ(1.0f, data.m_Intensity);
    EXPECT_EQ(10.0f, data.m_Range);
    EXPECT_EQ(30.0f, data.m_SpotAngle);
    EXPECT_EQ(10.0f, data.m_CookieSize);
    EXPECT_EQ(0xFFFFFFFFu, data.m_CullingMask);
    EXPECT_EQ(int32_t(kLightBakeRealtime), data.m_Lightmapping);
    EXPECT_EQ(6570.0f, data.m_ColorTemperature);
    EXPECT_FALSE(data.m_UseColorTemperature);
    EXPECT_EQ(1.0f, data.m_BounceIntensity);
    // Both spot values use half the cone angle: for 30 degrees, cot(15) = 3.7320509 here and 1 /
    // cos(15) = 1.0352762 below.
    EXPECT_FLOAT_EQ(3.7320509f, data.m_SpotCotangent);
    EXPECT_FLOAT_EQ(1.0352762f, data.m_SpotInverseCosine);
    EXPECT_FLOAT_EQ(7.0533681f, data.m_AreaLightRange);
    EXPECT_EQ(ColorRGBAf(1, 1, 1, 1), data.m_FinalColor);
    EXPECT_EQ(-1, data.m_BakingOutput.probeOcclusionLightIndex);
    EXPECT_EQ(2, data.m_BakingOutput.lightmapBakeMode.mixedLightingMode);
    EXPECT_EQ(-1, data.m_Shadows.m_Resolution);
    EXPECT_FLOAT_EQ(0.4f, data.m_Shadows.m_NormalBias);
    EXPECT_EQ(GetLightManager()->GetDefaultFalloffObject(), data.GetFalloffObject()) << "the default falloff table";
}

// Each setter stores through the record's rules and leaves the others' fields alone.
TEST_F(LightComponentTest, SettersStoreTheirValueAndRefreshTheDerivedOnes)
{
    LightComponent* light = MakeLight("Lamp");
    light->SetIntensity(-3.0f);
    EXPECT_EQ(0.0f, light->GetData().m_Intensity) << "never below 0";
    EXPECT_EQ(0.0f, light->GetData().m_AreaLightRange) << "no NaN for a light too dim to reach anywhere";
    light->SetIntensity(2.0f);
    EXPECT_EQ(2.0f, light->GetData().m_Intensity);
    // The intensity multiplies the colour before the gamma curve: white 1 x 2 gives
    // GammaToLinearSpace(2), not twice GammaToLinearSpace(1).
    EXPECT_FLOAT_EQ(GammaToLinearSpace(2.0f), light->GetData().m_FinalColor.r) << "refreshed";

    light->SetType(kLightArea);
    EXPECT_EQ(int32_t(kLightArea), light->GetData().m_Type);
    EXPECT_EQ(int32_t(kLightBakeBaked), light->GetData().m_Lightmapping) << "an area light is baked";
    light->SetType(kLightPoint);
    EXPECT_EQ(int32_t(kLightBakeBaked), light->GetData().m_Lightmapping) << "and stays baked";

    light->SetColor(ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f));
    EXPECT_EQ(ColorRGBAf(0.5f, 0.25f, 0.0f, 1.0f), light->GetData().m_Color);
    // The intensity is still 2 from the earlier step, so red is 0.5 x 2 = 1 before the curve.
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), light->GetData().m_FinalColor.r);

    light->SetShadowType(2);
    EXPECT_EQ(2, light->GetData().m_Shadows.m_Type);

    LogTestCapture capture;
    {
        // SetType stores the 7 without clamping it, and the refresh at its end finds it. The
        // capture has to exist before this call to see the report.
        light->SetType(7);
        EXPECT_EQ(1u, capture.ListenedTexts().size()) << "an unsupported type is reported by the refresh";
        // EXPECT_EQ does not stop the test, so the guard keeps index 0 from being read out of an
        // empty list.
        if (!capture.ListenedTexts().empty())
            EXPECT_EQ(kUnsupportedLightTypeMessage, capture.ListenedTexts()[0]);
    }
}

// A record held by another (a frame's culled copy) keeps every value whatever setter runs: the
// light writes a copy of its own, and lets the old record go.
TEST_F(LightComponentTest, AHeldRecordKeepsItsValuesThroughEverySetter)
{
    // The light is active because OnTransformChanged returns early for an unlisted one and would
    // then make no copy.
    LightComponent* light = MakeLight("Lamp", true);
    struct Setter
    {
        const char* what;
        void (*apply)(LightComponent&);
    };
    // Each entry must reach MakeDataWritable, or the check for a new record fails. SetCookie gets
    // the light itself, simply as an object at hand whose id differs from the stored one, so that
    // the early return is not taken.
    const Setter setters[] = {
        {"SetType", [](LightComponent& l) { l.SetType(kLightSpot); }},
        {"SetColor", [](LightComponent& l) { l.SetColor(ColorRGBAf(0.1f, 0.2f, 0.3f, 1.0f)); }},
        {"SetIntensity", [](LightComponent& l) { l.SetIntensity(5.0f); }},
        {"SetShadowType", [](LightComponent& l) { l.SetShadowType(1); }},
        {"SetCookie", [](LightComponent& l) { l.SetCookie(&l); }},
        {"SetFalloffTable", [](LightComponent& l) {
             // The initialiser sets the first value and leaves the other twelve 0, which is enough
             // to differ from a table of zeros, the one that stands for the default object.
             const float table[kLightFalloffTableSize] = {0.5f};
             l.SetFalloffTable(table, kLightFalloffTableSize);
         }},
        {"Reset", [](LightComponent& l) { l.Reset(); }},
        {"UpdateTransformData", [](LightComponent& l) { l.UpdateTransformData(); }},
        {"OnTransformChanged", [](LightComponent& l) { l.OnTransformChanged(); }},
        {"CheckConsistency", [](LightComponent& l) { l.CheckConsistency(); }},
    };
    for (const Setter& setter : setters)
    {
        SCOPED_TRACE(setter.what);
        // The const_cast stands in for a culling job or render thread that keeps the record; the
        // light's own interface gives out a const view.
        SharedLightData* held = const_cast<SharedLightData*>(&light->GetData());
        // From here the record has two holders, the light and the test, which is what forces the
        // next write to copy.
        held->AddRef();
        // Written straight into the shared record as a marker. The light sees 123 too until it
        // takes its copy, so a setter that wrote in place or swapped the contents would show up
        // below.
        held->m_Range = 123.0f;
        const int32_t type = held->m_Type;
        const ColorRGBAf color = held->m_Color;
        const float intensity = held->m_Intensity;
        const int32_t shadowType = held->m_Shadows.m_Type;
        const int32_t cookie = held->m_Cookie;
        const LightFalloffObject* falloff = held->GetFalloffObject();
        const Matrix4x4f lightToWorld = held->m_LightToWorld;
        setter.apply(*light);
        EXPECT_NE(held, &light->GetData()) << "the light took a record of its own";
        // Down from 2 to 1: the remaining reference is the test's own, so the light gave up its
        // share when it copied.
        EXPECT_EQ(1, held->GetRefCount()) << "and let the held one go";
        EXPECT_EQ(123.0f, held->m_Range);
        EXPECT_EQ(type, held->m_Type);
        EXPECT_EQ(color, held->m_Color);
        EXPECT_EQ(intensity, held->m_Intensity);
        EXPECT_EQ(shadowType, held->m_Shadows.m_Type);
        EXPECT_EQ(cookie, held->m_Cookie);
        EXPECT_EQ(falloff, held->GetFalloffObject());
        // Compared byte by byte, so even a change too small for a tolerant float comparison is
        // caught.
        EXPECT_EQ(0, std::memcmp(&lightToWorld, &held->m_LightToWorld, sizeof(lightToWorld)));
        // The last reference goes here, so nothing may read held after this line.
        held->Release();
        // Undoes the SetType entry, so the next setter starts from a point light again.
        light->SetType(kLightPoint);
    }
}

// Readers on other threads hold records while the main thread changes the light as fast as it can:
// a held record never changes, and the last of its holders frees it (run under ASan on i386 and
// ThreadSanitizer on the host).
TEST_F(LightComponentTest, RecordsHeldOnOtherThreadsNeverChangeWhileTheLightDoes)
{
    // The light is listed, so its refreshes take the path of a live light while the readers run.
    LightComponent* light = MakeLight("Lamp", true);
    constexpr int kRounds = 200;
    constexpr int kHeldPerRound = 4;
    constexpr int kReaders = 4;
    std::atomic<int> mismatches{0};
    for (int round = 0; round < kRounds; ++round)
    {
        SharedLightData* held[kHeldPerRound];
        float expected[kHeldPerRound];
        for (int i = 0; i < kHeldPerRound; ++i)
        {
            // The values run from 0 to 799 over all rounds, each a whole number that a float holds
            // exactly, so the readers can compare with != instead of a tolerance.
            light->SetIntensity(float(round * kHeldPerRound + i));
            // Every record in the round is a different one: the references added for record i make
            // the SetIntensity of step i + 1 copy before writing.
            held[i] = const_cast<SharedLightData*>(&light->GetData());
            // Read before any thread exists, so the expectation itself cannot be part of a race.
            expected[i] = held[i]->m_Intensity;
            // One reference per reader; each reader lets its own go.
            for (int r = 0; r < kReaders; ++r)
                held[i]->AddRef();
        }
        std::vector<std::thread> readers;
        for (int r = 0; r < kReaders; ++r)
            readers.emplace_back([&] {
                // These are plain, unsynchronised reads. They are free of races because nobody
                // writes to a record that has other holders, and a violation shows up as a
                // mismatch or a sanitizer report.
                for (int pass = 0; pass < 8; ++pass)
                    for (int i = 0; i < kHeldPerRound; ++i)
                        if (held[i]->m_Intensity != expected[i] || held[i]->m_Type != kLightPoint)
                            mismatches.fetch_add(1);
                // Each thread gives back exactly the one reference taken for it on the main
                // thread. Whoever comes last, reader or light, frees the record.
                for (int i = 0; i < kHeldPerRound; ++i)
                    held[i]->Release();
            });
        for (int i = 0; i < 16; ++i)
        {
            // Each of these stores 0, since the setter clamps negatives, so a write into a held
            // record would replace its expected value with 0. The first call of the loop is also
            // the one that leaves held[3] behind.
            light->SetIntensity(-float(i));
            light->SetColor(ColorRGBAf(float(i) / 16.0f, 0.5f, 0.5f, 1.0f));
            light->SetShadowType(i & 1);
        }
        // The threads capture held and expected by reference, so they must finish before the
        // round's arrays go out of scope.
        for (std::thread& reader : readers)
            reader.join();
    }
    // Threads add to an atomic counter and the main thread asserts once at the end, which keeps
    // gtest assertions out of the readers.
    EXPECT_EQ(0, mismatches.load());
}

// The halo's colour is the shader colour times the strength through the gamma curve, packed as
// bytes; its size the strength times the range (the larger area side for an area light).
TEST_F(LightComponentTest, TheHaloTakesTheLightsColourAndSizeTimesTheStrength)
{
    if (GetHaloManager() == nullptr)
        CreateCameraRegistry();
    ASSERT_NE(nullptr, GetHaloManager());
    HaloManager& halos = *GetHaloManager();
    RenderSettings settings;
    // The settings object lives on this test's stack, so the pointer is cleared again at the end
    // before the object goes away.
    SetRenderSettings(&settings);
    struct Case
    {
        const char* what;
        int32_t type;
        float strength;
        uint32_t color;
        float size;
    };
    // LinearToGammaSpace(0.5) x 255 + 0.5 = 188 (0xBC) in every channel of a white light.
    const Case cases[] = {
        {"point light at strength 0.5", kLightPoint, 0.5f, 0xBCBCBCBCu, 5.0f},
        {"area light of 2 x 5", kLightArea, 0.5f, 0xBCBCBCBCu, 2.5f},
        {"strength 0 gives a black halo of size 0", kLightPoint, 0.0f, 0x00000000u, 0.0f},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Set before the light is activated, because activation is when the halo is registered
        // with its colour and size.
        settings.m_HaloStrength = c.strength;
        LightComponent* light = MakeLight("Halo");
        SharedLightData& data = light->MakeDataWritable();
        // Written directly with no refresh afterwards: the light is not listed yet, and
        // AddToManager refreshes it during Activate.
        data.m_DrawHalo = true;
        data.m_AreaSize = Vector2f(2.0f, 5.0f);
        data.m_Type = c.type;
        light->GetGameObjectPtr()->Activate();
        const int32_t handle = light->GetLight()->GetHaloHandle();
        ASSERT_NE(0, handle);
        const HaloEntry* entry = halos.FindEntry(handle);
        ASSERT_NE(nullptr, entry);
        // Red is the low byte and alpha the high one. With white light all four are equal, so 188
        // in each gives 0xBCBCBCBC.
        const uint32_t packed = uint32_t(entry->color.r) | uint32_t(entry->color.g) << 8 | uint32_t(entry->color.b) << 16 | uint32_t(entry->color.a) << 24;
        EXPECT_EQ(c.color, packed);
        // A point light uses the default range, 0.5 x 10 = 5; the area light uses its larger side,
        // 0.5 x 5 = 2.5.
        EXPECT_FLOAT_EQ(c.size, entry->size);
        light->GetGameObjectPtr()->Deactivate(0);
        // Handle 0 means no entry: leaving the manager withdraws the halo along with the light.
        EXPECT_EQ(0, light->GetLight()->GetHaloHandle());
    }
    SetRenderSettings(nullptr);
}

// A disabled light drawing a halo has no halo entry; enabling it registers one, disabling removes it.
TEST_F(LightComponentTest, TheHaloEntryFollowsTheLightInAndOutOfTheManager)
{
    if (GetHaloManager() == nullptr)
        CreateCameraRegistry();
    HaloManager& halos = *GetHaloManager();
    // The halo manager is shared between tests, so the count is compared with this starting value.
    const size_t before = halos.GetEntryCount();
    LightComponent* light = MakeLight("Lamp");
    light->MakeDataWritable().m_DrawHalo = true;
    // Disabled before activation, so that activating the object alone does not list the light and
    // the enable below is what registers the halo.
    light->SetEnabled(false);
    light->GetGameObjectPtr()->Activate();
    EXPECT_EQ(0, light->GetLight()->GetHaloHandle());
    light->SetEnabled(true);
    EXPECT_NE(0, light->GetLight()->GetHaloHandle());
    EXPECT_EQ(before + 1, halos.GetEntryCount());
    light->SetEnabled(false);
    EXPECT_EQ(0, light->GetLight()->GetHaloHandle());
    EXPECT_EQ(before, halos.GetEntryCount());
    light->GetGameObjectPtr()->Deactivate(0);
}

// Activating lists the light with its record; deactivating takes it out; the record stays the
// light's own.
TEST_F(LightComponentTest, AnActiveLightIsListedUntilItsObjectGoesInactive)
{
    LightManager& manager = *GetLightManager();
    const int32_t before = manager.GetLightCount();
    LightComponent* light = MakeLight("Sun");
    light->SetType(kLightDirectional);
    // Setting the type does not list the light; it takes activation to do that.
    EXPECT_FALSE(light->IsInLightManager());
    light->GetGameObjectPtr()->Activate();
    EXPECT_TRUE(light->IsInLightManager());
    EXPECT_EQ(before + 1, manager.GetLightCount());
    EXPECT_EQ(light->GetGameObjectPtr()->GetTransform(), light->GetLight()->GetTransform());
    EXPECT_EQ(light->GetInstanceID(), light->GetData().m_OwnerInstanceID);
    // Kept as an address for comparison, without a reference, so that it does not itself cause a
    // copy later.
    const SharedLightData* record = &light->GetData();
    light->GetGameObjectPtr()->Deactivate(0);
    EXPECT_FALSE(light->IsInLightManager());
    EXPECT_EQ(before, manager.GetLightCount());
    light->GetGameObjectPtr()->Activate();
    // Rejoining writes the owner id and matrices through MakeDataWritable. The address stays the
    // same because the light is the sole holder, which also shows that the manager keeps no
    // reference after removal.
    EXPECT_EQ(record, &light->GetData()) << "rejoining keeps the record nobody else holds";
    light->GetGameObjectPtr()->Deactivate(0);
}

// A moved light's matrices and shader position follow its transform once the manager's update
// runs; a held record keeps the old ones.
TEST_F(LightComponentTest, TheManagersUpdateMovesTheLightsRecord)
{
    LightComponent* light = MakeLight("Lamp", true);
    // Held before the move, so the update has to copy and the old position can be compared
    // afterwards.
    SharedLightData* held = const_cast<SharedLightData*>(&light->GetData());
    held->AddRef();
    light->GetGameObjectPtr()->GetTransform()->SetPosition(Vector3f(3.0f, 4.0f, 5.0f));
    // Moving the transform leaves the change pending; the record is not rewritten until the update
    // below settles it.
    EXPECT_FALSE(GetLightManager()->IsLightTransformUpToDate(*light->GetLight()));
    light->UpdateTransformIfChanged();
    EXPECT_EQ(Vector3f(3.0f, 4.0f, 5.0f), light->GetData().m_LightToWorld.GetPosition());
    // The shader position repeats the translation with a w of 1 for this point light.
    EXPECT_EQ(Vector4f(3.0f, 4.0f, 5.0f, 1.0f), light->GetData().m_ShaderData.position);
    // The object was created at the origin, and that is what the held record still shows.
    EXPECT_EQ(Vector3f(0.0f, 0.0f, 0.0f), held->m_LightToWorld.GetPosition()) << "the held record stays";
    held->Release();
    light->GetGameObjectPtr()->Deactivate(0);
}

// The falloff table: 13 values are interned (equal tables share one object), 0 values go back to
// the default object and keep the stored values, any other count changes nothing.
TEST_F(LightComponentTest, TheFalloffTableTakesThirteenValuesOrNone)
{
    LightComponent* a = MakeLight("A");
    LightComponent* b = MakeLight("B");
    float table[kLightFalloffTableSize];
    // Runs from 1 down to 1 - 12/13, about 0.077, so no entry is 0 and the table cannot be taken
    // for the default one.
    for (int i = 0; i < kLightFalloffTableSize; ++i)
        table[i] = 1.0f - float(i) / 13.0f;
    EXPECT_FALSE(a->SetFalloffTable(table, 12));
    EXPECT_EQ(GetLightManager()->GetDefaultFalloffObject(), a->GetData().GetFalloffObject()) << "12 values change nothing";
    // The stored values are still zeros, so the refused call copied nothing, not even the first
    // 12.
    EXPECT_EQ(0.0f, a->GetData().GetFalloffTable()[0]);

    ASSERT_TRUE(a->SetFalloffTable(table, kLightFalloffTableSize));
    // The same values through a second light: interning has to find the object made for the first.
    ASSERT_TRUE(b->SetFalloffTable(table, kLightFalloffTableSize));
    LightFalloffObject* shared = a->GetData().GetFalloffObject();
    ASSERT_NE(nullptr, shared);
    EXPECT_EQ(shared, b->GetData().GetFalloffObject()) << "equal tables share one object";
    EXPECT_NE(GetLightManager()->GetDefaultFalloffObject(), shared);
    EXPECT_EQ(table[5], shared->GetTable()[5]);
    // Index 13 lies one past the supplied values, so the shared object's table holds 14 entries.
    EXPECT_EQ(1.0f, shared->GetTable()[kLightFalloffTableSize]) << "the closing 1.0";

    const float zeros[kLightFalloffTableSize] = {};
    ASSERT_TRUE(b->SetFalloffTable(zeros, kLightFalloffTableSize));
    EXPECT_EQ(GetLightManager()->GetDefaultFalloffObject(), b->GetData().GetFalloffObject()) << "a table of zeros is the default";

    ASSERT_TRUE(a->SetFalloffTable(nullptr, 0));
    EXPECT_EQ(GetLightManager()->GetDefaultFalloffObject(), a->GetData().GetFalloffObject());
    // The stored values and the object in use can differ: a count of 0 changes which object is
    // used and leaves the 13 floats in the record.
    EXPECT_EQ(table[0], a->GetData().GetFalloffTable()[0]) << "the stored values stay";
}

TEST_F(LightComponentTest, ConsistencyClampsTheSettingsAndResetKeepsTheCookie)
{
    LightComponent* light = MakeLight("Lamp");
    SharedLightData& data = light->MakeDataWritable();
    // These are written past the setters, which would have refused or adjusted some of them;
    // SetIntensity, for one, clamps -3 itself.
    data.m_Type = 7;
    data.m_SpotAngle = 200.0f;
    data.m_Intensity = -3.0f;
    data.m_Range = 5.0f;
    data.m_Shadows.m_NearPlane = 0.0f;
    data.m_Lightmapping = 9;
    light->CheckConsistency();
    // The type is clamped to the highest kind, from 7 down to 3, and the bake type checked next
    // agrees with the rule that area lights are baked.
    EXPECT_EQ(int32_t(kLightArea), light->GetData().m_Type);
    EXPECT_EQ(int32_t(kLightBakeBaked), light->GetData().m_Lightmapping);
    // Out-of-range values land on the nearest limit: 200 becomes 179, -3 becomes 0, and a near
    // plane of 0 becomes 0.05.
    EXPECT_FLOAT_EQ(179.0f, light->GetData().m_SpotAngle);
    EXPECT_FLOAT_EQ(0.0f, light->GetData().m_Intensity);
    EXPECT_FLOAT_EQ(0.05f, light->GetData().m_Shadows.m_NearPlane);

    // Any nonzero id will do, since Reset does not look the object up. CheckConsistency is not run
    // after this, as its cookie rules could change the id.
    light->MakeDataWritable().m_Cookie = 77;
    light->MakeDataWritable().m_Shadows.m_Resolution = 3;
    light->Reset();
    EXPECT_EQ(77, light->GetData().m_Cookie);
    EXPECT_EQ(-1, light->GetData().m_Shadows.m_Resolution);
    EXPECT_EQ(int32_t(kLightPoint), light->GetData().m_Type);
}

TEST_F(LightComponentTest, ANullCommandBufferIsReportedAndChangesNothing)
{
    LightComponent* light = MakeLight("Lamp");
    LogTestCapture capture;
    light->AddCommandBuffer(0, nullptr, 1);
    ASSERT_EQ(1u, capture.ListenedTexts().size());
    EXPECT_EQ(kNullLightCommandBufferMessage, capture.ListenedTexts()[0]);
    // A null list, not an empty one: the refused call did not even set up storage for buffers.
    EXPECT_EQ(nullptr, light->GetData().GetCommandBuffers());
}

// A change of the light flags recomputes every light's colour, a light that is not listed too.
TEST_F(LightComponentTest, LightFlagChangesRefreshEveryLightComponent)
{
    GraphicsSettings settings(kMemDefault);
    GameManager* saved = GetManagerByIndexOrNull(kManagerGraphicsSettings);
    // Swaps in a local settings object so the flag can change without touching the shared one; the
    // saved manager goes back in on the last line.
    SetManagerByIndex(kManagerGraphicsSettings, &settings);
    LightComponent* listed = MakeLight("Listed", true);
    LightComponent* unlisted = MakeLight("Unlisted");
    for (LightComponent* light : {listed, unlisted})
    {
        light->SetColor(ColorRGBAf(0.5f, 0.5f, 0.5f, 1.0f));
        light->SetIntensity(2.0f);
    }
    ASSERT_TRUE(listed->IsInLightManager());
    ASSERT_FALSE(unlisted->IsInLightManager());
    // Without the linear flag the product goes through the curve: 0.5 x 2 = 1, then
    // GammaToLinearSpace(1).
    EXPECT_FLOAT_EQ(GammaToLinearSpace(1.0f), unlisted->GetData().m_FinalColor.r);
    settings.SetLightsUseLinearIntensity(true);
    // With the flag on, the colour is converted first and the intensity applied after:
    // GammaToLinearSpace(0.5) x 2, which is smaller than the value before.
    for (LightComponent* light : {listed, unlisted})
        EXPECT_FLOAT_EQ(GammaToLinearSpace(0.5f) * 2.0f, light->GetData().m_FinalColor.r);
    // Switched back while the local object is still installed, so both lights return to their
    // earlier colours before it goes away.
    settings.SetLightsUseLinearIntensity(false);
    listed->GetGameObjectPtr()->Deactivate(0);
    SetManagerByIndex(kManagerGraphicsSettings, saved);
}

TEST(LightComponent, TheStoredFormRoundTripsAndATruncatedOneIsRefusedWhole)
{
    // A bare component with no game object is enough here, because the stored form does not depend
    // on the light being listed.
    LightComponent stored(kMemBaseObject);
    SharedLightData& data = stored.MakeDataWritable();
    data.m_Type = kLightSpot;
    data.m_Color = ColorRGBAf(0.25f, 0.5f, 0.75f, 1.0f);
    data.m_Intensity = 2.0f;
    data.m_Range = 7.0f;
    data.m_SpotAngle = 45.0f;
    data.m_CullingMask = 0x100u;
    data.m_Shadows.m_Strength = 0.5f;
    data.m_DrawHalo = true;
    // The values differ from a new light's defaults, so a field that was skipped on reading would
    // show its default and fail.
    data.m_BakingOutput.lightmapBakeMode.lightmapBakeType = 2;
    data.m_AreaSize = Vector2f(3.0f, 4.0f);
    data.m_UseColorTemperature = true;
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    // The whole stored form: the behaviour's 16 bytes, then the light's 18 fields with their
    // alignment (files without type trees are read by this layout).
    EXPECT_EQ(160u, bytes.size());
    LightComponent read(kMemBaseObject);
    ReadWithStreamTransfer(read, bytes);
    const SharedLightData& back = read.GetData();
    EXPECT_EQ(int32_t(kLightSpot), back.m_Type);
    EXPECT_FLOAT_EQ(0.75f, back.m_Color.b);
    EXPECT_FLOAT_EQ(2.0f, back.m_Intensity);
    EXPECT_FLOAT_EQ(7.0f, back.m_Range);
    EXPECT_FLOAT_EQ(45.0f, back.m_SpotAngle);
    EXPECT_EQ(0x100u, back.m_CullingMask);
    EXPECT_FLOAT_EQ(0.5f, back.m_Shadows.m_Strength);
    EXPECT_TRUE(back.m_DrawHalo);
    EXPECT_EQ(2, back.m_BakingOutput.lightmapBakeMode.lightmapBakeType);
    EXPECT_FLOAT_EQ(4.0f, back.m_AreaSize.y);
    EXPECT_TRUE(back.m_UseColorTemperature);

    LightComponent cut(kMemBaseObject);
    // Dropping 4 bytes cuts off the last field, the colour temperature flag with its padding.
    // Everything before it is readable, yet none of it may be applied.
    ReadWithStreamTransfer(cut, std::vector<uint8_t>(bytes.begin(), bytes.end() - 4));
    // A new light's defaults, not the spot type and intensity 2 that the cut bytes still contain
    // near their start.
    EXPECT_EQ(int32_t(kLightPoint), cut.GetData().m_Type);
    EXPECT_FLOAT_EQ(1.0f, cut.GetData().m_Intensity);
}

namespace
{
// Older stored layouts of a light, as the writers of those versions laid them out: only the fields
// the conversions read.
struct LightLayoutVersion2
{
    // The conversion doubles this into the cookie size: 2 x 40 = 80.
    float spotAngle = 40.0f;
    float intensity = 0.5f;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(spotAngle, "m_SpotAngle");
    }
};

struct LightLayoutVersion5
{
    // Becomes 1.2 after doubling; a linear project then passes that through the gamma curve.
    float intensity = 0.6f;
    bool lightmapped = true;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        transfer.Transfer(intensity, "m_Intensity");
        transfer.Transfer(lightmapped, "m_ActuallyLightmapped");
        transfer.Align();
    }
};

struct BakingOutputVersion1
{
    int32_t mask = 0;
    // Carries the same type name as the current baking output, so the stored field matches it and
    // the difference lies in the version alone.
    static const char* GetTypeString() { return "LightBakingOutput"; }
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(1);
        transfer.Transfer(mask, "lightmapBakeMask");
    }
};

struct LightLayoutVersion7
{
    BakingOutputVersion1 bakingOutput;
    // Deliberately neither the default temperature nor, below, the default flag, so the test can
    // tell that the conversion replaced them.
    float colorTemperature = 3000.0f;
    bool useColorTemperature = true;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(7);
        transfer.Transfer(bakingOutput, "m_BakingOutput");
        transfer.Transfer(colorTemperature, "m_ColorTemperature");
        transfer.Transfer(useColorTemperature, "m_UseColorTemperature");
        transfer.Align();
    }
};

// The light's own fields only (the behaviour's links stay as they are).
struct LightLayoutVersion8
{
    int32_t type = kLightSpot;
    float intensity = 3.0f;
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The current version, so none of the conversions run and the two values arrive as stored.
        transfer.SetVersion(8);
        transfer.Transfer(type, "m_Type");
        transfer.Transfer(intensity, "m_Intensity");
    }
};

template<typename Layout>
void ReadLayout(LightComponent& light, Layout& layout)
{
    // WriteStoredLayout fills the tree with the old field names and versions, and the reader
    // matches the light's fields against it; that is how a layout with two fields can be loaded at
    // all.
    TypeTree tree(kMemTempAlloc);
    const std::vector<uint8_t> bytes = WriteStoredLayout(layout, "Light", tree);
    ReadWithTypeTree(light, tree, bytes);
}
}

// Version 5 doubled intensities (through the gamma curve in a linear project) and kept the bake
// state as one flag; version 2 had no cookie size; version 7 no colour temperature and version 1
// baking outputs a bake mask.
TEST(LightComponent, OlderStoredLayoutsAreConvertedOnLoad)
{
    for (int colorSpace : {kGammaColorSpace, kLinearColorSpace})
    {
        SCOPED_TRACE(colorSpace);
        // Has to be in place before ReadLayout, because the conversion asks for the active colour
        // space while reading.
        ColorSpaceScope space(colorSpace);
        LightLayoutVersion5 layout;
        LightComponent light(kMemBaseObject);
        ReadLayout(light, layout);
        const float expected = colorSpace == kLinearColorSpace ? LinearToGammaSpace(1.2f) : 1.2f;
        EXPECT_FLOAT_EQ(expected, light.GetData().m_Intensity);
        EXPECT_EQ(int32_t(kLightBakeBaked), light.GetData().m_BakingOutput.lightmapBakeMode.lightmapBakeType);
        EXPECT_TRUE(light.GetData().m_BakingOutput.isBaked);
        EXPECT_EQ(-1, light.GetData().m_BakingOutput.occlusionMaskChannel);
        EXPECT_FALSE(light.GetData().m_UseColorTemperature) << "no temperature before version 8";
    }
    {
        LightLayoutVersion5 layout;
        layout.lightmapped = false;
        LightComponent light(kMemBaseObject);
        ReadLayout(light, layout);
        EXPECT_EQ(int32_t(kLightBakeRealtime), light.GetData().m_BakingOutput.lightmapBakeMode.lightmapBakeType);
        // Mode 2 is set by the conversion itself in the unbaked branch, not left over from the
        // defaults.
        EXPECT_EQ(2, light.GetData().m_BakingOutput.lightmapBakeMode.mixedLightingMode);
        EXPECT_FALSE(light.GetData().m_BakingOutput.isBaked);
    }
    {
        LightLayoutVersion2 layout;
        LightComponent light(kMemBaseObject);
        ReadLayout(light, layout);
        EXPECT_FLOAT_EQ(80.0f, light.GetData().m_CookieSize) << "twice the spot angle";
    }
    struct MaskCase
    {
        int32_t mask;
        int32_t bakeType;
        int32_t mixedMode;
        bool baked;
    };
    // Mode 2 in the 0x1, 0x2 and 0x0 rows is the new light's default, which those masks leave
    // alone; the mixed rows set the mode themselves.
    const MaskCase masks[] = {
        {0x20001, kLightBakeMixed, 0, true}, {0x1, kLightBakeRealtime, 2, true}, {0x2, kLightBakeBaked, 2, true},
        {0x4, kLightBakeMixed, 1, true},     {0x8, kLightBakeMixed, 2, true},    {0x0, kLightBakeRealtime, 2, false},
    };
    for (const MaskCase& c : masks)
    {
        SCOPED_TRACE(c.mask);
        // Version 7 is past the older single-flag conversion, which stops at 6, so what the mask
        // produced is not overwritten.
        LightLayoutVersion7 layout;
        layout.bakingOutput.mask = c.mask;
        LightComponent light(kMemBaseObject);
        ReadLayout(light, layout);
        const LightBakingOutput& output = light.GetData().m_BakingOutput;
        EXPECT_EQ(c.bakeType, output.lightmapBakeMode.lightmapBakeType);
        EXPECT_EQ(c.mixedMode, output.lightmapBakeMode.mixedLightingMode);
        EXPECT_EQ(c.baked, output.isBaked);
        EXPECT_EQ(-1, output.probeOcclusionLightIndex);
        // The layout stored 3000 and true; a version 7 light gets the defaults instead.
        EXPECT_EQ(6570.0f, light.GetData().m_ColorTemperature);
        EXPECT_FALSE(light.GetData().m_UseColorTemperature);
    }
}

// New settings loaded while a culled copy of the record is held go into a record of the light's
// own: the held one keeps what it had.
TEST_F(LightComponentTest, LoadingLeavesARecordOthersHoldUnchanged)
{
    LightComponent* light = MakeLight("Lamp", true);
    SharedLightData* held = const_cast<SharedLightData*>(&light->GetData());
    held->AddRef();
    LightLayoutVersion8 layout;
    ReadLayout(*light, layout);
    // Run by hand, as reading alone does not do it. It writes the owner id and matrices, so it too
    // must leave the held record untouched.
    light->OnLoaded();
    EXPECT_NE(held, &light->GetData());
    EXPECT_FLOAT_EQ(1.0f, held->m_Intensity) << "the held record is never written";
    EXPECT_EQ(int32_t(kLightPoint), held->m_Type);
    // The new record took the stored type and intensity, while fields the layout does not mention
    // kept the light's values.
    EXPECT_FLOAT_EQ(3.0f, light->GetData().m_Intensity);
    EXPECT_EQ(int32_t(kLightSpot), light->GetData().m_Type);
    EXPECT_EQ(1, held->GetRefCount()) << "the light let the old record go";
    held->Release();
    light->GetGameObjectPtr()->Deactivate(0);
}
