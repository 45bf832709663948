// The lights module: its defaults, stored form and animated properties; the choice of particles in
// both modes; the records driven from real particles of a system with a real template light; the
// pool's recycling and release while cameras hold records; the hand-over through engine event list
// 57 to a camera's light culling, and records dropped by a culling thread while the main thread
// recycles.
#include "Modules/ParticleSystem/LightsModule.h"

#include "Modules/ParticleSystem/ParticleBindingTestSupport.h"
#include "Modules/ParticleSystem/ParticleCollisionTestSupport.h"
#include "Modules/ParticleSystem/ParticleLightTestSupport.h"
#include "Modules/ParticleSystem/ParticleModulePropertyBinding.h"
#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Camera/Culling/LightCullingTestSupport.h"
#include "Runtime/Effects/RenderEventCommandBuffers.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Lighting/LightComponent.h"
#include "Runtime/Graphics/Lighting/LightManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Tools/DataWriter/ParticleLightStoredForms.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <thread>
#include <vector>

using namespace ParticleTest;

namespace
{
// A system with a template light on its own active game object; the system's particles are
// written directly and the module driven as the update drives it.
class LightsFixture : public testing::Test
{
protected:
    // Gives each test an enabled module with a point light of range 10 and intensity 2, the
    // numbers that the expected values below are worked from.
    void SetUp() override
    {
        // The light manager is global and may be left from an earlier test, so it is made just
        // when there is none.
        if (GetLightManager() == nullptr)
            CreateLightManager();
        system = world.MakeSystem("sparks");
        // With the other modules off, particle colour, size and velocity stay as a test writes
        // them.
        UseOnlyMainModule(*system);
        lightComponent = MakeTemplateLight(world.objects, kLightPoint, 10.0f, 2.0f, ColorRGBAf(0.5f, 0.25f, 1.0f, 1.0f));
        lights().SetEnabled(true);
        lights().light = PPtr<LightComponent>(lightComponent->GetInstanceID());
        // Without this storage Update returns before it makes any record.
        particles().EnableLightBits();
    }

    LightsModule& lights() { return system->GetModules().lights; }
    ParticleSystemParticles& particles() { return system->GetParticles(); }

    // Sets the light bit by hand, so these tests do not depend on how SelectParticles chooses.
    size_t AddLitParticle(const Vector3f& position, const Vector3f& velocity = Vector3f(0, 0, 0), float size = 1.0f)
    {
        const size_t i = AddParticle(particles(), position, velocity, size);
        particles().SetLightBit(i, true);
        return i;
    }

    // Resolving comes first because Update works from the template record taken there; an edit of
    // the light component therefore shows after the next call.
    void Drive()
    {
        lights().ResolveTemplateLight();
        lights().Update(*system, particles());
    }

    // The records in list order, which the pool tests compare. The pointers carry no references,
    // so they hold just as long as the module or a camera keeps the records.
    std::vector<SharedLightData*> Active() const
    {
        std::vector<SharedLightData*> out;
        for (SharedLightData* r = system->GetModules().lights.GetActiveLights().GetFirst(); r != nullptr; r = ParticleLightList::GetNext(*r))
            out.push_back(r);
        return out;
    }

    World world;
    ParticleSystem* system = nullptr;
    LightComponent* lightComponent = nullptr;
};

// One camera's light culling as the culling runs it: the view plane, then engine event list 57.
struct CameraCulling
{
    // The output and the job data point at this object's own members, so it has to stay where it
    // was built and must not be copied. Destroying it drops the references held by the visible
    // lights in extras.
    CameraCulling()
    {
        LightCullingTest::MakeCameraContext(context);
        LightCullingTest::MakeFrustumParameters(context, parameters);
        output.context = &context;
        output.cullingParameters = &parameters;
        jobData.extraLights = &extras;
        // Needs the finished context, and fills in the view plane that the gathering later passes
        // on with each visible light.
        SetupLightCullingViewPlane(context, jobData);
    }
    void Cull() { CallExtraVisibleLightCallbacks(jobData, output, extras); }

    ShadowCullingContext context;
    SceneCullingParameters parameters;
    LightCullingOutput output;
    LightCullingJobData jobData{};
    VisibleLightList extras;
};
} // namespace

