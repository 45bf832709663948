// The exposed reference table: sorted unique ids, replacement in place, removal, and the found flag.
#include "Runtime/Playables/ExposedReferenceTable.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
// Lists the name ids in table order, so one comparison checks both sorting and uniqueness.
std::vector<int32_t> Ids(const ExposedReferenceTable& table)
{
    std::vector<int32_t> ids;
    for (size_t i = 0; i < table.GetCount(); ++i)
        ids.push_back(table.GetReference(i).nameID);
    return ids;
}

TEST(ExposedReferenceTableTest, KeepsItsIdsSortedAndUnique)
{
    ExposedReferenceTable table;
    // The ids arrive out of order and 40 comes twice, so this covers inserting at the front, in
    // the middle and at the end as well as storing over an existing id.
    for (int32_t id : {40, -7, 12, 40, 3})
        table.SetInstanceID(id, id * 10);
    EXPECT_EQ((std::vector<int32_t>{-7, 3, 12, 40}), Ids(table));
    table.SetInstanceID(12, 99);
    EXPECT_EQ(4u, table.GetCount()) << "an existing id is replaced, not added";
    // In sorted order 12 is at index 2, after -7 and 3. Its first value was 120.
    EXPECT_EQ(99, table.GetReference(2).instanceID);
    table.Clear(5);
    EXPECT_EQ(4u, table.GetCount()) << "clearing an absent id does nothing";
    table.Clear(3);
    EXPECT_EQ((std::vector<int32_t>{-7, 12, 40}), Ids(table));
}

TEST(ExposedReferenceTableTest, GetTellsAbsentFromEmptyEntries)
{
    ExposedReferenceTable table;
    // Starting from true proves that Get writes the flag for an absent id instead of leaving it
    // alone.
    bool found = true;
    EXPECT_EQ(nullptr, table.Get(8, found));
    EXPECT_FALSE(found);
    table.Set(8, nullptr);
    EXPECT_EQ(nullptr, table.Get(8, found));
    EXPECT_TRUE(found) << "present with instance id 0";
    EXPECT_EQ(0, table.GetReference(0).instanceID);
    // An id whose object is gone is found and answers null.
    table.SetInstanceID(9, 123456789);
    EXPECT_EQ(nullptr, table.Get(9, found));
    EXPECT_TRUE(found);
}
}
