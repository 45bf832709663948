// The pipeline cache file: file contents to messages, saves only on change, the size checks on
// outside input, the temporary-name save, and a round trip on lavapipe.
#include "Runtime/GfxDevice/vulkan/VKPipelineCache.h"

#include "Runtime/Files/UserCacheFolder.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKGraphicsCaps.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstring>
#include <memory>
#include <string>

namespace
{
// A made-up handle value with no device behind it. It only has to reach the calls that
// FakeVulkanDriver records, so the tests that use it need no Vulkan installation.
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// A fake device whose properties the capability record has taken in, and a cache folder of its own.
struct PipelineCacheScope
{
    // The order matters. The driver's properties are set before FillVulkanGraphicsCaps reads them,
    // and the cache folder is set before a test builds a VKPipelineCache, because the constructor
    // already reads the file.
    PipelineCacheScope() : folder("kavri-pso-")
    {
        driver.properties.vendorID = 0x1234;
        driver.properties.deviceID = 0x5678;
        driver.properties.driverVersion = 99;
        // Gives the UUID bytes 0xA0 to 0xAF, all different, which DeviceHeader copies so that its
        // header matches this device.
        for (uint32_t i = 0; i < VK_UUID_SIZE; ++i)
            driver.properties.pipelineCacheUUID[i] = uint8_t(0xA0 + i);
        VKContext context = {};
        std::unique_ptr<GraphicsCaps> caps(new GraphicsCaps());
        FillVulkanGraphicsCaps(*caps, context);
        SetUserCacheFolder(EngineString(folder.Path().c_str()));
    }
    // The cache folder and the vendor flags are global and outlive the scope. If vendorIsARM
    // stayed set, a later test would load the header version 7 that FileContentsToMessages expects
    // to be refused.
    ~PipelineCacheScope()
    {
        SetUserCacheFolder(EngineString());
        GetGraphicsCaps().vulkanCaps.vendorIsARM = false;
        GetGraphicsCaps().vulkanCaps.vendorIsQualcomm = false;
    }

    // The 32 header bytes as the fake device would write them. The defaults match the device, and
    // each parameter spoils one field for the refusal cases. The string is built with an explicit
    // length because the header contains zero bytes.
    std::string DeviceHeader(uint32_t version = 1, uint32_t vendor = 0x1234) const
    {
        VkPipelineCacheHeaderVersionOne header = {};
        header.headerSize = 32;
        header.headerVersion = static_cast<VkPipelineCacheHeaderVersion>(version);
        header.vendorID = vendor;
        header.deviceID = 0x5678;
        std::memcpy(header.pipelineCacheUUID, driver.properties.pipelineCacheUUID, VK_UUID_SIZE);
        return std::string(reinterpret_cast<const char*>(&header), sizeof(header));
    }
    // dataSize counts the Vulkan header and what follows it, but not these 32 bytes: a 32-byte
    // device header plus 16 bytes of data goes with FileHeader(48). The closing 99 is the
    // driverVersion that the scope gives the fake device.
    static std::string FileHeader(uint32_t dataSize, uint32_t fileVersion = 1, int32_t engineMajor = 2017)
    {
        VKPipelineCacheFileHeader header = {fileVersion, {engineMajor, 4, 2, 2, 2}, dataSize, 99};
        return std::string(reinterpret_cast<const char*>(&header), sizeof(header));
    }

    FakeVulkanDriver driver;
    TemporaryFolder folder;
};
}

