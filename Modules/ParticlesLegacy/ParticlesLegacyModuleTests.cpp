// The module's registration and frame hooks, and its generators: the known first words of seed
// 2, one scene-load entry however often the module initialises, the full-list report, and the
// reseed from the scene-load list after the scene-load update has drawn from the old state.
#include "Modules/ParticlesLegacy/LegacyParticlesTestSupport.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Player/PlayerLoop.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <cstring>

using namespace LegacyParticlesTest;

namespace
{
// Does nothing; it only takes up places in a callback list.
void Filler() {}
} // namespace

TEST(LegacyRandom, SeedTwoGivesTheKnownWordsAndFirstDraws)
{
    LegacyRandom random(2);
    EXPECT_EQ(2u, random.x);
    EXPECT_EQ(0xD80F12CBu, random.y);
    EXPECT_EQ(0x768E0D18u, random.z);
    EXPECT_EQ(0x46B50279u, random.w);
    // Copied before the draw, so that Next and NextFloat both start from the seeded state and draw
    // the same word.
    LegacyRandom copy = random;
    // An xorshift step: t = x ^ (x << 11) is 0x1002, and w ^ (w >> 19) ^ t ^ (t >> 8) is
    // 0x46B51ABD. Its low 23 bits are 3480253, and divided by 8388607 that gives the 0.41487854
    // below.
    EXPECT_EQ(0x46B51ABDu, random.Next());
    EXPECT_FLOAT_EQ(0.41487854f, copy.NextFloat());
    // All 23 low bits set give exactly 1.
    EXPECT_EQ(1.0f, float(0x007FFFFFu) * 1.1920930376e-07f);
}

TEST(ParticlesLegacyModule, RegistersItsSixClassesAndThreeCallbacks)
{
    EXPECT_EQ(&RegisterParticlesLegacyModule, GetStaticModuleRegistration(kStaticModuleParticlesLegacy));
    ModuleCallbacks& callbacks = GetModuleCallbacks();
    // The lists are shared by the whole process and may already hold entries, so the test looks
    // for growth by one and not for fixed counts.
    const uint32_t counts[3] = {callbacks.registerInternalCalls.GetCount(), callbacks.initialize.GetCount(), callbacks.cleanup.GetCount()};
    RegisterParticlesLegacyModule();
    for (const TypeRecord* type : {&kTypeRecordParticleAnimator, &kTypeRecordEllipsoidParticleEmitter, &kTypeRecordParticleRenderer,
             &kTypeRecordWorldParticleCollider, &kTypeRecordMeshParticleEmitter, &kTypeRecordParticleEmitter})
        EXPECT_STREQ("ParticlesLegacy", type->module) << type->className;
    EXPECT_EQ(counts[0] + 1, callbacks.registerInternalCalls.GetCount());
    EXPECT_EQ(counts[1] + 1, callbacks.initialize.GetCount());
    EXPECT_EQ(counts[2] + 1, callbacks.cleanup.GetCount());
    // Takes out what this test's registration added, since the lists outlive the test.
    callbacks.registerInternalCalls.Unregister(RegisterParticlesLegacyBindings);
    callbacks.initialize.Unregister(InitializeParticlesLegacyModule);
    callbacks.cleanup.Unregister(CleanupParticlesLegacyModule);

    // Stored type ids make the module's classes.
    EnsureEngineClassesNumbered();
    const TypeRecord* animator = GetTypeRegistry()->FindTypeByPersistentID(12);
    ASSERT_NE(nullptr, animator);
    EXPECT_STREQ("ParticleAnimator", animator->className);
    EXPECT_STREQ("EllipsoidParticleEmitter", GetTypeRegistry()->FindTypeByPersistentID(15)->className);
}

