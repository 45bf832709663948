// Renderer update records from the create callbacks and the in-place initialiser.
#include "Runtime/Graphics/RendererUpdateData.h"
#include "Runtime/Graphics/SceneRendererTable.h"

#include "Runtime/Math/AABB.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace
{
    // The table stays incomplete here: the installed accessor reads a stand-in through its address.
    struct FakeSceneRendererTable
    {
        AABB bounds[4];
        // Only the address passes through the table type. FakeBounds casts it back before anything
        // is read, so no member of the real table may be used on this reference.
        const SceneRendererTable& AsTable() const { return *reinterpret_cast<const SceneRendererTable*>(this); }
    };

    // Undoes the cast made by AsTable; the const_cast drops the const that the table reference
    // added.
    AABB* FakeBounds(const SceneRendererTable& table)
    {
        return const_cast<AABB*>(reinterpret_cast<const FakeSceneRendererTable*>(&table)->bounds);
    }

    class RendererUpdateDataTest : public ::testing::Test
    {
    protected:
        void SetUp() override { SetSceneRendererBoundsAccessor(FakeBounds); }
        // The accessor is a single static shared by the whole program, so the real one has to be
        // back before other tests use the table.
        void TearDown() override { SetSceneRendererBoundsAccessor(GetSceneRendererTableBounds); }
    };
}

TEST_F(RendererUpdateDataTest, CreatedAndInitialisedRecordsAreEqual)
{
    FakeSceneRendererTable fake{};
    const SceneRendererTable& table = fake.AsTable();
    RendererUpdateData* created = CreateRendererUpdateData(table, kMemTempAlloc);
    // A null renderer works because this callback does not look at it.
    RendererUpdateData* createdFor = CreateRendererUpdateDataFor(table, nullptr, kMemTempAlloc);
    ASSERT_NE(created, nullptr);
    ASSERT_NE(createdFor, nullptr);
    // Starts from values that differ from the expected ones, so a field left unwritten would show.
    RendererUpdateData inPlace = {nullptr, 7};
    InitRendererUpdateData(&inPlace, table);

    EXPECT_EQ(created->boundsArray, fake.bounds);
    EXPECT_EQ(created->updateStamp, -1);
    EXPECT_EQ(createdFor->boundsArray, inPlace.boundsArray);
    EXPECT_EQ(createdFor->updateStamp, inPlace.updateStamp);
    EXPECT_EQ(created->boundsArray, inPlace.boundsArray);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(created) % 16u, 0u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(createdFor) % 16u, 0u);

    DestroyRendererUpdateData(created, kMemTempAlloc);
    DestroyRendererUpdateData(createdFor, kMemTempAlloc);
}

TEST_F(RendererUpdateDataTest, RecordIsTwoWords)
{
    // With 64-bit pointers this is 8 + 4 bytes and 4 of tail padding, 16 in all; with 32-bit
    // pointers it is 4 + 4.
    EXPECT_EQ(sizeof(RendererUpdateData), 2 * sizeof(void*));
    EXPECT_EQ(offsetof(RendererUpdateData, updateStamp), sizeof(void*));
}
