// The seed corpus of the input manager's stored-form fuzzer, written by the manager itself: the
// default and a project's axes for the stream reader, the same bytes for the type-tree reader as
// version 2 and as version 1, each also cut short. Whole seeds read back in full and write the same
// bytes again. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes them to
// FuzzCorpus/InputManager/ there.
#include "Runtime/Input/InputManager.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
// Byte 0 of a seed: bit 0 the type-tree reader, bit 1 a version-1 tree.
enum : uint8_t
{
    kStreamReader = 0,
    kTypeTreeReader = 1,
    kVersion1 = 2,
};

struct NamedSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

void Add(std::vector<NamedSeed>& seeds, const std::string& name, uint8_t mode, const std::vector<uint8_t>& stored)
{
    std::vector<uint8_t> bytes = stored;
    bytes.insert(bytes.begin(), mode);
    seeds.push_back({name, bytes});
    seeds.push_back({name + "-cut", std::vector<uint8_t>(bytes.begin(), bytes.begin() + bytes.size() / 2 + 3)});
}

std::vector<NamedSeed> Seeds()
{
    std::vector<NamedSeed> seeds;
    InputManager defaults(kMemDefault);
    const std::vector<uint8_t> defaultBytes = WriteWithStreamTransfer(defaults);
    InputManager project(kMemDefault);
    project.GetAxes().resize_initialized(2);
    InputAxis& steer = project.GetAxes()[0];
    steer.SetName("Steer");
    steer.descriptiveName = "Right";
    steer.positiveButton = 280;
    steer.negativeButton = 669;
    steer.type = kInputAxisJoystickAxis;
    steer.joyNum = 16;
    steer.axis = 27;
    project.GetAxes()[1].SetName("An axis name that needs the heap");
    const std::vector<uint8_t> projectBytes = WriteWithStreamTransfer(project);
    Add(seeds, "stream-defaults", kStreamReader, defaultBytes);
    Add(seeds, "stream-project", kStreamReader, projectBytes);
    Add(seeds, "tree-defaults", kTypeTreeReader, defaultBytes);
    Add(seeds, "tree-version1-project", kTypeTreeReader | kVersion1, projectBytes);
    return seeds;
}
}

TEST(InputManagerFuzzSeeds, WholeSeedsReadBackInFull)
{
    EnsureEngineClassesNumbered();
    const std::vector<NamedSeed> seeds = Seeds();
    for (const NamedSeed& seed : seeds)
    {
        if (seed.name.find("-cut") != std::string::npos || (seed.bytes[0] & kTypeTreeReader) != 0)
            continue;
        SCOPED_TRACE(seed.name);
        InputManager read(kMemDefault);
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        LogTestCapture capture;
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(read, data));
        EXPECT_EQ(data, WriteWithStreamTransfer(read));
        EXPECT_TRUE(capture.listened.empty());
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
    {
        for (const NamedSeed& seed : seeds)
        {
            const std::string path = std::string(folder) + "/FuzzCorpus/InputManager/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
    }
}

// A cut stream gives the reader's corruption report and leaves a manager that still answers.
TEST(InputManagerFuzzSeeds, CutDataIsReportedAndTheManagerStaysUsable)
{
    EnsureEngineClassesNumbered();
    InputManager defaults(kMemDefault);
    std::vector<uint8_t> data = WriteWithStreamTransfer(defaults);
    data.resize(data.size() / 2);
    InputManager read(kMemDefault);
    LogTestCapture capture;
    ReadWithStreamTransfer(read, data);
    ASSERT_FALSE(capture.listened.empty());
    EXPECT_NE(capture.listened[0].text.find("is corrupted!"), std::string::npos) << capture.listened[0].text;
    read.SetKeyState('d', true);
    read.ProcessInput(0.1f);
    read.GetAxis(EngineString("Horizontal"));
}
