// Clip root motion over clips built in code: motion curves over loop cycles both ways, the
// heading of a tilted or upside-down root, orientation offsets, the start offset removed; closed
// forms in double precision where they exist.
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/MotionOutput.h"
#include "Modules/Animation/runtime/RecordBytesTestSupport.h"
#include "Modules/Animation/runtime/RootMotion.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <new>

namespace
{
    const double kPi = 3.14159265358979323846;

    float4 AxisAngle(double x, double y, double z, double degrees)
    {
        const double half = degrees * kPi / 360.0;
        return float4{float(x * std::sin(half)), float(y * std::sin(half)), float(z * std::sin(half)), float(std::cos(half))};
    }

    // A clip whose seven channels from base are curves 0-6, with start and stop values.
    struct ClipRig
    {
        BlobAllocator allocator{kMemAnimation};
        ClipMuscleConstant* constant = nullptr;
        ValueDelta* deltas = nullptr;

        explicit ClipRig(int base)
        {
            // Seven dense curves; the test gives their sampled values at the two times.
            Clip* clip = CreateClip(allocator);
            clip->m_DenseClip.m_CurveCount = 7;
            constant = CreateClipMuscleConstant(clip, allocator);
            deltas = constant->m_ValueArrayDelta.Get();
            for (int i = 0; i < 7; ++i)
            {
                constant->m_IndexArray[base + i] = i;
                deltas[i] = ValueDelta{i == 6 ? 1.0f : 0.0f, i == 6 ? 1.0f : 0.0f};
            }
            constant->m_KeepOriginalPositionY = false;
        }
        void SetStartStop(const xform& start, const xform& stop)
        {
            const float s[7] = {start.t.x, start.t.y, start.t.z, start.q.x, start.q.y, start.q.z, start.q.w};
            const float e[7] = {stop.t.x, stop.t.y, stop.t.z, stop.q.x, stop.q.y, stop.q.z, stop.q.w};
            for (int i = 0; i < 7; ++i)
                deltas[i] = ValueDelta{s[i], e[i]};
        }
    };

    struct Values
    {
        float v[7];
        explicit Values(const xform& x) : v{x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w} {}
    };

    xform At(float x, float y = 0.0f, float z = 0.0f, float4 q = float4{0, 0, 0, 1})
    {
        xform r;
        r.t = float3{x, y, z, 0};
        r.q = q;
        return r;
    }
}

// A motion curve moving 1 along x per cycle: the delta counts the whole cycles between the times.
TEST(RootMotion, LoopCyclesBetweenTheTimes)
{
    ClipRig rig(0);
    rig.constant->m_LoopTime = true;
    rig.SetStartStop(At(0.0f), At(1.0f));
    const struct
    {
        float previous, current;
        double expectedDeltaX;
    } cases[] = {
        {0.9f, 1.1f, 0.2},  // one cycle added
        {0.9f, 2.1f, 1.2},  // two
        {1.1f, 0.9f, -0.2}, // minus one
        {0.1f, -0.1f, 0.8}, // no cycle (both counts truncate to 0): the values at 0.1 and 0.9
        {0.3f, 0.5f, 0.2},
    };
    for (const auto& c : cases)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = c.previous;
        input.m_Time = c.current;
        input.m_RemoveStartOffset = false;
        auto fraction = [](float t) { return float(t - std::floor(double(t))); };
        const Values previous(At(fraction(c.previous)));
        const Values current(At(fraction(c.current)));
        MotionOutput output;
        EvaluateRootMotion(*rig.constant, input, previous.v, current.v, output, false);
        const double dt = double(c.current) - double(c.previous);
        EXPECT_NEAR(output.m_DeltaTime, dt, 1e-6) << c.previous << " -> " << c.current;
        EXPECT_NEAR(double(output.m_Velocity.x) * dt, c.expectedDeltaX, 1e-5) << c.previous << " -> " << c.current;
        EXPECT_NEAR(GetDeltaPosition(output).x, c.expectedDeltaX, 1e-5);
        EXPECT_EQ(output.m_AngularVelocity.y, 0.0f);
    }
}