TEST(LightsModule, DefaultsAndReset)
{
    LightsModule module(kMemParticles);
    // The first pass checks the constructor. Its end spoils several settings and resets, so the
    // second pass checks the same defaults after Reset.
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "constructed" : "reset");
        EXPECT_FALSE(module.GetEnabled());
        EXPECT_EQ(0.0f, module.ratio);
        EXPECT_TRUE(module.randomDistribution && module.useParticleColor && module.sizeAffectsRange && module.alphaAffectsIntensity);
        EXPECT_EQ(kMinMaxCurveScalar, module.rangeCurve.GetMode());
        EXPECT_EQ(1.0f, module.rangeCurve.scalar);
        EXPECT_EQ(1.0f, module.intensityCurve.scalar);
        EXPECT_EQ(20, module.maxLights);
        // The state that seed 0 leaves. Nothing draws between the passes, so it has to be the same
        // in both.
        EXPECT_EQ(0u, module.lightRandom.x);
        EXPECT_EQ(1812433254u, module.lightRandom.z);
        module.SetEnabled(true);
        module.ratio = 0.5f;
        module.maxLights = 3;
        module.ratioAccumulator = 0.75f;
        module.Reset();
        // Set to 0.75 just above, so a carry that Reset forgot would show.
        EXPECT_EQ(0.0f, module.ratioAccumulator);
    }
}

TEST(LightsModuleStoredForm, ClampsInBothReadersAndTheEnginesFieldOrder)
{
    struct Case
    {
        const char* name;
        float ratio;
        int32_t maxLights;
        float rangeScalar;
        float expectedRatio;
        int32_t expectedMaxLights;
        float expectedRangeScalar;
    };
    // One value out of range in each row, with the others inside, so a failure names the limit
    // that broke.
    const Case cases[] = {
        {"ratio above 1", 1.7f, 20, 1.0f, 1.0f, 20, 1.0f},
        {"ratio below 0", -0.5f, 20, 1.0f, 0.0f, 20, 1.0f},
        {"negative max lights", 0.25f, -3, 1.0f, 0.25f, 0, 1.0f},
        {"negative range scalar", 0.25f, 5, -2.0f, 0.25f, 5, 0.0f},
    };
    // The stream reader goes by field order and the type tree reader by a described layout, so
    // both have to end in the limits.
    for (Reader reader : {Reader::kStream, Reader::kTypeTree})
        for (const Case& c : cases)
        {
            SCOPED_TRACE(std::string(ReaderName(reader)) + ": " + c.name);
            StoredLightsModule stored;
            stored.ratio = c.ratio;
            stored.maxLights = c.maxLights;
            stored.rangeCurve.scalar = c.rangeScalar;
            // Two switches are turned off and the color one between them is left on, so a reader
            // that mixes up neighbouring flags is caught by the three checks below.
            stored.randomDistribution = false;
            stored.intensity = false;
            LightsModule module(kMemParticles);
            ReadForm(module, MakeParticleStoredForm(stored, false), reader, false);
            EXPECT_EQ(c.expectedRatio, module.ratio);
            EXPECT_EQ(c.expectedMaxLights, module.maxLights);
            EXPECT_EQ(c.expectedRangeScalar, module.rangeCurve.scalar);
            EXPECT_FALSE(module.randomDistribution);
            EXPECT_FALSE(module.alphaAffectsIntensity);
            EXPECT_TRUE(module.useParticleColor);
        }

    // The writing direction: a few fields differ from their defaults in both the module and the
    // hand-built form, and the bytes have to agree from end to end.
    LightsModule module(kMemParticles);
    module.ratio = 0.5f;
    module.maxLights = 7;
    module.sizeAffectsRange = false;
    StoredLightsModule stored;
    // A newly built module is off, so the expected form has to say so too.
    stored.enabled = false;
    stored.ratio = 0.5f;
    stored.maxLights = 7;
    stored.range = false;
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, WriteThroughTransfer(module));
}

