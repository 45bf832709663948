// The legacy particles' internal calls against the real latest runtime: the registered names,
// destroyed components and bad arrays answered in the calls' order, and emitters and animators
// driven from scripts with the conversions of angles, colours and clamps.
#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyBindings.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Testing/ModuleScriptingTest.h"
#include "Runtime/Testing/MonoTestRuntime.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

// Checks that what scripts do through the legacy particle calls ends up in the native components.
// Apart from the first test, which reads the name table without starting a script, each test calls
// a managed fixture method through Call and gets back a failure text that is empty on success.
// Where a live component is needed, the test builds it natively, passes its managed wrapper to the
// script, and then reads the native fields directly, so a wrong conversion on the way in cannot be
// hidden by the opposite one on the way out.
KAVRI_MONO_TEST_SCENARIO("MonoBleedingEdge", "libmonobdwgc-2.0.so", "v4.0.30319", true, false, false, false)

namespace
{
class ParticlesLegacyScripting : public ModuleScriptingTest
{
protected:
    ParticlesLegacyScripting()
        : ModuleScriptingTest("KavriEngine.ParticlesLegacyModule.dll", "KavriTestParticlesLegacyFixtures.dll", RegisterParticlesLegacyBindings,
              ParticlesLegacyManagedTypes::Release)
    {
    }
    std::string Call(const char* method, std::initializer_list<void*> arguments)
    {
        // An exception raised in the script comes back as text holding its type and message, so
        // tests expect "" for success and search the text for an expected failure.
        return CallFixtureMethod("KavriTest.ParticlesLegacy", "ParticlesLegacyFixtures", method, arguments);
    }
    // Builds a bare component with no game object around it. The test owns the result and ends it
    // with DeleteObject.
    template<class T>
    T* Make()
    {
        T* object = KAVRI_NEW(T, kMemBaseObject)(kMemBaseObject);
        Object::AssignInstanceID(object);
        return object;
    }
};
} // namespace

TEST(ParticlesLegacyCallTable, NamesTheEmitterCallsFirstThenTheAnimatorsThenTheRenderers)
{
    // The checks below pin both ends of each class's block: 0 to 38 is 39 emitter calls, 39 to 56
    // is 18 animator calls and 57 to 74 is 18 renderer calls, 75 together. Adding or removing a
    // call shifts every later boundary.
    ASSERT_EQ(75u, GetParticlesLegacyCallCount());
    EXPECT_STREQ("KavriEngine.ParticleEmitter::get_emit", kParticlesLegacyCallNames[0]);
    EXPECT_STREQ("KavriEngine.ParticleEmitter::set_enabled", kParticlesLegacyCallNames[38]);
    EXPECT_STREQ("KavriEngine.ParticleAnimator::get_doesAnimateColor", kParticlesLegacyCallNames[39]);
    EXPECT_STREQ("KavriEngine.ParticleAnimator::set_colorAnimation", kParticlesLegacyCallNames[56]);
    EXPECT_STREQ("KavriEngine.ParticleRenderer::get_particleRenderMode", kParticlesLegacyCallNames[57]);
    EXPECT_STREQ("KavriEngine.ParticleRenderer::set_uvTiles", kParticlesLegacyCallNames[74]);
    // The table ends with a null entry that the count leaves out.
    EXPECT_EQ(nullptr, kParticlesLegacyCallNames[75]);
}

TEST_F(ParticlesLegacyScripting, DestroyedSelvesAndBadArraysRaiseInTheCallsOrder)
{
    // Four colours on a destroyed animator raise the length error, which shows that the array is
    // checked before the native object. A null array raises the same exception type as a destroyed
    // object, so those rows compare the text too; a null message means only the type is checked.
    const struct
    {
        const char* method;
        const char* exception;
        const char* message;
    } cases[] = {
        {"ReadDestroyedEmitter", "NullReferenceException", nullptr},
        {"FourColorsOnDestroyedAnimator", "KavriException", " Array needs to contain exactly 5 Colors for colorAnimation."},
        {"NullColorsOnDestroyedAnimator", "NullReferenceException", "(null)"},
        {"NullTilesOnDestroyedRenderer", "NullReferenceException", "(null)"},
        {"ReadDestroyedRenderer", "NullReferenceException", nullptr},
    };
    for (const auto& c : cases)
    {
        const std::string failure = Call(c.method, {});
        EXPECT_NE(std::string::npos, failure.find(c.exception)) << c.method << ": " << failure;
        if (c.message != nullptr)
            EXPECT_NE(std::string::npos, failure.find(c.message)) << c.method << ": " << failure;
    }
}

