// Streamed-data paths: what stays inside the data folder or an archive, and what is refused.
#include "Runtime/Textures/TextureStreamPath.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

TEST(TextureStreamPath, OnlyPathsInsideTheDataFolderOrAnArchivePass)
{
    struct Row
    {
        const char* path;
        const char* resolved;
    };
    const Row rows[] = {
        {"sharedassets0.resource", "sharedassets0.resource"},
        {"./a//b/./c.resS", "a/b/c.resS"},
        {"a/../b.resS", "b.resS"},
        {"archive:/CAB-1234/CAB-1234.resS", "archive:/CAB-1234/CAB-1234.resS"},
        {"archive:/CAB-1/x/../y.resS", "archive:/CAB-1/y.resS"},
        {"/etc/passwd", nullptr},
        {"../outside.resS", nullptr},
        {"a/../../outside.resS", nullptr},
        {"archive:/../escape", nullptr},
        {"archive://abs", nullptr},
        {"C:/data.resS", nullptr},
        {"a\\..\\..\\b", nullptr},
        {"file:/x", nullptr},
        {"", nullptr},
        {"./.", nullptr},
    };
    for (const Row& row : rows)
    {
        LogTestCapture capture;
        EngineString out;
        const bool passed = ResolveTextureStreamPath(row.path, out);
        EXPECT_EQ(row.resolved != nullptr, passed) << row.path;
        if (row.resolved != nullptr)
        {
            EXPECT_STREQ(row.resolved, out.c_str());
            EXPECT_TRUE(capture.listened.empty());
        }
        else
        {
            ASSERT_EQ(1u, capture.listened.size()) << row.path;
            EXPECT_NE(std::string::npos, capture.listened[0].text.find("outside the data folder")) << row.path;
        }
    }
}
