// The Vulkan graphics program: creation from a sub-program's SMOL-V stages, construction,
// destruction and what the pipeline builder takes from it.
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"

#include "Runtime/GfxDevice/GpuProgramCreation.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/RenderTextureDesc.h"
#include "Runtime/GfxDevice/vulkan/SpirvPreparation.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKResource.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Utilities/Hash32.h"

#include <cstring>

namespace
{
    // Program creation reads these process-wide values without a lock, so they must be set before
    // any thread creates a program. Only the pipeline cache handle is atomic: its release store
    // and acquire load let it be replaced while other threads read it.
    VkDevice s_Device = nullptr;
    std::atomic<uint64_t> s_PipelineCache{0};
    VKProgramDeviceCaps s_Caps = {};
    DescriptorSetLayoutCache* s_LayoutCache = nullptr;
    ProgramInstanceCountFunction s_InstanceCount = nullptr;

    // Indexed by stage slot, so the order must match the enum below and the per-stage arrays of
    // GpuProgramVK. Slot 2 (hull) is Vulkan's tessellation control stage and slot 3 (domain) its
    // tessellation evaluation stage.
    const VkShaderStageFlagBits kStageBits[kVKProgramStageCount] = {VK_SHADER_STAGE_VERTEX_BIT, VK_SHADER_STAGE_FRAGMENT_BIT,
        VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT, VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT, VK_SHADER_STAGE_GEOMETRY_BIT};

    enum : int
    {
        kStageVertex = 0,
        kStageFragment = 1,
        kStageHull = 2,
        kStageDomain = 3,
        kStageGeometry = 4,
    };

    // The flags word's capability request.
    constexpr uint32_t kBlobFlagManyInterpolators = 1u << 2;

    bool NeedsCubeArrays(const GpuProgramParameters& description)
    {
        for (const GpuProgramParameters::TextureParameter& texture : description.GetTextures())
            if (texture.dimension == kTexDimCubeArray)
                return true;
        return false;
    }

    // One buffer of kind 1 is enough. The answer decides whether CreateGpuProgramVK looks for an
    // instancing array length to patch in each stage.
    bool HasPerInstanceData(const GpuProgramParameters& description)
    {
        for (const GpuProgramParameters::ConstantBuffer& buffer : description.GetConstantBuffers())
            if (buffer.kind == 1)
                return true;
        return false;
    }

    // Input locations of the vertex stage: OpDecorate Location on variables of storage class
    // Input. Built-ins carry no Location and are left out.
    uint32_t ReadVertexInputLocations(const dynamic_array<uint32_t>& words)
    {
        const size_t count = words.size();
        // A SPIR-V module opens with a five-word header, so anything shorter holds no instructions
        // and reports no inputs.
        if (count < 5)
            return 0;
        // Header word 3 is the id bound: every id of a valid module lies below it, so one slot per
        // id is enough. The scan still checks each id against it before indexing.
        const uint32_t bound = words[3];
        dynamic_array<int32_t> locations(kMemTempAlloc);
        locations.resize_initialized(bound, -1);
        uint32_t mask = 0;
        for (size_t at = 5; at < count;)
        {
            // An instruction's first word holds its length in the high half and its opcode in the
            // low half: 0x0004003B is a four-word OpVariable (59). A zero length would loop
            // forever and one past the end would read outside the array, so either ends the scan
            // with the mask found so far.
            const uint32_t wordCount = words[at] >> 16;
            const uint32_t opcode = words[at] & 0xFFFFu;
            if (wordCount == 0 || at + wordCount > count)
                break;
            // OpDecorate id Location n
            if (opcode == 71 && wordCount >= 4 && words[at + 2] == 30 && words[at + 1] < bound)
                locations[words[at + 1]] = int32_t(words[at + 3]);
            // OpVariable type id Input
            if (opcode == 59 && wordCount >= 4 && words[at + 3] == 1 && words[at + 2] < bound)
            {
                const int32_t location = locations[words[at + 2]];
                // Undecorated variables still hold -1, and a location of 32 or more has no bit in
                // the mask; both are left out.
                if (location >= 0 && location < 32)
                    mask |= 1u << location;
            }
            at += wordCount;
        }
        return mask;
    }

