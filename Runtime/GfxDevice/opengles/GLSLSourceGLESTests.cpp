// GLSL source preparation and the attribute walk, on texts alone.
#include "Runtime/GfxDevice/opengles/GLSLSourceGLES.h"

#include "Runtime/GfxDevice/opengles/GLEntryPoints.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
GLSLDriverFacts ESFacts()
{
    GLSLDriverFacts facts;
    facts.level = kGLContextLevelES30;
    return facts;
}

TEST(GLSLSource, FragmentPrecisionGoesAfterTheHeaderOnESOnly)
{
    // The header mixes directives with a block comment and a line comment sharing a line; the scan
    // must pass them all and stop at "varying".
    const EngineString text("#version 100\n#extension GL_OES_standard_derivatives : enable\n/* note */ // more\nvarying vec4 c;\nvoid main(){}");
    const EngineString es = PrepareFragmentText(text, ESFacts(), false);
    const std::string prepared(es.c_str());
    EXPECT_EQ("#version 100\n#extension GL_OES_standard_derivatives : enable\n/* note */ // more\nprecision highp float;\nvarying vec4 c;\nvoid main(){}", prepared);
    GLSLDriverFacts mediump = ESFacts();
    // GetGLSLDriverFacts would report highp for this level; the flag is forced off because
    // PrepareFragmentText looks at it alone to choose the precision.
    mediump.highpFragment = false;
    EXPECT_NE(std::string::npos, std::string(PrepareFragmentText(text, mediump, false).c_str()).find("precision mediump float;\nvarying"));
    // A stated precision, even in a comment, and desktop texts are left alone.
    const EngineString stated("// precision mediump float\nvoid main(){}");
    EXPECT_TRUE(PrepareFragmentText(stated, ESFacts(), false) == stated);
    GLSLDriverFacts desktop;
    desktop.level = kGLContextLevelCore45;
    EXPECT_TRUE(PrepareFragmentText(text, desktop, false) == text);
}

TEST(GLSLSource, HeaderEndsAtTheFirstDeclaration)
{
    struct Case
    {
        const char* text;
        size_t header;
    };
    // In the second row the break inside the comment does not end it: 4 characters up to '#', 10
    // of directive, 16 of comment and one space make 31. In the fourth a lone carriage return ends
    // a line: 15 + 1 + 11 + 1 = 28. In the last the scan stops at 'a' and never reaches the '#'.
    const Case cases[] = {
        {"void main(){}", 0},
        {"  \r\n#define A /* open\nstill */ int x;", 31},
        {"// only a comment", 17},
        {"#version 300 es\r#define B 1\rfloat y;", 28},
        {"a #b", 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.header, SkipGLSLHeader(EngineString(c.text))) << c.text;
    EngineString adreno("#version 300 es\nvoid main(){}");
    InsertAdrenoDefine(adreno);
    // The define follows the version line's break and brings its own, so the body still starts on
    // a fresh line.
    EXPECT_STREQ("#version 300 es\n#define KAVRI_ADRENO_ES3 1\nvoid main(){}", adreno.c_str());
}

TEST(GLSLSource, StageRewritesForContextAndDriver)
{
    // Desktop: no version line is added.
    GLSLDriverFacts desktop;
    desktop.level = kGLContextLevelCore45;
    // The three stages not listed are default-constructed and empty, which is how an absent stage
    // is represented.
    EngineString texts[kGLSLStageCount] = {EngineString("void main(){}"), EngineString("void main(){}")};
    ASSERT_TRUE(ApplyGLSLStageRewrites(desktop, texts));
    EXPECT_STREQ("void main(){}", texts[kGLSLStageVertex].c_str());
    // ES: both get one; absent stages stay absent.
    EngineString es[kGLSLStageCount] = {EngineString("void main(){}"), EngineString("#version 300 es\nvoid main(){}")};
    // The vertex text has no version line and receives one; the fragment text states its own and
    // must come back unchanged.
    ASSERT_TRUE(ApplyGLSLStageRewrites(ESFacts(), es));
    EXPECT_STREQ("#version 100\nvoid main(){}", es[kGLSLStageVertex].c_str());
    EXPECT_STREQ("#version 300 es\nvoid main(){}", es[kGLSLStageFragment].c_str());
    EXPECT_TRUE(es[kGLSLStageGeometry].empty());
    // A geometry text without geometry support refuses the program, silently.
    EngineString geometry[kGLSLStageCount] = {EngineString("a"), EngineString("b"), EngineString("g")};
    // Lives until the end of the test, so the later count of one message covers the refused
    // program and the dropped vertex stage together.
    LogTestCapture capture;
    EXPECT_FALSE(ApplyGLSLStageRewrites(desktop, geometry));
    EXPECT_TRUE(capture.listened.empty());
    // Vertex textures without support: the message (a comment counts) and the stage dropped.
    GLSLDriverFacts noVertexTextures = desktop;
    noVertexTextures.vertexTextures = false;
    EngineString sampling[kGLSLStageCount] = {EngineString("// tex2D\nvoid main(){}"), EngineString("void main(){}")};
    // Dropping the stage is not a refusal: the call returns true, and the empty text and the
    // message are what show it.
    EXPECT_TRUE(ApplyGLSLStageRewrites(noVertexTextures, sampling));
    EXPECT_TRUE(sampling[kGLSLStageVertex].empty());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("GLES20: vprog textures are used, but not supported."));
    // NVIDIA without vertex textures: the external-image extension line is emptied.
    GLSLDriverFacts nvidia = desktop;
    nvidia.vertexTextures = true;
    nvidia.nvidia = true;
    EngineString external[kGLSLStageCount] = {EngineString("#version 100\n#extension GL_OES_EGL_image_external : require\nvoid main(){}")};
    // The line removal is reached only without vertex texture support. This text names neither
    // texture2D nor tex2D, so it is not dropped by the check that comes first.
    nvidia.vertexTextures = false;
    EXPECT_TRUE(ApplyGLSLStageRewrites(nvidia, external));
    // The empty second line shows that only the characters before the line break were removed.
    EXPECT_STREQ("#version 100\n\nvoid main(){}", external[kGLSLStageVertex].c_str());
}

