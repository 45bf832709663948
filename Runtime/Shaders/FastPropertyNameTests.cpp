// The property name registry: built-in tagged ids and their tables, ordinary ids in registration
// order, the name hash, registrations queued before the registry exists, and many threads.
#include "Runtime/Shaders/FastPropertyName.h"

#include "Runtime/Shaders/BuiltinShaderParamNames.h"

#include <gtest/gtest.h>

#include <map>
#include <random>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Made by static initialisation, before the registry exists: queued, -1 until the replay.
    FastPropertyName s_EarlyFirst("_EarlyStaticFirst");
    // Read right after the handle's constructor, since statics of one file initialise in
    // declaration order; the replay later overwrites the handle's own index.
    const int32_t s_EarlyFirstAtStaticTime = s_EarlyFirst.index;
    FastPropertyName s_EarlySecond("_EarlyStaticSecond");
    const int32_t s_EarlySecondAtStaticTime = s_EarlySecond.index;
    FastPropertyName s_EarlyBuiltin("_Time");
    bool s_RegistryWasRebuilt = false;

    // Gives a test a registry holding just "" as id 0, so its first new ordinary name gets id 1.
    // The early static handles are not queued again and keep their old numbers.
    struct FreshPropertyNames
    {
        FreshPropertyNames()
        {
            s_RegistryWasRebuilt = true;
            CleanupShaderPropertyNames();
            InitializeShaderPropertyNames();
        }
    };

    // Unsigned, because matrix and texture ids have the top bit set and are negative as int32_t.
    uint32_t Id(const char* name) { return uint32_t(PropertyNameToID(name)); }
}

// Relies on the registry having been started before the tests run, and so does not use
// FreshPropertyNames.
TEST(FastPropertyName, HandlesMadeByStaticInitialisersResolveWhenTheRegistryStarts)
{
    if (s_RegistryWasRebuilt)
        GTEST_SKIP() << "another test rebuilt the registry in this process";
    EXPECT_EQ(-1, s_EarlyFirstAtStaticTime);
    EXPECT_EQ(-1, s_EarlySecondAtStaticTime);
    // Replayed in static-initialisation order after "" took id 0; handles of other files linked
    // into this program may come first, so only the order within this file is known.
    EXPECT_GE(s_EarlyFirst.index, 1);
    // The two names sit next to each other in the queue and both are ordinary, so the replay gives
    // them consecutive ids.
    EXPECT_EQ(s_EarlyFirst.index + 1, s_EarlySecond.index);
    EXPECT_STREQ("_EarlyStaticFirst", s_EarlyFirst.GetName());
    EXPECT_EQ(0x4000004Au, uint32_t(s_EarlyBuiltin.index));
    EXPECT_EQ(s_EarlyFirst.index, PropertyNameToID("_EarlyStaticFirst"));
}

TEST(FastPropertyName, BuiltinNamesCarryTheirTaggedIds)
{
    FreshPropertyNames fresh;
    struct Case
    {
        const char* name;
        uint32_t id;
        uint16_t count;
    };
    // Some rows give two names for one id, such as kavri_LightColor and kavri_LightColor0. The
    // count is the expected array size for vectors and matrices; texture rows hold 0, which is not
    // compared.
    const Case kCases[] = {
        {"_Time", 0x4000004A, 1},
        {"kavri_MatrixV", 0x80000001, 1},
        {"white", 0xC0000000, 0},
        {"kavri_ProbeVolumeSH", 0xC0000016, 0},
        {"glstate_light1_position", 0x40000009, 1},
        {"kavri_LightPosition1", 0x40000009, 1},
        {"kavri_World2Shadow2", 0x80000008, 1},
        {"kavri_LightColor", 0x40000000, 8},
        {"kavri_LightColor0", 0x40000000, 8},
        {"kavri_LightColor1", 0x40000001, 1},
        {"kavri_CameraWorldClipPlanes", 0x40000058, 6},
        {"kavri_WorldToShadow", 0x80000006, 4},
        {"kavri_WorldToShadow0", 0x80000006, 4},
        {"_LightMatrix0", 0x8000000F, 1},
        {"kavri_MotionVectorsParams", 0x40000074, 1},
        {"kavri_MatrixNonJitteredVP", 0x80000015, 1},
    };
    for (const Case& c : kCases)
    {
        FastPropertyName handle(c.name);
        EXPECT_EQ(c.id, uint32_t(handle.index)) << c.name;
        EXPECT_TRUE(handle.IsBuiltin()) << c.name;
        // Asked twice: the second answer comes from the map.
        EXPECT_EQ(c.id, Id(c.name)) << c.name;
        if (handle.IsBuiltinVector())
            EXPECT_EQ(c.count, GetBuiltinVectorParamArraySize(handle.BuiltinIndex())) << c.name;
        else if (handle.IsBuiltinMatrix())
            EXPECT_EQ(c.count, GetBuiltinMatrixParamArraySize(handle.BuiltinIndex())) << c.name;
    }
    // Built-in names enter the map but take no ordinary id, so "" is still the only one counted.
    EXPECT_EQ(1, GetShaderNameCount());
    EXPECT_EQ(uint32_t(kBuiltinVectorTag | kShaderVecTime), Id("_Time"));
    EXPECT_EQ(uint32_t(kBuiltinTextureTag | kShaderTexProbeVolumeSH), Id("kavri_ProbeVolumeSH"));
}

