// The seed corpus of the navigation stored-form fuzzer, written by our own transfers and tile
// writer: each seed reads and exercises without a message it does not mean. With
// KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to FuzzCorpus/NavMeshData/.
#include "Modules/AI/Data/NavMeshDataFuzzSupport.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

using namespace NavMeshTest;

namespace
{
    // The name serves twice: it becomes the file name when the corpus is written, and the reading
    // test looks for "data-cut" by it, so renaming a seed changes both.
    struct Seed
    {
        std::string name;
        std::vector<uint8_t> bytes;
    };

    // Puts the byte in front that ReadNavMeshFuzzInput takes as data[0]. Selector 6, for example,
    // has low bits 2 and bit 2 set: project settings read through their type tree.
    std::vector<uint8_t> WithSelector(uint8_t selector, const std::vector<uint8_t>& body)
    {
        std::vector<uint8_t> bytes(1, selector);
        bytes.insert(bytes.end(), body.begin(), body.end());
        return bytes;
    }

    std::vector<Seed> Seeds(NavigationWorld& world)
    {
        std::vector<Seed> seeds;
        NavMeshData* data = world.MakeGridData({{0, 0}, {1, 0}});
        AutoOffMeshLinkData link;
        link.m_Start = Vector3f(1, 0, 1);
        link.m_End = Vector3f(9, 0, 1);
        data->GetOffMeshLinksMutable().push_back(link);
        HeightMeshData mesh;
        mesh.m_Vertices.push_back(Vector3f(0, 0, 0));
        mesh.m_Vertices.push_back(Vector3f(0, 0, 8));
        mesh.m_Vertices.push_back(Vector3f(8, 0, 0));
        mesh.m_Indices.push_back(0);
        mesh.m_Indices.push_back(1);
        mesh.m_Indices.push_back(2);
        // Centre and half size: 4 plus or minus 4 spans 0 to 8 in x and z, which just encloses the
        // triangle above.
        mesh.m_Bounds = AABB(Vector3f(4, 0, 4), Vector3f(4, 0.1f, 4));
        data->GetHeightMeshesMutable().push_back(mesh);
        const std::vector<uint8_t> stream = WriteWithStreamTransfer(*data);
        seeds.push_back({"data-stream", WithSelector(0, stream)});
        // The same bytes serve both read paths, because the type tree is built from the class's
        // own transfer and so describes the stream's layout.
        seeds.push_back({"data-type-tree", WithSelector(4, stream)});
        // Selector 3 picks NavMeshData a second time and also turns on the byte swap, which always
        // reads through a type tree.
        seeds.push_back({"data-other-byte-order", WithSelector(3, WriteSwappedNavMeshData(*data))});
        NavMeshData* empty = world.Make<NavMeshData>();
        seeds.push_back({"data-empty", WithSelector(0, WriteWithStreamTransfer(*empty))});
        NavMeshSettings* settings = world.Make<NavMeshSettings>();
        settings->SetNavMeshDataID(data->GetInstanceID());
        seeds.push_back({"settings", WithSelector(1, WriteWithStreamTransfer(*settings))});
        seeds.push_back({"settings-type-tree", WithSelector(5, WriteWithStreamTransfer(*settings))});
        world.projectSettings->CreateSettings();
        const std::vector<uint8_t> project = WriteWithStreamTransfer(*world.projectSettings);
        seeds.push_back({"project", WithSelector(2, project)});
        seeds.push_back({"project-type-tree", WithSelector(6, project)});
        std::vector<uint8_t> cut = stream;
        // Half of a valid stream ends inside the object, so this seed covers input that runs out
        // while fields are still being read.
        cut.resize(cut.size() / 2);
        seeds.push_back({"data-cut", WithSelector(0, cut)});
        return seeds;
    }
}

TEST(NavMeshDataFuzzSeeds, SeedsReadAndExercise)
{
    // The seeds own their bytes, so they outlive the world. It has to be gone before the reads:
    // with a manager still running, the exercise step would use that one and skip its check that
    // no mesh is left after removal.
    std::vector<Seed> seeds;
    {
        NavigationWorld world;
        seeds = Seeds(world);
    }
    // The fuzz input makes its own manager, as the fuzzer runs it.
    for (const Seed& seed : seeds)
    {
        LogTestCapture capture;
        ReadNavMeshFuzzInput(seed.bytes.data(), seed.bytes.size());
        // The cut seed may log, since its data ends early. It still has to be read and exercised
        // to the end.
        if (seed.name != "data-cut")
            EXPECT_TRUE(capture.ListenedTexts().empty()) << seed.name << ": " << (capture.ListenedTexts().empty() ? "" : capture.ListenedTexts()[0]);
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const Seed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/NavMeshData/" + seed.name;
            // Opening for writing replaces an older seed of that name but creates no folders, so
            // FuzzCorpus/NavMeshData must already exist or the assertion below ends the test.
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