TEST(ParticlesLegacyModule, InitialiseFillsSlot82AndAddsTheSceneLoadUpdateOnce)
{
    FixedCallbackList<>& finishing = GetEngineEventCallbacks().finishingSceneLoad;
    // The slot is global state; it is put back at the end.
    const PlayerLoopFunction saved = PlayerLoopSlot(kPlayerLoopLegacyParticles);
    InitializeParticlesLegacyModule();
    // Counted after the first call, so it makes no difference whether the entry was there before
    // the test.
    const uint32_t count = finishing.GetCount();
    InitializeParticlesLegacyModule();
    EXPECT_EQ(count, finishing.GetCount());
    EXPECT_TRUE(finishing.IsRegistered(UpdateLegacyParticlesAfterSceneLoad));
    EXPECT_EQ(&UpdateLegacyParticlesSlot, PlayerLoopSlot(kPlayerLoopLegacyParticles));
    // The entry has to go before the list is filled: with it still registered, the next initialise
    // would skip Register and report nothing.
    finishing.Unregister(UpdateLegacyParticlesAfterSceneLoad);

    // A full list reports and takes nothing.
    std::vector<int> filled;
    while (finishing.GetCount() < 65)
    {
        finishing.Register(Filler);
        // One element per Filler entry, so that the loop below unregisters exactly as many as were
        // added.
        filled.push_back(0);
    }
    {
        LogTestCapture capture;
        InitializeParticlesLegacyModule();
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Callback registration failed. Increase kMaxCallback."));
    }
    EXPECT_FALSE(finishing.IsRegistered(UpdateLegacyParticlesAfterSceneLoad));
    for (size_t i = 0; i < filled.size(); ++i)
        finishing.Unregister(Filler);
    PlayerLoopSlot(kPlayerLoopLegacyParticles) = saved;
}

class LegacyReseedTest : public Fixture
{
};

TEST_F(LegacyReseedTest, TheSceneLoadListReseedsEveryGeneratorAfterTheUpdateDrewFromTheOldState)
{
    ParticleEmitter::InitializeClass();
    EllipsoidParticleEmitter::InitializeClass();
    ParticleAnimator::InitializeClass();
    InitializeParticlesLegacyModule();
    // Repeated before the count is taken, so the count below already includes this class's reseed
    // and one more call must leave it unchanged.
    ParticleEmitter::InitializeClass();
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().didLoadScene;
    const uint32_t withReseeds = loaded.GetCount();
    ParticleEmitter::InitializeClass();
    EXPECT_EQ(withReseeds, loaded.GetCount()) << "each reseed is added once";

    EllipsoidParticleEmitter* emitter = MakeEmitter("burst");
    emitter->oneShot = true;
    // Equal limits leave the burst no random size: it is exactly the 3 particles checked below.
    emitter->minEmission = emitter->maxEmission = 3.0f;
    Step(0.02);
    // Moves each generator on by one draw, so that none can pass the reseed check merely by still
    // standing at its seed.
    for (LegacyRandom* random : {&GetParticleEmitterRandom(), &GetEllipsoidEmitterRandom(), &GetParticleAnimatorRandom()})
        random->Next();
    // A copy and not a reference, as the generator itself changes in the update.
    const LegacyRandom before = GetEllipsoidEmitterRandom();
    // Completing a load: list 10 (the update draws from the current state), then list 0.
    GetEngineEventCallbacks().finishingSceneLoad.Invoke();
    EXPECT_EQ(3u, emitter->GetParticles().size());
    EXPECT_NE(before.w, GetEllipsoidEmitterRandom().w);
    GetEngineEventCallbacks().didLoadScene.Invoke();
    // Each generator has its own seed. Nothing draws between the reseed and this check, so w must
    // equal that of a freshly seeded generator.
    for (const auto& [random, seed] : {std::pair{&GetParticleEmitterRandom(), 5u}, std::pair{&GetEllipsoidEmitterRandom(), 3u},
             std::pair{&GetParticleAnimatorRandom(), 2u}})
        EXPECT_EQ(LegacyRandom(seed).w, random->w) << seed;

    // The hook and the class callbacks sit in process-wide lists and would otherwise run in later
    // tests.
    GetEngineEventCallbacks().finishingSceneLoad.Unregister(UpdateLegacyParticlesAfterSceneLoad);
    ParticleEmitter::CleanupClass();
    EllipsoidParticleEmitter::CleanupClass();
    ParticleAnimator::CleanupClass();
}