TEST(RootMotion, LoopCycleDirectionAndRepeats)
{
    const xform start = At(1.0f, 0.0f, 0.0f);
    const xform stop = At(3.0f, 0.0f, 0.0f, AxisAngle(0, 1, 0, 90.0));
    const xform x = At(0.0f, 0.0f, 1.0f);
    const struct
    {
        int32_t n;
        float speed;
        bool forward;
    } cases[] = {{1, 1.0f, true}, {1, -1.0f, false}, {-1, 1.0f, false}, {-1, -1.0f, true}, {1, -0.0f, true}};
    for (const auto& c : cases)
    {
        const xform cycle = c.forward ? Compose(stop, Relative(start, IdentityXform())) : Compose(start, Relative(stop, IdentityXform()));
        const xform expected = Compose(cycle, x);
        const xform result = ApplyLoopCycles(x, start, stop, c.n, c.speed);
        EXPECT_NEAR(result.t.x, expected.t.x, 1e-6) << c.n << " " << c.speed;
        EXPECT_NEAR(result.t.z, expected.t.z, 1e-6);
        EXPECT_NEAR(result.q.y, expected.q.y, 1e-6);
    }
    const xform unchanged = ApplyLoopCycles(x, start, stop, 0, 1.0f);
    EXPECT_EQ(std::memcmp(&unchanged, &x, sizeof(xform)), 0);
    // Four quarter turns about y with a step of 1 along x come back to the start.
    const xform quarter = At(1.0f, 0.0f, 0.0f, AxisAngle(0, 1, 0, 90.0));
    const xform four = RepeatX(quarter, 4);
    EXPECT_NEAR(four.t.x, 0.0, 1e-6);
    EXPECT_NEAR(four.t.z, 0.0, 1e-6);
    EXPECT_NEAR(std::fabs(four.q.w), 1.0, 1e-6);
    EXPECT_EQ(RepeatX(quarter, -3).t.x, 0.0f);
}

TEST(RootMotion, HeadingOfATiltedOrUpsideDownRoot)
{
    const float4 tilted = QuaternionMultiply(AxisAngle(0, 1, 0, 30.0), AxisAngle(0, 0, 1, 20.0));
    const float4 heading = HeadingRotation(tilted);
    EXPECT_NEAR(heading.x, 0.0, 1e-6);
    EXPECT_NEAR(heading.z, 0.0, 1e-6);
    EXPECT_NEAR(heading.y, std::sin(15.0 * kPi / 180.0), 1e-6);
    EXPECT_NEAR(heading.w, std::cos(15.0 * kPi / 180.0), 1e-6);
    const float4 upsideDown = HeadingRotation(AxisAngle(1, 0, 0, 180.0));
    EXPECT_EQ(upsideDown.w, 1.0f);
    EXPECT_EQ(upsideDown.y, 0.0f);

    // Through the step: the motion turns 30 degrees about y, the root keeps only the tilt.
    ClipRig rig(7);
    ClipMuscleInput input;
    input.m_PreviousTime = 0.0f;
    input.m_Time = 0.5f;
    const Values previous(At(0.0f));
    const Values current(At(0.0f, 1.0f, 0.0f, tilted));
    MotionOutput output;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, output, false);
    EXPECT_NEAR(output.m_MotionX.q.y, std::sin(15.0 * kPi / 180.0), 1e-6);
    EXPECT_NEAR(output.m_RootX.q.z, std::sin(10.0 * kPi / 180.0), 1e-6);
    EXPECT_NEAR(output.m_RootX.q.y, 0.0, 1e-6);
    EXPECT_NEAR(output.m_AngularVelocity.y, 30.0 * kPi / 180.0 / 0.5, 1e-4);
    EXPECT_EQ(output.m_XZMotionWeight, 1.0f);
}

