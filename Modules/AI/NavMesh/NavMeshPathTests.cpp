// The path record: its fresh state and the rounding of its polygon storage.
#include "Modules/AI/NavMesh/NavMeshPath.h"

#include <gtest/gtest.h>

TEST(NavMeshPath, AFreshPathIsInvalidAndEmpty)
{
    NavMeshPath path;
    EXPECT_EQ(kPathInvalid, path.GetStatus());
    // The literal pins the number behind the name, so renumbering the enum fails here.
    EXPECT_EQ(2, path.GetStatus());
    EXPECT_EQ(0u, path.GetTimeStamp());
    EXPECT_EQ(0, path.GetPolygonCount());
    EXPECT_EQ(0u, path.GetPolygons().capacity());
    EXPECT_EQ(kMemDynamicArray, path.GetPolygons().get_memory_label());
}

TEST(NavMeshPath, ReservePolygonsRoundsUpToBlocksOfThirtyTwo)
{
    struct Case
    {
        int first, second;
        size_t capacity;
    };
    // Requests round up to a multiple of 32, so 33 gives 64. A smaller second request does not
    // shrink the storage (40 then 10 stays 64), 65 after 64 grows it to 96, and zero or negative
    // requests allocate nothing.
    const Case cases[] = {
        {0, 0, 0}, {1, 1, 32}, {32, 32, 32}, {33, 33, 64}, {40, 10, 64}, {-5, -5, 0}, {64, 65, 96},
    };
    for (const Case& c : cases)
    {
        NavMeshPath path;
        path.ReservePolygons(c.first);
        path.ReservePolygons(c.second);
        EXPECT_EQ(c.capacity, path.GetPolygons().capacity()) << c.first << " " << c.second;
        if (c.capacity == 0)
        {
            EXPECT_EQ(nullptr, path.GetPolygons().data()) << "nothing allocated";
        }
    }
}

TEST(NavMeshPath, ReservingCopiesPolygonsHeldInAForeignBuffer)
{
    NavMeshPolyRef foreign[3] = {11, 22, 33};
    NavMeshPath path;
    // The array now refers to the caller's buffer without owning it.
    path.GetPolygons().assign_external(foreign, foreign + 3);
    EXPECT_FALSE(path.GetPolygons().owns_data());
    // Three polygons are already there, yet reserving must still move them into owned storage,
    // with the usual block of 32.
    path.ReservePolygons(3);
    EXPECT_TRUE(path.GetPolygons().owns_data());
    EXPECT_EQ(32u, path.GetPolygons().capacity());
    ASSERT_EQ(3, path.GetPolygonCount());
    EXPECT_EQ(33u, path.GetPolygons()[2]);
    EXPECT_NE(foreign, path.GetPolygons().data());
}
