// The merge of pending entries: sections move once, each entry lands at the end of its section in
// the order noted, and the result equals adding the entries one by one.
#include "Runtime/Shaders/PendingPropertySheet.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
    std::vector<int32_t> Names(const PropertySheet& sheet)
    {
        return std::vector<int32_t>(sheet.GetNames().begin(), sheet.GetNames().end());
    }

    // Takes six numbers: where the five sections begin, then the total entry count.
    void ExpectBounds(const PropertySheet& sheet, std::vector<int32_t> bounds)
    {
        for (int k = 0; k < kPropertyKindCount; ++k)
            EXPECT_EQ(bounds[k], sheet.GetSectionBegin(PropertyKind(k))) << k;
        EXPECT_EQ(bounds[kPropertyKindCount], sheet.GetEntryCount());
    }

    // A sheet with one entry in every section: float 1, vector 2, matrix 3, texture none, buffer 5.
    void FillSections(PropertySheet& sheet)
    {
        // The twelve floats not listed are zero, so one array serves both the vector and the
        // matrix.
        const float v[16] = {1, 2, 3, 4};
        sheet.SetFloat(1, 0.5f);
        sheet.SetVector(2, v);
        sheet.SetMatrix(3, v);
        sheet.SetBuffer(5, 9);
    }
}

TEST(PendingPropertySheet, AnEmptyListLeavesTheSheetAlone)
{
    PendingPropertySheet pending(kMemShader);
    FillSections(pending.sheet);
    // The setters leave the hash alone, so without this call it would still be 0 on both sides of
    // the comparison.
    pending.sheet.UpdateHash();
    const uint32_t hash = pending.sheet.GetHash();
    pending.FlushPending();
    EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 5}), Names(pending.sheet));
    EXPECT_EQ(hash, pending.sheet.GetHash());
}

TEST(PendingPropertySheet, FloatsAloneMoveEveryLaterSectionByTheirNumber)
{
    PendingPropertySheet pending(kMemShader);
    FillSections(pending.sheet);
    const float a = 7, b = 8;
    ASSERT_TRUE(pending.AddPending(kPropertyKindFloat, 10, &a, 1));
    ASSERT_TRUE(pending.AddPending(kPropertyKindFloat, 11, &b, 1));
    EXPECT_TRUE(pending.IsPending(10, kPropertyKindFloat));
    // The kind is part of the match: a name waiting as a float is not waiting as a vector.
    EXPECT_FALSE(pending.IsPending(10, kPropertyKindVector));
    pending.FlushPending();
    EXPECT_TRUE(pending.pending.empty());
    EXPECT_FALSE(pending.IsPending(10, kPropertyKindFloat));
    EXPECT_EQ((std::vector<int32_t>{1, 10, 11, 2, 3, 5}), Names(pending.sheet));
    // The bounds were {0,1,2,3,3,4}; two more floats raise every one but the first by 2.
    ExpectBounds(pending.sheet, {0, 3, 4, 5, 5, 6});
    EXPECT_FLOAT_EQ(7.0f, pending.sheet.GetFloatAt(1));
    EXPECT_FLOAT_EQ(8.0f, pending.sheet.GetFloatAt(2));
    EXPECT_FLOAT_EQ(0.5f, pending.sheet.GetFloatAt(0));
    // The buffer's index went from 3 to 5, but its bytes still sit at offset 84, behind 4 bytes of
    // float, 16 of vector and 64 of matrix.
    EXPECT_EQ(uint32_t(9), *reinterpret_cast<const uint32_t*>(pending.sheet.GetValueAt(5)));
}

TEST(PendingPropertySheet, MixedKindsEndUpAsIfAddedOneByOneInTheirNotedOrder)
{
    PendingPropertySheet pending(kMemShader);
    FillSections(pending.sheet);
    const float m[16] = {1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
    // The second vector is an array of two elements, to show that the element count survives the
    // merge.
    const float v1[4] = {1, 1, 1, 1}, v2[8] = {2, 2, 2, 2, 3, 3, 3, 3};
    const float f = 3;
    ASSERT_TRUE(pending.AddPending(kPropertyKindVector, 21, v1, 1));
    ASSERT_TRUE(pending.AddPending(kPropertyKindMatrix, 30, m, 1));
    ASSERT_TRUE(pending.AddPending(kPropertyKindVector, 20, v2, 2));
    ASSERT_TRUE(pending.AddPending(kPropertyKindFloat, 12, &f, 1));
    // Both calls are refused, one for its kind and one for its count of 0, and leave nothing
    // pending, so the merge below places four entries.
    EXPECT_FALSE(pending.AddPending(kPropertyKindTexture, 40, &f, 1));
    EXPECT_FALSE(pending.AddPending(kPropertyKindFloat, 41, &f, 0));
    pending.FlushPending();

    // Vector 21 stands before 20 because it was noted first; names are not sorted.
    EXPECT_EQ((std::vector<int32_t>{1, 12, 2, 21, 20, 3, 30, 5}), Names(pending.sheet));
    // One float, two vectors and one matrix move the old bounds {0,1,2,3,3,4} by 0, 1, 3, 4, 4 and
    // 4.
    ExpectBounds(pending.sheet, {0, 2, 5, 7, 7, 8});
    float out[4];
    pending.sheet.GetVectorAt(4, out);
    EXPECT_FLOAT_EQ(2.0f, out[0]);
    EXPECT_EQ(2, PropertySheet::GetElementCount(pending.sheet.GetDescriptionAt(4)));
    // Float 13 of the matrix is the 5 in its last row of four, which shows that the description
    // still points at the right bytes.
    EXPECT_FLOAT_EQ(5.0f, reinterpret_cast<const float*>(pending.sheet.GetValueAt(6))[13]);
    EXPECT_EQ(4, pending.sheet.FindEntry(20, kPropertyKindVector));
    EXPECT_EQ(1, pending.sheet.FindEntry(12, kPropertyKindFloat));
}

// The merge moves later sections: the sheet's layout stamp moves with it, and an empty merge keeps it.
TEST(PendingPropertySheet, AMergeMovesTheLayoutStamp)
{
    PendingPropertySheet pending(kMemShader);
    FillSections(pending.sheet);
    const uint64_t before = pending.sheet.GetLayoutStamp();
    pending.FlushPending();
    // FlushPending returns on an empty list before it reaches NoteLayoutChange, so indices found
    // earlier still hold.
    EXPECT_EQ(before, pending.sheet.GetLayoutStamp());
    const float v[4] = {1, 2, 3, 4};
    ASSERT_TRUE(pending.AddPending(kPropertyKindVector, 7, v, 1));
    pending.FlushPending();
    EXPECT_NE(before, pending.sheet.GetLayoutStamp());
}