TEST(FastPropertyName, NamesOfIdsComeFromTheTablesOrTheList)
{
    FreshPropertyNames fresh;
    struct Case
    {
        uint32_t id;
        const char* name;
    };
    // Ids with a tag but an index outside its table, such as 0x40000075, give the placeholder, and
    // so do untagged ids not handed out: 1 is unknown here because only "" is registered.
    const Case kCases[] = {
        {0xFFFFFFFF, "<noninit>"},
        {0, ""},
        {0x40000000, "kavri_LightColor0"},
        {0x40000009, "kavri_LightPosition1"},
        {0x40000075, "<noninit>"},
        {0x80000006, "kavri_WorldToShadow0"},
        {0x80000016, "<noninit>"},
        {0xC0000004, "grey"},
        {0xC0000017, "<noninit>"},
        {1, "<noninit>"},
        {0x3FFFFFFF, "<noninit>"},
    };
    for (const Case& c : kCases)
    {
        FastPropertyName handle;
        handle.index = int32_t(c.id);
        EXPECT_STREQ(c.name, handle.GetName()) << std::hex << c.id;
    }
    EXPECT_EQ(-1, PropertyNameToID("<noninit>"));
    EXPECT_EQ(0, PropertyNameToID(""));
    EXPECT_EQ(1, PropertyNameToID("_Color"));
    EXPECT_EQ(2, PropertyNameToID("_MainTex"));
    EXPECT_EQ(1, PropertyNameToID("_Color"));
    EXPECT_EQ(3, GetShaderNameCount());
    FastPropertyName color("_Color");
    EXPECT_STREQ("_Color", color.GetName());
    EXPECT_FALSE(color.IsBuiltin());
}

TEST(FastPropertyName, MatrixSlotsAndOrdinaryObjectMatrices)
{
    FreshPropertyNames fresh;
    struct Case
    {
        const char* name;
        int slot;
    };
    // A slot of -1 marks a name the lookup must refuse. Two names may share a slot, as
    // kavri_ObjectToWorld and _Object2World do with 0.
    const Case kCases[] = {
        {"kavri_ObjectToWorld", 0}, {"kavri_WorldToObject", 1}, {"kavri_MatrixV", 2}, {"kavri_MatrixInvV", 3},
        {"glstate_matrix_projection", 4}, {"kavri_MatrixVP", 5}, {"_Object2World", 0}, {"_World2Object", 1},
        {"kavri_MatrixP", -1}, {"", -1},
    };
    for (const Case& c : kCases)
    {
        // A value no slot has, so the check below shows that a refused name leaves the output
        // untouched.
        int slot = -7;
        EXPECT_EQ(c.slot >= 0, GetBuiltinMatrixSlot(c.name, &slot)) << c.name;
        EXPECT_EQ(c.slot >= 0 ? c.slot : -7, slot) << c.name;
    }
    EXPECT_FALSE(GetBuiltinMatrixParamIndex("kavri_ObjectToWorld", nullptr));
    // Having a matrix slot does not make a name a built-in parameter, so this one is registered as
    // an ordinary name.
    EXPECT_EQ(1, PropertyNameToID("kavri_ObjectToWorld"));
    EXPECT_TRUE(GetBuiltinTextureParamIndex("bump", nullptr));
    EXPECT_FALSE(GetBuiltinTextureParamIndex("Bump", nullptr));
}