TEST(LightsModuleBinding, TenPathsAndTheirWriteRules)
{
    const BoundModule bound(kParticleBindingLightsModule);
    ASSERT_NE(nullptr, bound.binding);
    ASSERT_EQ(size_t(10), bound.entries.size());
    // The indices whose bits are set in the binding's mask; the other five must be registered as
    // floats.
    for (int i : {0, 2, 3, 4, 5})
        EXPECT_EQ(&kTypeRecordBool, bound.entries[size_t(i)].type) << i;
    for (int i : {1, 6, 7, 8, 9})
        EXPECT_EQ(&kTypeRecordFloat, bound.entries[size_t(i)].type) << i;

    ParticleSystem system(kMemParticles);
    // Each row is a path, the value written and the value read back. For a switch, -0.002 counts
    // as on and 0.0005 as off, so the size decides and not the sign. Ratio is held to 0..1 and the
    // scalars to 0 or more, with no upper limit.
    bound.ExpectWrites(system, {
        {"LightsModule.enabled", -0.002f, 1.0f},
        {"LightsModule.randomDistribution", 0.0005f, 0.0f},
        {"LightsModule.alphaAffectsIntensity", 0.5f, 1.0f},
        {"LightsModule.ratio", 3.0f, 1.0f},
        {"LightsModule.ratio", -1.0f, 0.0f},
        {"LightsModule.rangeCurve.scalar", 4.0f, 4.0f},
        {"LightsModule.intensityCurve.minScalar", -1.0f, 0.0f},
        {"LightsModule.intensityCurve.scalar", -5.0f, 0.0f},
    });
    // One past the last path: reading gives 0, and the write that follows must do nothing.
    EXPECT_EQ(0.0f, bound.binding->GetFloatValue(system, 10));
    bound.binding->SetFloatValue(system, 10, 1.0f);
    // maxLights is a stored setting but not an animated one.
    EXPECT_EQ(-1, bound.IndexOf("LightsModule.maxLights"));
}

TEST(LightsModule, SelectParticlesInBothModes)
{
    OwnedParticles particles;
    particles->EnableLightBits();
    // Adds n particles and returns the index of the first, the same first that a real spawn hands
    // to SelectParticles.
    auto spawn = [&](size_t n) {
        const size_t first = particles->GetParticleCount();
        for (size_t k = 0; k < n; ++k)
            AddParticle(*particles, Vector3f(0, 0, 0), Vector3f(0, 0, 0));
        return first;
    };
    auto bits = [&](size_t first, size_t n) {
        std::vector<int> out;
        for (size_t i = first; i < first + n; ++i)
            out.push_back(particles->GetLightBit(i) ? 1 : 0);
        return out;
    };

    // Even: the carry runs on from one spawn to the next.
    LightsModule module(kMemParticles);
    module.randomDistribution = false;
    module.ratio = 0.5f;
    size_t first = spawn(3);
    module.SelectParticles(*particles, first, 3);
    // From an empty carry, ratio 0.5 runs 0.5, 1.0, 0.5: the second particle is chosen and 0.5 is
    // carried on.
    EXPECT_EQ((std::vector<int>{0, 1, 0}), bits(first, 3));
    first = spawn(3);
    module.SelectParticles(*particles, first, 3);
    // The carried 0.5 makes the first of these reach 1.0 at once, so the pattern is turned round;
    // three of six are chosen in all.
    EXPECT_EQ((std::vector<int>{1, 0, 1}), bits(first, 3));
    // Past n the bits are cleared.
    particles->SetLightBit(5, true);
    // The carry is 0 again, so particle 4 only brings it to 0.5 and stays dark. Particle 5 lies
    // past n and loses the bit it had.
    module.SelectParticles(*particles, 4, 1);
    EXPECT_EQ((std::vector<int>{0, 0}), bits(4, 2));

    // Random: ratio 0 clears without drawing, 1 sets every bit, NaN clears.
    module.randomDistribution = true;
    module.InitRandom(99);
    const RandomState before = module.lightRandom;
    // All bits are set first, so that clearing them can be seen.
    for (size_t i = 0; i < 6; ++i)
        particles->SetLightBit(i, true);
    module.ratio = 0.0f;
    module.SelectParticles(*particles, 0, 6);
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), bits(0, 6));
    // An unchanged state word shows that no number was drawn.
    EXPECT_EQ(before.w, module.lightRandom.w);
    module.ratio = 1.0f;
    module.SelectParticles(*particles, 0, 6);
    // Holds for whatever the stream gives, as no draw exceeds 1.
    EXPECT_EQ((std::vector<int>{1, 1, 1, 1, 1, 1}), bits(0, 6));
    EXPECT_NE(before.w, module.lightRandom.w);
    module.ratio = std::nanf("");
    module.SelectParticles(*particles, 0, 6);
    // The comparison with NaN is false for each draw, so the bits set just before are cleared.
    EXPECT_EQ((std::vector<int>{0, 0, 0, 0, 0, 0}), bits(0, 6));
    // A seed gives the same draws again; InitRandom clears the even carry.
    module.ratioAccumulator = 0.5f;
    module.InitRandom(99);
    // The same seed brings back the state saved before the draws.
    EXPECT_EQ(before.w, module.lightRandom.w);
    EXPECT_EQ(0.0f, module.ratioAccumulator);
}

