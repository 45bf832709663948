// Tests of value array constants, value arrays, masks and weights against a poisoning allocator:
// layouts and initial values, lookups, copies (never past either array) and mask operations.
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <vector>

namespace
{
    // Views a block as bytes so that the layout checks can add byte offsets such as 48 or 104 to
    // its start, whatever the type of the group found there.
    const uint8_t* Bytes(const void* pointer)
    {
        return static_cast<const uint8_t*>(pointer);
    }

    // Compares exactly, without a tolerance: the tests store or copy these values and compute
    // nothing. One check per component lets a failure name the component that differs.
    void ExpectFloat4(const float4& expected, const float4& actual)
    {
        EXPECT_EQ(expected.x, actual.x);
        EXPECT_EQ(expected.y, actual.y);
        EXPECT_EQ(expected.z, actual.z);
        EXPECT_EQ(expected.w, actual.w);
    }

    // A constant of the given types with ids 100 + k.
    ValueArrayConstant* MakeConstant(const std::vector<uint32_t>& types, PoisoningAllocator& allocator)
    {
        // The constant is the caller's to release. It is used below without a null check, so the
        // allocator must still be able to allocate when this helper runs.
        ValueArrayConstant* constant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
        for (uint32_t k = 0; k < constant->m_ValueCount; ++k)
            constant->m_ValueArray[k].m_ID = 100 + k;
        return constant;
    }
}

TEST(ValueArray, EveryTypeGivesOneBlockWithItsInitialValues)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt, kValueTypeBool}, allocator);
    // MakeConstant has already left records in the history, so the size is noted here to count
    // what AllocateValueArray adds by itself.
    const size_t before = allocator.GetHistory().size();
    ValueArray* values = AllocateValueArray(*constant, allocator);
    ASSERT_NE(nullptr, values);
    // Header and groups share one block, so exactly one record is added. This is an ASSERT because
    // the checks on back() below mean nothing if that record is missing.
    ASSERT_EQ(before + 1, allocator.GetHistory().size());
    // 48 bytes of header, three groups of 16, then 4 for the float, 4 for the int and 1 for the
    // bool make 105. The size is not rounded up after the bool.
    EXPECT_EQ(105u, allocator.GetHistory().back().size);
    EXPECT_EQ(64u, allocator.GetHistory().back().alignment);
    EXPECT_EQ(105u, GetValueArraySize(*constant));

    // The groups follow the header in order, each right after the one before.
    const uint8_t* block = Bytes(values);
    // The widest elements come first, which is why no padding is needed: 48, 64 and 80 are
    // multiples of 16, and 96 and 100 are multiples of 4.
    EXPECT_EQ(block + 48, Bytes(values->m_PositionValues.Get()));
    EXPECT_EQ(block + 64, Bytes(values->m_QuaternionValues.Get()));
    EXPECT_EQ(block + 80, Bytes(values->m_ScaleValues.Get()));
    EXPECT_EQ(block + 96, Bytes(values->m_FloatValues.Get()));
    EXPECT_EQ(block + 100, Bytes(values->m_IntValues.Get()));
    EXPECT_EQ(block + 104, Bytes(values->m_BoolValues.Get()));
    ExpectFloat4(float4{0, 0, 0, 0}, values->m_PositionValues[0]);
    // The initial values differ by group: a quaternion starts as the identity with w 1, and a
    // scale starts as 1 in its fourth component as well.
    ExpectFloat4(float4{0, 0, 0, 1}, values->m_QuaternionValues[0]);
    ExpectFloat4(float4{1, 1, 1, 1}, values->m_ScaleValues[0]);
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
    EXPECT_EQ(0, values->m_IntValues[0]);
    // Byte 104 is the last of the 105. Reading it raw checks the stored zero itself, not a bool
    // made from it.
    EXPECT_EQ(0, block[104]);
    FreeValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
}