TEST(FastPropertyName, HashIsTheMaskedCrcAndFindsRegisteredNames)
{
    FreshPropertyNames fresh;
    // The CRC-32 of "abc" is 0x352441C2; the mask clears the top four bits.
    EXPECT_EQ(0x052441C2u, ComputePropertyNameHash("abc"));
    EXPECT_EQ(0u, ComputePropertyNameHash(""));
    int32_t id = 5;
    FindPropertyNameByHash(&id, ComputePropertyNameHash("_NotYetRegistered"));
    EXPECT_EQ(-1, id);
    int32_t registered = PropertyNameToID("_NotYetRegistered");
    FindPropertyNameByHash(&id, ComputePropertyNameHash("_NotYetRegistered"));
    EXPECT_EQ(registered, id);
    // The search walks only names already in the map, so the built-in one has to be looked up by
    // name first.
    PropertyNameToID("_Time");
    FindPropertyNameByHash(&id, ComputePropertyNameHash("_Time"));
    EXPECT_EQ(int32_t(0x4000004A), id);
}

TEST(FastPropertyName, RegistrationsBeforeTheRegistryQueueBeyondTheirFixedRoom)
{
    FreshPropertyNames fresh;
    CleanupShaderPropertyNames();
    // More early handles than the fixed room of 500: the queue grows.
    const int kHandles = 1300;
    // Sized once and not resized afterwards, because the queue stores the address of each handle
    // and the replay writes through it.
    std::vector<FastPropertyName> handles(kHandles);
    for (int i = 0; i < kHandles; ++i)
    {
        // A name built in a buffer that is gone before the replay: the queue keeps its own copy.
        std::string name = "_Queued" + std::to_string(i);
        handles[i].InitFromName(name.c_str());
        EXPECT_EQ(-1, handles[i].index);
    }
    InitializeShaderPropertyNames();
    // Of the 1300 entries 500 use the fixed room and 800 spill, growing the block from 64 to 1024.
    // Ids are i + 1 because "" is registered before the replay.
    for (int i = 0; i < kHandles; ++i)
        ASSERT_EQ(i + 1, handles[i].index) << i;
    EXPECT_STREQ("_Queued1299", handles[1299].GetName());
    EXPECT_EQ(kHandles + 1, GetShaderNameCount());
}

TEST(FastPropertyName, EightThreadsOfRandomNamesGetDenseIdsOnePerName)
{
    FreshPropertyNames fresh;
    // 8000 picks from 3000 names make threads often ask for the same name, which exercises both
    // the lookup and the race to insert.
    const int kThreads = 8, kPerThread = 1000, kPool = 3000;
    std::vector<std::vector<std::pair<int, int32_t>>> seen(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            std::mt19937 random(1234u + unsigned(t));
            std::uniform_int_distribution<int> pick(0, kPool - 1);
            for (int i = 0; i < kPerThread; ++i)
            {
                int name = pick(random);
                FastPropertyName handle(("_Random" + std::to_string(name)).c_str());
                // Each thread appends only to its own vector, and the outer one is not resized
                // while they run, so no lock is needed.
                seen[t].emplace_back(name, handle.index);
                // Readers meet writers: names of ids handed out so far resolve.
                if (handle.index > 0)
                    EXPECT_EQ("_Random" + std::to_string(name), handle.GetName());
            }
        });
    for (std::thread& thread : threads)
        thread.join();
    std::map<int, int32_t> idOfName;
    std::set<int32_t> ids;
    for (const auto& perThread : seen)
        for (const auto& entry : perThread)
        {
            // The first id seen for a name is kept, and every later sighting in any thread must
            // match it.
            auto inserted = idOfName.emplace(entry.first, entry.second);
            EXPECT_EQ(inserted.first->second, entry.second) << entry.first;
            ids.insert(entry.second);
        }
    // As many ids as names means no two names share one. Distinct ids with smallest 1 and largest
    // equal to their number leave no gaps.
    EXPECT_EQ(idOfName.size(), ids.size());
    EXPECT_EQ(1, *ids.begin());
    EXPECT_EQ(int32_t(ids.size()), *ids.rbegin());
    EXPECT_EQ(int32_t(ids.size()) + 1, GetShaderNameCount());
}
