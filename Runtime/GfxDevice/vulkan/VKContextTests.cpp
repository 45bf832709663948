// The Vulkan context: layer and extension selection, device choice, the failures that stop
// creation, and the real thing on lavapipe.
#include "Runtime/GfxDevice/vulkan/VKContext.h"

#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/GfxDevice/vulkan/VKTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Runs Vulkan instance and device creation mostly against FakeVulkanDriver, whose fields script
// what the loader reports and record what the creation code passed on. ScopedSwitches swaps the
// process command line for the length of a scope, and PreferringVRDevice names the physical device
// a headset would want. The table-driven tests build a new driver and log capture for each row,
// run creation or detection, then compare the recorded calls, the printed lines and the global
// context. That context is shared by the whole process, so tests that initialize it successfully
// also destroy it. The last test goes through the real loader and skips where the library or a
// requested validation layer is absent.
class ScopedSwitches
{
public:
    // Puts "player" in front as the program name, so {"-force-vulkan-layers"} becomes a command
    // line with argc 2 and an empty list one with argc 1.
    explicit ScopedSwitches(std::vector<std::string> arguments) : m_Arguments(std::move(arguments))
    {
        const CommandLineStore& store = GetCommandLineStore();
        m_SavedArgc = store.argc;
        m_SavedArgv = store.argv;
        // The insert has to come before the pointers are collected: it moves the strings, and
        // c_str() pointers taken earlier could dangle.
        m_Arguments.insert(m_Arguments.begin(), "player");
        for (std::string& argument : m_Arguments)
            m_Pointers.push_back(argument.c_str());
        SetupCommandLine(static_cast<int>(m_Pointers.size()), m_Pointers.data());
    }
    // The saved argv is a borrowed pointer, so nested scopes must end in reverse order. The body
    // runs before the members are destroyed, so the old command line is back before this object's
    // strings go away.
    ~ScopedSwitches() { SetupCommandLine(m_SavedArgc, m_SavedArgv); }

private:
    // Owns the characters that m_Pointers refers to; it must not change once the constructor has
    // filled m_Pointers.
    std::vector<std::string> m_Arguments;
    std::vector<const char*> m_Pointers;
    int m_SavedArgc;
    const char* const* m_SavedArgv;
};

class PreferringVRDevice : public VRDeviceInterface
{
public:
    explicit PreferringVRDevice(VkPhysicalDevice preferred) : m_Preferred(preferred) {}
    void SendPluginEvent(int32_t, int32_t) override {}
    // Answers event code 21 with the preferred handle as an integer and other codes with 0. This
    // is the way the preference reaches InitializeVulkanContext in the device choice test.
    intptr_t QueryPluginEvent(int32_t eventCode) override
    {
        return eventCode == 21 ? reinterpret_cast<intptr_t>(m_Preferred) : 0;
    }

private:
    VkPhysicalDevice m_Preferred;
};

// The search resumes one character after each hit, so overlapping matches count too: "aa" is found
// twice in "aaa".
size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}
}

// With the switch on, an installed standard layer displaces the individual ones: the second row
// also has VK_LAYER_GOOGLE_threading installed, yet only the standard layer is expected. Without
// it, the individual layers that are present are enabled in the order of the requested list, not
// in the order installed, which the third row mixes up on purpose.
TEST(VulkanContext, LayersOnlyWithTheSwitchAndTheStandardLayerAlone)
{
    struct Case
    {
        const char* name;
        bool withSwitch;
        std::vector<const char*> installed;
        std::vector<std::string> enabled;
    };
    const Case cases[] = {
        {"no switch", false, {"VK_LAYER_LUNARG_standard_validation", "VK_LAYER_KHRONOS_validation"}, {}},
        {"standard alone", true, {"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_standard_validation"},
            {"VK_LAYER_LUNARG_standard_validation"}},
        {"individual in list order", true, {"VK_LAYER_LUNARG_swapchain", "VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_image"},
            {"VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_image", "VK_LAYER_LUNARG_swapchain"}},
        // Today's layer is not among the old names the switch asks for.
        {"current layer only", true, {"VK_LAYER_KHRONOS_validation"}, {}},
    };
    for (const Case& c : cases)
    {
        // A new driver for each row, so the recorded layers come from this creation alone.
        FakeVulkanDriver driver;
        for (const char* layer : c.installed)
            driver.layers.push_back(FakeVulkanDriver::Layer(layer));
        // The command line is replaced even when the row has no switch, so one given to the test
        // program itself cannot change the result.
        ScopedSwitches switches(c.withSwitch ? std::vector<std::string>{"-force-vulkan-layers"} : std::vector<std::string>{});
        LogTestCapture capture;
        ASSERT_NE(nullptr, CreateVulkanInstance()) << c.name;
        EXPECT_EQ(c.enabled, driver.instanceLayersPassed) << c.name;
        // The count catches lines for layers that were not expected; the loop below then checks
        // each name, with the newline keeping a longer name from matching.
        EXPECT_EQ(c.enabled.size(), CountOf(capture.AllPrinted(), "[Vulkan init] layer enabled: ")) << c.name;
        for (const std::string& layer : c.enabled)
            EXPECT_NE(std::string::npos, capture.AllPrinted().find("[Vulkan init] layer enabled: " + layer + "\n")) << c.name;
    }
}

