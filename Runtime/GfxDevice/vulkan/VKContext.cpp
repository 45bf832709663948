// The Vulkan context: detection, instance, physical and logical device, queue, the requested
// extension lists and their selection, format usage bits and teardown.
#include "Runtime/GfxDevice/vulkan/VKContext.h"

#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKFormats.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"
#include "Runtime/VR/VRDeviceInterface.h"

#include <cstring>
#include <new>

// Builds and tears down the one Vulkan context the process shares, s_Context. Extension names are
// first gathered in two requested lists. CreateVulkanInstance then intersects the instance list
// with what the driver and its layers offer, and CreateVulkanDevice does the same for the device
// list, both writing the enabled names into s_Context. InitializeVulkanContext runs these steps in
// order and undoes the instance when the device step fails, while DetectVulkan creates only a
// throwaway instance to see whether a physical device exists. The enabled extension arrays hold
// pointers into the requested lists' strings, so those lists have to outlive every use of the
// arrays.
static const char* const kContextSource = "Runtime/GfxDevice/vulkan/VKContext.cpp";

// The initialiser is positional and has to follow the field order of VKContext: five null handles,
// the queue family index, then the layer, instance extension and device extension arrays.
static VKContext s_Context = {nullptr, nullptr, nullptr, nullptr, nullptr, 0,
    dynamic_array<const char*>(kMemGfxDevice), dynamic_array<const char*>(kMemGfxDevice),
    dynamic_array<const char*>(kMemGfxDevice)};
// Static storage, so every feature reads as VK_FALSE until CreateVulkanDevice fills it. The same
// struct is handed to vkCreateDevice, so code asking for the enabled features sees exactly what
// was requested.
static VkPhysicalDeviceFeatures s_EnabledFeatures;

VKContext& GetVKContext()
{
    return s_Context;
}

const VkPhysicalDeviceFeatures& GetVulkanEnabledFeatures()
{
    return s_EnabledFeatures;
}

// The requested lists: created by runtime initialisation, freed by its cleanup. Each name is a
// copy of its own, so the enabled lists' pointers stay valid when a list grows.
static VulkanExtensionNameList* s_RequestedInstanceExtensions = nullptr;
static VulkanExtensionNameList* s_RequestedDeviceExtensions = nullptr;

// Creates the list on first use and otherwise returns the existing one. A name may therefore be
// requested before the initialisation callback has run: the callback then finds a list and leaves
// its contents alone.
static VulkanExtensionNameList*& EnsureList(VulkanExtensionNameList*& list)
{
    if (list == nullptr)
        list = new (KAVRI_MALLOC_ALIGNED(kMemGfxDevice, sizeof(VulkanExtensionNameList), 16))
            VulkanExtensionNameList(kMemDynamicArray);
    return list;
}

// Frees the strings before the array that holds their pointers. Names still referenced from the
// enabled extension arrays dangle afterwards, so those arrays must not be read past this point.
static void DestroyList(VulkanExtensionNameList*& list)
{
    if (list == nullptr)
        return;
    for (const char* name : *list)
        KAVRI_FREE(kMemGfxDevice, const_cast<char*>(name));
    // The list was built with placement new in raw aligned memory, so its destructor has to be
    // called by hand to release the array's own storage before the block itself is freed.
    list->~VulkanExtensionNameList();
    KAVRI_FREE(kMemGfxDevice, list);
    // Nulling the caller's pointer makes a second call do nothing and lets EnsureList build a new
    // list later.
    list = nullptr;
}

static void CreateRequestedInstanceExtensions(void*)
{
    EnsureList(s_RequestedInstanceExtensions);
}
static void DestroyRequestedInstanceExtensions(void*)
{
    DestroyList(s_RequestedInstanceExtensions);
}
static void CreateRequestedDeviceExtensions(void*)
{
    EnsureList(s_RequestedDeviceExtensions);
}
static void DestroyRequestedDeviceExtensions(void*)
{
    DestroyList(s_RequestedDeviceExtensions);
}
static RegisterRuntimeInitializeAndCleanup s_RequestedInstanceExtensionsRegistration(
    CreateRequestedInstanceExtensions, DestroyRequestedInstanceExtensions, 0);