TEST(GLSLSource, CubeLodRenameOnlyOnTheRetry)
{
    GLSLDriverFacts facts = ESFacts();
    facts.cubeLodWorkaround = true;
    // The precision is stated and the Adreno fact is off, so the rename is the only rewrite that
    // could alter this text.
    const EngineString text("precision highp float;\nvoid main(){ textureCubeLodEXT(s, v, 0.0); textureCubeGradEXT(s, v, a, b); }");
    // The workaround fact alone changes nothing; retry must be set as well.
    EXPECT_TRUE(PrepareFragmentText(text, facts, false) == text);
    LogTestCapture capture;
    const EngineString renamed = PrepareFragmentText(text, facts, true);
    EXPECT_STREQ("precision highp float;\nvoid main(){ textureCubeLod(s, v, 0.0); textureCubeGradARB(s, v, a, b); }", renamed.c_str());
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("textureCubeLodEXT or textureCubeGradEXT usage detected.\n"));
}

TEST(GLSLSource, SplitJoinsCommonTextAndScansDirectivesAndClipDistances)
{
    GLSLDriverFacts facts;
    facts.level = kGLContextLevelCore45;
    facts.clipDistances = true;
    // The version line stands outside both sections, so it is the shared text the split has to put
    // in front of them.
    const EngineString source(
        "#version 150\n"
        "#ifdef VERTEX\n#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE\n#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE 1\n#endif\n"
        "out float HLSLcc_ClipDistances_1; out float HLSLcc_ClipDistances_2;\nvoid main(){}\n#endif\n"
        "#ifdef FRAGMENT\nvoid main(){}\n#endif\n");
    // Its positions, flag and mask have no initialisers; the split fills them all.
    GLSLSplitSource split;
    SplitGLSLProgramSource(source, facts, split);
    EXPECT_EQ(0, std::string(split.stages[kGLSLStageVertex].c_str()).find("#version 150\n"));
    EXPECT_EQ(0, std::string(split.stages[kGLSLStageFragment].c_str()).find("#version 150\n"));
    // The shared version line must not turn a stage without a section into a present one.
    EXPECT_TRUE(split.stages[kGLSLStageGeometry].empty());
    const size_t directive = split.stages[kGLSLStageVertex].find(kInstancingDirective);
    ASSERT_NE(EngineString::npos, directive);
    // Searching the finished stage text again proves that the stored position counts the shared
    // text in front.
    EXPECT_EQ(int32_t(directive), split.directivePositions[kGLSLStageVertex]);
    EXPECT_EQ(-1, split.directivePositions[kGLSLStageFragment]);
    EXPECT_TRUE(split.hasDirective);
    // The suffixes 1 and 2 are ORed: 1 | 2 = 3.
    EXPECT_EQ(3u, split.clipDistances);
    EngineString instanced[kGLSLStageCount];
    MakeInstancedStageTexts(split, 4, instanced);
    // The define starts exactly where the directive stood and pushes it back, so the size 4 is
    // known before the #ifndef is evaluated.
    EXPECT_EQ(directive, instanced[kGLSLStageVertex].find("#define KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE 4\n#ifndef KAVRI_RUNTIME_INSTANCING_ARRAY_SIZE"));
    // Position -1 means no insertion, so the fragment text is a plain copy.
    EXPECT_TRUE(instanced[kGLSLStageFragment] == split.stages[kGLSLStageFragment]);
    // Without the directive nothing is kept for variants.
    GLSLSplitSource plain;
    SplitGLSLProgramSource(EngineString("#ifdef VERTEX\nvoid main(){}\n#endif\n"), facts, plain);
    EXPECT_FALSE(plain.hasDirective);
    // The clip distance scan is switched on in these facts, so the zero comes from finding no
    // name.
    EXPECT_EQ(0u, plain.clipDistances);
}