// Follows one particle through the switches. Size and emitter scale are 1 here, so the range stays
// at the template's 10.
TEST_F(LightsFixture, ColourIntensityAndRangeFollowTheParticle)
{
    const size_t i = AddLitParticle(Vector3f(1, 2, 3));
    // Four different channel values, so that a swapped channel or an alpha left out changes a
    // result.
    particles().color[i] = ColorRGBA32(255, 128, 0, 64);
    Drive();
    const std::vector<SharedLightData*> active = Active();
    ASSERT_EQ(size_t(1), active.size());
    const SharedLightData& record = *active[0];
    EXPECT_FLOAT_EQ(1.0f, record.m_Color.r);
    EXPECT_FLOAT_EQ(128.0f / 255.0f, record.m_Color.g);
    EXPECT_FLOAT_EQ(0.0f, record.m_Color.b);
    EXPECT_FLOAT_EQ(64.0f / 255.0f, record.m_Color.a);
    // The template's 2 times the flat curve's 1 times the alpha of 64 / 255.
    EXPECT_FLOAT_EQ(2.0f * 64.0f / 255.0f, record.m_Intensity);
    EXPECT_FLOAT_EQ(10.0f, record.m_Range);
    EXPECT_EQ(kLightPoint, record.m_Type);
    EXPECT_EQ(Vector3f(1, 2, 3), record.m_LightToWorld.GetPosition());
    // The inverse of a pure move is the opposite move.
    EXPECT_EQ(Vector3f(-1, -2, -3), record.m_WorldToLight.GetPosition());
    EXPECT_EQ(kMemParticles.identifier, record.m_Label.identifier);
    EXPECT_LT(record.m_OwnerInstanceID, 0) << "a fresh run-time id";
    // The record is a copy; writing to the template's own data would change the real light.
    EXPECT_NE(&record, lightComponent->GetLight()->GetSharedData());

    // Without the particle's colour: the template's colour, the intensity still by alpha.
    lights().useParticleColor = false;
    Drive();
    // Back to the template's 0.5 red although the pooled record held the particle's 1.0 before, so
    // the colour is rewritten at each update.
    EXPECT_FLOAT_EQ(0.5f, Active()[0]->m_Color.r);
    EXPECT_FLOAT_EQ(2.0f * 64.0f / 255.0f, Active()[0]->m_Intensity);
    lights().alphaAffectsIntensity = false;
    lights().intensityCurve.Reset(kMinMaxCurveScalar, 3.0f);
    Drive();
    // With both colour switches off just the curve is left: 3 times the template's 2.
    EXPECT_FLOAT_EQ(6.0f, Active()[0]->m_Intensity);
}