TEST(VulkanPipelineCache, FileContentsToMessages)
{
    PipelineCacheScope scope;
    // 32 header bytes and 16 of payload, 48 in all, which is the size the matching FileHeader(48)
    // claims.
    const std::string valid = scope.DeviceHeader() + std::string(16, 'x');
    struct Case
    {
        const char* name;
        bool writeFile;
        std::string contents;
        std::string message;
        // Bytes expected both in the driver's initial data and in GetLastSize; 0 for a refused
        // file.
        size_t loaded;
    };
    const std::string path = scope.folder.Full("vulkan_pso_cache.bin");
    // Each refused entry breaks one thing. "short file" has 10 bytes where the file header needs
    // 32, "data size 32" claims a Vulkan header with nothing behind it, and "truncated data"
    // claims 64 bytes where 48 follow.
    const Case cases[] = {
        {"no file", false, "", "Vulkan PSO: cache data not found [path=" + path + "]\n", 0},
        {"short file", true, "0123456789", "Vulkan PSO: Failed to read from cache data file [path=" + path + "]\n", 0},
        {"data size 32", true, PipelineCacheScope::FileHeader(32) + scope.DeviceHeader(),
            "Vulkan PSO: Invalid or outdated kavri cache header [path=" + path + "]\n", 0},
        {"file version 2", true, PipelineCacheScope::FileHeader(48, 2) + valid,
            "Vulkan PSO: Invalid or outdated kavri cache header [path=" + path + "]\n", 0},
        {"other engine", true, PipelineCacheScope::FileHeader(48, 1, 2018) + valid,
            "Vulkan PSO: Invalid or outdated kavri cache header [path=" + path + "]\n", 0},
        {"no Vulkan header", true, PipelineCacheScope::FileHeader(48) + "abc",
            "Vulkan PSO: Failed to read header from cache data file [path=" + path + "]\n", 0},
        {"other vendor", true, PipelineCacheScope::FileHeader(48) + scope.DeviceHeader(1, 0x10DE) + std::string(16, 'x'),
            "Vulkan PSO: Incompatible header found [Size=32] [Version=1] [Vendor=10de] [Device=5678]\n", 0},
        {"other header version", true, PipelineCacheScope::FileHeader(48) + scope.DeviceHeader(7) + std::string(16, 'x'),
            "Vulkan PSO: Incompatible header found [Size=32] [Version=7] [Vendor=1234] [Device=5678]\n", 0},
        // The size field claims 4 GiB; the file holds 48 bytes: refused before any allocation.
        {"size beyond the file", true, PipelineCacheScope::FileHeader(0xFFFFFFF0u) + valid,
            "Vulkan PSO: Failed to read cache data [path=" + path + "]\n", 0},
        {"truncated data", true, PipelineCacheScope::FileHeader(64) + valid,
            "Vulkan PSO: Failed to read cache data [path=" + path + "]\n", 0},
        {"valid", true, PipelineCacheScope::FileHeader(48) + valid,
            "Vulkan PSO: Cache data successfully loaded [size=48,path=" + path + "]\n", 48},
    };
    for (const Case& c : cases)
    {
        // The file of the previous case must not survive into a case that writes none.
        std::remove(path.c_str());
        if (c.writeFile)
            scope.folder.Write("vulkan_pso_cache.bin", c.contents);
        // Must exist before the cache, since the messages are printed while the constructor loads
        // the file.
        LogTestCapture capture;
        VKPipelineCache cache(kDevice);
        // Compares the whole output, so a second message for the same file fails the case too.
        EXPECT_EQ(c.message, capture.AllPrinted()) << c.name;
        EXPECT_EQ(c.loaded, scope.driver.pipelineCacheInitialData.size()) << c.name;
        EXPECT_EQ(c.loaded, cache.GetLastSize()) << c.name;
        if (c.loaded != 0)
        {
            // The driver gets the data from the Vulkan header on, without the file's own 32 bytes.
            EXPECT_EQ(valid, std::string(scope.driver.pipelineCacheInitialData.begin(), scope.driver.pipelineCacheInitialData.end()));
        }
    }
    // One per case: a refused file still leads to a cache object, just one without initial data.
    // Adding a case changes this number.
    EXPECT_EQ(11, scope.driver.pipelineCachesDestroyed);
}

TEST(VulkanPipelineCache, ArmAcceptsAnyHeaderVersion)
{
    PipelineCacheScope scope;
    GetGraphicsCaps().vulkanCaps.vendorIsARM = true;
    // The same version 7 that is refused without the ARM flag. The size is 32 header bytes plus 8
    // of data, 40.
    scope.folder.Write("vulkan_pso_cache.bin", PipelineCacheScope::FileHeader(40) + scope.DeviceHeader(7) + "12345678");
    LogTestCapture capture;
    VKPipelineCache cache(kDevice);
    EXPECT_EQ(40u, cache.GetLastSize());
}

