// Tests of dynamic_array growth, foreign buffers and element lifetime.
#include "Runtime/Containers/DynamicArray.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <cstdint>

// Exercises dynamic_array with plain structs and integers for growth and foreign buffers, and with
// EngineString for element construction and destruction. Capacities are checked exactly, since the
// doubling rule decides when a buffer moves and when a foreign one is left behind.
struct TestVector3 { float x, y, z; };
struct TestBounds { float centre[3]; float extent[3]; };

TEST(DynamicArray, LayoutIsDataLabelSizeCapacity)
{
#if KAVRI_I386_LAYOUT
    static_assert(sizeof(dynamic_array<TestVector3>) == 16);
#endif
    dynamic_array<int> a(kMemTempAlloc);
    EXPECT_EQ(kMemTempAlloc, a.get_memory_label());
    dynamic_array<int> b;
    EXPECT_EQ(kMemDynamicArray, b.get_memory_label());
    EXPECT_EQ(nullptr, b.data());
}

TEST(DynamicArray, GrowthDoublesFromOne)
{
    dynamic_array<uint32_t> a;
    const size_t expected[] = {1, 2, 4, 8, 16};
    for (size_t e : expected)
    {
        a.Grow();
        EXPECT_EQ(e, a.capacity());
    }
    dynamic_array<TestBounds> bounds;
    size_t seen[8];
    for (int i = 0; i < 8; ++i)
    {
        bounds.push_back(TestBounds{{float(i), 0, 0}, {0, 0, 0}});
        seen[i] = bounds.capacity();
    }
    // Capacity changes only when a push finds the array full: the third push takes it from 2 to 4
    // and the fifth from 4 to 8.
    const size_t capacities[] = {1, 2, 4, 4, 8, 8, 8, 8};
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(capacities[i], seen[i]) << i;
    for (int i = 0; i < 8; ++i)
        EXPECT_EQ(float(i), bounds[i].centre[0]);
}

TEST(DynamicArray, ForeignBufferIsCopiedAtFirstGrowthAndLeftUntouched)
{
    TestVector3 foreign[5] = {{1, 0, 0}, {2, 0, 0}, {3, 0, 0}, {4, 0, 0}, {5, 0, 0}};
    dynamic_array<TestVector3> a;
    a.assign_external(foreign, foreign + 5);
    EXPECT_FALSE(a.owns_data());
    EXPECT_EQ(5u, a.capacity());
    EXPECT_EQ(foreign, a.data());

    a.push_back(TestVector3{6, 0, 0});
    EXPECT_TRUE(a.owns_data());
    // The wrapped range has no spare room, so the first push doubles 5 to 10. Storing the plain
    // count also drops the foreign mark, which is why owns_data turns true.
    EXPECT_EQ(10u, a.capacity());
    EXPECT_NE(foreign, a.data());
    ASSERT_EQ(6u, a.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(float(i + 1), a[i].x);
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(float(i + 1), foreign[i].x);
}

TEST(DynamicArray, ForeignBufferWithRoomIsWrittenOnlyWithinCapacity)
{
    // The -1 lies past the capacity of 3 given below and acts as a guard value.
    int foreign[4] = {7, 0, 0, -1};
    dynamic_array<int> a;
    a.assign_external(foreign, 1, 3);
    a.push_back(8);
    a.push_back(9);
    EXPECT_EQ(foreign, a.data());
    // The two earlier pushes filled slots 1 and 2, so this one finds size equal to capacity and
    // moves to a buffer of the array's own.
    a.push_back(10);
    EXPECT_NE(foreign, a.data());
    EXPECT_EQ(-1, foreign[3]);
    a.clear_dealloc();
    EXPECT_EQ(7, foreign[0]);
}

TEST(DynamicArray, PushBackOfOwnElementSurvivesGrowth)
{
    dynamic_array<int> a;
    a.push_back(42);
    // The argument refers into the array itself, and the pushes at sizes 1, 2, 4 and 8 reallocate.
    // Without push_back's early copy they would read from a block that may be gone.
    for (int i = 0; i < 10; ++i)
        a.push_back(a[0]);
    for (int v : a)
        EXPECT_EQ(42, v);
}

TEST(DynamicArray, StringElementsAreCopiedDestroyedAndMovedWithGrowth)
{
    dynamic_array<EngineString> a;
    for (int i = 0; i < 20; ++i)
        a.emplace_back(i % 2 ? "a text long enough to live on the heap" : "short");
    // Removes old elements 1 and 2, so old 3, a long text, becomes element 1 and old 4, a short
    // one, becomes element 2.
    a.erase(a.begin() + 1, a.begin() + 3);
    EXPECT_EQ(18u, a.size());
    EXPECT_EQ(EngineString("short"), a[0]);
    EXPECT_EQ(EngineString("a text long enough to live on the heap"), a[1]);
    dynamic_array<EngineString> copy(a);
    // Destroys the source strings; the copy must still read correctly afterwards, so it cannot
    // share them.
    a.clear();
    EXPECT_EQ(18u, copy.size());
    EXPECT_EQ(EngineString("short"), copy[2]);
}

TEST(DynamicArray, InsertEraseAndResize)
{
    dynamic_array<int> a;
    for (int i = 0; i < 5; ++i)
        a.push_back(i);
    a.insert(a.begin() + 2, 99);
    const int afterInsert[] = {0, 1, 99, 2, 3, 4};
    ASSERT_EQ(6u, a.size());
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(afterInsert[i], a[i]);
    a.erase(a.begin());
    // The first erase leaves 1, 99, 2, 3, 4; this one puts the last element, 4, in place of the 1
    // and breaks the order.
    a.erase_swap_back(a.begin());
    const int afterErase[] = {4, 99, 2, 3};
    ASSERT_EQ(4u, a.size());
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(afterErase[i], a[i]);
    a.resize_initialized(5, 7);
    EXPECT_EQ(7, a[4]);
    a.resize_initialized(1);
    EXPECT_EQ(1u, a.size());
}

TEST(DynamicArray, CopyAssignmentKeepsDestinationLabel)
{
    dynamic_array<int> source;
    source.push_back(1);
    dynamic_array<int> destination(kMemTempAlloc);
    destination = source;
    EXPECT_EQ(kMemTempAlloc, destination.get_memory_label());
    EXPECT_EQ(1, destination[0]);
    dynamic_array<int> moved(kMemTempAlloc);
    // The labels differ and the source owns its block, so the move falls back to copying. Taking
    // the block over would later free it under the wrong label.
    moved = static_cast<dynamic_array<int>&&>(source);
    EXPECT_EQ(kMemTempAlloc, moved.get_memory_label());
    EXPECT_EQ(1, moved[0]);
}