TEST(ValueArray, AnEmptyConstantGivesAHeaderOnly)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = CreateValueArrayConstant(nullptr, 0, allocator);
    ASSERT_NE(nullptr, constant);
    EXPECT_EQ(0u, constant->m_ValueCount);
    EXPECT_TRUE(constant->m_ValueArray.IsNull());
    ValueArray* values = AllocateValueArray(*constant, allocator);
    // With no entries the block is the 48-byte header alone.
    EXPECT_EQ(48u, allocator.GetHistory().back().size);
    // The counts have to be written even when there is nothing to count, because the allocator
    // does not hand out zeroed memory.
    const uint32_t counts[6] = {values->m_PositionCount, values->m_QuaternionCount, values->m_ScaleCount, values->m_FloatCount, values->m_IntCount, values->m_BoolCount};
    for (uint32_t count : counts)
        EXPECT_EQ(0u, count);
    EXPECT_TRUE(values->m_PositionValues.IsNull() && values->m_QuaternionValues.IsNull() && values->m_ScaleValues.IsNull());
    EXPECT_TRUE(values->m_FloatValues.IsNull() && values->m_IntValues.IsNull() && values->m_BoolValues.IsNull());
    // Masks and weights of nothing have no data block and null offsets.
    ValueArrayMask* mask = AllocateValueArrayMask(*constant, allocator);
    // The null offset also has to be accepted by DestroyValueArrayMask below, and the live count
    // at the end shows that nothing is left over.
    EXPECT_TRUE(mask->m_PositionValues.IsNull());
    DestroyValueArrayMask(mask, allocator);
    FreeValueArray(values, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
}

TEST(ValueArray, GroupIndicesRunPerGroupWithBoolsAndTriggersTogether)
{
    // One row holds the types in entry order, the m_Index expected for the entry at the same
    // position, and the expected m_BoolCount of the value array.
    struct Case
    {
        std::vector<uint32_t> types;
        std::vector<uint32_t> indices;
        uint32_t bools;
    };
    // In the first row bool, trigger and bool draw on one counter and get 0, 1, 2. In the second
    // the floats get 0 and 1, while the int and the trigger each start their own group at 0.
    const Case cases[] = {
        {{kValueTypeBool, kValueTypeTrigger, kValueTypeBool}, {0, 1, 2}, 3},
        {{kValueTypeFloat, kValueTypeInt, kValueTypeFloat, kValueTypeTrigger}, {0, 0, 1, 0}, 1},
        // Codes without a group keep index 0 and count nowhere.
        {{kValueTypeFloat, 2, kValueTypeUnset, kValueTypeFloat}, {0, 0, 0, 1}, 0},
    };
    for (const Case& c : cases)
    {
        PoisoningAllocator allocator;
        ValueArrayConstant* constant = MakeConstant(c.types, allocator);
        // An ASSERT, because the loop below indexes the entry array up to the size of the case's
        // type list.
        ASSERT_EQ(c.types.size(), constant->m_ValueCount);
        for (size_t k = 0; k < c.types.size(); ++k)
        {
            EXPECT_EQ(c.types[k], constant->m_ValueArray[k].m_Type);
            EXPECT_EQ(c.indices[k], constant->m_ValueArray[k].m_Index) << k;
        }
        ValueArray* values = AllocateValueArray(*constant, allocator);
        EXPECT_EQ(c.bools, values->m_BoolCount);
    }
}

