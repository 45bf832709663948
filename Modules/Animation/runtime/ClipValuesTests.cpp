// Tests of clip curves to controller values: defaults and the written mask, the input mask (ints
// always written), quaternion and Euler rotations (all six orders against a double-precision
// closed form), object-reference curves through the clip's table with hostile values, the start,
// stop and reference values, and the animation set record.
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/AnimationTestAllocator.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipValues.h"
#include "Modules/Animation/runtime/ValueArray.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <vector>

namespace
{
    // Double precision keeps the expected value's own rounding error far below the 1e-5 tolerance
    // that the float results are compared with.
    struct QuaternionD
    {
        double x, y, z, w;
    };

    // Hamilton product: applied to a vector, b acts first and a second, so swapping the arguments
    // changes the rotation. With a and b pure x and y units, the result is the positive z unit.
    QuaternionD Multiply(const QuaternionD& a, const QuaternionD& b)
    {
        return {a.w * b.x + a.x * b.w + a.y * b.z - a.z * b.y, a.w * b.y - a.x * b.z + a.y * b.w + a.z * b.x, a.w * b.z + a.x * b.y - a.y * b.x + a.z * b.w,
            a.w * b.w - a.x * b.x - a.y * b.y - a.z * b.z};
    }

    // The closed form: the axis rotations composed with the first of the order applied first.
    QuaternionD EulerD(double x, double y, double z, int order)
    {
        // Degrees to radians and the halving in one factor: 90 degrees becomes pi / 4, whose sine
        // is 0.7071.
        const double half = 3.14159265358979323846 / 360.0;
        const QuaternionD rx{std::sin(x * half), 0, 0, std::cos(x * half)};
        const QuaternionD ry{0, std::sin(y * half), 0, std::cos(y * half)};
        const QuaternionD rz{0, 0, std::sin(z * half), std::cos(z * half)};
        // The row number is the order value that is also handed to EulerToQuaternion, so the rows
        // must follow the numbering of the order constants. There is no bounds check; callers pass
        // 0 to 5 or one of those constants.
        const QuaternionD* sequences[6][3] = {{&rx, &ry, &rz}, {&rx, &rz, &ry}, {&ry, &rz, &rx}, {&ry, &rx, &rz}, {&rz, &rx, &ry}, {&rz, &ry, &rx}};
        const QuaternionD* const* s = sequences[order];
        // Multiply applies its right argument first, so the row's first entry goes innermost: the
        // row x, y, z gives rz * ry * rx.
        return Multiply(Multiply(*s[2], *s[1]), *s[0]);
    }

    // One position, one rotation, one scale, two floats and two ints; the defaults distinct.
    struct ValuesFixture
    {
        // Starts with no curve bound: an index of -1 means the value has no curve, and a test
        // binds one by overwriting its index. The defaults are non-zero and differ from each
        // other, so a check can tell a default from a curve value or from memory that was never
        // written.
        ValuesFixture()
        {
            const uint32_t types[] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeFloat, kValueTypeInt, kValueTypeInt};
            constant = CreateValueArrayConstant(types, 7, allocator);
            defaults = AllocateValueArray(*constant, allocator);
            values = AllocateValueArray(*constant, allocator);
            mask = AllocateValueArrayMask(*constant, allocator);
            defaults->m_PositionValues[0] = float4{-1, -2, -3, 0};
            // A half turn about y, so y is 1 where the identity has 0, and a fallback to the
            // default cannot pass for a fallback to the identity.
            defaults->m_QuaternionValues[0] = float4{0, 1, 0, 0};
            defaults->m_ScaleValues[0] = float4{2, 2, 2, 1};
            defaults->m_FloatValues[0] = -5.0f;
            defaults->m_FloatValues[1] = -6.0f;
            defaults->m_IntValues[0] = -7;
            defaults->m_IntValues[1] = -8;
            binding.m_PositionIndex = Indices(1, -1);
            binding.m_QuaternionIndex = Indices(1, -1);
            binding.m_EulerIndex = Indices(1, -1);
            binding.m_RotationOrder = Indices(1, -1);
            binding.m_ScaleIndex = Indices(1, -1);
            binding.m_FloatIndex = Indices(2, -1);
            binding.m_IntIndex = Indices(2, -1);
            // Zero here means the int is read straight from its curve; a test sets 1 to send it
            // through the object-reference table.
            binding.m_IntIsPPtrCurve = Indices(2, 0);
            binding.m_RotationOrder[0] = kOrderZXY;
        }
        int16_t* Indices(uint32_t count, int16_t value)
        {
            int16_t* indices = static_cast<int16_t*>(allocator.Allocate(sizeof(int16_t) * count, 2));
            for (uint32_t i = 0; i < count; ++i)
                indices[i] = value;
            return indices;
        }
        // The vector's length becomes the curve count, so a test makes a curve run out of range
        // just by passing fewer floats. The default mask byte is 0, which means a 1 in the mask
        // afterwards came from a bound curve. The stride of 4 bytes fits a table of plain int32_t
        // entries.
        void Evaluate(const std::vector<float>& curves, const ValueArrayMask* inputMask = nullptr, int32_t stride = 4)
        {
            ValuesFromClipCurves(*defaults, curves.data(), uint32_t(curves.size()), binding, stride, *values, *mask, 0, inputMask);
        }

