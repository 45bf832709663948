// The sub-emitters module: the grouped list and the usable count with its placeholder rule, the
// list operations, the stored forms of both versions (entries of version 1 lose the lifetime
// value), and the birth scheduling by the child's start delay and duration on real systems.
#include "Modules/ParticleSystem/SubModule.h"

#include "Modules/ParticleSystem/ParticleSystem.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Modules/ParticleSystem/ParticleTestSupport.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Tools/DataWriter/ParticleModuleStoredForms.h"
#include "Tools/DataWriter/ParticleSheetAndTrailStoredForms.h"

#include <gtest/gtest.h>

#include <vector>

using namespace ParticleTest;

namespace
{
// Checks the sub-emitter list on systems made in a test world, and its stored forms against images
// made by the stored-form helpers. SetEntries writes straight into the list, past the placeholder
// handling of AddSubEmitter, and Grouped runs GetSubEmitters and cuts its arrays to the returned
// count. The birth test runs frames of a parent and a child and looks at whether the child
// received particles.
void SetEntries(SubModule& sub, std::initializer_list<SubEmitterData> entries)
{
    sub.subEmitters.resize_uninitialized(0);
    for (const SubEmitterData& entry : entries)
        sub.subEmitters.push_back(entry);
}

std::vector<ParticleSystem*> Grouped(const SubModule& sub, int (&counts)[3], std::vector<int32_t>* properties = nullptr)
{
    // Sized from the raw list, which bounds the result, with one slot more so that the arrays are
    // not empty for an empty list.
    std::vector<ParticleSystem*> systems(sub.subEmitters.size() + 1, nullptr);
    std::vector<int32_t> props(sub.subEmitters.size() + 1, -1);
    const int n = sub.GetSubEmitters(systems.data(), props.data(), counts[0], counts[1], counts[2]);
    systems.resize(size_t(n));
    props.resize(size_t(n));
    if (properties != nullptr)
        *properties = props;
    return systems;
}
} // namespace

TEST(SubModule, GroupedBirthCollisionDeathWithoutRepeats)
{
    World world;
    ParticleSystem* parent = world.MakeSystem("parent");
    ParticleSystem* a = world.MakeSystem("a");
    ParticleSystem* b = world.MakeSystem("b");
    ParticleSystem* c = world.MakeSystem("c");
    // Its id resolves, but its object is inactive by its own flag, so it tests the filter and not
    // the lookup.
    ParticleSystem* sleeping = world.AddSystem(world.MakeObject("sleeping", nullptr, false));
    SubModule& sub = parent->GetModules().sub;
    // GetSubEmitters returns before looking at the list while the module is off.
    sub.SetEnabled(true);
    const int32_t A = a->GetInstanceID(), B = b->GetInstanceID(), C = c->GetInstanceID();

    // Entered as death, birth, collision with a different property value each, so the result shows
    // both the sorting and that properties stay with their system.
    SetEntries(sub, {{A, kSubEmitterDeath, 1}, {B, kSubEmitterBirth, 2}, {C, kSubEmitterCollision, 4}});
    int counts[3];
    std::vector<int32_t> properties;
    EXPECT_EQ((std::vector<ParticleSystem*>{b, c, a}), Grouped(sub, counts, &properties));
    EXPECT_EQ((std::vector<int32_t>{2, 4, 1}), properties);
    EXPECT_EQ(1, counts[0]);
    EXPECT_EQ(1, counts[1]);
    EXPECT_EQ(1, counts[2]);

    // A repeated pair once, the same system in two kinds twice; an inactive system left out but
    // counted as usable.
    SetEntries(sub, {{A, kSubEmitterBirth, 0}, {A, kSubEmitterBirth, 0}, {A, kSubEmitterDeath, 0}, {sleeping->GetInstanceID(), kSubEmitterBirth, 0}});
    // After the filter and the sort the candidates are A birth, A birth, A death. The second is
    // skipped, birth closes at n = 1 and death at n = 2, giving 2 - 1 - 0 = 1.
    EXPECT_EQ((std::vector<ParticleSystem*>{a, a}), Grouped(sub, counts));
    EXPECT_EQ(1, counts[0]);
    EXPECT_EQ(0, counts[1]);
    EXPECT_EQ(1, counts[2]);
    // With more than one entry the count is the list's size, so the repeat and the inactive system
    // are both in it.
    EXPECT_EQ(4, sub.GetUsableSubEmitterCount());

    sub.SetEnabled(false);
    EXPECT_TRUE(Grouped(sub, counts).empty()) << "a disabled module gives none";
    sub.SetEnabled(true);

    struct Case
    {
        const char* what;
        std::vector<SubEmitterData> entries;
        int usable;
        size_t grouped;
    };
    // The single entries fail to resolve for different reasons: id 0 returns at once, 987654 is
    // looked up and not found. The last row shows that the placeholder rule ends at one entry: two
    // empty ones count as 2 usable but group to 0.
    const Case cases[] = {
        {"empty", {}, 0, 0},
        {"one entry without emitter", {{0, 0, 0}}, 0, 0},
        {"one entry naming nothing", {{987654, 0, 0}}, 0, 0},
        {"two entries without emitters", {{0, 0, 0}, {0, 2, 0}}, 2, 0},
    };
    for (const Case& k : cases)
    {
        // SetEntries takes an initializer_list, which a vector does not convert to, so its steps
        // are repeated here.
        sub.subEmitters.resize_uninitialized(0);
        for (const SubEmitterData& entry : k.entries)
            sub.subEmitters.push_back(entry);
        EXPECT_EQ(k.usable, sub.GetUsableSubEmitterCount()) << k.what;
        EXPECT_EQ(k.grouped, Grouped(sub, counts).size()) << k.what;
    }
}