TEST(ValueArray, UniformAndCopiedConstants)
{
    PoisoningAllocator allocator;
    // Three entries of one type fall into one group, so their indices run 0, 1, 2. Their ids stay
    // 0 until someone sets them.
    ValueArrayConstant* uniform = CreateUniformValueArrayConstant(kValueTypeQuaternion, 3, allocator);
    for (uint32_t k = 0; k < 3; ++k)
    {
        EXPECT_EQ(0u, uniform->m_ValueArray[k].m_ID);
        EXPECT_EQ(uint32_t(kValueTypeQuaternion), uniform->m_ValueArray[k].m_Type);
        EXPECT_EQ(k, uniform->m_ValueArray[k].m_Index);
    }
    // Changing an id in the source first tells a true copy from a constant freshly built from the
    // same types, whose id would be 0.
    uniform->m_ValueArray[2].m_ID = 77;
    ValueArrayConstant* copy = CopyValueArrayConstant(*uniform, 3, allocator);
    EXPECT_EQ(3u, copy->m_ValueCount);
    EXPECT_EQ(77u, copy->m_ValueArray[2].m_ID);
    // The copy owns its own entry array. Sharing the source's array would release it twice when
    // both constants are destroyed below.
    EXPECT_NE(uniform->m_ValueArray.Get(), copy->m_ValueArray.Get());
    // Asking for more entries than the source holds copies what it holds.
    ValueArrayConstant* clamped = CopyValueArrayConstant(*uniform, 10, allocator);
    // The request for 10 is cut to the 3 entries that the source holds, and the count reports the
    // cut number.
    EXPECT_EQ(3u, clamped->m_ValueCount);
    DestroyValueArrayConstant(clamped, allocator);
    DestroyValueArrayConstant(copy, allocator);
    DestroyValueArrayConstant(uniform, allocator);
    // Destroying null has to be accepted and must leave the allocator's counts as they are.
    DestroyValueArrayConstant(nullptr, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
}

TEST(ValueArray, FindValueIndexGivesTheFirstMatch)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypeFloat, kValueTypeFloat, kValueTypeFloat}, allocator);
    // The ids are now 100, 101, 101, so 101 matches at both 1 and 2 and the lower index has to
    // win.
    constant->m_ValueArray[2].m_ID = 101;
    EXPECT_EQ(1, ValueArrayConstant::FindValueIndex(constant, 101));
    EXPECT_EQ(0, ValueArrayConstant::FindValueIndex(constant, 100));
    EXPECT_EQ(-1, ValueArrayConstant::FindValueIndex(constant, 5));
    // The lookup is static and takes a pointer, so a missing constant can be asked too and answers
    // -1 like an unknown id.
    EXPECT_EQ(-1, ValueArrayConstant::FindValueIndex(nullptr, 100));
    ValueArrayConstant* empty = CreateValueArrayConstant(nullptr, 0, allocator);
    EXPECT_EQ(-1, ValueArrayConstant::FindValueIndex(empty, 0));
}