        PoisoningAllocator allocator;
        ValueArrayConstant* constant;
        ValueArray* defaults;
        ValueArray* values;
        ValueArrayMask* mask;
        ClipValueBinding binding;
    };
}

// Values without curves take their defaults and the default mask byte; bound ones their curves
// and mask 1; a quaternion of zero length is the identity.
TEST(ClipValues, DefaultsCurvesAndTheWrittenMask)
{
    ValuesFixture f;
    // With a curve count of 0 and no index bound, the result must come from the defaults alone.
    f.Evaluate({});
    EXPECT_EQ(-1.0f, f.values->m_PositionValues[0].x);
    EXPECT_EQ(1.0f, f.values->m_QuaternionValues[0].y);
    EXPECT_EQ(2.0f, f.values->m_ScaleValues[0].x);
    EXPECT_EQ(-6.0f, f.values->m_FloatValues[1]);
    EXPECT_EQ(-8, f.values->m_IntValues[1]);
    EXPECT_EQ(0, f.mask->m_PositionValues[0]);

    // Indices count floats in the buffer, not curves: the position takes 0 to 2, the quaternion 3
    // to 6, the scale 7 to 9, the float 10 and the int 11, which uses up the twelve floats passed
    // below.
    f.binding.m_PositionIndex[0] = 0;
    f.binding.m_QuaternionIndex[0] = 3;
    f.binding.m_ScaleIndex[0] = 7;
    f.binding.m_FloatIndex[1] = 10;
    f.binding.m_IntIndex[0] = 11;
    f.Evaluate({1, 2, 3, 0, 0, 0, 0, 5, 6, 7, 0.25f, -2.75f});
    EXPECT_EQ(2.0f, f.values->m_PositionValues[0].y);
    EXPECT_EQ(0.0f, f.values->m_PositionValues[0].w);
    EXPECT_EQ(1.0f, f.values->m_QuaternionValues[0].w) << "zero length: the identity";
    EXPECT_EQ(0.0f, f.values->m_QuaternionValues[0].y);
    EXPECT_EQ(7.0f, f.values->m_ScaleValues[0].z);
    EXPECT_EQ(0.25f, f.values->m_FloatValues[1]);
    EXPECT_EQ(-5.0f, f.values->m_FloatValues[0]);
    EXPECT_EQ(-2, f.values->m_IntValues[0]) << "truncated toward zero";
    EXPECT_EQ(1, f.mask->m_PositionValues[0]);
    EXPECT_EQ(1, f.mask->m_QuaternionValues[0]);
    EXPECT_EQ(1, f.mask->m_FloatValues[1]);
    EXPECT_EQ(0, f.mask->m_FloatValues[0]);
    EXPECT_EQ(1, f.mask->m_IntValues[0]);

    // A quaternion is divided by its length; curves that reach past the buffer count as none.
    f.binding.m_QuaternionIndex[0] = 8;
    // Floats 8 to 11 are 0, 3, 0, 4 with length 5, so y becomes 3 / 5 and w becomes 4 / 5.
    f.Evaluate({1, 2, 3, 0, 0, 0, 0, 5, 0, 3, 0, 4});
    EXPECT_FLOAT_EQ(0.6f, f.values->m_QuaternionValues[0].y);
    EXPECT_FLOAT_EQ(0.8f, f.values->m_QuaternionValues[0].w);
    f.binding.m_QuaternionIndex[0] = 10;
    // Starting at 10 the quaternion would need floats 10 to 13 while the buffer ends at 11. It
    // must be dropped as a whole, not read in part, and the default with y = 1 returns.
    f.Evaluate({1, 2, 3, 0, 0, 0, 0, 5, 0, 3, 0, 4});
    EXPECT_EQ(1.0f, f.values->m_QuaternionValues[0].y) << "the default";
}