// Each row works on a template range of 10, so the expected range is 10 times the size factor
// times the emitter factor.
TEST_F(LightsFixture, RangeBySizeScaleAndRendererMode)
{
    struct Case
    {
        const char* name;
        bool sizes3D;
        Vector3f size;
        bool mesh;
        Vector3f emitterScale;
        bool sizeAffectsRange;
        float expectedRange;
    };
    // Mesh: 2 * 4 * 1 is 8, with cube root 2, so 20. Billboard: 2 * 8 is 16, with square root 4,
    // so 40. The emitter scale of 0 falls on the lower bound of 1e-5, and the last row leaves out
    // its size of 3.
    const Case cases[] = {
        {"one size", false, {3, 0, 0}, false, {1, 1, 1}, true, 30.0f},
        {"mesh particles take the cube root of the volume", true, {2, 4, 1}, true, {1, 1, 1}, true, 20.0f},
        {"billboards take the square root of the face", true, {2, 8, 1}, false, {1, 1, 1}, true, 40.0f},
        {"emitter scale 2 doubles the range", false, {1, 0, 0}, false, {2, 2, 2}, true, 20.0f},
        {"emitter scale 0 gives 1e-5", false, {1, 0, 0}, false, {0, 0, 0}, true, 10.0f * 1e-5f},
        {"size ignored", false, {3, 0, 0}, false, {1, 1, 1}, false, 10.0f},
    };
    // Mesh sizing asks for a renderer to be present, so the system's object needs one before its
    // settings are captured.
    ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
    system->GetGameObjectPtr()->AddComponentInternal(renderer);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        // Empties the system, so that each row has exactly one particle and one record.
        particles().Resize(0);
        if (c.sizes3D)
            particles().Enable3DSize();
        // Set both ways, because rows with one size come after rows with three and would inherit
        // the flag.
        particles().uses3DSize = c.sizes3D;
        const size_t i = AddLitParticle(Vector3f(0, 0, -5));
        // The start sizes are written because no size module is on, and UpdateLights then reads
        // those.
        for (int k = 0; k < (c.sizes3D ? 3 : 1); ++k)
            particles().startSize[k][i] = (&c.size.x)[k];
        renderer->m_Settings.m_RenderMode = c.mesh ? kParticleRenderModeMesh : kParticleRenderModeBillboard;
        // The update reads the captured copy of the settings, so a new render mode counts after
        // this call and not before.
        system->CaptureRendererSettings();
        system->GetState().emitterScale = c.emitterScale;
        lights().sizeAffectsRange = c.sizeAffectsRange;
        Drive();
        ASSERT_EQ(size_t(1), Active().size());
        // The tolerance is relative, so the row that expects 1e-4 would still notice a range of 0.
        EXPECT_NEAR(c.expectedRange, Active()[0]->m_Range, c.expectedRange * 1e-5f);
    }
}

TEST_F(LightsFixture, OrientedLightsFaceTheirMotionAndAtRestPlusX)
{
    // Any type but point takes the path that works out a rotation.
    lightComponent->MakeDataWritable().m_Type = kLightSpot;
    lightComponent->MakeDataWritable().m_SpotAngle = 40.0f;
    lightComponent->RefreshDerivedData();
    // No velocity, so the light must fall back to +X.
    AddLitParticle(Vector3f(0, 0, 0));
    AddLitParticle(Vector3f(0, 0, 0), Vector3f(0, 0, -4));
    // A particle born this instant (life 0) is evaluated at the start of the curve.
    const size_t born = AddLitParticle(Vector3f(0, 0, 0));
    // An infinite inverse lifetime stands for a start lifetime of 0, the case in which the update
    // must not divide.
    particles().invStartLifetime[born] = INFINITY;
    particles().agePercent[born] = 0.0f;
    lights().rangeCurve.Reset(kMinMaxCurveCurve, 1.0f);
    // The curve rises from 0.5 to 1, so the start of the life can be told from its end: 10 * 0.5
    // gives the 5 checked last.
    SetKeys(lights().rangeCurve.GetOrCreateMaxCurve()->curve, {Keyframe(0.0f, 0.5f, 0.0f, 0.0f), Keyframe(1.0f, 1.0f, 0.0f, 0.0f)});
    lights().rangeCurve.RefreshPolynomialForms();
    Drive();
    const std::vector<SharedLightData*> active = Active();
    ASSERT_EQ(size_t(3), active.size());
    // The light looks along its own +Z, so the matrix applied to that axis gives the direction it
    // faces.
    const Vector3f atRest = active[0]->m_LightToWorld.MultiplyVector3(Vector3f(0, 0, 1));
    EXPECT_NEAR(1.0f, atRest.x, 1e-5f);
    const Vector3f moving = active[1]->m_LightToWorld.MultiplyVector3(Vector3f(0, 0, 1));
    // The speed of 4 must drop out, leaving a unit vector along -Z.
    EXPECT_NEAR(-1.0f, moving.z, 1e-5f);
    EXPECT_EQ(kLightSpot, active[0]->m_Type);
    EXPECT_EQ(40.0f, active[0]->m_SpotAngle);
    EXPECT_NEAR(5.0f, active[2]->m_Range, 1e-4f);
}