static RegisterRuntimeInitializeAndCleanup s_RequestedDeviceExtensionsRegistration(
    CreateRequestedDeviceExtensions, DestroyRequestedDeviceExtensions, 0);

// Adds a private copy of the name unless an equal one is present; a null name is ignored. The
// caller's buffer may be temporary, since only the copy is kept. The scan is linear, and comparing
// lengths first keeps a name from matching a longer one that starts with it.
static void AddRequestedName(VulkanExtensionNameList*& list, const char* name)
{
    if (name == nullptr)
        return;
    VulkanExtensionNameList& names = *EnsureList(list);
    const size_t length = std::strlen(name);
    for (const char* existing : names)
        if (std::strlen(existing) == length && std::memcmp(existing, name, length) == 0)
            return;
    // One byte more than strlen so that the terminator is copied too; the names are later compared
    // with strcmp and passed to Vulkan as C strings.
    char* copy = static_cast<char*>(KAVRI_MALLOC(kMemGfxDevice, length + 1));
    std::memcpy(copy, name, length + 1);
    names.push_back(copy);
}

// Takes effect only when the name is added before CreateVulkanInstance runs, because that is where
// the list is matched against the available extensions.
void AddRequestedInstanceExtension(const char* name)
{
    AddRequestedName(s_RequestedInstanceExtensions, name);
}

// Has to come before CreateVulkanDevice, which selects the device extensions; a later request does
// not change a device that already exists.
void AddRequestedDeviceExtension(const char* name)
{
    AddRequestedName(s_RequestedDeviceExtensions, name);
}

const VulkanExtensionNameList& GetRequestedInstanceExtensions()
{
    return *EnsureList(s_RequestedInstanceExtensions);
}

const VulkanExtensionNameList& GetRequestedDeviceExtensions()
{
    return *EnsureList(s_RequestedDeviceExtensions);
}

// Walks the available extensions in their own order and keeps those that were requested. For
// available A, B, A and requested A, C the result is just A: B was not asked for, the second A is
// skipped as already enabled, and C is dropped without an error because it is not offered.
void SelectExtensions(const VkExtensionProperties* available, uint32_t availableCount,
    const VulkanExtensionNameList& requested, dynamic_array<const char*>& enabled)
{
    // Starts from an empty array, so running the selection again, as detection followed by
    // initialisation does, replaces the earlier result instead of adding to it.
    enabled.clear_dealloc();
    PrintConsole("[Vulkan init] extensions: count=%d\n", static_cast<int>(availableCount));
    for (uint32_t i = 0; i < availableCount; ++i)
    {
        const char* name = available[i].extensionName;
        bool already = false;
        for (const char* entry : enabled)
            if (std::strcmp(entry, name) == 0)
                already = true;
        if (already)
            continue;
        bool isEnabled = false;
        for (const char* entry : requested)
        {
            if (std::strcmp(entry, name) == 0)
            {
                // Stores the requested list's pointer, not the one inside the available array,
                // which is a local of the caller and gone once the instance or device has been
                // created.
                enabled.push_back(entry);
                isEnabled = true;
            }
        }
        PrintConsole("[Vulkan init] extensions: name=%s, enabled=%d\n", name, isEnabled ? 1 : 0);
    }
}

// These are requests, not requirements. The window system surfaces a platform lacks simply fail to
// match in SelectExtensions, and instance creation carries on without them.
static const char* const kBuiltInInstanceExtensions[] = {
    "VK_KHR_surface", "VK_KHR_display", "VK_KHR_xlib_surface", "VK_KHR_wayland_surface"};
// VK_KHR_maintenance1 gives the 2D views of a volume's slices that drawing into it needs.
static const char* const kBuiltInDeviceExtensions[] = {"VK_KHR_swapchain", "VK_KHR_sampler_mirror_clamp_to_edge", "VK_KHR_maintenance1"};

static const char* const kStandardValidationLayer = "VK_LAYER_LUNARG_standard_validation";
static const char* const kIndividualValidationLayers[] = {
    "VK_LAYER_GOOGLE_threading", "VK_LAYER_LUNARG_parameter_validation", "VK_LAYER_LUNARG_object_tracker",
    "VK_LAYER_LUNARG_core_validation", "VK_LAYER_LUNARG_device_limits", "VK_LAYER_LUNARG_image",
    "VK_LAYER_LUNARG_swapchain", "VK_LAYER_GOOGLE_unique_objects"};