// Three extensions come from the loader and a fourth entry from the layer, which repeats a loader
// name. The test follows that repeated name through the create call, the log and the requested
// list.
TEST(VulkanContext, ExtensionsEnabledWhenAvailableAndRequestedOncePerName)
{
    FakeVulkanDriver driver;
    driver.instanceExtensions = {FakeVulkanDriver::Extension("VK_KHR_surface"), FakeVulkanDriver::Extension("VK_KHR_xlib_surface"),
        FakeVulkanDriver::Extension("VK_EXT_something_else")};
    driver.layers = {FakeVulkanDriver::Layer("VK_LAYER_LUNARG_standard_validation")};
    // The layer offers the surface extension a second time.
    driver.layerExtensions = {{"VK_LAYER_LUNARG_standard_validation", FakeVulkanDriver::Extension("VK_KHR_surface")}};
    ScopedSwitches switches({"-force-vulkan-layers"});
    LogTestCapture capture;
    ASSERT_NE(nullptr, CreateVulkanInstance());
    // No wayland on this loader: left out silently; the others requested and present.
    EXPECT_EQ((std::vector<std::string>{"VK_KHR_surface", "VK_KHR_xlib_surface"}), driver.instanceExtensionsPassed);
    const std::string printed = capture.AllPrinted();
    // The count is 3 from the loader plus 1 from the layer, with the repeated name still included,
    // while the line for that name is printed once.
    EXPECT_NE(std::string::npos, printed.find("[Vulkan init] extensions: count=4\n"));
    EXPECT_EQ(1u, CountOf(printed, "[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n"));
    EXPECT_NE(std::string::npos, printed.find("[Vulkan init] extensions: name=VK_EXT_something_else, enabled=0\n"));
    EXPECT_EQ(std::string::npos, printed.find("VK_KHR_wayland_surface"));
    // The built-in names were added to the requested list once, even over several creations.
    ASSERT_NE(nullptr, CreateVulkanInstance());
    size_t surfaces = 0;
    for (const char* name : GetRequestedInstanceExtensions())
        surfaces += std::string(name) == "VK_KHR_surface";
    EXPECT_EQ(1u, surfaces);
}

TEST(VulkanContext, RequestedExtensionsAreCopiedOnceAndReachTheDevice)
{
    FakeVulkanDriver driver;
    driver.deviceExtensions = {FakeVulkanDriver::Extension("VK_KHR_swapchain"), FakeVulkanDriver::Extension("VK_KHR_maintenance2")};
    std::string name = "VK_KHR_maintenance2";
    AddRequestedDeviceExtension(name.c_str());
    // The caller's buffer no longer holds the name when the second request arrives, so the list
    // needs its own copy of the text to recognise the duplicate.
    name = "overwritten";
    AddRequestedDeviceExtension("VK_KHR_maintenance2");
    size_t copies = 0;
    for (const char* entry : GetRequestedDeviceExtensions())
        copies += std::string(entry) == "VK_KHR_maintenance2";
    // Two requests for one name must leave one entry, or the device would be asked for the same
    // extension twice.
    EXPECT_EQ(1u, copies);
    ASSERT_NE(nullptr, InitializeVulkanContext());
    EXPECT_EQ((std::vector<std::string>{"VK_KHR_swapchain", "VK_KHR_maintenance2"}), driver.deviceExtensionsPassed);
    EXPECT_TRUE(IsDeviceExtensionEnabled(GetVKContext(), "VK_KHR_swapchain"));
    // The fake driver does not offer this extension, so it cannot be enabled, whether or not it
    // was requested.
    EXPECT_FALSE(IsDeviceExtensionEnabled(GetVKContext(), "VK_KHR_sampler_mirror_clamp_to_edge"));
    // Destruction must also clear the global handles, so that a later initialization does not
    // start from stale ones.
    DestroyVulkanContext();
    EXPECT_EQ(1, driver.destroyDeviceCalls);
    EXPECT_EQ(nullptr, GetVKContext().device);
    EXPECT_EQ(nullptr, GetVKContext().instance);
}