// Keeps the binder's calls in the order they arrive, as location and name.
struct Bound
{
    std::vector<std::pair<int, std::string>> calls;
};
// The untyped user pointer carries the Bound through the walk, so a test must pass the address of
// one. The name is copied into a std::string.
void RecordBinding(void* user, int32_t location, const char* name) { static_cast<Bound*>(user)->calls.emplace_back(location, name); }

TEST(GLSLAttributes, TableOrderGivesDenseLocationsAndTheChannelMask)
{
    const GLESVertexAttributeName* rows = GetGLESVertexAttributeNames();
    EXPECT_STREQ("_glesVertex", rows[0].name.c_str());
    EXPECT_STREQ("in_TANGENT0", rows[17].name.c_str());
    EXPECT_EQ(7, rows[17].channel);
    // Row 3 is in_INTERNALTESSPOS0, which feeds the same channel as the position names.
    EXPECT_EQ(0, rows[3].channel);

    Bound bound;
    uint32_t mask = 0;
    // The text names the texture coordinate first, yet the position gets location 0 because the
    // table's order decides. Channels 0 and 3 give the mask 1 + 8 = 9.
    ASSERT_TRUE(BindAttributeLocations(EngineString("in vec2 in_TEXCOORD0; in vec4 in_POSITION0;"), 16, &RecordBinding, &bound, mask));
    EXPECT_EQ(9u, mask);
    ASSERT_EQ(2u, bound.calls.size());
    EXPECT_EQ(std::make_pair(0, std::string("in_POSITION0")), bound.calls[0]);
    EXPECT_EQ(std::make_pair(1, std::string("in_TEXCOORD0")), bound.calls[1]);

    // Known fault kept as specified: a plain substring search also finds names inside longer
    // names and comments, and both names of one channel take a location each.
    Bound loose;
    // Reset by hand, because the walk only adds bits and would keep those of the previous call.
    mask = 0;
    ASSERT_TRUE(BindAttributeLocations(EngineString("// _glesVertex\nin vec4 in_POSITION0; in vec4 in_COLOR01;"), 16, &RecordBinding, &loose, mask));
    EXPECT_EQ(3u, loose.calls.size());
    // Two of the three names feed channel 0 and one feeds channel 2, so the mask is 1 + 4 = 5.
    EXPECT_EQ(5u, mask);

    // Nine names with eight attributes: the error with the maximum, and failure.
    const EngineString nine("_glesVertex in_POSITION0 _glesNormal in_NORMAL0 _glesColor in_COLOR0 in_TEXCOORD0 in_TEXCOORD1 in_TEXCOORD2");
    LogTestCapture capture;
    Bound full;
    mask = 0;
    EXPECT_FALSE(BindAttributeLocations(nine, 8, &RecordBinding, &full, mask));
    // The eight bindings made before the failure were still delivered; the walk does not take them
    // back.
    EXPECT_EQ(8u, full.calls.size());
    ASSERT_EQ(1u, capture.listened.size());
    EXPECT_NE(std::string::npos, capture.listened[0].text.find("Shader uses too many vertex attributes for this platform (max is 8)"));
}
}