    // Empty slots are skipped, so a half-filled array from a failed creation can be passed. The
    // array itself is not cleared.
    void DestroyModules(VkDevice device, const uint64_t* modules)
    {
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
            if (modules[stage] != 0)
                vk.vkDestroyShaderModule(device, U64ToHandle<VkShaderModule>(modules[stage]), nullptr);
    }

    constexpr uint32_t kVertexStageBit = 1;
    // The descriptor set number occupies bits 16 to 22 of a binding word.
    constexpr uint32_t kSetBitsMask = 0x7Fu << 16;
    constexpr uint32_t kSeparateVertexSet = 1;

    // The vertex-only uniform buffers (a mask of their bindings) of a program whose bindings are
    // all in set 0 and serve other stages too; 0 when they stay where they are.
    uint32_t SeparableVertexBuffers(const GpuProgramParameters& parameters)
    {
        uint32_t vertexOnly = 0;
        bool otherStages = false;
        bool allInFirstSet = true;
        // Run for every resource that cannot move. The whole stage mask is compared, so a buffer
        // shared by the vertex and fragment stages counts as serving another stage.
        auto visit = [&](uint32_t word) {
            allInFirstSet = allInFirstSet && SetOfWord(word) == 0;
            otherStages = otherStages || StagesOfWord(word) != kVertexStageBit;
        };
        for (const GpuProgramParameters::ConstantBuffer& buffer : parameters.GetConstantBuffers())
        {
            const uint32_t word = uint32_t(buffer.bindIndex);
            // Bindings of 32 and above do not fit the mask, so such a buffer is treated as one
            // that stays.
            if (buffer.bindIndex >= 0 && StagesOfWord(word) == kVertexStageBit && BindingOfWord(word) < 32)
            {
                allInFirstSet = allInFirstSet && SetOfWord(word) == 0;
                vertexOnly |= 1u << BindingOfWord(word);
            }
            else
                visit(word);
        }
        for (const GpuProgramParameters::BufferParameter& buffer : parameters.GetBuffers())
            visit(uint32_t(buffer.index));
        for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextures())
            visit(uint32_t(texture.index));
        for (const GpuProgramParameters::UAVParameter& slot : parameters.GetUAVs())
            visit(uint32_t(slot.index));
        // With vertex-only buffers at bindings 0 and 3 and a fragment texture, all in set 0, the
        // result is 1 | 8 = 9. If no other stage has a resource, or anything lies outside set 0,
        // the result is 0 and nothing moves.
        return allInFirstSet && otherStages ? vertexOnly : 0;
    }

    // The program's copy of its parameters names the moved buffers in their new set.
    void MoveVertexBufferWords(GpuProgramParameters& parameters, uint32_t bindings)
    {
        for (GpuProgramParameters::ConstantBuffer& buffer : parameters.GetConstantBuffers())
        {
            // The test matches the one in SeparableVertexBuffers, so exactly the buffers chosen
            // there are renamed. Keep the two in step. Only the set bits change; binding and
            // stages stay as they were.
            const uint32_t word = uint32_t(buffer.bindIndex);
            if (buffer.bindIndex >= 0 && StagesOfWord(word) == kVertexStageBit && BindingOfWord(word) < 32 &&
                ((bindings >> BindingOfWord(word)) & 1u) != 0)
                buffer.bindIndex = int32_t((word & ~kSetBitsMask) | (kSeparateVertexSet << 16));
        }
    }

    GpuProgram* MakePlaceholder(MemLabel label)
    {
        // A null device is what makes the constructor build a placeholder, and on that path it
        // does not read the null stage and module pointers.
        return KAVRI_NEW(GpuProgramVK, label)(nullptr, nullptr, nullptr, 0, -1);
    }
}

VkShaderStageFlagBits VulkanStageBitOf(int stage)
{
    return kStageBits[stage];
}

