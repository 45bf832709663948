// Stage sections of GLSL program texts and the interpretation of uniform names.
#include "Runtime/Shaders/GLSLUtilities.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
    // Held as std::string so that comparing with a table's literal compares characters, not
    // addresses.
    struct Split
    {
        std::string result;
        std::string remainder;
    };

    // The remainder starts out as "stale" to show that ExtractShaderStageSource replaces old
    // contents instead of adding to them.
    Split Extract(const char* stage, const std::string& source)
    {
        EngineString remainder("stale");
        EngineString result = ExtractShaderStageSource(EngineString(stage), EngineString(source.c_str(), source.size()), &remainder);
        return Split{result.c_str(), remainder.c_str()};
    }
}

// Each row states both outputs, so text that is lost, or that shows up in both, fails the row.
TEST(GLSLUtilities, StageSectionsAreCutOutWithTheirNestedConditionals)
{
    struct Case
    {
        const char* stage;
        const char* source;
        const char* result;
        const char* remainder;
    };
    // In the first row the line break after "#endif" goes with the section, leaving "A\nC\n",
    // while the one after "VERTEX" stays in the result. Rows that take nothing, such as the
    // VERTEXLIT and unclosed ones, expect the source back unchanged. The FRAGMENT row shows that a
    // tab ends the stage name too and that another stage's section stays in the remainder.
    const Case kCases[] = {
        {"VERTEX", "A\n#ifdef VERTEX\nB\n#endif\nC\n", "\nB\n", "A\nC\n"},
        {"VERTEX", "#ifdef VERTEX\n#ifdef X\nI\n#endif\nB\n#endif\nC", "\n#ifdef X\nI\n#endif\nB\n", "C"},
        {"VERTEX", "#ifdef VERTEXLIT\nL\n#endif\n", "", "#ifdef VERTEXLIT\nL\n#endif\n"},
        {"VERTEX", "A\n#ifdef VERTEX\n1\n#endif\nM\n#ifdef VERTEX\n2\n#endif\nZ\n", "\n1\n\n2\n", "A\nM\nZ\n"},
        {"VERTEX", "no sections here", "", "no sections here"},
        {"VERTEX", "A\n#ifdef VERTEX\nnever closed\n", "", "A\n#ifdef VERTEX\nnever closed\n"},
        {"VERTEX", "#ifdef VERTEX", "", "#ifdef VERTEX"},
        {"FRAGMENT", "#ifdef VERTEX\nV\n#endif\n#ifdef FRAGMENT\tF\n#endif", "\tF\n", "#ifdef VERTEX\nV\n#endif\n"},
        // A closer at the very end leaves no line break to drop.
        {"VERTEX", "#ifdef VERTEX\nB\n#endif", "\nB\n", ""},
        // Sections back to back: nothing lies between them.
        {"VERTEX", "#ifdef VERTEX\n1\n#endif#ifdef VERTEX\n2\n#endif\nT", "\n1\n\n2\n", "T"},
    };
    for (const Case& c : kCases)
    {
        Split split = Extract(c.stage, c.source);
        EXPECT_EQ(c.result, split.result) << c.source;
        EXPECT_EQ(c.remainder, split.remainder) << c.source;
    }
    // Without a remainder only the result is made.
    EXPECT_STREQ("\nB\n", ExtractShaderStageSource(EngineString("VERTEX"), EngineString("#ifdef VERTEX\nB\n#endif\n"), nullptr).c_str());
}

TEST(GLSLUtilities, ArrayAndStructUniformNames)
{
    bool zero = false;
    // A reported size of 1 leaves the "[0]" ending as the sole reason for true.
    EXPECT_TRUE(IsArrayUniformName("colors[0]", 9, 1, &zero));
    EXPECT_TRUE(zero);
    // The flag is still true from the call before, so this also shows that a name without the
    // ending writes false.
    EXPECT_FALSE(IsArrayUniformName("color", 5, 1, &zero));
    EXPECT_FALSE(zero);
    // Here the size alone decides, and the null pointer shows that the flag is optional.
    EXPECT_TRUE(IsArrayUniformName("color", 5, 4, nullptr));
    EXPECT_FALSE(IsArrayUniformName("[0]", 3, 1, &zero));

    struct Case
    {
        const char* name;
        bool member;
        const char* structName;
        const char* memberName;
        int index;
        const char* error;
    };
    // "-" and -1 are the values set before the call, so a row that expects them says the output
    // was not written. The "lights[x]" row expects index 0 instead, because the index is stored
    // before it is judged. The last two rows have no '[' ahead of "].": one has none at all, the
    // other has it too late.
    const Case kCases[] = {
        {"lights[3].position", true, "lights", "position", 3, ""},
        {"lights[0].position", true, "lights", "position", 0, ""},
        {"lights[12].color.r", true, "lights", "color.r", 12, ""},
        {"lights[x].position", true, "-", "-", 0, "array index of struct parameter 'lights[x].position' cannot be recognized"},
        {"a[1].b[2].c", true, "-", "-", -1, "struct parameter 'a[1].b[2].c' has nested arrays"},
        {"lights[3]", false, "-", "-", -1, ""},
        {"plain", false, "-", "-", -1, ""},
        {"].position", true, "-", "-", -1, "array index of struct parameter '].position' cannot be recognized"},
        {"x].y[1]", true, "-", "-", -1, "array index of struct parameter 'x].y[1]' cannot be recognized"},
    };
    for (const Case& c : kCases)
    {
        // Made anew for each row, so that no row passes on what an earlier one left behind.
        EngineString structName("-"), memberName("-"), error;
        int index = -1;
        EXPECT_EQ(c.member, ParseStructUniformName(c.name, &structName, &memberName, &index, &error)) << c.name;
        EXPECT_STREQ(c.structName, structName.c_str()) << c.name;
        EXPECT_STREQ(c.memberName, memberName.c_str()) << c.name;
        EXPECT_EQ(c.index, index) << c.name;
        EXPECT_STREQ(c.error, error.c_str()) << c.name;
    }
}