// Follows the same records through held, recycled, replaced and released, comparing pointers to
// show which one is reused and in which order.
TEST_F(LightsFixture, RecordsArePooledAndHeldOnesStayPut)
{
    for (int k = 0; k < 3; ++k)
        AddLitParticle(Vector3f(float(k), 0, -5));
    Drive();
    std::vector<SharedLightData*> first = Active();
    ASSERT_EQ(size_t(3), first.size());
    // A camera holds the second record; the next update reuses the others in pool order.
    first[1]->AddRef();
    Drive();
    std::vector<SharedLightData*> second = Active();
    // Three particles but four records: the held one cannot be rewritten, so the two free ones are
    // handed out and one more is cloned.
    ASSERT_EQ(size_t(4), second.size());
    EXPECT_EQ(first[1], second[0]) << "a held record keeps its place";
    EXPECT_EQ(first[0], second[1]);
    EXPECT_EQ(first[2], second[2]);
    EXPECT_EQ(0, lights().GetFreeLights().GetCount());
    // The module's reference and the one added above for the camera.
    EXPECT_EQ(2, first[1]->GetRefCount());
    // Dropped by the camera, it is free again and handed out first.
    SharedLightData* extra = second[3];
    first[1]->Release();
    Drive();
    // All four records are free now and enter the pool in active order, so the first three are
    // handed out and the latest clone is left over.
    EXPECT_EQ((std::vector<SharedLightData*>{first[1], first[0], first[2]}), Active());
    EXPECT_EQ(extra, lights().GetFreeLights().GetFirst());
    EXPECT_EQ(1, lights().GetFreeLights().GetCount());

    // Stopping recycles; a new template drops every copy of the old one, and a held copy lives
    // until its holder drops it.
    SharedLightData* held = Active()[0];
    held->AddRef();
    system->Stop(kParticleSystemStopEmittingAndClear);
    // The held record is the one that Stop cannot recycle.
    EXPECT_EQ(1, lights().GetActiveLights().GetCount());
    LightComponent* replacement = MakeTemplateLight(world.objects, kLightPoint, 10.0f, 2.0f, ColorRGBAf(1, 1, 1, 1));
    lights().light = PPtr<LightComponent>(replacement->GetInstanceID());
    // The new light has another id, so both lists are emptied, and the held record loses the
    // module's reference.
    lights().ResolveTemplateLight();
    EXPECT_EQ(replacement->GetInstanceID(), lights().GetTemplateLightID());
    EXPECT_TRUE(lights().GetActiveLights().IsEmpty());
    EXPECT_TRUE(lights().GetFreeLights().IsEmpty());
    // The test is now the sole holder, and its Release on the next line ends the record's life.
    EXPECT_EQ(1, held->GetRefCount());
    held->Release();

    // A template that resolves to nothing makes no lights this frame.
    lights().light = PPtr<LightComponent>(0);
    // A chosen particle is there, so the missing template is what keeps the list empty.
    AddLitParticle(Vector3f(0, 0, -5));
    Drive();
    EXPECT_EQ(nullptr, lights().GetTemplateLightData());
    EXPECT_TRUE(lights().GetActiveLights().IsEmpty());
}