TEST(ValueArray, MaskAndWeightDataBlocksStartAtThePositionGroup)
{
    PoisoningAllocator allocator;
    // No positions: the position offset still names the data block, which releasing relies on.
    ValueArrayConstant* constant = MakeConstant({kValueTypeInt, kValueTypeFloat, kValueTypeQuaternion, kValueTypeBool, kValueTypeFloat}, allocator);
    const size_t before = allocator.GetHistory().size();
    ValueArrayMask* mask = AllocateValueArrayMask(*constant, allocator);
    // Unlike a value array, a mask takes two blocks: the header, recorded at index before, and
    // then the data, recorded last.
    ASSERT_EQ(before + 2, allocator.GetHistory().size());
    // This reference points into the allocator's history, so keep its uses ahead of the next
    // allocation, which adds another record.
    const PoisoningAllocator::Record& maskBlock = allocator.GetHistory().back();
    EXPECT_EQ(40u, allocator.GetHistory()[before].size);
    // One byte per masked value: one quaternion, two floats and one int make 4. The bool entry
    // gets no mask byte.
    EXPECT_EQ(4u, maskBlock.size);
    EXPECT_EQ(0u, mask->m_PositionCount);
    EXPECT_EQ(maskBlock.pointer, mask->m_PositionValues.Get());
    // With no positions the quaternions start at the same address as the position group. They take
    // byte 0, the floats bytes 1 and 2, and the int byte 3.
    EXPECT_EQ(Bytes(maskBlock.pointer) + 0, mask->m_QuaternionValues.Get());
    EXPECT_EQ(Bytes(maskBlock.pointer) + 1, mask->m_FloatValues.Get());
    EXPECT_EQ(Bytes(maskBlock.pointer) + 3, mask->m_IntValues.Get());
    // A new mask selects nothing: its bytes are cleared when it is allocated, so the allocator's
    // fill must not show through.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0, Bytes(maskBlock.pointer)[i]);

    ValueArrayWeight* weights = AllocateValueArrayWeight(*constant, allocator);
    const PoisoningAllocator::Record& weightBlock = allocator.GetHistory().back();
    // Weights follow the mask's order with a float in place of a byte, so the same four values
    // need 4 * 4 = 16 bytes.
    EXPECT_EQ(16u, weightBlock.size);
    // The header names the int group before the float group; the data block holds floats first.
    EXPECT_LT(offsetof(ValueArrayWeight, m_IntCount), offsetof(ValueArrayWeight, m_FloatCount));
    EXPECT_EQ(weightBlock.pointer, static_cast<void*>(weights->m_PositionValues.Get()));
    EXPECT_EQ(static_cast<float*>(weightBlock.pointer) + 1, weights->m_FloatValues.Get());
    EXPECT_EQ(static_cast<float*>(weightBlock.pointer) + 3, weights->m_IntValues.Get());
    EXPECT_EQ(2u, weights->m_FloatCount);
    EXPECT_EQ(1u, weights->m_IntCount);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(0.0f, static_cast<float*>(weightBlock.pointer)[i]);

    DestroyValueArrayWeight(weights, allocator);
    DestroyValueArrayMask(mask, allocator);
    DestroyValueArrayMask(nullptr, allocator);
    DestroyValueArrayConstant(constant, allocator);
    EXPECT_EQ(0u, allocator.GetLiveCount());
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
}

TEST(ValueArray, FloatValueArrayHoldsOnlyFloats)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypeFloat, kValueTypePosition, kValueTypeFloat, kValueTypeInt}, allocator);
    ValueArray* values = AllocateFloatValueArray(*constant, allocator);
    // The 48-byte header plus two floats of 4 bytes is 56. The position and the int entry of the
    // constant get no room and keep a zero count and a null offset.
    EXPECT_EQ(56u, allocator.GetHistory().back().size);
    EXPECT_EQ(2u, values->m_FloatCount);
    EXPECT_EQ(0.0f, values->m_FloatValues[0]);
    EXPECT_EQ(0.0f, values->m_FloatValues[1]);
    EXPECT_EQ(0u, values->m_PositionCount);
    EXPECT_TRUE(values->m_PositionValues.IsNull() && values->m_IntValues.IsNull());
}