// With an input mask a cleared position keeps its value and mask byte; ints are written anyway.
TEST(ClipValues, InputMaskSkipsAllButInts)
{
    ValuesFixture f;
    f.binding.m_PositionIndex[0] = 0;
    f.binding.m_IntIndex[0] = 0;
    ValueArrayMask* input = AllocateValueArrayMask(*f.constant, f.allocator);
    input->Clear();
    // The 9s and the mask byte 7 are neither defaults nor curve results, so finding them again
    // proves the position was left alone and not rewritten with some other value.
    f.values->m_PositionValues[0] = float4{9, 9, 9, 9};
    f.mask->m_PositionValues[0] = 7;
    f.Evaluate({4, 5, 6}, input);
    EXPECT_EQ(9.0f, f.values->m_PositionValues[0].x);
    EXPECT_EQ(7, f.mask->m_PositionValues[0]);
    EXPECT_EQ(0.0f, f.values->m_FloatValues[0]) << "a masked float keeps its value, not its default";
    // The int shares curve 0 with the position, so the same 4 is skipped for one and written for
    // the other.
    EXPECT_EQ(4, f.values->m_IntValues[0]);
    EXPECT_EQ(-8, f.values->m_IntValues[1]) << "an unbound int takes its default even under the mask";
    // The same call with the mask set now writes the position, which shows that the mask byte, and
    // not the binding, held it back before.
    input->Fill(1);
    f.Evaluate({4, 5, 6}, input);
    EXPECT_EQ(4.0f, f.values->m_PositionValues[0].x);
}

TEST(ClipValues, EulerRotations)
{
    const float4 q = EulerToQuaternion(90.0f, 0.0f, 0.0f, kOrderZXY);
    EXPECT_NEAR(0.70710678f, q.x, 1e-5f);
    EXPECT_NEAR(0.0f, q.y, 1e-6f);
    EXPECT_NEAR(0.0f, q.z, 1e-6f);
    EXPECT_NEAR(0.70710678f, q.w, 1e-5f);
    // The fixed seed makes a failing angle triple come back on the next run.
    std::mt19937 random(2017);
    // Several turns in both directions, so the half angles reach a full turn either way and the
    // polynomial has to cope with angles outside its first period.
    std::uniform_real_distribution<float> angle(-720.0f, 720.0f);
    for (int order = 0; order < 6; ++order)
    {
        for (int i = 0; i < 500; ++i)
        {
            const float x = angle(random), y = angle(random), z = angle(random);
            const float4 result = EulerToQuaternion(x, y, z, order);
            const QuaternionD expected = EulerD(x, y, z, order);
            // The components are compared directly, so the sign counts although q and -q are the
            // same rotation. For x = 360 with y and z 0 the half angle is 180 degrees and w must
            // be -1, not 1.
            EXPECT_NEAR(expected.x, result.x, 1e-5) << "order " << order << " (" << x << ", " << y << ", " << z << ")";
            EXPECT_NEAR(expected.y, result.y, 1e-5);
            EXPECT_NEAR(expected.z, result.z, 1e-5);
            EXPECT_NEAR(expected.w, result.w, 1e-5);
        }
    }
    // Through the binding, in the value's order.
    ValuesFixture f;
    // The quaternion index stays -1, so the rotation can only come from the Euler curves 0 to 2.
    f.binding.m_EulerIndex[0] = 0;
    f.binding.m_RotationOrder[0] = kOrderXYZ;
    f.Evaluate({30.0f, 45.0f, 60.0f});
    const QuaternionD expected = EulerD(30, 45, 60, kOrderXYZ);
    EXPECT_NEAR(expected.z, f.values->m_QuaternionValues[0].z, 1e-5);
    EXPECT_EQ(1, f.mask->m_QuaternionValues[0]);
}