TEST(RootMotion, OrientationOffsetsAndTheStartOffset)
{
    const xform root = At(1.0f, 0.0f, 2.0f, AxisAngle(0, 1, 0, 40.0));
    MotionOutput outputs[2];
    const float offsets[2] = {90.0f, -270.0f};
    for (int k = 0; k < 2; ++k)
    {
        ClipRig rig(7);
        rig.constant->m_OrientationOffsetY = offsets[k];
        ClipMuscleInput input;
        input.m_RemoveStartOffset = false;
        input.m_PreviousTime = 0.2f;
        input.m_Time = 0.4f;
        const Values previous(At(0.0f));
        const Values current(root);
        EvaluateRootMotion(*rig.constant, input, previous.v, current.v, outputs[k], false);
    }
    EXPECT_TRUE(RecordBytes::SameMotionOutput(outputs[0], outputs[1], true)) << "90 and -270 degrees are one offset";
    // The offset turns the motion rotation (40 + 90) but not its position.
    EXPECT_NEAR(outputs[0].m_MotionX.q.y, std::sin(65.0 * kPi / 180.0), 1e-5);
    EXPECT_NEAR(outputs[0].m_MotionX.t.x, 1.0, 1e-6);

    // Without the start offset removed the motion keeps S; removed, inv(S)·C with S the identity.
    ClipRig rig(0);
    const xform start = At(2.0f, 0.0f, 0.0f, AxisAngle(0, 1, 0, 90.0));
    rig.SetStartStop(start, At(5.0f));
    const xform current = At(2.0f, 0.0f, 3.0f, AxisAngle(0, 1, 0, 90.0));
    const Values values(current);
    for (bool remove : {false, true})
    {
        ClipMuscleInput input;
        input.m_RemoveStartOffset = remove;
        MotionOutput output;
        EvaluateRootMotion(*rig.constant, input, values.v, values.v, output, false);
        EXPECT_EQ(output.m_Velocity.x, 0.0f) << "equal times: no motion";
        if (remove)
        {
            EXPECT_EQ(output.m_MotionStartX.t.x, 0.0f);
            EXPECT_EQ(output.m_MotionStartX.q.w, 1.0f);
            // inv(S)·C: 3 along world z is -3 along the start's turned x.
            EXPECT_NEAR(output.m_MotionX.t.x, -3.0, 1e-5);
            EXPECT_NEAR(output.m_MotionX.q.w, 1.0, 1e-6);
        }
        else
        {
            EXPECT_EQ(output.m_MotionStartX.t.x, 2.0f);
            EXPECT_NEAR(output.m_MotionX.t.z, 3.0, 1e-6);
        }
    }
}

TEST(RootMotion, SpeedsNoCurvesAndMirroring)
{
    ClipRig rig(0);
    const Values previous(At(0.0f));
    const Values current(At(1.0f, 0.0f, 0.0f, AxisAngle(0, 1, 0, 20.0)));
    const struct
    {
        float speed;
        double dt;
    } speeds[] = {{0.0f, 0.0}, {2.0f, 0.25}, {-2.0f, 0.25}};
    for (const auto& s : speeds)
    {
        ClipMuscleInput input;
        input.m_PreviousTime = 0.0f;
        input.m_Time = 0.5f;
        input.m_Speed = s.speed;
        MotionOutput output;
        EvaluateRootMotion(*rig.constant, input, previous.v, current.v, output, false);
        EXPECT_NEAR(output.m_DeltaTime, s.dt, 1e-7);
        if (s.dt == 0.0)
            EXPECT_TRUE(output.m_Velocity.x == 0.0f && output.m_AngularVelocity.y == 0.0f);
        else
            EXPECT_NEAR(output.m_Velocity.x, 1.0 / s.dt, 1e-4);
    }

    // Neither motion nor root curves and not humanoid: the output stays reset.
    ClipMuscleConstant* none = new (rig.allocator.Allocate(sizeof(ClipMuscleConstant), 16)) ClipMuscleConstant();
    MotionOutput output;
    output.m_DeltaTime = 5.0f;
    ClipMuscleInput input;
    input.m_Time = 0.5f;
    EvaluateRootMotion(*none, input, nullptr, nullptr, output, false);
    MotionOutput reset;
    EXPECT_TRUE(RecordBytes::SameMotionOutput(output, reset, true));

    // Mirroring applies to humanoids only; input and clip mirror both set cancel.
    input.m_PreviousTime = 0.0f;
    input.m_Mirror = true;
    MotionOutput plain, mirrored, cancelled;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, plain, false);
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, mirrored, true);
    rig.constant->m_Mirror = true;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, cancelled, true);
    EXPECT_GT(plain.m_Velocity.x, 0.0f);
    EXPECT_EQ(mirrored.m_Velocity.x, -plain.m_Velocity.x);
    EXPECT_EQ(mirrored.m_AngularVelocity.y, -plain.m_AngularVelocity.y);
    EXPECT_EQ(cancelled.m_Velocity.x, plain.m_Velocity.x);
}

namespace
{
    // Root (channels 7-13) and both feet (14-27) of a humanoid clip on 21 dense curves.
    struct HumanoidClipRig
    {
        BlobAllocator allocator{kMemAnimation};
        ClipMuscleConstant* constant = nullptr;