static bool HasLayer(const dynamic_array<VkLayerProperties>& layers, const char* name)
{
    for (const VkLayerProperties& layer : layers)
        if (std::strcmp(layer.layerName, name) == 0)
            return true;
    return false;
}

// The implementation's extensions, then each enabled layer's, appended behind (duplicates stay).
static void AppendInstanceExtensions(const char* layerName, dynamic_array<VkExtensionProperties>& available)
{
    uint32_t count = 0;
    vk.vkEnumerateInstanceExtensionProperties(layerName, &count, nullptr);
    if (count == 0)
        return;
    const size_t start = available.size();
    // Grows the array by the reported count and lets the second call write behind the existing
    // entries. With 10 entries present and 3 reported, it becomes 13 long and entries 10 to 12 are
    // filled.
    available.resize_initialized(start + count, VkExtensionProperties());
    vk.vkEnumerateInstanceExtensionProperties(layerName, &count, available.data() + start);
    // The second call may report fewer entries than the first, so the array is cut to what was
    // really written and no blank names are left at the end.
    available.resize_initialized(start + count, VkExtensionProperties());
}

// Chooses layers and extensions, records them in s_Context and returns the new instance, or null
// on failure. The handle is not stored here: the caller owns it, which lets DetectVulkan use and
// destroy one without touching context.instance.
VkInstance CreateVulkanInstance()
{
    VkApplicationInfo application = {};
    application.sType = VK_STRUCTURE_TYPE_APPLICATION_INFO;
    application.pApplicationName = "Kavri";
    application.applicationVersion = 1;
    application.pEngineName = "Kavri";
    application.engineVersion = 1;
    // Vulkan packs the major version from bit 22 upwards, so 0x400000 is 1 << 22, which is version
    // 1.0.0.
    application.apiVersion = 0x400000;

    dynamic_array<VkLayerProperties> layers(kMemGfxDevice);
    uint32_t layerCount = 0;
    vk.vkEnumerateInstanceLayerProperties(&layerCount, nullptr);
    if (layerCount != 0)
    {
        layers.resize_initialized(layerCount, VkLayerProperties());
        VK_CHECK_RESULT(vk.vkEnumerateInstanceLayerProperties(&layerCount, layers.data()), kContextSource);
        // Drops the unfilled tail if the second enumeration returned fewer layers than the first.
        if (layerCount < layers.size())
            layers.resize_initialized(layerCount, VkLayerProperties());
    }

    VKContext& context = s_Context;
    context.enabledLayers.clear_dealloc();
    // Validation is opt-in through the command line. The combined layer is preferred, and the
    // individual ones are tried only when it is absent; layers that are not installed are left
    // out, since naming one would make vkCreateInstance fail.
    if (HasCommandLineFlag("force-vulkan-layers"))
    {
        // The layer names stay valid while the requested lists do: they are the table's own.
        if (HasLayer(layers, kStandardValidationLayer))
            context.enabledLayers.push_back(kStandardValidationLayer);
        else
        {
            for (const char* name : kIndividualValidationLayers)
                if (HasLayer(layers, name))
                    context.enabledLayers.push_back(name);
        }
        for (const char* name : context.enabledLayers)
            PrintConsole("[Vulkan init] layer enabled: %s\n", name);
    }

    // Layers have to be settled before this point, because an enabled layer can bring extensions
    // that the implementation itself does not list.
    dynamic_array<VkExtensionProperties> available(kMemGfxDevice);
    AppendInstanceExtensions(nullptr, available);
    for (const char* layer : context.enabledLayers)
        AppendInstanceExtensions(layer, available);

    // Repeating this on every call is harmless, since AddRequestedName ignores names already in
    // the list.
    for (const char* name : kBuiltInInstanceExtensions)
        AddRequestedInstanceExtension(name);
    SelectExtensions(available.data(), static_cast<uint32_t>(available.size()), GetRequestedInstanceExtensions(),
        context.enabledInstanceExtensions);

    VkInstanceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO;
    info.pApplicationInfo = &application;
    info.enabledLayerCount = static_cast<uint32_t>(context.enabledLayers.size());
    info.ppEnabledLayerNames = context.enabledLayers.empty() ? nullptr : context.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(context.enabledInstanceExtensions.size());
    info.ppEnabledExtensionNames =
        context.enabledInstanceExtensions.empty() ? nullptr : context.enabledInstanceExtensions.data();
    VkInstance instance = nullptr;
    const VkResult result = vk.vkCreateInstance(&info, nullptr, &instance);
    if (!VK_CHECK_RESULT(result, kContextSource))
        return nullptr;
    return instance;
}

