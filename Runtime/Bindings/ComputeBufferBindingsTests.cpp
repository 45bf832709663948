// The managed element range check of the compute buffer's data copies, without a runtime: every
// range that would reach outside the managed array is refused with its message, in 64 bits.
#include "Runtime/Bindings/ComputeBufferBindings.h"

#include <gtest/gtest.h>

#include <climits>
#include <string>

TEST(ComputeBufferBindings, DataRangesOutsideTheManagedArrayAreRefused)
{
    struct Case
    {
        const char* what;
        ComputeBufferDataRange range;  // length, array element size, array start, buffer start, count, element size
        const char* message;           // null: accepted
    };
    const char* const kNegative = "ComputeBuffer data range refused: start indices and count must not be negative";
    const char* const kPastEnd = "ComputeBuffer data range refused: array start";
    const char* const kSize = "ComputeBuffer data element size";
    const Case kCases[] = {
        {"whole array", {10, 4, 0, 0, 10, 4}, nullptr},
        {"tail of the array", {10, 4, 6, 0, 4, 4}, nullptr},
        {"nothing at the end", {10, 4, 10, 0, 0, 4}, nullptr},
        {"empty array, no elements", {0, 16, 0, 0, 0, 16}, nullptr},
        // The buffer's side is the buffer's own business: it moves nothing past its end.
        {"buffer start past the buffer", {10, 4, 0, INT_MAX, 10, 4}, nullptr},
        {"negative count", {10, 4, 0, 0, -1, 4}, kNegative},
        {"negative array start", {10, 4, -1, 0, 2, 4}, kNegative},
        {"negative buffer start", {10, 4, 0, -3, 2, 4}, kNegative},
        {"one past the end", {10, 4, 5, 0, 6, 4}, kPastEnd},
        {"start past the end", {10, 4, 11, 0, 0, 4}, kPastEnd},
        {"sum wraps in 32 bits", {10, 4, INT_MAX, 0, INT_MAX, 4}, kPastEnd},
        {"count past an empty array", {0, 4, 0, 0, 1, 4}, kPastEnd},
        {"element size smaller than the array's", {10, 16, 0, 0, 10, 4}, kSize},
        {"element size larger than the array's", {10, 4, 0, 0, 10, 16}, kSize},
        {"zero element size", {10, 0, 0, 0, 10, 0}, kSize},
        {"negative element size", {10, 4, 0, 0, 10, -4}, kSize},
    };
    for (const Case& c : kCases)
    {
        EngineString message;
        const bool accepted = CheckComputeBufferDataRange(c.range, message);
        EXPECT_EQ(c.message == nullptr, accepted) << c.what;
        if (c.message != nullptr)
            EXPECT_EQ(0u, std::string(message.c_str()).rfind(c.message, 0)) << c.what << ": " << message.c_str();
    }
}

TEST(ComputeBufferBindings, RefusalsNameTheirFigures)
{
    EngineString message;
    ASSERT_FALSE(CheckComputeBufferDataRange({8, 4, 5, 2, 4, 4}, message));
    EXPECT_STREQ("ComputeBuffer data range refused: array start 5 and count 4 pass the end of the array of 8 elements", message.c_str());
    ASSERT_FALSE(CheckComputeBufferDataRange({8, 1, 0, 0, 8, 4}, message));
    EXPECT_STREQ("ComputeBuffer data element size 4 does not match the array's element size 1 (the array must hold plain values)", message.c_str());
}