// The data rules out a lucky default: the preferred device is second in the list, and the graphics
// family sits at index 2 behind two families that can only transfer.
TEST(VulkanContext, DeviceChoiceQueueFamilyAndFeatures)
{
    FakeVulkanDriver driver;
    const VkPhysicalDevice second = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x200);
    driver.physicalDevices = {FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100), second};
    VkQueueFamilyProperties transfer = {};
    transfer.queueFlags = VK_QUEUE_TRANSFER_BIT;
    VkQueueFamilyProperties graphics = {};
    graphics.queueFlags = VK_QUEUE_GRAPHICS_BIT;
    driver.queueFamilies = {transfer, transfer, graphics};
    // The device supports these four features, but only geometryShader and samplerAnisotropy may
    // reach device creation; wideLines and shaderInt16 must be filtered out.
    driver.features.geometryShader = VK_TRUE;
    driver.features.samplerAnisotropy = VK_TRUE;
    driver.features.wideLines = VK_TRUE;
    driver.features.shaderInt16 = VK_TRUE;

    PreferringVRDevice vrDevice(second);
    SetVRDevice(&vrDevice);
    VKContext* context = InitializeVulkanContext();
    // Unregistered before the assertion, which may leave the test early, so the global pointer
    // never outlives the local vrDevice.
    SetVRDevice(nullptr);
    ASSERT_NE(nullptr, context);
    EXPECT_EQ(second, context->physicalDevice);
    EXPECT_EQ(second, driver.deviceCreatedOn);
    EXPECT_EQ(2u, context->queueFamilyIndex);
    EXPECT_EQ(2u, driver.queueFamilyCreated);
    // One queue serves both drawing and presenting, so both fields hold the same handle.
    EXPECT_EQ(context->graphicsQueue, context->presentQueue);
    EXPECT_NE(nullptr, context->graphicsQueue);
    EXPECT_TRUE(driver.featuresPassed.geometryShader);
    EXPECT_TRUE(driver.featuresPassed.samplerAnisotropy);
    EXPECT_FALSE(driver.featuresPassed.wideLines);
    EXPECT_FALSE(driver.featuresPassed.shaderInt16);
    DestroyVulkanContext();

    // A preference that is not among the devices is ignored.
    PreferringVRDevice stranger(FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x999));
    SetVRDevice(&stranger);
    context = InitializeVulkanContext();
    SetVRDevice(nullptr);
    ASSERT_NE(nullptr, context);
    // The unknown handle 0x999 falls back to the first device listed, 0x100.
    EXPECT_EQ(FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100), context->physicalDevice);
    DestroyVulkanContext();
}

// Each row breaks creation at a different point. Wherever it stops, the result is null, the global
// context holds no handles, and an instance that was already made is destroyed.
TEST(VulkanContext, CreationStopsWithNullAndNoHandlesLeftOnEveryFailure)
{
    struct Case
    {
        const char* name;
        VkResult instanceResult;
        VkResult deviceResult;
        bool graphicsFamily;
        bool physicalDevice;
        // Calls that reach device creation: 1 only in the row where the device itself is refused,
        // since the other rows stop before it.
        int expectedDeviceCalls;
        const char* expectedLine;
    };
    const Case cases[] = {
        {"instance refused", VK_ERROR_INCOMPATIBLE_DRIVER, VK_SUCCESS, true, true, 0, "Vulkan error VK_ERROR_INCOMPATIBLE_DRIVER (-9)"},
        {"device refused", VK_SUCCESS, VK_ERROR_DEVICE_LOST, true, true, 1, "Vulkan error VK_ERROR_DEVICE_LOST (-4)"},
        {"no graphics family", VK_SUCCESS, VK_SUCCESS, false, true, 0, "[Vulkan init] no queue family with graphics support\n"},
        {"no physical device", VK_SUCCESS, VK_SUCCESS, true, false, 0, ""},
    };
    for (const Case& c : cases)
    {
        FakeVulkanDriver driver;
        driver.createInstanceResult = c.instanceResult;
        driver.createDeviceResult = c.deviceResult;
        // Makes family 0 compute only, which leaves the search without a graphics family.
        if (!c.graphicsFamily)
            driver.queueFamilies[0].queueFlags = VK_QUEUE_COMPUTE_BIT;
        if (!c.physicalDevice)
            driver.physicalDevices.clear();
        LogTestCapture capture;
        EXPECT_EQ(nullptr, InitializeVulkanContext()) << c.name;
        EXPECT_EQ(c.expectedDeviceCalls, driver.createDeviceCalls) << c.name;
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(c.expectedLine)) << c.name;
        EXPECT_EQ(nullptr, GetVKContext().instance) << c.name;
        EXPECT_EQ(nullptr, GetVKContext().device) << c.name;
        EXPECT_EQ(nullptr, GetVKContext().graphicsQueue) << c.name;
        // Whatever instance was made is destroyed again.
        EXPECT_EQ(c.instanceResult == VK_SUCCESS ? 1 : 0, driver.destroyInstanceCalls) << c.name;
    }
}