        HumanoidClipRig()
        {
            Clip* clip = CreateClip(allocator);
            clip->m_DenseClip.m_CurveCount = 21;
            constant = CreateClipMuscleConstant(clip, allocator);
            for (int i = 0; i < 21; ++i)
                constant->m_IndexArray[7 + i] = i;
            for (int i : {6, 13, 20})
                constant->m_ValueArrayDelta[i] = ValueDelta{1.0f, 1.0f};
            constant->m_KeepOriginalPositionY = false;
        }
    };

    struct HumanoidValues
    {
        float v[21];
        HumanoidValues(const xform& root, const xform& left, const xform& right)
        {
            const xform* parts[3] = {&root, &left, &right};
            for (int p = 0; p < 3; ++p)
            {
                const xform& x = *parts[p];
                const float seven[7] = {x.t.x, x.t.y, x.t.z, x.q.x, x.q.y, x.q.z, x.q.w};
                for (int i = 0; i < 7; ++i)
                    v[7 * p + i] = seven[i];
            }
        }
    };
}

// A foot's speed is the distance between its two placements over dt, whatever the roots do; a
// turn about one axis gives its angle over dt; mirroring swaps the feet.
TEST(RootMotion, HumanoidFootSpeeds)
{
    HumanoidClipRig rig;
    const xform rootPrevious = At(0.6f, 1.0f, 1.2f, AxisAngle(0, 1, 0, 25.0));
    const xform rootCurrent = At(1.1f, 0.9f, 2.2f, AxisAngle(0, 1, 0, 60.0));
    const xform leftPrevious = At(0.4f, 0.05f, 1.4f, AxisAngle(0, 1, 0, 12.0));
    const xform leftCurrent = At(0.9f, 0.1f, 2.5f, AxisAngle(0, 1, 0, 35.0));
    const xform right = At(-0.2f, -0.9f, 0.0f);
    const HumanoidValues previous(rootPrevious, leftPrevious, right);
    const HumanoidValues current(rootCurrent, leftCurrent, right);
    ClipMuscleInput input;
    input.m_PreviousTime = 0.25f;
    input.m_Time = 0.75f;
    MotionOutput output;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, output, true);
    ASSERT_NEAR(output.m_DeltaTime, 0.5, 1e-7);

    // Closed form in double: each foot placed with its root.
    auto place = [](const xform& root, const xform& foot, double out[3]) {
        const double qx = root.q.x, qy = root.q.y, qz = root.q.z, qw = root.q.w;
        const double vx = foot.t.x, vy = foot.t.y, vz = foot.t.z;
        // v + 2w(u x v) + 2u x (u x v)
        const double cx = qy * vz - qz * vy, cy = qz * vx - qx * vz, cz = qx * vy - qy * vx;
        out[0] = root.t.x + vx + 2 * (qw * cx + qy * cz - qz * cy);
        out[1] = root.t.y + vy + 2 * (qw * cy + qz * cx - qx * cz);
        out[2] = root.t.z + vz + 2 * (qw * cz + qx * cy - qy * cx);
    };
    double a[3], b[3];
    place(rootPrevious, leftPrevious, a);
    place(rootCurrent, leftCurrent, b);
    const double distance = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    EXPECT_NEAR(output.m_LeftFootSpeedT, distance / 0.5, 1e-4);
    // The left foot turns 35 + 60 - (12 + 25) = 58 degrees about y in the world.
    EXPECT_NEAR(output.m_LeftFootSpeedQ, 58.0 * kPi / 180.0 / 0.5, 1e-4);
    place(rootPrevious, right, a);
    place(rootCurrent, right, b);
    const double rightDistance = std::sqrt((a[0] - b[0]) * (a[0] - b[0]) + (a[1] - b[1]) * (a[1] - b[1]) + (a[2] - b[2]) * (a[2] - b[2]));
    EXPECT_NEAR(output.m_RightFootSpeedT, rightDistance / 0.5, 1e-4);

    input.m_Mirror = true;
    MotionOutput mirrored;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, mirrored, true);
    EXPECT_NEAR(mirrored.m_LeftFootSpeedT, output.m_RightFootSpeedT, 1e-4);
    EXPECT_NEAR(mirrored.m_RightFootSpeedT, output.m_LeftFootSpeedT, 1e-4);
    EXPECT_NEAR(mirrored.m_RightFootSpeedQ, output.m_LeftFootSpeedQ, 1e-4);

    // Equal times: dt 0, the feet are placed but their deltas and speeds stay reset.
    input.m_Mirror = false;
    input.m_PreviousTime = input.m_Time;
    MotionOutput still;
    EvaluateRootMotion(*rig.constant, input, current.v, current.v, still, true);
    EXPECT_EQ(still.m_LeftFootSpeedT, 0.0f);
    EXPECT_EQ(still.m_LeftFootDeltaX.q.w, 1.0f);
    EXPECT_NE(still.m_LeftFootMotionX.t.x, 0.0f);
    // Not humanoid: no foot field is written.
    MotionOutput generic;
    input.m_PreviousTime = 0.25f;
    EvaluateRootMotion(*rig.constant, input, previous.v, current.v, generic, false);
    EXPECT_EQ(generic.m_LeftFootSpeedT, 0.0f);
    EXPECT_EQ(generic.m_LeftFootMotionX.t.x, 0.0f);
}