VKProgramDeviceCaps ProgramDeviceCapsFrom(const GraphicsCaps& caps, const VkPhysicalDeviceLimits& limits)
{
    // Zero initialization leaves separateVertexUniformSet false, as nothing here derives it; a
    // caller that wants the split sets it on the result.
    VKProgramDeviceCaps result = {};
    result.cubeArrays = (caps.shaderCaps & kShaderRequireCubeArray) != 0;
    result.tessellation = (caps.shaderCaps & kShaderRequireTessellation) != 0;
    result.geometry = (caps.shaderCaps & kShaderRequireGeometry) != 0;
    result.manyInterpolators = (caps.shaderCaps & 0x8u) != 0;
    result.pushConstantUniforms = caps.vulkanCaps.usePushConstantsForUniforms != 0;
    result.maxPushConstantsSize = limits.maxPushConstantsSize;
    result.minUniformBufferOffsetAlignment = uint32_t(limits.minUniformBufferOffsetAlignment);
    return result;
}

void SetProgramInstanceCountFunction(ProgramInstanceCountFunction function)
{
    s_InstanceCount = function;
}

ProgramInstanceCountFunction GetProgramInstanceCountFunction()
{
    return s_InstanceCount;
}

void SetProgramDevice(VkDevice device) { s_Device = device; }
VkDevice GetProgramDevice() { return s_Device; }
void SetProgramPipelineCache(uint64_t pipelineCache) { s_PipelineCache.store(pipelineCache, std::memory_order_release); }
uint64_t GetProgramPipelineCache() { return s_PipelineCache.load(std::memory_order_acquire); }
void SetProgramDeviceCaps(const VKProgramDeviceCaps& caps) { s_Caps = caps; }
const VKProgramDeviceCaps& GetProgramDeviceCaps() { return s_Caps; }
void SetProgramDescriptorSetLayoutCache(DescriptorSetLayoutCache* cache) { s_LayoutCache = cache; }
DescriptorSetLayoutCache* GetProgramDescriptorSetLayoutCache() { return s_LayoutCache; }

void InitializeVulkanGpuPrograms(VkDevice device, DescriptorSetLayoutCache* cache, const VKProgramDeviceCaps& caps)
{
    // The provider is installed last, so the engine cannot reach the factory before its device,
    // layout cache and caps are in place. Shutdown goes the other way and removes the provider
    // first.
    SetProgramDevice(device);
    SetProgramDescriptorSetLayoutCache(cache);
    SetProgramDeviceCaps(caps);
    SetVulkanGpuProgramProvider(&CreateGpuProgramVK);
}

void ShutdownVulkanGpuPrograms()
{
    SetVulkanGpuProgramProvider(nullptr);
    SetProgramDevice(nullptr);
    SetProgramDescriptorSetLayoutCache(nullptr);
    SetProgramDeviceCaps(VKProgramDeviceCaps{});
}

GpuProgramVK::GpuProgramVK(VkDevice device, const VkPipelineShaderStageCreateInfo* stageInfos, const uint64_t* stageModules,
    uint32_t flags, int32_t pushConstantWord)
    : notSupported(device == nullptr ? 1 : 0)
    , builtinMask(0)
    , blobFlags(flags)
    , constantBufferBytes(0)
    , vertexInputMask(0)
{
    m_Implementation = kGpuProgramKindVulkan;
    InitProgramLayout(layout, device);
    layout.pushConstantWord = pushConstantWord;
    std::memset(modules, 0, sizeof(modules));
    std::memset(stages, 0, sizeof(stages));
    std::memset(specializationMasks, 0, sizeof(specializationMasks));
    for (int32_t& word : randomWriteWords)
        word = -1;
    for (VKStageSpecialization& specialization : specializationInfos)
        std::memset(&specialization.info, 0, sizeof(specialization.info));
    if (device != nullptr)
    {
        // Both arrays are copied whole, so the caller must pass all five slots, with unused ones
        // zeroed. From here the program owns the modules and its destructor destroys them. The
        // stage infos are shallow copies, which works because pName points at a string literal.
        std::memcpy(stages, stageInfos, sizeof(stages));
        std::memcpy(modules, stageModules, sizeof(modules));
    }
    // 64 filter bits on a program that has expressions to run, 32 on a placeholder.
    nameFilter.resize_initialized(device != nullptr ? 2 : 1, 0u);
    if (device == nullptr)
        SetNotSupported(true);
}