// Detection reports 2 only when an instance can be created and lists a physical device, otherwise
// 0. It cleans up after itself: the instance it made for the question is destroyed in the
// successful case as well.
TEST(VulkanContext, DetectionNeedsAnInstanceWithAPhysicalDevice)
{
    struct Case
    {
        VkResult instanceResult;
        bool physicalDevice;
        const char* expected;
    };
    const Case cases[] = {
        {VK_SUCCESS, true, "Vulkan detection: 2\n"},
        {VK_SUCCESS, false, "Vulkan detection: 0\n"},
        {VK_ERROR_INITIALIZATION_FAILED, true, "Vulkan detection: 0\n"},
    };
    for (const Case& c : cases)
    {
        FakeVulkanDriver driver;
        driver.createInstanceResult = c.instanceResult;
        if (!c.physicalDevice)
            driver.physicalDevices.clear();
        LogTestCapture capture;
        // "Vulkan detection: " is 18 characters long, so index 18 is the digit. The expected line
        // thereby supplies the expected return value too.
        EXPECT_EQ(c.expected[18] == '2' ? 2 : 0, DetectVulkan());
        EXPECT_NE(std::string::npos, capture.AllPrinted().find(c.expected));
        EXPECT_EQ(c.instanceResult == VK_SUCCESS ? 1 : 0, driver.destroyInstanceCalls);
    }
}

TEST(VulkanContext, FormatUsageBitsFromEitherTiling)
{
    FakeVulkanDriver driver;
    VkFormatProperties properties = {};
    // Sampling is offered only with linear tiling and colour output only with optimal tiling, so
    // the answer has to draw on both masks.
    properties.linearTilingFeatures = VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT;
    properties.optimalTilingFeatures = VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT;
    driver.formats = {{VK_FORMAT_R8G8B8A8_UNORM, properties}};
    // Cleared before reuse, or the linear sampling bit of the first format would carry over into
    // the depth format.
    properties = {};
    properties.optimalTilingFeatures = VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT | VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT;
    driver.formats.push_back({VK_FORMAT_D32_SFLOAT, properties});
    EXPECT_EQ(2u | 8u | 16u, VulkanFormatUsageBits(nullptr, VK_FORMAT_R8G8B8A8_UNORM));
    EXPECT_EQ(4u | 16u, VulkanFormatUsageBits(nullptr, VK_FORMAT_D32_SFLOAT));
    // The driver has no entry for this format, so no usage bit is set.
    EXPECT_EQ(0u, VulkanFormatUsageBits(nullptr, VK_FORMAT_BC7_SRGB_BLOCK));
}

// A missing library or requested layer is a property of the machine, so the test skips instead of
// failing.
TEST(VulkanLavapipe, DetectionAndContextWithItsConsoleReport)
{
    LavapipeTestHarness harness;
    if (!LoadVulkanLibrary())
        GTEST_SKIP() << "the Vulkan loader library is not installed";
    if (harness.validationRequested && !harness.ValidationLayerPresent())
        GTEST_SKIP() << "the loader finds no validation layer here";
    LogTestCapture capture;
    ASSERT_EQ(2, DetectVulkan());
    VKContext* context = InitializeVulkanContext();
    ASSERT_NE(nullptr, context);
    // The callback belongs to an instance, so it can be attached only after initialization, and it
    // is expected exactly when validation was requested.
    harness.AttachCallback(context->instance);
    EXPECT_EQ(harness.validationRequested, harness.CallbackInstalled());
    EXPECT_NE(nullptr, context->device);
    EXPECT_NE(nullptr, context->graphicsQueue);
    EXPECT_NE(kVulkanNoQueueFamily, context->queueFamilyIndex);
    EXPECT_TRUE(IsDeviceExtensionEnabled(*context, "VK_KHR_swapchain"));
    const std::string printed = capture.AllPrinted();
    EXPECT_NE(std::string::npos, printed.find("Vulkan detection: 2\n"));
    EXPECT_NE(std::string::npos, printed.find("[Vulkan init] extensions: name=VK_KHR_surface, enabled=1\n"));
    EXPECT_NE(std::string::npos, printed.find("[Vulkan init] extensions: name=VK_KHR_swapchain, enabled=1\n"));
    // The context itself enables no layer here, even when the harness asks for validation.
    EXPECT_EQ(std::string::npos, printed.find("[Vulkan init] layer enabled"));
    // The format table learnt the device's features: RGBA8 can be sampled everywhere.
    EXPECT_TRUE(HasFormatFeatures(VK_FORMAT_R8G8B8A8_UNORM, VK_IMAGE_TILING_OPTIMAL, VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT));
    // Vulkan requires objects made from an instance to be destroyed before it, so the callback
    // goes first.
    harness.DetachCallback();
    DestroyVulkanContext();
}