TEST(VulkanPipelineCache, SavesOnlyChangedDataAndLoadsItBack)
{
    PipelineCacheScope scope;
    const std::string path = scope.folder.Full("vulkan_pso_cache.bin");
    {
        LogTestCapture capture;
        VKPipelineCache cache(kDevice);
        // Only a header: nothing worth saving.
        const std::string header = scope.DeviceHeader();
        scope.driver.pipelineCacheData.assign(header.begin(), header.end());
        cache.SaveIfChanged();
        // Searches instead of comparing, because the capture collects the output of all the saves
        // in this block.
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]\n"));
        const std::string data = header + std::string(100, 'p');
        scope.driver.pipelineCacheData.assign(data.begin(), data.end());
        cache.SaveIfChanged();
        // The old size is 0 because no file was loaded and the skipped header-only save recorded
        // nothing. The new size is 32 + 100 = 132.
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(
            "Vulkan PSO: data extracted [first call size=132, new size=132, old size=0, incomplete=0]\n"));
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(
            "Vulkan PSO: Saved size[132] path[" + path + "] success=1 headerChanged=1 sizeChanged=1\n"));
        // Nothing new: the second save writes nothing.
        cache.SaveIfChanged();
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan PSO: Pipeline cache has not changed skipping save handle[6000]\n"));
        struct stat info;
        // A stat that fails means the temporary file is gone after the successful save.
        EXPECT_NE(0, stat((path + ".tmp").c_str(), &info));
    }
    LogTestCapture capture;
    VKPipelineCache reloaded(kDevice);
    EXPECT_EQ(132u, reloaded.GetLastSize());
    // What the new cache handed to the driver equals, byte for byte, what the driver gave out for
    // the save.
    EXPECT_EQ(scope.driver.pipelineCacheData, scope.driver.pipelineCacheInitialData);
}

TEST(VulkanPipelineCache, FailedSavesAreNotRecordedAsSaved)
{
    PipelineCacheScope scope;
    const std::string data = scope.DeviceHeader() + std::string(64, 'q');
    scope.driver.pipelineCacheData.assign(data.begin(), data.end());
    // A folder in the file's place: the temporary file is written but cannot replace it.
    ASSERT_EQ(0, mkdir(scope.folder.Full("vulkan_pso_cache.bin").c_str(), 0700));
    LogTestCapture capture;
    VKPipelineCache cache(kDevice);
    cache.SaveIfChanged();
    EXPECT_NE(std::string::npos, capture.AllPrinted().find("success=0 headerChanged=1 sizeChanged=1\n"));
    // The size stays 0. Had the failed save been recorded, the next one would find nothing changed
    // and skip the write.
    EXPECT_EQ(0u, cache.GetLastSize());
    struct stat info;
    EXPECT_NE(0, stat(scope.folder.Full("vulkan_pso_cache.bin.tmp").c_str(), &info));
    // So the next save tries again.
    cache.SaveIfChanged();
    // A save that gets as far as the data makes two requests, one for the size and one for the
    // bytes, so two attempts leave four entries.
    EXPECT_EQ(2u, scope.driver.pipelineCacheDataRequests.size() / 2);

    // A cache folder that cannot be made (below a plain file): no path, the open fails, nothing is
    // recorded either.
    FILE* plain = std::fopen(scope.folder.Full("plain").c_str(), "wb");
    ASSERT_NE(nullptr, plain);
    std::fclose(plain);
    // Nothing can be created below a plain file, so making this folder fails whatever rights the
    // test runs with.
    SetUserCacheFolder(EngineString((scope.folder.Path() + "/plain/missing").c_str()));
    LogTestCapture second;
    VKPipelineCache unwritable(kDevice);
    unwritable.SaveIfChanged();
    EXPECT_NE(std::string::npos, second.AllPrinted().find("Vulkan PSO: Failed to open pipeline cache data file for writing path["));
    EXPECT_EQ(0u, unwritable.GetLastSize());
}

