// Manager table: slot classes after initialisation and clearing of a destroyed manager's slot.
#include "Runtime/Objects/ManagerTable.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Objects/GameManager.h"

#include <gtest/gtest.h>

// Registration has to come before the table is initialised, since slots find their records by
// class name. A few slots are then pinned to records by address, and a second pass covers the
// whole table.
TEST(ManagerTable, SlotsResolveToTheirClassRecordsAfterInitialisation)
{
    ASSERT_NE(nullptr, GetTypeRegistry());
    RegisterCoreClasses();
    InitializeManagerTypeTable();
    const ManagerContext& table = GetManagerTable();
    struct Case
    {
        int slot;
        const TypeRecord* type;
    };
    // Pairs written out by hand catch a name list that is shifted against the enum, which the name
    // comparison below could not notice.
    const Case kCases[] = {
        {kManagerPlayerSettings, &kTypeRecordPlayerSettings}, {kManagerTimeManager, &kTypeRecordTimeManager},
        {kManagerDelayedCallManager, &kTypeRecordDelayedCallManager}, {kManagerAnalyticsManager, &kTypeRecordKavriAnalyticsManager},
        {kManagerPerformanceReportingManager, &kTypeRecordPerformanceReportingManager},
        {kManagerOcclusionCullingSettings, &kTypeRecordOcclusionCullingSettings}, {kManagerNavMeshSettings, &kTypeRecordNavMeshSettings},
    };
    for (const Case& entry : kCases)
        EXPECT_EQ(entry.type, table.types[entry.slot]) << GetManagerSlotClassName(entry.slot);
    for (int slot = 0; slot < ManagerContext::kManagerCount; ++slot)
    {
        ASSERT_NE(nullptr, table.types[slot]) << slot;
        EXPECT_STREQ(GetManagerSlotClassName(slot), table.types[slot]->className);
        // Slots 0..23 must derive directly from GlobalGameManager and the scene slots 24..27 must
        // not, so a slot on the wrong side of the boundary fails.
        bool global = slot < ManagerContext::kGlobalManagerCount;
        EXPECT_EQ(global, table.types[slot]->base == &kTypeRecordGlobalGameManager) << slot;
    }
}

// One object is put into two slots to show that deletion clears each slot that refers to it, not
// just the first one found.
TEST(ManagerTable, DestroyedManagerLeavesItsSlotEmpty)
{
    GlobalGameManager* manager = KAVRI_NEW(GlobalGameManager, kMemManager)(kMemManager);
    Object::AssignInstanceID(manager);
    SetManagerByIndex(kManagerTagManager, manager);
    SetManagerByIndex(kManagerBuildSettings, manager);
    EXPECT_TRUE(ManagerExists(kManagerTagManager));
    EXPECT_EQ(manager, GetManagerByIndex(kManagerBuildSettings));
    DeleteObject(manager);
    EXPECT_EQ(nullptr, GetManagerByIndex(kManagerTagManager));
    EXPECT_EQ(nullptr, GetManagerByIndexOrNull(kManagerBuildSettings));
}

// Uses the values directly beyond both ends, -1 and 28, as well as a distant one.
TEST(ManagerTable, SlotsOutsideTheTableReadEmptyAndAreNotWritten)
{
    // Lives on the stack and serves only as a non-null pointer; a slot that kept it would dangle
    // after the test.
    GlobalGameManager manager(kMemManager);
    const int kOutside[] = {-1, 28, 1000};
    for (int slot : kOutside)
    {
        SetManagerByIndex(slot, &manager);
        EXPECT_EQ(nullptr, GetManagerByIndex(slot)) << slot;
        EXPECT_FALSE(ManagerExists(slot)) << slot;
        EXPECT_EQ(nullptr, GetManagerSlotClassName(slot));
    }
}