// Creates a full instance because a loadable library alone does not prove that a driver with a
// device is present. The instance is destroyed whatever the count turns out to be.
int DetectVulkan()
{
    int detected = 0;
    if (LoadVulkanLibrary())
    {
        VkInstance instance = CreateVulkanInstance();
        if (instance != nullptr)
        {
            uint32_t count = 0;
            if (vk.vkEnumeratePhysicalDevices(instance, &count, nullptr) == VK_SUCCESS && count >= 1)
                detected = 2;
            vk.vkDestroyInstance(instance, nullptr);
        }
    }
    PrintConsole("Vulkan detection: %d\n", detected);
    return detected;
}

// Every feature the device reports is enabled except those the device never uses.
static void CopyUsedFeatures(const VkPhysicalDeviceFeatures& reported, VkPhysicalDeviceFeatures& enabled)
{
    // Clearing first leaves each feature missing from the list below, such as wideLines or
    // multiViewport, at VK_FALSE even when the device reports it. A renderer change that needs a
    // further feature has to add it here.
    std::memset(&enabled, 0, sizeof(enabled));
#define COPY_FEATURE(name) enabled.name = reported.name;
    COPY_FEATURE(robustBufferAccess)
    COPY_FEATURE(imageCubeArray)
    COPY_FEATURE(independentBlend)
    COPY_FEATURE(geometryShader)
    COPY_FEATURE(tessellationShader)
    COPY_FEATURE(logicOp)
    COPY_FEATURE(depthClamp)
    COPY_FEATURE(fillModeNonSolid)
    COPY_FEATURE(samplerAnisotropy)
    COPY_FEATURE(textureCompressionETC2)
    COPY_FEATURE(textureCompressionASTC_LDR)
    COPY_FEATURE(textureCompressionBC)
    COPY_FEATURE(fragmentStoresAndAtomics)
    COPY_FEATURE(shaderTessellationAndGeometryPointSize)
    COPY_FEATURE(shaderImageGatherExtended)
    COPY_FEATURE(shaderStorageImageExtendedFormats)
    COPY_FEATURE(shaderStorageImageMultisample)
    COPY_FEATURE(shaderStorageImageReadWithoutFormat)
    COPY_FEATURE(shaderStorageImageWriteWithoutFormat)
    COPY_FEATURE(shaderUniformBufferArrayDynamicIndexing)
    COPY_FEATURE(shaderSampledImageArrayDynamicIndexing)
    COPY_FEATURE(shaderStorageBufferArrayDynamicIndexing)
    COPY_FEATURE(shaderStorageImageArrayDynamicIndexing)
    COPY_FEATURE(shaderClipDistance)
    COPY_FEATURE(shaderCullDistance)
    COPY_FEATURE(shaderFloat64)
    COPY_FEATURE(shaderInt64)
    COPY_FEATURE(shaderResourceResidency)
    COPY_FEATURE(shaderResourceMinLod)
    COPY_FEATURE(sparseBinding)
    COPY_FEATURE(sparseResidencyBuffer)
    COPY_FEATURE(sparseResidencyImage2D)
    COPY_FEATURE(sparseResidencyImage3D)
    COPY_FEATURE(sparseResidency2Samples)
    COPY_FEATURE(sparseResidency4Samples)
    COPY_FEATURE(sparseResidency8Samples)
    COPY_FEATURE(sparseResidency16Samples)
    COPY_FEATURE(sparseResidencyAliased)
#undef COPY_FEATURE
}

