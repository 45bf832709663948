// Damping, the built-in value names (checked against zlib's CRC-32, first calls racing) and the
// body model's subtree masses and rest weight.
#include "Modules/Animation/runtime/BuiltinValueNames.h"
#include "Modules/Animation/runtime/HumanPose.h"
#include "Modules/Animation/runtime/HumanRestWeight.h"
#include "Modules/Animation/runtime/HumanTables.h"
#include "Modules/Animation/runtime/ValueDamping.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <thread>
#include <vector>

// Both damp types must give the same result for the same numbers, so each row runs through the
// scalar and the vector form.
TEST(ValueDamping, FloatAndVector)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // The expected values follow value + (target - value) * |dt| / (dampTime + |dt|): the last row
    // is 2 + (-4) * 0.1 / 0.4 = 1. A zero, negative or NaN damp time lands on the target at once,
    // and a zero step leaves the value alone.
    const struct
    {
        float dampTime, deltaTime, value, target, expected;
    } cases[] = {
        {0.1f, 0.1f, 0.0f, 1.0f, 0.5f},
        {0.1f, -0.1f, 0.0f, 1.0f, 0.5f},
        {0.0f, 0.1f, 0.0f, 1.0f, 1.0f},
        {nan, 0.1f, 0.0f, 1.0f, 1.0f},
        {-1.0f, 0.1f, 0.0f, 1.0f, 1.0f},
        {0.1f, 0.0f, 0.25f, 1.0f, 0.25f},
        {0.3f, 0.1f, 2.0f, -2.0f, 1.0f},
    };
    for (const auto& c : cases)
    {
        FloatDamp damp{c.dampTime, c.value};
        DampFloat(damp, c.target, c.deltaTime);
        EXPECT_FLOAT_EQ(damp.m_Value, c.expected) << c.dampTime << " " << c.deltaTime;
        VectorDamp vector{c.dampTime, float4{c.value, c.value, 0.0f, c.value}};
        DampVector(vector, float4{c.target, c.target, 0.0f, c.target}, c.deltaTime);
        EXPECT_FLOAT_EQ(vector.m_Value.x, c.expected);
        EXPECT_FLOAT_EQ(vector.m_Value.w, c.expected);
        EXPECT_EQ(vector.m_Value.z, 0.0f);
    }
}

TEST(BuiltinValueNames, IdsAreZlibCrcsAndFirstCallsRace)
{
    // The first calls race: one builds, the rest wait for it.
    std::vector<uint32_t> seen(8);
    std::vector<std::thread> threads;
    // Even threads enter through the id lookup and odd ones through the table, so both ways in
    // take part in the race. Each thread writes its own element of the presized vector, which
    // needs no lock.
    for (size_t t = 0; t < seen.size(); ++t)
        threads.emplace_back([&seen, t] { seen[t] = t % 2 == 0 ? GetBuiltinValueID(kBuiltinGravityWeight) : GetBuiltinValueNameTable()[kBuiltinGravityWeight].id; });
    for (std::thread& thread : threads)
        thread.join();
    // 13 is the length of the name without its terminator, which is not hashed.
    const uint32_t gravity = uint32_t(crc32(0L, reinterpret_cast<const Bytef*>("GravityWeight"), 13));
    for (uint32_t id : seen)
        EXPECT_EQ(id, gravity);

    const BuiltinValueName* table = GetBuiltinValueNameTable();
    for (uint32_t i = 0; i < kBuiltinValueNameCount; ++i)
        EXPECT_EQ(table[i].id, uint32_t(crc32(0L, reinterpret_cast<const Bytef*>(table[i].name), uInt(std::strlen(table[i].name))))) << i;
    // Fixed positions catch a reordered table, which the id check above would accept because each
    // id moves with its name.
    const struct
    {
        uint32_t position;
        const char* name;
    } names[] = {{0, "T"}, {12, "Result"}, {43, "GravityWeight"}, {67, "LeftFoot.WeightT"}, {70, "RightFoot.WeightR"}, {102, "DynamicCurve"}};
    for (const auto& n : names)
        EXPECT_STREQ(table[n.position].name, n.name);
    // The count is one past the last entry and must give 0.
    EXPECT_EQ(GetBuiltinValueID(kBuiltinValueNameCount), 0u);
}

TEST(HumanRestWeight, SubtreeMassesAndRestWeight)
{
    const struct
    {
        int32_t bone;
        float mass;
    } masses[] = {{kLeftFoot, 1.0f}, {kUpperChest, 26.0f}, {kSpine, 40.5f}, {kHips, 82.5f}};
    for (const auto& m : masses)
    {
        // Zeroed for each bone, so no mass from an earlier row can help a later one pass.
        float out[25] = {};
        EXPECT_NEAR(HumanSubtreeMass(m.bone, out), m.mass, 1e-4) << m.bone;
    }
    float all[25] = {};
    HumanSubtreeMass(kHips, all);
    EXPECT_NEAR(all[kSpine], 40.5f, 1e-4) << "the hips fill every entry";

    HumanPose pose;
    pose.Reset();
    EXPECT_FLOAT_EQ(HumanPoseRestWeight(pose, 1.0f), 1.0f);
    // With every muscle at -1.5 the weight must reach exactly 0.
    for (float& muscle : pose.m_DoFArray)
        muscle = -1.5f;
    EXPECT_FLOAT_EQ(HumanPoseRestWeight(pose, 1.0f), 0.0f);
    HumanPose plus;
    plus.Reset();
    HumanPose minus;
    minus.Reset();
    // Equal deflections to either side must weigh exactly the same, hence the comparison without a
    // tolerance.
    plus.m_DoFArray[0] = 0.3f;
    minus.m_DoFArray[0] = -0.3f;
    EXPECT_EQ(HumanPoseRestWeight(plus, 1.0f), HumanPoseRestWeight(minus, 1.0f));
    EXPECT_LT(HumanPoseRestWeight(plus, 1.0f), 1.0f) << "a spine muscle moves the upper body";
}
