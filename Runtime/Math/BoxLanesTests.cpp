// Box lanes: four adjacent boxes read whole and transposed give the lanes the four-box gather
// gives, bit for bit, whatever the values (signed zeros, infinities, NaN payloads, denormals).
#include "Runtime/Math/BoxLanes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <limits>
#include <random>

namespace
{
uint32_t BitsOfLane(__m128 v, int lane)
{
    alignas(16) float lanes[4];
    _mm_store_ps(lanes, v);
    uint32_t bits;
    std::memcpy(&bits, &lanes[lane], sizeof(bits));
    return bits;
}

float FromBits(uint32_t bits)
{
    float value;
    std::memcpy(&value, &bits, sizeof(value));
    return value;
}

TEST(BoxLanes, AdjacentBoxesGiveTheGatheredLanes)
{
    // Values every lane must carry unchanged, besides ordinary random ones.
    const float kSpecial[] = {0.0f, -0.0f, std::numeric_limits<float>::infinity(), -std::numeric_limits<float>::infinity(),
        std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::max(), FromBits(0x7FC00001u), FromBits(0xFF800123u)};
    std::mt19937 random(20261231u);
    std::uniform_real_distribution<float> coordinate(-1000.0f, 1000.0f);
    // Seven boxes, so that each start 0..3 reads a different window of the array.
    AABB boxes[7];
    for (int round = 0; round < 500; ++round)
    {
        for (AABB& box : boxes)
        {
            float values[6];
            for (float& value : values)
                value = random() % 5 == 0 ? kSpecial[random() % 8] : coordinate(random);
            box = AABB(Vector3f(values[0], values[1], values[2]), Vector3f(values[3], values[4], values[5]));
        }
        for (int start = 0; start < 4; ++start)
        {
            const AABB* four = boxes + start;
            const BoxLanes gathered(four[0], four[1], four[2], four[3]);
            const BoxLanes transposed(four);
            const __m128 BoxLanes::*members[6] = {&BoxLanes::cx, &BoxLanes::cy, &BoxLanes::cz, &BoxLanes::ex, &BoxLanes::ey, &BoxLanes::ez};
            for (int member = 0; member < 6; ++member)
                for (int lane = 0; lane < 4; ++lane)
                    ASSERT_EQ(BitsOfLane(gathered.*members[member], lane), BitsOfLane(transposed.*members[member], lane))
                        << "round " << round << " start " << start << " member " << member << " lane " << lane;
        }
    }
}
}