TEST(ValueArray, CopiesCoverOnlyWhatBothArraysHold)
{
    PoisoningAllocator allocator;
    // The small constant gives one float, one position and one bool, and the large one gives two
    // of each, so both directions of unequal sizes can be tried.
    ValueArrayConstant* small = MakeConstant({kValueTypeFloat, kValueTypePosition, kValueTypeBool}, allocator);
    ValueArrayConstant* large = MakeConstant({kValueTypeFloat, kValueTypeFloat, kValueTypePosition, kValueTypePosition, kValueTypeBool, kValueTypeBool}, allocator);
    ValueArray* from = AllocateValueArray(*small, allocator);
    ValueArray* to = AllocateValueArray(*large, allocator);
    from->m_FloatValues[0] = 3.0f;
    from->m_PositionValues[0] = float4{1, 2, 3, 4};
    from->m_BoolValues[0] = true;
    // A marker in the element that the source lacks: it must still read 9 after the copy.
    to->m_FloatValues[1] = 9.0f;
    ValueArrayCopy(*from, *to);
    EXPECT_EQ(3.0f, to->m_FloatValues[0]);
    EXPECT_EQ(9.0f, to->m_FloatValues[1]);
    ExpectFloat4(float4{1, 2, 3, 4}, to->m_PositionValues[0]);
    ExpectFloat4(float4{0, 0, 0, 0}, to->m_PositionValues[1]);
    EXPECT_TRUE(to->m_BoolValues[0]);

    // The masked copy with the larger array as source and the mask of the larger constant only
    // copies elements that the smaller destination holds.
    ValueArrayMask* mask = AllocateValueArrayMask(*large, allocator);
    // With all elements selected, the element counts alone hold the copy back. The mask covers two
    // floats, but the destination has one.
    mask->Fill(1);
    to->m_FloatValues[0] = 5.0f;
    ValueArrayMaskedCopy(*to, *from, *mask);
    EXPECT_EQ(5.0f, from->m_FloatValues[0]);
    // The mask's floats are now 0 and 1. Element 0 is masked out and element 1 does not exist in
    // the destination, so the 6 set next must not arrive.
    mask->m_FloatValues[0] = 0;
    to->m_FloatValues[0] = 6.0f;
    ValueArrayMaskedCopyFloats(*to, *from, *mask);
    EXPECT_EQ(5.0f, from->m_FloatValues[0]);
    // And the smaller source into the larger destination reads nothing past the source.
    to->m_FloatValues[1] = 8.0f;
    // Float 1 is selected and present in the destination but absent from the source, so the 8 has
    // to stay.
    ValueArrayMaskedCopy(*from, *to, *mask);
    EXPECT_EQ(8.0f, to->m_FloatValues[1]);
}

TEST(ValueArray, RemappedCopiesNeedEqualTypesAndIndicesInsideBothArrays)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* source = MakeConstant({kValueTypeFloat, kValueTypeBool, kValueTypeInt, kValueTypePosition}, allocator);
    ValueArrayConstant* destination = MakeConstant({kValueTypeInt, kValueTypeTrigger, kValueTypeFloat, kValueTypePosition, kValueTypeFloat}, allocator);
    ValueArray* from = AllocateValueArray(*source, allocator);
    ValueArray* to = AllocateValueArray(*destination, allocator);
    from->m_FloatValues[0] = 2.5f;
    from->m_IntValues[0] = 42;
    from->m_BoolValues[0] = true;
    from->m_PositionValues[0] = float4{7, 8, 9, 1};
    // A source entry whose index points past its group (corrupt data) must be skipped too.
    source->m_ValueArray[3].m_Index = 5;
    // One map entry per destination entry, naming a source entry. The int takes source 2 and the
    // first float takes source 0. The trigger is paired with a bool and skipped, the position
    // meets the bad index 5, and -1 means no source.
    const int32_t toMap[5] = {2, 1, 0, 3, -1};
    ValueArrayCopyToConstant(*source, *from, *destination, *to, toMap);
    EXPECT_EQ(42, to->m_IntValues[0]);
    EXPECT_FALSE(to->m_BoolValues[0]); // a bool never lands in a trigger
    EXPECT_EQ(2.5f, to->m_FloatValues[0]);
    ExpectFloat4(float4{0, 0, 0, 0}, to->m_PositionValues[0]);
    EXPECT_EQ(0.0f, to->m_FloatValues[1]);

    // From the source side; map entries outside the destination are skipped.
    to->m_IntValues[0] = 0;
    to->m_FloatValues[1] = 0.0f;
    // Here the map has one entry per source entry, naming a destination entry. The float goes to
    // entry 4, which is float index 1, and the int goes to entry 0. The 99 and -7 lie outside the
    // five destination entries.
    const int32_t fromMap[4] = {4, 99, 0, -7};
    ValueArrayCopyFromConstant(*source, *from, *destination, *to, fromMap);
    EXPECT_EQ(2.5f, to->m_FloatValues[1]);
    EXPECT_EQ(42, to->m_IntValues[0]);
}

