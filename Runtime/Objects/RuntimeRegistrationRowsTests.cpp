// The runtime registration rows and the static singleton records they use.
#include "Runtime/Objects/RuntimeRegistrationRows.h"

#include "Runtime/Objects/StaticSingleton.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>

TEST(RuntimeRegistrationRows, PositionsFollowRegistrationOrder)
{
    size_t count = GetRuntimeRegistrationRowCount();
    ASSERT_EQ(126u, count);
    for (size_t i = 0; i < count; ++i)
        EXPECT_EQ(int32_t(i + 1), GetRuntimeRegistrationRows()[i].position);
    EXPECT_EQ(nullptr, GetRuntimeRegistrationRow(0));
    EXPECT_EQ(nullptr, GetRuntimeRegistrationRow(127));
}

TEST(RuntimeRegistrationRows, OrderNumbersFixTheStartUpOrder)
{
    std::map<int32_t, int> perOrder;
    for (size_t i = 0; i < GetRuntimeRegistrationRowCount(); ++i)
        ++perOrder[GetRuntimeRegistrationRows()[i].order];
    EXPECT_EQ((std::map<int32_t, int>{{-1000000, 6}, {-2, 2}, {-1, 11}, {0, 99}, {1, 8}}), perOrder);
    struct Case
    {
        int position;
        int32_t order;
        const char* subsystem;
    };
    const Case kCases[] = {
        {3, -1000000, "Core runtime"}, {7, 0, "Object model"}, {8, -1, "Object model"}, {9, 0, "Object model"},
        {10, 0, "Object model"}, {46, 0, "Object model"}, {61, -2, "Scene graph"}, {63, 0, "Core runtime"},
        {84, -1000000, "Scripting runtime"}, {108, 1, "Terrain and trees"}, {126, 0, "Realtime global illumination"},
    };
    for (const Case& entry : kCases)
    {
        const RuntimeRegistrationRow* row = GetRuntimeRegistrationRow(entry.position);
        ASSERT_NE(nullptr, row);
        EXPECT_EQ(entry.order, row->order) << entry.position;
        EXPECT_STREQ(entry.subsystem, row->subsystem) << entry.position;
    }
}

TEST(RuntimeRegistrationRows, DependenciesAreExpressedByOrderNumbers)
{
    // Dispatches before their users, the identifier list before the identifiers, pools after the pool list.
    struct Before
    {
        int first;
        int later;
    };
    const Before kPairs[] = {{61, 30}, {62, 30}, {8, 9}, {26, 27}, {29, 30}, {63, 11}, {63, 106}, {34, 28}, {59, 28}, {56, 55}};
    for (const Before& pair : kPairs)
        EXPECT_LT(GetRuntimeRegistrationRow(pair.first)->order, GetRuntimeRegistrationRow(pair.later)->order)
            << pair.first << " before " << pair.later;
}

namespace
{
    struct Counted
    {
        Counted() { ++s_Live; }
        ~Counted() { --s_Live; }
        int value = 42;
        static inline int s_Live = 0;
    };

    struct RegisteredAtStartUp
    {
        int value = 7;
    };
}

TEST(StaticSingleton, InitialiseCreatesOnceAndCleanupClearsThePointer)
{
    StaticSingletonRecord record = {nullptr, kMemDefault, 16, "Objects", "Counted"};
    StaticSingletonInitialize<Counted>(&record);
    ASSERT_NE(nullptr, record.instance);
    void* first = record.instance;
    StaticSingletonInitialize<Counted>(&record);
    EXPECT_EQ(first, record.instance);
    EXPECT_EQ(1, Counted::s_Live);
    EXPECT_EQ(42, GetStaticSingleton<Counted>(record)->value);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(record.instance) % 16);
    StaticSingletonCleanup<Counted>(&record);
    EXPECT_EQ(nullptr, record.instance);
    EXPECT_EQ(0, Counted::s_Live);
    StaticSingletonCleanup<Counted>(&record);
    EXPECT_EQ(0, Counted::s_Live);
}

static StaticSingletonRecord s_RegisteredRecord = {nullptr, kMemDefault, 16, "Objects", "RegisteredAtStartUp"};
static const uint64_t s_RegisteredId = RegisterStaticSingleton<RegisteredAtStartUp>(s_RegisteredRecord, 0);

TEST(StaticSingleton, RegisteredRecordExistsAfterRuntimeInitialisation)
{
    EXPECT_NE(RuntimeInitializeAndCleanupTable::kInvalidRegistrationId, s_RegisteredId);
    ASSERT_NE(nullptr, s_RegisteredRecord.instance);
    EXPECT_EQ(7, GetStaticSingleton<RegisteredAtStartUp>(s_RegisteredRecord)->value);
}
