// GpuProgramVK: the Vulkan form of a graphics GPU program (shader modules of up to five stages,
// their layouts, the specialization constants its expressions select) and its factory, plus what
// the pipeline builder takes from a program.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/GfxDevice/vulkan/VKPipelineMap.h"
#include "Runtime/GfxDevice/vulkan/VKProgramReflection.h"
#include "Runtime/Shaders/GpuProgram.h"
#include "Runtime/Threads/Mutex.h"

#include <atomic>
#include <cstdint>

class DescriptorSetLayoutCache;
class ShaderExpression;
struct GraphicsCaps;

// Stage order everywhere: vertex, fragment, hull, domain, geometry.
inline constexpr int kVKProgramStageCount = 5;
inline constexpr int kVKRandomWriteSlotCount = 8;
// One bit of the 64-bit variant mask per expression.
inline constexpr int kVKMaxProgramExpressions = 64;

VkShaderStageFlagBits VulkanStageBitOf(int stage);

// What a program's expressions read: a property, where the value sits in the program's constant
// buffers (-1 until found), the name's ordinal among the expression names, its type (1 bool, 2
// int, 3 float, 0 other) and component count.
struct ExpressionInput
{
    int32_t nameId;
    int32_t constantBuffer;
    int32_t offset;
    int32_t ordinal;
    int32_t type;
    int32_t componentCount;
};

struct FramebufferInput
{
    uint16_t description;
    uint16_t binding;
};

struct VKStageSpecialization
{
    VkSpecializationInfo info;
    dynamic_array<VkSpecializationMapEntry> entries{kMemGfxDevice};
};

// The device facts program creation depends on; set when the Vulkan device is created.
struct VKProgramDeviceCaps
{
    bool cubeArrays;
    bool tessellation;
    bool geometry;
    // The capability bit 2 of a program's flags word asks for (128 interpolated components).
    bool manyInterpolators;
    bool pushConstantUniforms;
    uint32_t maxPushConstantsSize;
    uint32_t minUniformBufferOffsetAlignment;
    // The vertex-only uniform buffers of a set that also serves other stages go to a set of their
    // own (VulkanSeparatesVertexUniforms).
    bool separateVertexUniformSet;
};
VKProgramDeviceCaps ProgramDeviceCapsFrom(const GraphicsCaps& caps, const VkPhysicalDeviceLimits& limits);

// GpuProgram::GetImplementation of a GpuProgramVK.
inline constexpr int32_t kGpuProgramKindVulkan = 21;

class GpuProgramVK : public GpuProgram
{
public:
    // A supported program made from created modules; a placeholder when device is null.
    GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo* stages, const uint64_t* modules, uint32_t blobFlags,
        int32_t pushConstantWord);
    ~GpuProgramVK() override;

    bool IsPlaceholder() const { return notSupported != 0; }

    VKProgramLayout layout;
    uint8_t notSupported;
    uint64_t modules[kVKProgramStageCount];
    VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount];
    int32_t randomWriteWords[kVKRandomWriteSlotCount];
    uint32_t builtinMask;
    uint32_t blobFlags;
    // The program's pipelines by key; its mutex is the program's pipeline mutex (it also guards
    // specializationData while a pipeline is made). Destroyed with the program.
    VKPipelineMap pipelines;
    uint32_t constantBufferBytes;
    uint64_t specializationMasks[kVKProgramStageCount];
    dynamic_array<int32_t> specializationData{kMemGfxDevice};
    VKStageSpecialization specializationInfos[kVKProgramStageCount];
    dynamic_array<FramebufferInput> framebufferInputs{kMemGfxDevice};
    dynamic_array<ExpressionInput> expressionInputs{kMemGfxDevice};
    dynamic_array<EngineString> expressionNames{kMemGfxDevice};
    dynamic_array<ShaderExpression*> expressions{kMemGfxDevice};
    // XXH32 of each expression input's id, masked to the bit count, sets one bit.
    dynamic_array<uint32_t> nameFilter{kMemUtility};
    // The program's constant buffers in parameter order, as the constant-buffer state takes them.
    dynamic_array<int32_t> constantBufferNames{kMemGfxDevice};
    dynamic_array<int32_t> constantBufferSizes{kMemGfxDevice};
    dynamic_array<int32_t> constantBufferWords{kMemGfxDevice};
    // Bit n set when the vertex stage reads input location n.
    uint32_t vertexInputMask;

    bool NameFilterPasses(int32_t nameId) const;
};

// Never null: a program this device cannot run comes back as a placeholder whose IsSupported is
// false. The signature of GpuProgramFactory (install with SetVulkanGpuProgramProvider).
GpuProgram* CreateGpuProgramVK(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label);

const VkPipelineShaderStageCreateInfo& GetStageCreateInfo(const GpuProgramVK& program, int stage);
// specializationData[i] = bit i of the mask (nothing without expressions).
void FillSpecializationData(GpuProgramVK& program, uint64_t variantMask);
// One vkCreateShaderModule; the result code is dropped (0 on failure).
uint64_t CreateShaderModule(VkDevice device, const void* code, size_t byteSize);

// What the pipeline builder needs from a program: its stages by slot (entry "main", the
// specialization info pointing at the program's data), the pipeline layout, the built-in vertex
// channels and their locations, and the hook that writes the data of a key's variant mask (run by
// the builder under the map's mutex). False, with out.supported false, for a program that must
// not reach pipeline creation: a placeholder, an unsupported program (a refused pipeline layout
// among them), one without a vertex stage.
bool GetProgramPipelineInputs(GpuProgramVK& program, VKPipelineProgram& out);
// The key's pipeline from the program's own map, made on first use; 0 for a program that cannot
// draw or a failed key. Any thread.
VkPipeline GetProgramPipeline(GpuProgramVK& program, const VKPipelineKey& key, const VKPipelineDeviceState& device);
// The same with the key's hash (VKHashPipelineKey) already made.
VkPipeline GetProgramPipeline(GpuProgramVK& program, const VKPipelineKey& key, uint32_t keyHash, const VKPipelineDeviceState& device);

// How many instances one draw of the program carries, from its per-instance constant-buffer
// layout (the instancing code installs it; 0 = not instanced). Without it the per-instance array
// keeps the compiled length.
typedef uint32_t (*ProgramInstanceCountFunction)(const GpuProgramParameters& description);
void SetProgramInstanceCountFunction(ProgramInstanceCountFunction function);
ProgramInstanceCountFunction GetProgramInstanceCountFunction();

// Process-wide inputs of program creation, set by the device before any program is created.
void SetProgramDevice(VkDevice device);
VkDevice GetProgramDevice();
void SetProgramPipelineCache(uint64_t pipelineCache);
uint64_t GetProgramPipelineCache();
void SetProgramDeviceCaps(const VKProgramDeviceCaps& caps);
const VKProgramDeviceCaps& GetProgramDeviceCaps();
void SetProgramDescriptorSetLayoutCache(DescriptorSetLayoutCache* cache);
DescriptorSetLayoutCache* GetProgramDescriptorSetLayoutCache();

// All of the above at once, and CreateGpuProgramVK installed as the engine's Vulkan program
// class; the shutdown clears them and removes it.
void InitializeVulkanGpuPrograms(VkDevice device, DescriptorSetLayoutCache* cache, const VKProgramDeviceCaps& caps);
void ShutdownVulkanGpuPrograms();