TEST_F(ParticlesLegacyScripting, ScriptsDriveAnEmitterAndAnAnimator)
{
    EllipsoidParticleEmitter* emitter = Make<EllipsoidParticleEmitter>();
    MonoObject* managedEmitter = GetOrCreateScriptingWrapper(emitter);
    ASSERT_NE(nullptr, managedEmitter);
    EXPECT_EQ("", Call("Drive", {managedEmitter}));
    EXPECT_EQ(0.0f, emitter->minEnergy);
    EXPECT_EQ(-90.0f, emitter->angularVelocity);
    EXPECT_EQ(0.0f, emitter->rndAngularVelocity);
    EXPECT_EQ(Vector3f(1, 2, 3), emitter->worldVelocity);
    // Has to stop the test on failure, because the first particle is read next.
    ASSERT_EQ(1u, emitter->GetParticles().size()) << "Emit(-1) adds nothing";
    // Refers into the emitter's own storage, so it must not be used after the emitter is deleted.
    const LegacyParticle& p = emitter->GetParticles()[0];
    EXPECT_EQ(Vector3f(4, 5, 6), p.position);
    EXPECT_EQ(ColorRGBA32(255, 128, 0, 255), p.color);
    EXPECT_FLOAT_EQ(3.0f, p.energy);
    EXPECT_FLOAT_EQ(3.0f, p.startEnergy);
    // Rotation is held natively in radians: a quarter turn, 90 degrees, is pi / 2.
    EXPECT_FLOAT_EQ(3.14159265f / 2, p.rotation);

    ParticleAnimator* animator = Make<ParticleAnimator>();
    MonoObject* managedAnimator = GetOrCreateScriptingWrapper(animator);
    ASSERT_NE(nullptr, managedAnimator);
    EXPECT_EQ("", Call("Animate", {managedAnimator}));
    EXPECT_EQ(ColorRGBA32(255, 0, 128, 255), animator->colorAnimation[2]);
    EXPECT_EQ(ColorRGBA32(255, 255, 255, 180), animator->colorAnimation[1]);
    EXPECT_TRUE(animator->GetAutodestruct());
    EXPECT_EQ(3.0f, animator->damping) << "scripts store damping unclamped";
    EXPECT_EQ(Vector3f(0, -9.5f, 0), animator->force);

    DeleteObject(emitter);
    DeleteObject(animator);
}

TEST_F(ParticlesLegacyScripting, ParticlesReadWithoutTheParticleClassAreNull)
{
    EllipsoidParticleEmitter* emitter = Make<EllipsoidParticleEmitter>();
    // One live particle makes the null result come from the absent class and not from an empty
    // emitter.
    emitter->EmitParticle(Vector3f(1, 2, 3), Vector3f(0, 0, 0), 1.0f, 1.0f, ColorRGBA32(255, 255, 255, 255), 0.0f, 0.0f);
    MonoObject* managed = GetOrCreateScriptingWrapper(emitter);
    ASSERT_NE(nullptr, managed);
    // The cache as an assembly without the class leaves it.
    ParticlesLegacyManagedTypes& types = const_cast<ParticlesLegacyManagedTypes&>(GetParticlesLegacyManagedTypes());
    // Shows the class was found to begin with, so clearing it really changes the state.
    ASSERT_NE(nullptr, types.particle);
    types.particle = nullptr;
    // A failed expectation does not leave the test, so the rebuild below still runs.
    EXPECT_EQ("", Call("ParticlesWithoutTheClass", {managed}));
    // The cleared entry sits in the shared cache and not in a copy; without the rebuild, later
    // reads of particles would still find no class.
    ParticlesLegacyManagedTypes::Rebuild();
    EXPECT_NE(nullptr, GetParticlesLegacyManagedTypes().particle);
    DeleteObject(emitter);
}

TEST_F(ParticlesLegacyScripting, ScriptsSetARenderersModeScalesAndTiles)
{
    ParticleRenderer* renderer = Make<ParticleRenderer>();
    // Puts the fields at their defaults before the script changes some of them.
    renderer->Reset();
    MonoObject* managed = GetOrCreateScriptingWrapper(renderer);
    ASSERT_NE(nullptr, managed);
    EXPECT_EQ("", Call("Render", {managed}));
    // The render mode is stored as a plain integer in this field.
    EXPECT_EQ(3, renderer->m_StretchParticles);
    EXPECT_EQ(3.0f, renderer->m_LengthScale);
    EXPECT_EQ(-1.0f, renderer->m_MaxParticleSize) << "scripts store the size unclamped";
    EXPECT_EQ(1, renderer->GetUVAnimationXTile());
    EXPECT_EQ(2, renderer->GetUVAnimationYTile());
    EXPECT_EQ(0.0f, renderer->GetUVAnimationCycles());
    // Three frames, where the 1 by 2 tiles above would make two, tell the script's own table from
    // a generated one. The count must hold before index 2 is read.
    ASSERT_EQ(3, renderer->GetUVFrameCount()) << "the script's table replaced the tiles' one";
    EXPECT_EQ(Rectf(0.25f, 0.0f, 0.5f, 1.0f), renderer->GetUVFrames()[2]);
    DeleteObject(renderer);
}