// Relies on CreateVulkanInstance having run, as it reuses the enabledLayers chosen there. Choices
// are written to s_Context as they are made, so the physical device and queue family may already
// be set when it returns false.
bool CreateVulkanDevice(VkInstance instance, VkPhysicalDevice preferred)
{
    VKContext& context = s_Context;
    uint32_t count = 0;
    vk.vkEnumeratePhysicalDevices(instance, &count, nullptr);
    if (count == 0)
        return false;
    dynamic_array<VkPhysicalDevice> devices(count, nullptr, kMemGfxDevice);
    vk.vkEnumeratePhysicalDevices(instance, &count, devices.data());
    if (count == 0)
        return false;
    // The first enumerated device is the default. A preferred handle is taken only if it appears
    // in the enumeration, so one unknown to this instance is ignored.
    VkPhysicalDevice chosen = devices[0];
    if (preferred != nullptr)
        for (uint32_t i = 0; i < count && i < devices.size(); ++i)
            if (devices[i] == preferred)
                chosen = preferred;
    context.physicalDevice = chosen;

    uint32_t familyCount = 0;
    vk.vkGetPhysicalDeviceQueueFamilyProperties(chosen, &familyCount, nullptr);
    dynamic_array<VkQueueFamilyProperties> families(familyCount, VkQueueFamilyProperties(), kMemGfxDevice);
    if (familyCount != 0)
        vk.vkGetPhysicalDeviceQueueFamilyProperties(chosen, &familyCount, families.data());
    // Index 0 is a valid family, so the search needs a separate marker for "none found".
    context.queueFamilyIndex = kVulkanNoQueueFamily;
    // Takes the first family with graphics support. If family 0 offers only transfer and family 1
    // graphics, the index becomes 1.
    for (uint32_t i = 0; i < familyCount && i < families.size(); ++i)
    {
        if ((families[i].queueFlags & VK_QUEUE_GRAPHICS_BIT) != 0)
        {
            context.queueFamilyIndex = i;
            break;
        }
    }
    // Without a graphics family there is nothing to submit to: no device, so selection falls back.
    if (context.queueFamilyIndex == kVulkanNoQueueFamily)
    {
        PrintConsole("[Vulkan init] no queue family with graphics support\n");
        return false;
    }

    const float priority = 0.0f;
    VkDeviceQueueCreateInfo queueInfo = {};
    queueInfo.sType = VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO;
    queueInfo.queueFamilyIndex = context.queueFamilyIndex;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;

    VkPhysicalDeviceFeatures reported = {};
    vk.vkGetPhysicalDeviceFeatures(chosen, &reported);
    CopyUsedFeatures(reported, s_EnabledFeatures);

    uint32_t extensionCount = 0;
    vk.vkEnumerateDeviceExtensionProperties(chosen, nullptr, &extensionCount, nullptr);
    dynamic_array<VkExtensionProperties> available(extensionCount, VkExtensionProperties(), kMemGfxDevice);
    if (extensionCount != 0)
        vk.vkEnumerateDeviceExtensionProperties(chosen, nullptr, &extensionCount, available.data());
    // Trims entries the second call did not fill, so that SelectExtensions does not see blank
    // names.
    if (extensionCount < available.size())
        available.resize_initialized(extensionCount, VkExtensionProperties());
    for (const char* name : kBuiltInDeviceExtensions)
        AddRequestedDeviceExtension(name);
    SelectExtensions(available.data(), static_cast<uint32_t>(available.size()), GetRequestedDeviceExtensions(),
        context.enabledDeviceExtensions);

    VkDeviceCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO;
    info.queueCreateInfoCount = 1;
    info.pQueueCreateInfos = &queueInfo;
    info.enabledLayerCount = static_cast<uint32_t>(context.enabledLayers.size());
    info.ppEnabledLayerNames = context.enabledLayers.empty() ? nullptr : context.enabledLayers.data();
    info.enabledExtensionCount = static_cast<uint32_t>(context.enabledDeviceExtensions.size());
    info.ppEnabledExtensionNames =
        context.enabledDeviceExtensions.empty() ? nullptr : context.enabledDeviceExtensions.data();
    info.pEnabledFeatures = &s_EnabledFeatures;
    VkDevice device = nullptr;
    if (!VK_CHECK_RESULT(vk.vkCreateDevice(chosen, &info, nullptr, &device), kContextSource) || device == nullptr)
    {
        context.device = nullptr;
        return false;
    }
    context.device = device;
    // Queue 0 is the only one that exists, because queueCount was 1 above.
    vk.vkGetDeviceQueue(device, context.queueFamilyIndex, 0, &context.graphicsQueue);
    context.presentQueue = context.graphicsQueue;
    return true;
}