TEST(ValueArray, MaskOperations)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypeFloat, kValueTypeFloat, kValueTypePosition, kValueTypeInt}, allocator);
    ValueArrayMask* source = AllocateValueArrayMask(*constant, allocator);
    ValueArrayMask* destination = AllocateValueArrayMask(*constant, allocator);
    struct Case
    {
        uint8_t destinationByte;
        uint8_t sourceByte;
        uint8_t orResult;
        uint8_t andResult;
    };
    // The four combinations of a selected and an unselected byte, with destination and source
    // first and then the expected results of or and and.
    const Case cases[] = {{1, 0, 1, 0}, {0, 1, 1, 0}, {1, 1, 1, 1}, {0, 0, 0, 0}};
    for (const Case& c : cases)
    {
        source->Fill(c.sourceByte);
        destination->Fill(c.destinationByte);
        ValueArrayMaskOr(*source, *destination);
        EXPECT_EQ(c.orResult, destination->m_FloatValues[1]);
        EXPECT_EQ(c.orResult, destination->m_IntValues[0]);
        // The or has overwritten the destination, so it is filled again. Without this the case 0,
        // 1 would enter the and as 1, 1 and give 1 instead of 0.
        destination->Fill(c.destinationByte);
        ValueArrayMaskAnd(*source, *destination);
        EXPECT_EQ(c.andResult, destination->m_PositionValues[0]);
    }
    // Invert twice restores; the float forms leave the other groups alone.
    destination->Clear();
    destination->m_FloatValues[0] = 1;
    destination->Invert();
    EXPECT_EQ(0, destination->m_FloatValues[0]);
    EXPECT_EQ(1, destination->m_FloatValues[1]);
    EXPECT_EQ(1, destination->m_PositionValues[0]);
    destination->Invert();
    EXPECT_EQ(1, destination->m_FloatValues[0]);
    EXPECT_EQ(0, destination->m_PositionValues[0]);
    // The floats become 1, 1 and then 0, 0 through InvertFloats. The int and the position keep
    // their 0 throughout.
    destination->FillFloats(1);
    EXPECT_EQ(0, destination->m_IntValues[0]);
    destination->InvertFloats();
    EXPECT_EQ(0, destination->m_FloatValues[0]);
    EXPECT_EQ(0, destination->m_PositionValues[0]);
    source->Fill(1);
    // The float form brings over the floats and leaves the int at 0. The full copy afterwards sets
    // the int as well.
    ValueArrayMaskCopyFloats(*source, *destination);
    EXPECT_EQ(1, destination->m_FloatValues[1]);
    EXPECT_EQ(0, destination->m_IntValues[0]);
    ValueArrayMaskCopy(*source, *destination);
    EXPECT_EQ(1, destination->m_IntValues[0]);

    ValueArrayWeight* weights = AllocateValueArrayWeight(*constant, allocator);
    // Fill on weights sets bytes, not floats: 0x3F in all four bytes of a weight gives the word
    // 0x3F3F3F3F, a float of about 0.747. The check therefore compares bits.
    weights->Fill(0x3F);
    EXPECT_EQ(0x3F3F3F3Fu, *reinterpret_cast<const uint32_t*>(weights->m_IntValues.Get()));
}

TEST(ValueArray, CreationWithoutMemoryGivesNull)
{
    PoisoningAllocator allocator;
    ValueArrayConstant* constant = MakeConstant({kValueTypeFloat, kValueTypePosition}, allocator);
    // Failure is switched on only now, because the constant that the calls below read has to exist
    // first.
    allocator.SetFailing(true);
    EXPECT_EQ(nullptr, AllocateValueArray(*constant, allocator));
    EXPECT_EQ(nullptr, AllocateValueArrayMask(*constant, allocator));
    EXPECT_EQ(nullptr, AllocateValueArrayWeight(*constant, allocator));
    EXPECT_EQ(nullptr, CreateUniformValueArrayConstant(kValueTypeFloat, 2, allocator));
}