TEST(RootMotion, HeightFromFeet)
{
    HumanoidClipRig rig;
    rig.constant->m_HeightFromFeet = true;
    rig.constant->m_StartX = At(0.0f, 1.0f, 0.0f);
    rig.constant->m_LeftFootStartX = At(0.1f, -0.9f, 0.0f);
    rig.constant->m_RightFootStartX = At(-0.1f, -0.95f, 0.0f);
    rig.constant->m_ValueArrayDelta[1] = ValueDelta{1.0f, 1.0f};
    const HumanoidValues values(At(0.0f, 1.0f, 0.0f), At(0.1f, -0.9f, 0.0f), At(-0.1f, -0.95f, 0.0f));
    ClipMuscleInput input;
    input.m_RemoveStartOffset = false;
    MotionOutput output;
    EvaluateRootMotion(*rig.constant, input, values.v, values.v, output, true);
    EXPECT_NEAR(output.m_MotionStartX.t.y, 0.05, 1e-6) << "the right foot's height";
    EXPECT_NEAR(output.m_MotionX.t.y, 0.05, 1e-6);
}

// The pose a playable blends: muscles as the plain reader gives them, the root from the motion
// output, goals placed with it, mirrored once before the root is replaced.
TEST(ClipHumanPose, RootAndGoalsFromTheMotionOutput)
{
    HumanoidClipRig rig;
    const HumanoidValues values(At(0.5f, 1.0f, 0.0f), At(0.2f, -0.9f, 0.1f), At(-0.2f, -0.9f, 0.0f));
    MotionOutput motion;
    motion.m_RootX = At(1.0f, 2.0f, 3.0f, AxisAngle(0, 1, 0, 90.0));
    ClipMuscleInput input;
    HumanPose plain, pose;
    plain.Reset();
    pose.Reset();
    ClipMuscleValuesToHumanPose(*rig.constant, values.v, plain);
    GetClipHumanPose(*rig.constant, input, values.v, motion, pose);
    EXPECT_EQ(std::memcmp(pose.m_DoFArray, plain.m_DoFArray, sizeof(pose.m_DoFArray)), 0);
    EXPECT_EQ(std::memcmp(&pose.m_RootX, &motion.m_RootX, sizeof(xform)), 0);
    const xform left = Compose(motion.m_RootX, plain.m_GoalArray[0].m_X);
    EXPECT_EQ(std::memcmp(&pose.m_GoalArray[0].m_X, &left, sizeof(xform)), 0);
    // Unbound goals (the hands) sit at the motion output's root.
    EXPECT_NEAR(pose.m_GoalArray[2].m_X.t.x, 1.0, 1e-6);
    EXPECT_NEAR(pose.m_GoalArray[2].m_X.q.y, motion.m_RootX.q.y, 1e-6);

    input.m_Mirror = true;
    HumanPose mirrored;
    mirrored.Reset();
    GetClipHumanPose(*rig.constant, input, values.v, motion, mirrored);
    EXPECT_EQ(std::memcmp(&mirrored.m_RootX, &motion.m_RootX, sizeof(xform)), 0);
    HumanPose expected = plain;
    HumanPoseMirror(expected);
    const xform mirroredLeft = Compose(motion.m_RootX, expected.m_GoalArray[0].m_X);
    EXPECT_EQ(std::memcmp(&mirrored.m_GoalArray[0].m_X, &mirroredLeft, sizeof(xform)), 0);
}
