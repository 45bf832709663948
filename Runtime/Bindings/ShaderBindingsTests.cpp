// The Shader class's integer global read without a runtime: truncation toward zero, and floats an
// integer cannot hold saturate instead of converting out of range.
#include "Runtime/Bindings/ShaderBindings.h"

#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/ShaderGlobalProperties.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <limits>

TEST(ShaderBindings, GlobalIntTruncatesAndSaturates)
{
    struct Case
    {
        float stored;
        int32_t expected;
    };
    const Case cases[] = {
        {7.0f, 7},
        {-2.75f, -2},
        {2.75f, 2},
        {3e9f, INT32_MAX},
        {-3e9f, INT32_MIN},
        {std::numeric_limits<float>::infinity(), INT32_MAX},
        {std::numeric_limits<float>::quiet_NaN(), 0},
    };
    const int32_t name = PropertyNameToID("_BindingsGlobalInt");
    for (const Case& c : cases)
    {
        Shader_SetGlobalFloatImpl(name, c.stored);
        EXPECT_EQ(c.expected, Shader_GetGlobalIntImpl(name)) << c.stored;
    }
    Shader_SetGlobalIntImpl(name, -5);
    EXPECT_EQ(-5.0f, Shader_GetGlobalFloatImpl(name));
    GetGlobalPropertySheet().Clear(false);
}