namespace
{
    // A dropped program's pipelines and pipeline layout: a command buffer recorded or submitted
    // before the drop may still bind them, so they go once the GPU is past that submission. The
    // set providers are not kept: their cache may go before the queue drains, and a made
    // pipeline layout no longer needs the set layouts it was made from.
    struct RetiredProgramPipelines : VKResource
    {
        RetiredProgramPipelines(VKReleaseQueue* queue, VkDevice owner, uint64_t layout)
            : VKResource(queue), device(owner), pipelineLayout(layout), pipelines(kMemGfxDevice)
        {
        }
        ~RetiredProgramPipelines() override
        {
            for (uint64_t pipeline : pipelines)
                vk.vkDestroyPipeline(device, U64ToHandle<VkPipeline>(pipeline), nullptr);
            if (pipelineLayout != 0)
                vk.vkDestroyPipelineLayout(device, U64ToHandle<VkPipelineLayout>(pipelineLayout), nullptr);
        }
        VkDevice device;
        uint64_t pipelineLayout;
        dynamic_array<uint64_t> pipelines;
    };
}

GpuProgramVK::~GpuProgramVK()
{
    // A placeholder has no modules, pipelines or layout, so it skips all of the teardown.
    const VkDevice device = layout.device;
    if (!IsPlaceholder() && device != nullptr)
    {
        for (ShaderExpression* expression : expressions)
            KAVRI_DELETE(expression, kMemGfxDevice);
        expressions.clear();
        // Made pipelines keep what they need of the modules: these can go now.
        DestroyModules(device, modules);
        VKReleaseQueue* queue = GetCurrentReleaseQueue();
        // The queue must belong to the program's own device: its fences say nothing about work on
        // another one.
        if (queue != nullptr && queue->GetDevice() == device)
        {
            RetiredProgramPipelines* retired = KAVRI_NEW(RetiredProgramPipelines, kMemGfxDevice)(queue, device, layout.pipelineLayout);
            pipelines.TakePipelines(retired->pipelines);
            // The retired object now owns this handle. Clearing it keeps ReleaseProgramLayout
            // below from destroying a layout that recorded commands may still use.
            layout.pipelineLayout = 0;
            // The last use has to be set before the release, so that the pipelines outlive the
            // command buffer now being recorded.
            retired->SetLastUse(queue->GetRecordingFence());
            retired->Release(true);
        }
        else
        {
            // No device records for this program any more: nothing can still be using it.
            pipelines.DestroyPipelines(device);
        }
        ReleaseProgramLayout(layout);
    }
}

bool GpuProgramVK::NameFilterPasses(int32_t nameId) const
{
    const uint32_t bits = uint32_t(nameFilter.size()) * 32u;
    // An empty filter passes nothing. The check also protects the mask below, since 0 - 1 would
    // wrap to all ones and index an empty array.
    if (bits == 0)
        return false;
    // The mask works as a modulo only while the bit count is a power of two, which the
    // constructor's sizes of 32 and 64 bits are. With 64 bits, a hash ending in 0x2A selects bit
    // 42, which is bit 10 of word 1. Two names can share a bit, so a pass means "perhaps" and only
    // a failure is certain.
    const uint32_t bit = ComputeHash32(&nameId, sizeof(nameId), kEngineHash32Seed) & (bits - 1);
    return (nameFilter[bit / 32] >> (bit % 32)) & 1u;
}

uint64_t CreateShaderModule(VkDevice device, const void* code, size_t byteSize)
{
    VkShaderModuleCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO;
    // Vulkan takes the size in bytes, as a multiple of four, and the code must be aligned for
    // 32-bit words.
    info.codeSize = byteSize;
    info.pCode = static_cast<const uint32_t*>(code);
    VkShaderModule module = VK_NULL_HANDLE;
    if (vk.vkCreateShaderModule(device, &info, nullptr, &module) != VK_SUCCESS)
        return 0;
    return HandleToU64(module);
}