TEST_F(LightsFixture, CamerasReceiveAtMostMaxLightsThroughTheExtraLightsEvent)
{
    // The gathering walks the manager's active systems, so the system has to be playing.
    system->Play();
    // The update has to be finished before the test writes particles by hand.
    ParticleSystem::FinishUpdate(*system);
    // If nothing were registered for the event, the rows that expect no lights would pass for the
    // wrong reason.
    ASSERT_TRUE(GetEngineEventCallbacks().lightCulling.GetCount() > 0);
    // Thirty lights in front of the camera, at depths from 10 to 39 and spread from -2 to 2
    // sideways.
    for (int k = 0; k < 30; ++k)
        AddLitParticle(Vector3f(float(k % 5) - 2.0f, 0, -10.0f - float(k)));
    // Off-screen and dim records still use up places.
    AddLitParticle(Vector3f(0, 0, 50.0f));
    Drive();
    ASSERT_EQ(31, lights().GetActiveLights().GetCount());

    struct Case
    {
        const char* name;
        int32_t maxLights;
        int32_t templateType;
        int32_t expectedPoints;
    };
    // With a limit of 20 the walk ends among the visible records. With 40 it reaches all 31, and
    // the last one, behind the camera, is culled, which leaves 30.
    const Case cases[] = {
        {"max lights bounds each camera", 20, kLightPoint, 20},
        {"all of them", 40, kLightPoint, 30},
        {"no camera gets one at 0", 0, kLightPoint, 0},
        {"a directional template is never gathered", 40, kLightDirectional, 0},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        lights().maxLights = c.maxLights;
        // The light keeps its id, so a change of type keeps the pool and the records take the new
        // type at the next Drive.
        lightComponent->MakeDataWritable().m_Type = c.templateType;
        lightComponent->RefreshDerivedData();
        Drive();
        EXPECT_EQ(31, lights().GetActiveLights().GetCount()) << "records are made whatever the limit";
        // Goes out of scope at the end of the row, so its references are gone before the next
        // Drive recycles.
        CameraCulling camera;
        camera.Cull();
        EXPECT_EQ(0, camera.jobData.extraSpotCount);
        EXPECT_EQ(c.expectedPoints, camera.jobData.extraPointCount);
        ASSERT_EQ(c.expectedPoints, camera.extras.GetCount());
        for (const VisibleLightEntry& entry : camera.extras.entries)
        {
            EXPECT_EQ(2, entry.lightData->GetRefCount()) << "the module's reference and the camera's";
            EXPECT_EQ(kLightPoint, entry.lightType);
            // The camera looks along -Z, so the particle placed at +50 must not be among these.
            EXPECT_LT(entry.position.z, 0.0f);
        }
    }
    // The first walked record is dimmed to nothing: it is skipped and still counts.
    lightComponent->MakeDataWritable().m_Type = kLightPoint;
    lightComponent->RefreshDerivedData();
    lights().maxLights = 5;
    Drive();
    // Written after Drive, which would set the intensity afresh. Five records are walked and the
    // dim first one is skipped, so four reach the camera.
    lights().GetActiveLights().GetFirst()->m_Intensity = 0.0f;
    CameraCulling camera;
    camera.Cull();
    EXPECT_EQ(4, camera.jobData.extraPointCount);
    // A camera whose mask the template misses gets nothing.
    lightComponent->MakeDataWritable().m_CullingMask = 1u << 3;
    lightComponent->RefreshDerivedData();
    Drive();
    CameraCulling masked;
    // Bit 4 against the template's bit 3: the masks share nothing, and the template answers for
    // all its copies.
    masked.context.cullingMask = 1u << 4;
    masked.Cull();
    EXPECT_EQ(0, masked.jobData.extraPointCount);
}

TEST_F(LightsFixture, RecordsShareTheTemplatesCommandBuffersAndTheLastHolderFreesThem)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemTempAlloc);
    lightComponent->AddCommandBuffer(4, buffer, 64u);
    // One reference is the test's from Create, the other belongs to the light component.
    ASSERT_EQ(2, buffer->GetRefCount());
    AddLitParticle(Vector3f(0, 0, -5));
    AddLitParticle(Vector3f(1, 0, -5));
    Drive();
    // Two records on top of the two references from before.
    EXPECT_EQ(4, buffer->GetRefCount()) << "each record holds one more reference";
    const RenderEventCommandBuffers* templateLists = lightComponent->GetLight()->GetSharedData()->GetCommandBuffers();
    ASSERT_NE(nullptr, templateLists);
    EXPECT_EQ(1, templateLists->GetCount(4)) << "the template keeps its own buffer";
    SharedLightData* held = Active()[0];
    ASSERT_NE(nullptr, held->GetCommandBuffers());
    EXPECT_EQ(1, held->GetCommandBuffers()->GetCount(4));
    held->AddRef();
    lights().ReleaseAllLights();
    // The other record is gone and has let the buffer go: the test, the component and the held
    // record remain.
    EXPECT_EQ(3, buffer->GetRefCount()) << "the held record keeps its buffers";
    // The last reference to the record is dropped away from the main thread, and that thread then
    // frees it together with its hold on the buffer.
    std::thread culling([held] { held->Release(); });
    // The count may be read after the join, since by then the release has finished.
    culling.join();
    EXPECT_EQ(2, buffer->GetRefCount());
    // The template's list holds the last reference and lets it go with the component.
    buffer->Release();
}