TEST(VulkanPipelineCache, QualcommAsksForMoreThanTheReportedSize)
{
    PipelineCacheScope scope;
    GetGraphicsCaps().vulkanCaps.vendorIsQualcomm = true;
    const std::string data = scope.DeviceHeader() + std::string(40, 'r');
    scope.folder.Write("vulkan_pso_cache.bin", PipelineCacheScope::FileHeader(72) + data);
    const std::string grown = data + std::string(8, 's');
    // The driver now reports 80 bytes against the 72 loaded, so the save has a change to write.
    scope.driver.pipelineCacheData.assign(grown.begin(), grown.end());
    LogTestCapture capture;
    VKPipelineCache cache(kDevice);
    ASSERT_EQ(72u, cache.GetLastSize());
    cache.SaveIfChanged();
    // Header and size request, then the data asked for with the last size added on top.
    ASSERT_EQ(2u, scope.driver.pipelineCacheDataRequests.size());
    // 80 reported plus 72 from the last load makes a request of 152 bytes.
    EXPECT_EQ(80u + 72u, scope.driver.pipelineCacheDataRequests[1]);
    // Records the 80 bytes the driver returned, not the 152 asked for.
    EXPECT_EQ(80u, cache.GetLastSize());
}

TEST(VulkanLavapipe, PipelineCacheFileRoundTrip)
{
    LavapipeTestHarness harness;
    // Skips only when validation was asked for and the library loads without the layer. If the
    // library itself is missing, the test goes on to the context check below.
    if (harness.validationRequested && LoadVulkanLibrary() && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    harness.AttachCallback(context->instance);
    std::unique_ptr<GraphicsCaps> caps(new GraphicsCaps());
    FillVulkanGraphicsCaps(*caps, *context);
    TemporaryFolder folder("kavri-pso-real-");
    SetUserCacheFolder(EngineString(folder.Path().c_str()));
    const std::string path = folder.Full("vulkan_pso_cache.bin");
    // Tells which of two ways produced the file that the second block loads: the engine's save or
    // the hand-written one.
    bool saved = false;
    {
        LogTestCapture capture;
        VKPipelineCache cache(context->device);
        ASSERT_NE(0u, cache.GetCache());
        cache.SaveIfChanged();
        const std::string printed = capture.AllPrinted();
        saved = printed.find("Vulkan PSO: Saved size[") != std::string::npos;
        // The device's own header passes the file's checks.
        VkPipelineCacheHeaderVersionOne header = {};
        size_t size = sizeof(header);
        // size goes in as the room available and comes back as the bytes written. A driver holding
        // more than 32 bytes may answer VK_INCOMPLETE here, so the test checks the size and not
        // the result.
        vk.vkGetPipelineCacheData(context->device, U64ToHandle<VkPipelineCache>(cache.GetCache()), &size, &header);
        ASSERT_EQ(32u, size);
        EXPECT_TRUE(PipelineCacheHeaderMatchesDevice(header));
        if (!saved)
        {
            // A driver whose cache data is its header alone saves nothing; the file the engine
            // would write from that header, with data behind it, must still load on the device.
            EXPECT_NE(std::string::npos, printed.find("Vulkan PSO: No pipeline cache data available, skipping save to disk size[32]\n"));
            // 48 is the real 32-byte header plus 16 zero bytes, and the driver version comes from
            // the running device.
            VKPipelineCacheFileHeader file = {1, {2017, 4, 2, 2, 2}, 48, GetVulkanPhysicalDeviceProperties().driverVersion};
            folder.Write("vulkan_pso_cache.bin", std::string(reinterpret_cast<const char*>(&file), sizeof(file)) +
                std::string(reinterpret_cast<const char*>(&header), sizeof(header)) + std::string(16, '\0'));
        }
    }
    {
        LogTestCapture capture;
        VKPipelineCache reloaded(context->device);
        EXPECT_NE(0u, reloaded.GetCache());
        EXPECT_NE(std::string::npos, capture.AllPrinted().find("Vulkan PSO: Cache data successfully loaded [size="))
            << capture.AllPrinted();
        // Holds both ways: a save needs more than the header, and the hand-written file has 48
        // bytes.
        EXPECT_GT(reloaded.GetLastSize(), 32u);
    }
    SetUserCacheFolder(EngineString());
    // The callback was attached to the context's instance, so it is detached before that context
    // is destroyed. Both caches have already gone with their blocks, while the device still
    // existed.
    harness.DetachCallback();
    DestroyVulkanContext();
}