// Refusals that need no Vulkan object come first. Each stage is then decoded, its SPIR-V words
// edited and its module made. Last, the program is built with its own copy of the parameters,
// adjusted to match the edited words, and reflected. A failure in any stage destroys the modules
// made so far and returns a placeholder.
GpuProgram* CreateGpuProgramVK(const dynamic_array<uint8_t>& code, GpuProgramCreationData& data, MemLabel label)
{
    const VKProgramDeviceCaps& caps = s_Caps;
    const VkDevice device = s_Device;
    const GpuProgramParameters& description = data.parameters;
    // The code must at least hold the four-byte flags word read below.
    if (device == nullptr || s_LayoutCache == nullptr || code.size() < 4)
        return MakePlaceholder(label);
    if (!caps.cubeArrays && NeedsCubeArrays(description))
        return MakePlaceholder(label);
    uint32_t flags = 0;
    std::memcpy(&flags, code.data(), sizeof(flags));
    if ((flags & kBlobFlagManyInterpolators) != 0 && !caps.manyInterpolators)
        return MakePlaceholder(label);

    uint64_t modules[kVKProgramStageCount] = {};
    VkPipelineShaderStageCreateInfo stages[kVKProgramStageCount];
    std::memset(stages, 0, sizeof(stages));
    int32_t pushConstantWord = -1;
    uint32_t vertexInputMask = 0;
    const bool perInstance = HasPerInstanceData(description);
    // Only the vertex stage reads vertex-only buffers: moving them there moves them for the program.
    const uint32_t separableVertexBuffers = caps.separateVertexUniformSet ? SeparableVertexBuffers(description) : 0;
    uint32_t movedVertexBuffers = 0;
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
    {
        dynamic_array<uint32_t> words(kMemTempAlloc);
        DecodeStageSpirv(code.data(), code.size(), stage, words);
        // A stage without code leaves its slot zero, which is not a failure. A program with no
        // vertex stage is still created; GetProgramPipelineInputs turns it away later.
        if (words.empty())
            continue;
        // Only the fragment stage has a uniform buffer turned into push constants; otherwise the
        // word stays -1.
        if (stage == kStageFragment && caps.pushConstantUniforms)
        {
            uint32_t pushSize = 0;
            pushConstantWord = ConvertUniformBufferToPushConstants(words, caps.maxPushConstantsSize, pushSize);
        }
        if (perInstance)
        {
            // The result is the index of the word holding the array length, negative when there is
            // none. A count of 0 keeps the compiled length.
            const int32_t lengthWord = PatchInstancingArraySize(words);
            const uint32_t instances = lengthWord >= 0 && s_InstanceCount != nullptr ? s_InstanceCount(description) : 0;
            if (instances != 0)
                words[size_t(lengthWord)] = instances;
        }
        // A stage the device lacks gets no module and so takes the failure path below: the whole
        // program becomes a placeholder instead of running without that stage.
        const bool unavailable = ((stage == kStageHull || stage == kStageDomain) && !caps.tessellation) ||
            (stage == kStageGeometry && !caps.geometry);
        if (stage == kStageVertex)
        {
            vertexInputMask = ReadVertexInputLocations(words);
            // The move is recorded only if the SPIR-V was really changed. Renaming the parameters
            // without it would leave the shader and the descriptor layout naming different sets.
            if (separableVertexBuffers != 0 && MoveBindingsToDescriptorSet(words, 0, separableVertexBuffers, kSeparateVertexSet) >= 0)
                movedVertexBuffers = separableVertexBuffers;
        }
        VkPipelineShaderStageCreateInfo& info = stages[stage];
        info.sType = VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO;
        info.stage = kStageBits[stage];
        info.pName = "main";
        // Every edit of the words has to come before this, as the module is made from them as they
        // stand now.
        if (!unavailable)
            modules[stage] = CreateShaderModule(device, words.data(), words.size() * 4);
        if (modules[stage] == 0)
        {
            DestroyModules(device, modules);
            return MakePlaceholder(label);
        }
        info.module = U64ToHandle<VkShaderModule>(modules[stage]);
    }

    GpuProgramVK* program = KAVRI_NEW(GpuProgramVK, label)(device, stages, modules, flags, pushConstantWord);
    program->vertexInputMask = vertexInputMask;
    GpuProgramParameters* parameters = CreateGpuProgramParameters(data);
    *parameters = description;
    if (movedVertexBuffers != 0)
        MoveVertexBufferWords(*parameters, movedVertexBuffers);
    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
        program->GetBindingIndices()[i] = data.channelTargets[i];
    // Reflection is given the adjusted copy, so it must run after the move.
    ReflectProgram(*program, *parameters, *s_LayoutCache, caps.minUniformBufferOffsetAlignment);
    return program;
}

