// Streamed-data paths: what stays inside the data folder or an archive, and what is refused.
#include "Runtime/Textures/TextureStreamPath.h"

#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <string>

// Runs tables of paths through the resolver and checks both its answer and what it logs. The first
// test passes no owner, so only the outer roots limit a path; the second adds the owning file and
// checks the narrower rule for archives. In both, a path that passes must log nothing and a
// refused one must log exactly one error. The wording of that error tells which rule refused it.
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
        // A capture per row keeps messages of earlier rows out of the count.
        LogTestCapture capture;
        EngineString out;
        const bool passed = ResolveTextureStreamPath(row.path, nullptr, out);
        EXPECT_EQ(row.resolved != nullptr, passed) << row.path;
        if (row.resolved != nullptr)
        {
            EXPECT_STREQ(row.resolved, out.c_str());
            EXPECT_TRUE(capture.listened.empty());
        }
        else
        {
            // Fatal, since the next line reads the first message.
            ASSERT_EQ(1u, capture.listened.size()) << row.path;
            EXPECT_NE(std::string::npos, capture.listened[0].text.find("outside the data folder")) << row.path;
        }
    }
}

TEST(TextureStreamPath, ArchiveDataIsReadOnlyFromTheOwningFilesArchive)
{
    struct Row
    {
        const char* owner;
        const char* path;
        const char* refusal; // nullptr when the path passes
    };
    // Steps are folded before the owner is compared, so "archive:/CAB-1/../CAB-2/CAB-2.resS"
    // counts as lying in CAB-2 and is refused for an owner in CAB-1. Mount names match whole and
    // without regard to case: "cab-AB" equals "CAB-ab", but "CAB-12" is not "CAB-1".
    const Row rows[] = {
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/CAB-1.resS", nullptr},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/x/../CAB-1.resS", nullptr},
        {"archive:/CAB-ab/CAB-ab", "archive:/cab-AB/CAB-ab.resS", nullptr},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-2/CAB-2.resS", "outside the archive of 'archive:/CAB-1/CAB-1'"},
        // A prefix of the mount name is another mount.
        {"archive:/CAB-1/CAB-1", "archive:/CAB-12/CAB-1.resS", "outside the archive of"},
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1/../CAB-2/CAB-2.resS", "outside the archive of"},
        // The mount folder itself is no file inside it.
        {"archive:/CAB-1/CAB-1", "archive:/CAB-1", "outside the archive of"},
        {"archive:/CAB-1/CAB-1", "sharedassets0.resS", nullptr},
        // An owner outside any mount folder has no archive to read from.
        {"archive:/loose", "archive:/loose/a.resS", "outside the archive of"},
        {"sharedassets0.assets", "sharedassets0.assets.resS", nullptr},
        {"sharedassets0.assets", "archive:/CAB-1/CAB-1.resS", "names an archive, but 'sharedassets0.assets'"},
        {"level0", "archive:/level0/level0.resS", "names an archive"},
        // The roots still bound every owner.
        {"archive:/CAB-1/CAB-1", "archive:/../CAB-1/CAB-1.resS", "outside the data folder"},
        {"sharedassets0.assets", "../x.resS", "outside the data folder"},
        // Unknown owner: the roots alone.
        {"", "archive:/CAB-2/CAB-2.resS", nullptr},
    };
    for (const Row& row : rows)
    {
        LogTestCapture capture;
        EngineString out;
        const bool passed = ResolveTextureStreamPath(row.path, row.owner, out);
        EXPECT_EQ(row.refusal == nullptr, passed) << row.owner << " " << row.path;
        if (row.refusal == nullptr)
            EXPECT_TRUE(capture.listened.empty()) << row.owner << " " << row.path;
        else
        {
            ASSERT_EQ(1u, capture.listened.size()) << row.owner << " " << row.path;
            // The root check and the two owner checks word their errors differently, so matching a
            // fragment also proves that the intended one refused the path.
            EXPECT_NE(std::string::npos, capture.listened[0].text.find(row.refusal)) << capture.listened[0].text;
        }
    }
}