// Repeats the overlap of a dropping camera and a recycling module many times, so an error in the
// counting shows as a leaked record, a wrong list or a wrong buffer count.
TEST_F(LightsFixture, RecordsDroppedByACullingThreadWhileTheMainThreadRecycles)
{
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemTempAlloc);
    lightComponent->AddCommandBuffer(2, buffer, 1u);
    for (int k = 0; k < 16; ++k)
        AddLitParticle(Vector3f(float(k % 4), 0, -5.0f - float(k)));
    system->Play();
    ParticleSystem::FinishUpdate(*system);
    constexpr int kIterations = 300;
    for (int iteration = 0; iteration < kIterations; ++iteration)
    {
        Drive();
        // On the heap, so that the thread can end its life and the object never has to move.
        auto camera = std::make_unique<CameraCulling>();
        camera->Cull();
        // All 16 are in view and below the default limit of 20. It holds in each round because the
        // thread was joined, so the Drive above could recycle every earlier record.
        ASSERT_EQ(16, camera->extras.GetCount());
        // The camera's lists go on a culling thread while the main thread goes on updating,
        // recycling, and now and then dropping every record.
        std::thread culling([&camera] { camera.reset(); });
        // Some records may still be held at this moment and some already free. The held ones stay
        // in the active list and others take their place, so the list can be longer than 16 until
        // the next round.
        Drive();
        // Also drops the template reference, which the next Drive takes again. Records still held
        // by the camera are then freed by the thread.
        if (iteration % 7 == 0)
            lights().ReleaseAllLights();
        culling.join();
    }
    // With no camera left, a last update recycles everything and leaves one record for each
    // particle.
    Drive();
    EXPECT_EQ(16, lights().GetActiveLights().GetCount());
    for (const SharedLightData* record : Active())
        EXPECT_EQ(1, record->GetRefCount());
    lights().ReleaseAllLights();
    // The test's reference and the component's, the same two as before any record was made.
    EXPECT_EQ(2, buffer->GetRefCount()) << "every copy let its reference go";
    buffer->Release();
}

TEST(LightsModule, APlayingSystemLightsItsChosenParticlesThroughItsUpdateJobs)
{
    // One worker and several, since the choice and the records are now made by the system's own
    // jobs and must not depend on how these are spread.
    for (int workers : {1, 4})
    {
        SCOPED_TRACE(workers);
        if (GetLightManager() == nullptr)
            CreateLightManager();
        World world(workers);
        LightComponent* light = MakeTemplateLight(world.objects, kLightPoint, 10.0f, 1.0f, ColorRGBAf(1, 1, 1, 1));
        ParticleSystem* system = world.MakeSystem("sparks");
        // A high rate and a life of 100 seconds: many particles are born within ten frames and
        // none of them dies, so the count of chosen ones stays tied to the count of particles.
        system->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 200.0f);
        system->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 100.0f);
        LightsModule& lights = system->GetModules().lights;
        lights.SetEnabled(true);
        lights.randomDistribution = false;
        lights.ratio = 0.5f;
        lights.light = PPtr<LightComponent>(light->GetInstanceID());
        system->Play();
        world.Frames(10);
        const ParticleSystemParticles& particles = system->GetParticles();
        ASSERT_GT(particles.GetParticleCount(), size_t(10));
        // No test code turns the bits on here; the system has to do it because the module is
        // enabled.
        ASSERT_TRUE(particles.usesLightBits);
        int chosen = 0;
        for (size_t i = 0; i < particles.GetParticleCount(); ++i)
            chosen += particles.GetLightBit(i) ? 1 : 0;
        // The carry runs across all spawns, so the chosen number stays within one of half, however
        // the births fall into frames.
        EXPECT_NEAR(double(particles.GetParticleCount()) / 2.0, double(chosen), 1.0);
        EXPECT_EQ(chosen, lights.GetActiveLights().GetCount());
        // The module refers to the component's own shared data, not to a copy of it.
        EXPECT_EQ(light->GetLight()->GetSharedData(), lights.GetTemplateLightData());
        // Stopped and cleared, the records go back to the pool.
        system->Stop(kParticleSystemStopEmittingAndClear);
        EXPECT_TRUE(lights.GetActiveLights().IsEmpty());
        // Stop recycles and does not release, so a system started again finds its records in the
        // pool.
        EXPECT_EQ(chosen, lights.GetFreeLights().GetCount());
    }
}