TEST(SubModule, ListOperations)
{
    World world;
    ParticleSystem* a = world.MakeSystem("a");
    ParticleSystem* b = world.MakeSystem("b");
    // Left disabled: the list operations do not look at the enabled flag.
    SubModule sub(kMemParticles);
    const int32_t A = a->GetInstanceID(), B = b->GetInstanceID();

    SetEntries(sub, {{0, 0, 0}});
    sub.AddSubEmitter(a, kSubEmitterDeath, 3);
    ASSERT_EQ(size_t(1), sub.subEmitters.size()) << "the placeholder is replaced";
    // The list now holds one entry that resolves, so this call appends.
    sub.AddSubEmitter(b, kSubEmitterBirth, 0);
    ASSERT_EQ(size_t(2), sub.subEmitters.size());

    SetEntries(sub, {{0, kSubEmitterBirth, 0}, {A, kSubEmitterBirth, 5}, {B, kSubEmitterDeath, 0}});
    EXPECT_EQ(A, sub.GetSubEmitter(kSubEmitterBirth, 0)) << "entries without an emitter are not counted";
    EXPECT_EQ(0, sub.GetSubEmitter(kSubEmitterBirth, 1));
    sub.SetSubEmitter(kSubEmitterBirth, 0, B);
    // Birth index 0 is list position 1, because position 0 has no emitter and is passed over.
    EXPECT_EQ(B, sub.subEmitters[1].emitter);
    EXPECT_EQ(5, sub.subEmitters[1].properties) << "type and properties stay";
    // There is one death entry, so index 3 is missing. A single entry is appended at the end, and
    // the gap is not filled.
    sub.SetSubEmitter(kSubEmitterDeath, 3, A);
    ASSERT_EQ(size_t(4), sub.subEmitters.size());
    EXPECT_EQ(A, sub.subEmitters[3].emitter);
    EXPECT_EQ(kSubEmitterDeath, sub.subEmitters[3].type);
    EXPECT_EQ(0, sub.subEmitters[3].properties);

    EXPECT_FALSE(sub.InheritsSize());
    // InheritsSize tests the property bits and never the emitter id.
    sub.subEmitters[0].properties = kSubEmitterInheritSize;
    EXPECT_TRUE(sub.InheritsSize()) << "an entry without emitter counts too";
}

