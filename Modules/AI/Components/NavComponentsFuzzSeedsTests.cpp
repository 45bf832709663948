// The seed corpus of the navigation components' fuzzer, written by our own transfers: each seed
// reads without a message. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the
// test also writes them to FuzzCorpus/NavComponents/.
#include "Modules/AI/Components/NavComponentsFuzzSupport.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace NavMeshTest;

namespace
{
    // The first byte tells ReadInput how to take the rest: here 0 to 2 for the streamed
    // components, 4 to 6 for the same three through type trees, and 8 to 10 for older versions. A
    // changed numbering there needs the same change in these seeds.
    std::vector<uint8_t> WithSelector(uint8_t selector, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> bytes(1, selector);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    }
}

TEST(NavComponentsFuzzSeeds, SeedsReadWithoutMessages)
{
    std::vector<std::pair<std::string, std::vector<uint8_t>>> seeds;
    {
        // The components live just in this block; the seeds hold copies of their bytes and outlast
        // them.
        NavigationWorld world;
        NavMeshAgent* agent = world.Make<NavMeshAgent>();
        agent->SetSpeed(6.0f);
        OffMeshLink* link = world.Make<OffMeshLink>();
        link->SetCostOverride(3.0f);
        NavMeshObstacle* obstacle = world.Make<NavMeshObstacle>();
        obstacle->SetCarving(true);
        const std::vector<uint8_t> agentBytes = WriteWithStreamTransfer(*agent);
        const std::vector<uint8_t> linkBytes = WriteWithStreamTransfer(*link);
        const std::vector<uint8_t> obstacleBytes = WriteWithStreamTransfer(*obstacle);
        seeds.push_back({"agent-stream", WithSelector(0, agentBytes)});
        seeds.push_back({"link-stream", WithSelector(1, linkBytes)});
        seeds.push_back({"obstacle-stream", WithSelector(2, obstacleBytes)});
        // The same bytes as the streamed seeds; the selector, higher by 4, is the sole difference.
        seeds.push_back({"agent-type-tree", WithSelector(4, agentBytes)});
        seeds.push_back({"link-type-tree", WithSelector(5, linkBytes)});
        seeds.push_back({"obstacle-type-tree", WithSelector(6, obstacleBytes)});
        TypeTree tree(kMemTypeTree);
        NavComponentsFuzz::LinkVersion2 oldLink;
        seeds.push_back({"link-version-2", WithSelector(8, WriteStoredLayout(oldLink, "OffMeshLink", tree))});
        for (int version : {1, 2})
        {
            TypeTree oldTree(kMemTypeTree);
            NavComponentsFuzz::ObstacleOld old;
            old.version = version;
            // Versions 1 and 2 take selectors 9 and 10, following the old link's 8.
            seeds.push_back({"obstacle-version-" + std::to_string(version), WithSelector(uint8_t(8 + version), WriteStoredLayout(old, "NavMeshObstacle", oldTree))});
        }
    }
    for (const auto& seed : seeds)
    {
        // A fresh capture for each seed, so a message is charged to the seed that caused it.
        LogTestCapture capture;
        NavComponentsFuzz::ReadInput(seed.second.data(), seed.second.size());
        EXPECT_TRUE(capture.ListenedTexts().empty()) << seed.first << ": " << (capture.ListenedTexts().empty() ? "" : capture.ListenedTexts()[0]);
    }
    // Without the variable the test writes nothing to disk. The corpus folder must exist already,
    // as fopen creates no directories, and files of the same name are overwritten. Binary mode
    // keeps the bytes from being translated as text.
    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const auto& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/NavComponents/" + seed.first;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.second.data(), 1, seed.second.size(), file);
            std::fclose(file);
        }
}
