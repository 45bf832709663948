// The tag registry: built-in ids, case-insensitive interning, pass types and concurrent registration.
#include "Runtime/Shaders/ShaderTags.h"

#include <gtest/gtest.h>

#include <set>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // Restarts the registry so that the first new name in a test gets 28, whatever ran before.
    // There is no destructor: the registry stays filled for later tests.
    struct FreshTags
    {
        FreshTags()
        {
            CleanupShaderTags();
            InitializeShaderTags();
        }
    };

    ShaderTagID Id(const char* name) { return GetShaderTagID(EngineString(name)); }
}

TEST(ShaderTags, BuiltinTagsAndPassTypesHoldTheirFixedIds)
{
    FreshTags fresh;
    // Listed in registration order, so the variable at index i must hold id i + 1.
    const ShaderTagID variables[] = {kShaderTagLightMode, kShaderTagShadowCaster, kShaderTagShadowCollector, kShaderTagVertex,
        kShaderTagVertexLM, kShaderTagVertexLMRGBM, kShaderTagTrue, kShaderTagQueue, kShaderTagRequireOptions,
        kShaderTagForceNoShadowCasting, kShaderTagIgnoreProjector, kShaderTagShadowSupport, kShaderTagPassFlags,
        kShaderTagRenderType, kShaderTagDisableBatching, kShaderTagLodFading, kShaderTagRenderPipeline};
    for (int i = 0; i < 17; ++i)
        EXPECT_EQ(i + 1, variables[i]);
    EXPECT_EQ(ShaderTagID(kShaderTagIDRenderPipeline), Id("RenderPipeline"));
    EXPECT_EQ(1, Id("LIGHTMODE"));
    EXPECT_EQ(1, Id("lightmode"));
    EXPECT_EQ(17, Id("RenderPipeline"));
    // The low numbers are shared with tags registered earlier under the same letters: 4, 5 and 6
    // for the vertex passes, 2 and 3 for the shadow passes. The rest run from 18 to 27 without a
    // gap.
    const ShaderTagID kPassIds[kPassTypeCount] = {18, 4, 5, 6, 19, 20, 21, 22, 2, 3, 23, 24, 25, 26, 27};
    for (int type = 0; type < kPassTypeCount; ++type)
    {
        EXPECT_EQ(kPassIds[type], kPassTypeTagIDs[type]) << type;
        EXPECT_EQ(ShaderPassType(type), FindPassTypeByTagID(kPassTypeTagIDs[type])) << type;
    }
    EXPECT_EQ(18, Id("ALWAYS"));
    EXPECT_EQ(27, Id("SRPDEFAULTUNLIT"));
    // The first id after the built-in ones. It belongs to no pass type, which the next check
    // relies on.
    EXPECT_EQ(28, Id("MyCustomPass"));
    EXPECT_EQ(kPassNeverExecuted, FindPassTypeByTagID(28));
}

TEST(ShaderTags, NamesKeepTheCaseOfTheirFirstRegistration)
{
    FreshTags fresh;
    // The lookup uses upper case, but the tag was registered as "Vertex" before the pass name
    // "VERTEX" was.
    EXPECT_STREQ("Vertex", GetShaderTagName(Id("VERTEX")).c_str());
    EXPECT_STREQ("", GetShaderTagName(0).c_str());
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(1000).c_str());
    EXPECT_STREQ("<unknown tag>", GetShaderTagName(-5).c_str());
    // The empty name is "no tag" and registers nothing.
    EXPECT_EQ(0, Id(""));
    EXPECT_EQ(28, Id("Opaque"));
    EXPECT_EQ(28, Id("OPAQUE"));
    EXPECT_STREQ("Opaque", GetShaderTagName(28).c_str());
    // Only ASCII letters fold: bytes above 127 and other characters compare as themselves.
    EXPECT_NE(Id("\xC3\x84"), Id("\xC3\xA4"));
    EXPECT_NE(Id("a_b"), Id("a-b"));
    // The bracket comes directly after Z in ASCII, so this also checks the upper end of the folded
    // range.
    EXPECT_EQ(Id("[Z]"), Id("[z]"));
}

TEST(ShaderTags, ThreadsRegisteringTheSameNamesAgree)
{
    FreshTags fresh;
    const int kThreads = 8, kNames = 300;
    std::vector<std::vector<ShaderTagID>> seen(kThreads, std::vector<ShaderTagID>(kNames));
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
        threads.emplace_back([&seen, t] {
            for (int i = 0; i < kNames; ++i)
            {
                // 11 and 300 have no common factor, so each thread visits every name exactly once.
                // The t * 17 shift starts the threads at different names (thread 1 at 17), which
                // mixes new registrations with lookups.
                int name = (i * 11 + t * 17) % kNames;
                // Half the threads use upper case: the same entries.
                std::string text = (t % 2 ? "TAG_" : "tag_") + std::to_string(name);
                // Each thread writes to its own row, sized beforehand, so the results need no
                // lock.
                seen[t][name] = GetOrCreateShaderTagID(EngineString(text.c_str()));
            }
        });
    // All threads must have finished before their rows are read below.
    for (std::thread& thread : threads)
        thread.join();
    std::set<ShaderTagID> distinct;
    for (int name = 0; name < kNames; ++name)
    {
        for (int t = 1; t < kThreads; ++t)
            EXPECT_EQ(seen[0][name], seen[t][name]);
        distinct.insert(seen[0][name]);
    }
    EXPECT_EQ(size_t(kNames), distinct.size());
    // Together with the count of 300, the range 28 to 327 shows that no id was skipped or wasted
    // when threads raced for a name.
    EXPECT_EQ(28, *distinct.begin());
    EXPECT_EQ(28 + kNames - 1, *distinct.rbegin());
}