TEST(SubModuleStoredForm, BothVersionsAndTheOldEntries)
{
    // References are typed by their class's registered name.
    EnsureEngineClassesNumbered();
    struct Case
    {
        const char* what;
        int version;
        int entryVersion;
        // In the order of the six old fields, so position / 2 is the expected kind: position 3
        // gives collision (1), positions 4 and 5 give death (2).
        std::vector<int32_t> oldFields;
        std::vector<SubEmitterData> expected;
    };
    // The first row expects the placeholder entry and not an empty list. In the last two rows the
    // same stored entry, properties 271, is read as 263 from entry version 1 and as 271 from
    // version 2.
    const Case cases[] = {
        {"version 1 with no field set", 1, 2, {0, 0, 0, 0, 0, 0}, {{0, 0, 0}}},
        {"version 1 with the second death field only", 1, 2, {0, 0, 0, 0, 0, 41}, {{41, kSubEmitterDeath, 0}}},
        {"version 1 in order", 1, 2, {11, 0, 0, 33, 44, 0}, {{11, 0, 0}, {33, 1, 0}, {44, 2, 0}}},
        {"entries of version 1 lose the lifetime value, not bit 1 << 8", 2, 1, {}, {{7, 1, 1 | 2 | 4 | 256}}},
        {"entries of version 2 keep it", 2, 2, {}, {{7, 1, 1 | 2 | 4 | 8 | 256}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        StoredSubModule stored;
        stored.version = c.version;
        stored.entryVersion = c.entryVersion;
        // The expected emitters equal these values, so the reader has to carry them over
        // unchanged.
        for (size_t i = 0; i < c.oldFields.size(); ++i)
            stored.oldFields[i].fileID = c.oldFields[i];
        if (c.version >= 2)
        {
            StoredSubEmitterData entry;
            entry.emitter.fileID = 7;
            entry.type = 1;
            // Holds the four known values and one unrelated bit, so that clearing the wrong bit or
            // too many of them shows.
            entry.properties = 1 | 2 | 4 | 8 | 256;
            stored.subEmitters.push_back(entry);
        }
        SubModule sub(kMemParticles);
        // The conversions of older versions are compiled for the type tree reader alone, so these
        // cases have to go through it.
        ReadForm(sub, MakeParticleStoredForm(stored, false), Reader::kTypeTree, false);
        ASSERT_EQ(c.expected.size(), sub.subEmitters.size());
        for (size_t i = 0; i < c.expected.size(); ++i)
        {
            EXPECT_EQ(c.expected[i].emitter, sub.subEmitters[i].emitter) << i;
            EXPECT_EQ(c.expected[i].type, sub.subEmitters[i].type) << i;
            EXPECT_EQ(c.expected[i].properties, sub.subEmitters[i].properties) << i;
        }
    }

    // The stream form of version 2.
    StoredSubModule stored;
    StoredSubEmitterData entry;
    entry.emitter.fileID = 9;
    entry.type = 2;
    entry.properties = 8;
    stored.subEmitters.push_back(entry);
    SubModule sub(kMemParticles);
    // Neither Transfer converts versions for the stream reader, so it gets the current layout, and
    // the lifetime value 8 must survive.
    ReadForm(sub, MakeParticleStoredForm(stored, false), Reader::kStream, false);
    ASSERT_EQ(size_t(1), sub.subEmitters.size());
    EXPECT_EQ(9, sub.subEmitters[0].emitter);
    EXPECT_EQ(8, sub.subEmitters[0].properties);
    // Writing must give back the bytes that were read, which pins the order of the fields and the
    // alignment.
    EXPECT_EQ(MakeParticleStoredForm(stored, false).bytes, WriteThroughTransfer(sub));
}

TEST(SubModuleBirth, ParentsEmitFromTheChildsDelayWhileItsDurationLasts)
{
    struct Case
    {
        const char* what;
        // In seconds. A delay of 2 s keeps age minus delay negative for the whole 1 s life of a
        // parent, so it never enters the emission window.
        float delay;
        bool looping;
        // Limits the emission when looping is false. With 0.0001 s, a parent older than that no
        // longer emits.
        float duration;
        bool emits;
    };
    // The parents live 1 s; the run covers their whole lives.
    const Case cases[] = {
        {"no delay", 0.0f, true, 5.0f, true},
        {"a delay longer than the parent's life", 2.0f, true, 5.0f, false},
        {"a non-looping child past its duration", 0.0f, false, 0.0001f, false},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        World world;
        ParticleSystem* parent = world.MakeSystem("parent", nullptr, 7);
        ParticleSystem* child = world.MakeSystem("child", nullptr, 8);
        UseOnlyMainModule(*child);
        ParticleSystemModules& modules = parent->GetModules();
        modules.emission.rateOverTime.Reset(kMinMaxCurveScalar, 20.0f);
        modules.initial.startLifetime.Reset(kMinMaxCurveScalar, 1.0f);
        modules.sub.SetEnabled(true);
        modules.sub.AddSubEmitter(child, kSubEmitterBirth, 0);
        // The child's own emission rate is what the birth update reads, so it is set up on the
        // child and not on the parent.
        child->GetModules().emission.SetEnabled(true);
        child->GetModules().emission.rateOverTime.Reset(kMinMaxCurveScalar, 50.0f);
        // The child's particles outlive their parents, so those from early births can still be
        // counted at the end.
        child->GetModules().initial.startLifetime.Reset(kMinMaxCurveScalar, 5.0f);
        child->GetMainState().startDelay.Reset(kMinMaxCurveScalar, c.delay);
        child->GetMainState().looping = c.looping;
        child->GetMainState().lengthInSec = c.duration;
        parent->Play(true);
        world.Frames(30);
        // Without living parents, a child with no particles would prove nothing about the delay or
        // the duration.
        EXPECT_GT(parent->GetParticles().GetParticleCount(), size_t(0));
        EXPECT_EQ(c.emits, child->GetParticles().GetParticleCount() > 0) << child->GetParticles().GetParticleCount();
    }
}