const VkPipelineShaderStageCreateInfo& GetStageCreateInfo(const GpuProgramVK& program, int stage)
{
    return program.stages[stage];
}

void FillSpecializationData(GpuProgramVK& program, uint64_t variantMask)
{
    dynamic_array<int32_t>& values = program.specializationData;
    // Mask 5 over three values gives 1, 0, 1. The i < 64 test comes first because shifting a
    // 64-bit value by 64 or more is undefined; values past that become 0.
    for (size_t i = 0; i < values.size(); ++i)
        values[i] = i < 64 && ((variantMask >> i) & 1u) != 0 ? 1 : 0;
}

namespace
{
// Adapts FillSpecializationData to the builder's plain function pointer; the context is the
// program that GetProgramPipelineInputs stored beside it.
void FillProgramSpecializationData(void* context, uint64_t variantMask)
{
    FillSpecializationData(*static_cast<GpuProgramVK*>(context), variantMask);
}
}

bool GetProgramPipelineInputs(GpuProgramVK& program, VKPipelineProgram& out)
{
    static_assert(kPipelineStageSlotCount == uint32_t(kVKProgramStageCount), "the same stage slots");
    // Zeroed before the checks, so a refused program leaves supported false and every pointer
    // null.
    std::memset(&out, 0, sizeof(out));
    if (program.IsPlaceholder() || !program.IsSupported() || program.layout.pipelineLayout == 0 || program.modules[kStageVertex] == 0)
        return false;
    // These pointers, like the specialization context below, refer into the program, so it must
    // outlive any use of out.
    for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        out.stages[stage] = program.modules[stage] != 0 ? &program.stages[stage] : nullptr;
    out.pipelineLayout = U64ToHandle<VkPipelineLayout>(program.layout.pipelineLayout);
    out.builtinMask = program.builtinMask;
    const int32_t* locations = program.GetBindingIndices();
    // Both array sizes bound the loop; locations beyond the channel targets keep the zero from the
    // memset.
    for (uint32_t c = 0; c < kMaxPipelineVertexAttributes && int(c) < kGpuProgramChannelTargetCount; ++c)
        out.builtinLocations[c] = locations[c];
    out.blobFlags = program.blobFlags;
    out.supported = true;
    out.fillSpecializationData = &FillProgramSpecializationData;
    out.specializationContext = &program;
    return true;
}

VkPipeline GetProgramPipeline(GpuProgramVK& program, const VKPipelineKey& key, const VKPipelineDeviceState& device)
{
    return GetProgramPipeline(program, key, VKHashPipelineKey(key), device);
}

VkPipeline GetProgramPipeline(GpuProgramVK& program, const VKPipelineKey& key, uint32_t keyHash, const VKPipelineDeviceState& device)
{
    // A hit returns before any inputs are gathered. keyHash must be VKHashPipelineKey of this same
    // key, or an existing pipeline may not be found.
    if (const VkPipeline found = program.pipelines.Find(key, keyHash))
        return found;
    VKPipelineProgram inputs;
    if (!GetProgramPipelineInputs(program, inputs))
        return VK_NULL_HANDLE;
    return program.pipelines.GetGraphicsPipeline(key, keyHash, inputs, device);
}