// Lets a VR device name the physical device to render on; null means no preference, and
// CreateVulkanDevice then keeps its default.
static VkPhysicalDevice PreferredPhysicalDevice()
{
    VRDeviceInterface* vrDevice = GetVRDevice();
    if (vrDevice == nullptr)
        return nullptr;
    return reinterpret_cast<VkPhysicalDevice>(vrDevice->QueryPluginEvent(21));
}

// The order matters: the library supplies the functions that create the instance, the instance is
// needed to load the remaining functions, and those are needed to create the device.
VKContext* InitializeVulkanContext()
{
    if (!LoadVulkanLibrary())
        return nullptr;
    const VkPhysicalDevice preferred = PreferredPhysicalDevice();
    VKContext& context = s_Context;
    context.instance = CreateVulkanInstance();
    if (context.instance == nullptr)
        return nullptr;
    LoadVulkanInstanceFunctions(context.instance);
    if (!CreateVulkanDevice(context.instance, preferred))
    {
        // Releases the instance and clears the handles so that a failed attempt leaves nothing for
        // DestroyVulkanContext to destroy twice.
        vk.vkDestroyInstance(context.instance, nullptr);
        context.instance = nullptr;
        context.physicalDevice = nullptr;
        context.graphicsQueue = nullptr;
        context.presentQueue = nullptr;
        return nullptr;
    }
    // Runs last because it needs the physical device that CreateVulkanDevice chose.
    InitFormatFeatures(context.physicalDevice);
    return &context;
}

// Merges both tilings, so a set bit does not tell which tiling supports the use. A format that can
// be sampled in linear tiling and be a colour attachment in optimal tiling gives 2 | 16 = 18.
uint32_t VulkanFormatUsageBits(VkPhysicalDevice physicalDevice, VkFormat format)
{
    VkFormatProperties properties = {};
    vk.vkGetPhysicalDeviceFormatProperties(physicalDevice, format, &properties);
    const VkFormatFeatureFlags features = properties.linearTilingFeatures | properties.optimalTilingFeatures;
    uint32_t bits = 0;
    if (features & VK_FORMAT_FEATURE_SAMPLED_IMAGE_BIT)
        bits |= kVulkanFormatUsageSample;
    if (features & VK_FORMAT_FEATURE_STORAGE_IMAGE_BIT)
        bits |= kVulkanFormatUsageLoadStore;
    if (features & VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BLEND_BIT)
        bits |= kVulkanFormatUsageBlend;
    // Colour and depth-stencil attachments share one bit, so a depth format counts as renderable
    // too.
    if (features & (VK_FORMAT_FEATURE_COLOR_ATTACHMENT_BIT | VK_FORMAT_FEATURE_DEPTH_STENCIL_ATTACHMENT_BIT))
        bits |= kVulkanFormatUsageRender;
    return bits;
}

// Tests what was actually enabled, not what was requested; an extension the device lacks gives
// false. The match is exact and case-sensitive.
bool IsDeviceExtensionEnabled(const VKContext& context, const char* name)
{
    for (const char* entry : context.enabledDeviceExtensions)
        if (std::strcmp(entry, name) == 0)
            return true;
    return false;
}

// The device goes first, since Vulkan requires an instance's child objects to be destroyed before
// it. The null tests and the cleared handles make a repeated call, or one after a failed
// initialisation, do nothing.
void DestroyVulkanContext()
{
    VKContext& context = s_Context;
    if (context.device != nullptr)
        vk.vkDestroyDevice(context.device, nullptr);
    if (context.instance != nullptr)
        vk.vkDestroyInstance(context.instance, nullptr);
    context.device = nullptr;
    context.instance = nullptr;
    context.graphicsQueue = nullptr;
    context.presentQueue = nullptr;
}