// Object-reference curves read the clip's table at value x stride bytes; NaN, negative and huge
// values, and values past the table, stay inside it.
TEST(ClipValues, ObjectReferenceCurvesStayInTheTable)
{
    ValuesFixture f;
    const int32_t table[3] = {100, 200, 300};
    f.binding.m_PPtrCurveMapping = table;
    f.binding.m_PPtrCurveMappingCount = 3;
    f.binding.m_IntIndex[0] = 0;
    f.binding.m_IntIsPPtrCurve[0] = 1;
    struct Case
    {
        float value;
        int32_t expected;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // 2.0 is entry 2 at byte 8, and 1.9 truncates to entry 1 at byte 4. NaN and -4 end at the
    // first entry; 3.0, 1e20 and infinity end at the last. Converting NaN or such large floats to
    // an integer is undefined in C++, so the value has to be brought into range while it is still
    // a float.
    const Case cases[] = {{2.0f, 300}, {1.9f, 200}, {0.0f, 100}, {nan, 100}, {-4.0f, 100}, {3.0f, 300}, {1e20f, 300}, {std::numeric_limits<float>::infinity(), 300}};
    for (const Case& c : cases)
    {
        f.Evaluate({c.value});
        EXPECT_EQ(c.expected, f.values->m_IntValues[0]) << c.value;
        EXPECT_EQ(1, f.mask->m_IntValues[0]);
    }
    // Without a table the default stands.
    f.binding.m_PPtrCurveMappingCount = 0;
    // The table pointer is still set; the count of 0 alone must be enough to prevent a read.
    f.Evaluate({1.0f});
    EXPECT_EQ(-7, f.values->m_IntValues[0]);
}

TEST(ClipValues, StartStopAndReferenceValues)
{
    ValuesFixture f;
    PoisoningAllocator& allocator = f.allocator;
    ClipMuscleConstant* constant = new (allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    ValueDelta* deltas = static_cast<ValueDelta*>(allocator.Allocate(sizeof(ValueDelta) * 8, 4));
    // Delta i runs from i at the start to 10 + i at the stop, so an expected value can be read off
    // its index: position z is delta 2, giving 2 and 12.
    for (uint32_t i = 0; i < 8; ++i)
        deltas[i] = ValueDelta{float(i), float(10 + i)};
    constant->m_ValueArrayDelta.Set(deltas);
    constant->m_ValueArrayDeltaCount = 8;
    f.binding.m_PositionIndex[0] = 0;
    f.binding.m_EulerIndex[0] = 3;
    f.binding.m_FloatIndex[0] = 7;
    f.binding.m_FloatIndex[1] = 9; // beyond the deltas
    f.mask->Fill(1);
    ValueArray* start = AllocateValueArray(*f.constant, allocator);
    ValueArray* stop = AllocateValueArray(*f.constant, allocator);
    ValueArray* reference = AllocateValueArray(*f.constant, allocator);
    // A marker for the float whose index 9 lies past the eight deltas; it must survive the call.
    start->m_FloatValues[1] = -1.0f;
    ClipStartStopValues(*constant, f.binding, *f.mask, *start, *stop, *reference);
    EXPECT_EQ(2.0f, start->m_PositionValues[0].z);
    EXPECT_EQ(12.0f, stop->m_PositionValues[0].z);
    EXPECT_EQ(2.0f, reference->m_PositionValues[0].z) << "no reference pose: the start";
    // Exact comparison works because the expected value is made by the same function from the same
    // three deltas, 3 to 5.
    const float4 expectedStart = EulerToQuaternion(3, 4, 5, kOrderZXY);
    EXPECT_EQ(expectedStart.x, start->m_QuaternionValues[0].x);
    EXPECT_EQ(EulerToQuaternion(13, 14, 15, kOrderZXY).w, stop->m_QuaternionValues[0].w);
    EXPECT_EQ(7.0f, start->m_FloatValues[0]);
    EXPECT_EQ(17.0f, stop->m_FloatValues[0]);
    EXPECT_EQ(-1.0f, start->m_FloatValues[1]) << "left untouched";

    float* referencePose = static_cast<float*>(allocator.Allocate(sizeof(float) * 8, 4));
    // Entry i is 50 + i, a range the deltas never reach, so the float at index 7 yields 57 only if
    // the reference pose was used instead of the start.
    for (uint32_t i = 0; i < 8; ++i)
        referencePose[i] = 50.0f + float(i);
    constant->m_ValueArrayReferencePose.Set(referencePose);
    constant->m_ValueArrayReferencePoseCount = 8;
    f.mask->m_PositionValues[0] = 0;
    reference->m_PositionValues[0] = float4{-9, -9, -9, -9};
    ClipStartStopValues(*constant, f.binding, *f.mask, *start, *stop, *reference);
    EXPECT_EQ(-9.0f, reference->m_PositionValues[0].x) << "masked out";
    EXPECT_EQ(57.0f, reference->m_FloatValues[0]);

    xform x0, x1, x2;
    // Unlike ClipStartStopValues, which leaves a masked-out position as it was, this call writes
    // neutral values for the parts it cannot take from the clip. The three outputs are the start,
    // the stop and the reference.
    ClipStartStopTransform(0, 0, 0, *constant, f.binding, *f.mask, x0, x1, x2);
    EXPECT_EQ(0.0f, x0.t.x) << "the position's mask byte is clear";
    EXPECT_EQ(expectedStart.y, x0.q.y);
    EXPECT_EQ(1.0f, x2.s.y) << "no scale binding";
}

TEST(AnimationSet, CreationAndRelease)
{
    PoisoningAllocator allocator;
    AnimationSet* empty = CreateAnimationSet(0, allocator);
    EXPECT_EQ(nullptr, empty->m_ClipArray);
    // -1 stands for no index and no stride in a new set, since 0 would be a usable index.
    EXPECT_EQ(-1, empty->m_GravityWeightIndex);
    EXPECT_EQ(-1, empty->m_ObjectReferenceStride);
    EXPECT_FALSE(empty->m_HasRootMotion);
    EXPECT_EQ(nullptr, empty->GetClip(0));
    DestroyAnimationSet(empty, allocator);

    AnimationSet* set = CreateAnimationSet(3, allocator);
    ASSERT_NE(nullptr, set->m_ClipArray);
    EXPECT_EQ(nullptr, set->m_ClipArray[2].m_Clip);
    EXPECT_EQ(nullptr, set->m_ClipArray[2].m_Binding.m_IntIsPPtrCurve);
    // The table lives on the stack, so it must stay outside the set's ownership: releasing it with
    // the set would show up in the allocator's unknown releases below.
    const int32_t table[2] = {1, 2};
    set->m_ClipArray[1].m_Binding.m_PPtrCurveMapping = table;
    // Four bytes hold two int16_t indices. This array and the next come from the set's allocator
    // and pass to the set, which must release them.
    set->m_ClipArray[1].m_Binding.m_FloatIndex = static_cast<int16_t*>(allocator.Allocate(4, 2));
    set->m_ClipArray[1].m_Binding.m_IntIsPPtrCurve = static_cast<int16_t*>(allocator.Allocate(4, 2));
    set->m_ValuesConstant = CreateUniformValueArrayConstant(kValueTypeFloat, 2, allocator);
    DestroyAnimationSet(set, allocator);
    // The live count also covers the empty set destroyed earlier, as both came from this
    // allocator.
    EXPECT_EQ(0u, allocator.GetLiveCount()) << "every owned array, the value constant and the records";
    EXPECT_EQ(0u, allocator.GetUnknownReleases());
    DestroyAnimationSet(nullptr, allocator);
}
