// Reflection of a Vulkan program's parameters into its descriptor sets, pipeline layout,
// framebuffer inputs and expression machinery.
#include "Runtime/GfxDevice/vulkan/VKProgramReflection.h"

#include "Runtime/GfxDevice/vulkan/VKDescriptorSetLayoutCache.h"
#include "Runtime/GfxDevice/vulkan/VKDescriptorSetProvider.h"
#include "Runtime/GfxDevice/vulkan/VKError.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgram.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Utilities/Base64.h"
#include "Runtime/Utilities/Hash32.h"

#include <cstring>

namespace
{
    // Searched for anywhere in a texture's name. The character right after it is the index of the
    // framebuffer input.
    const char kFramebufferInputPrefix[] = "hlslcc_fbinput";
    // The subtraction drops the terminating zero, leaving 14 characters.
    constexpr size_t kFramebufferInputPrefixLength = sizeof(kFramebufferInputPrefix) - 1;

    // Vulkan errors of graphics program creation are reported under this source and line.
    const char kGpuProgramsSource[] = "Runtime/GfxDevice/vulkan/GpuProgramsVK";
    constexpr int kPipelineLayoutLine = 601;

    // Clears the key as raw bytes, padding included, which gives a key with no bindings.
    DescriptorSetLayoutKey EmptyKey()
    {
        DescriptorSetLayoutKey key;
        std::memset(&key, 0, sizeof(key));
        return key;
    }

    // Signed and unsigned integers share one expression type. A value type not listed gives 0,
    // which is also what an input holds before its member is found.
    int32_t ExpressionTypeOf(int32_t valueType)
    {
        switch (valueType)
        {
            case kShaderValueFloat: return 3;
            case kShaderValueInt:
            case kShaderValueUInt: return 2;
            case kShaderValueBool: return 1;
            default: return 0;
        }
    }

    // Per set, the layout entries collected from the parameters.
    struct SetDescriptions
    {
        DescriptorSetLayoutKey keys[kVKProgramSetCount];
        // The descriptor type at each binding, or -1 while it is free. AddBinding also uses it to
        // tell whether a binding is taken.
        int32_t types[kVKProgramSetCount][kVKProgramBindingsPerSet];
        int highestSet = -1;

        SetDescriptions()
        {
            for (DescriptorSetLayoutKey& key : keys)
                key = EmptyKey();
            // Filling with 0xFF bytes makes each int32 -1. Zero would not do as the free marker,
            // because it is a valid VkDescriptorType.
            std::memset(types, 0xFF, sizeof(types));
        }
    };

    // Puts one parameter into the description of its set, out of range or repeated bindings being
    // dropped. The first parameter at a binding keeps it, so the order of calls in ReflectProgram
    // decides: constant buffers, buffers, textures, then random-write slots.
    void AddBinding(VKProgramLayout& layout, SetDescriptions& sets, uint32_t word, VkDescriptorType type)
    {
        const uint32_t set = SetOfWord(word);
        const uint32_t binding = BindingOfWord(word);
        // The shader compiler produces no others; a second parameter at a taken binding would make
        // the driver refuse the whole set layout.
        if (set >= uint32_t(kVKProgramSetCount) || binding >= uint32_t(kVKProgramBindingsPerSet) || sets.types[set][binding] != -1)
            return;
        if (binding > layout.maxBinding[set])
            layout.maxBinding[set] = binding;
        // The stages come from the parameter's own word, so the binding is visible just to the
        // stages that word names.
        AddDescriptorBinding(sets.keys[set], binding, type, ShaderStageFlagsOf(BindingDescriptionOf(word)));
        sets.types[set][binding] = int32_t(type);
        if (int(set) > sets.highestSet)
            sets.highestSet = int(set);
    }

    // False when the program has more expressions than the variant mask has bits.
    bool ReflectExpressions(GpuProgramVK& program, const GpuProgramParameters& parameters)
    {
        const dynamic_array<GpuProgramParameters::ValueParameter>& values = parameters.GetValues();
        // The tables are indexed by slot, and slots may have gaps. Two expressions in slots 0 and
        // 5 need a count of 6, not 2.
        size_t count = values.size();
        for (const GpuProgramParameters::ValueParameter& value : values)
        {
            const size_t slot = BindingOfWord(uint32_t(value.index));
            if (slot + 1 > count)
                count = slot + 1;
        }
        if (count > size_t(kVKMaxProgramExpressions))
        {
            PrintConsole("Vulkan: a program with %d expressions is not supported (at most %d)\n", int(count), kVKMaxProgramExpressions);
            return false;
        }
        // Slots that no parameter names stay null in the expressions and 0 in the specialization
        // data.
        program.expressions.resize_initialized(count, nullptr);
        program.specializationData.resize_initialized(count, 0);
        for (const GpuProgramParameters::ValueParameter& value : values)
        {
            const uint32_t word = uint32_t(value.index);
            const uint32_t slot = BindingOfWord(word);
            // The first parameter of a slot supplies its expression; a later one is skipped before
            // anything is allocated.
            if (program.expressions[slot] != nullptr)
                continue;
            FastPropertyName name;
            name.index = value.nameId;
            ShaderExpression* expression = KAVRI_NEW(ShaderExpression, kMemGfxDevice)(DecodeExpressionName(name.GetName()), kMemUtility);
            EngineString errors(kMemTempAlloc);
            // Parsing appends the names it meets to the program's shared list, whose ordinals the
            // inputs below use. An expression that does not parse is reported and still takes its
            // slot, and reflection goes on.
            if (!expression->Parse(&program.expressionNames, &errors))
                PrintConsole("Vulkan: program expression does not parse: %s\n", errors.c_str());
            program.expressions[slot] = expression;
            const uint32_t stages = StagesOfWord(word);
            // Marks the slot as a specialization constant in the stages its word names. The masks
            // are built with OR, so they must be zero beforehand, which ReflectProgram sees to.
            for (int stage = 0; stage < kVKProgramStageCount; ++stage)
                if ((stages >> stage) & 1u)
                    program.specializationMasks[stage] |= uint64_t(1) << (slot & 63u);
        }
        // The filter lets ReflectProgram pass over most unrelated members without comparing them
        // with the inputs. Taking the hash with filterBits - 1 needs a power of two: with two
        // words there are 64 bits, and a hash ending in 0x65 gives bit 37, which is bit 5 of word
        // 1.
        const uint32_t filterBits = uint32_t(program.nameFilter.size()) * 32u;
        for (size_t ordinal = 0; ordinal < program.expressionNames.size(); ++ordinal)
        {
            const int32_t id = PropertyNameToID(program.expressionNames[ordinal].c_str());
            // The location starts as -1 and is filled in by ReflectProgram when a constant buffer
            // has a member of this name. Names without such a member keep -1.
            program.expressionInputs.push_back({id, -1, -1, int32_t(ordinal), 0, 0});
            if (filterBits != 0)
            {
                const uint32_t bit = ComputeHash32(&id, sizeof(id), kEngineHash32Seed) & (filterBits - 1);
                program.nameFilter[bit / 32] |= 1u << (bit % 32);
            }
        }
        if (count == 0)
            return true;
        for (int stage = 0; stage < kVKProgramStageCount; ++stage)
        {
            const uint64_t mask = program.specializationMasks[stage];
            if (mask == 0)
                continue;
            VKStageSpecialization& specialization = program.specializationInfos[stage];
            // Slot n is specialization constant n and reads the 4 bytes at 4 * n, so slot 5 reads
            // bytes 20 to 23. The offsets follow the slot and not the entry's position, because
            // the stages share one data array.
            for (uint32_t n = 0; n < 64; ++n)
                if ((mask >> n) & 1u)
                    specialization.entries.push_back({n, 4 * n, 4});
            // The pointers are taken once the entries are complete. From here on neither the
            // entries nor specializationData may be resized, or Vulkan would read freed memory
            // when the pipeline is created.
            specialization.info.mapEntryCount = uint32_t(specialization.entries.size());
            specialization.info.pMapEntries = specialization.entries.data();
            specialization.info.dataSize = 4 * program.specializationData.size();
            specialization.info.pData = program.specializationData.data();
            program.stages[stage].pSpecializationInfo = &specialization.info;
        }
        return true;
    }
}

// Packs a word into 16 bits: bit 0 is the word's top bit, the stages start at bit 1, bit 6 marks a
// buffer, the texel view kind starts at bit 7 and the set at bit 9. Stages 3 in set 1 with nothing
// else set give 0x206.
uint16_t BindingDescriptionOf(uint32_t word)
{
    return uint16_t((word >> 31) | (StagesOfWord(word) << 1) | (uint32_t(IsBufferWord(word)) << 6) | (TexelViewKindOfWord(word) << 7) |
        (SetOfWord(word) << 9));
}

// Reads the stage bits as BindingDescriptionOf places them, so the two must change together. 0x206
// has 0x2 and 0x4 set and gives vertex and fragment.
VkShaderStageFlags ShaderStageFlagsOf(uint16_t description)
{
    VkShaderStageFlags flags = 0;
    if (description & 0x2)
        flags |= VK_SHADER_STAGE_VERTEX_BIT;
    if (description & 0x4)
        flags |= VK_SHADER_STAGE_FRAGMENT_BIT;
    if (description & 0x8)
        flags |= VK_SHADER_STAGE_TESSELLATION_CONTROL_BIT;
    if (description & 0x10)
        flags |= VK_SHADER_STAGE_TESSELLATION_EVALUATION_BIT;
    if (description & 0x20)
        flags |= VK_SHADER_STAGE_GEOMETRY_BIT;
    // Compute has no bit of its own: a description without graphics stages means a compute
    // program.
    return flags != 0 ? flags : VkShaderStageFlags(VK_SHADER_STAGE_COMPUTE_BIT);
}

VkDescriptorType DescriptorTypeOfBuffer(uint32_t word)
{
    return TexelViewKindOfWord(word) != 0 ? VK_DESCRIPTOR_TYPE_UNIFORM_TEXEL_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
}

// The name must be longer than the prefix, so the bare prefix is still an ordinary sampled
// texture. What follows the prefix is not checked here; FramebufferInputIndexOf does that.
VkDescriptorType DescriptorTypeOfTexture(const char* name)
{
    if (name != nullptr && std::strlen(name) > kFramebufferInputPrefixLength && std::strstr(name, kFramebufferInputPrefix) != nullptr)
        return VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT;
    return VK_DESCRIPTOR_TYPE_COMBINED_IMAGE_SAMPLER;
}

// The texel view is tested first, so a word that has a view kind becomes a texel buffer whether or
// not it is also marked as a buffer.
VkDescriptorType DescriptorTypeOfRandomWrite(uint32_t word)
{
    if (TexelViewKindOfWord(word) != 0)
        return VK_DESCRIPTOR_TYPE_STORAGE_TEXEL_BUFFER;
    return IsBufferWord(word) ? VK_DESCRIPTOR_TYPE_STORAGE_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_IMAGE;
}

// Reads the single character after the prefix: "hlslcc_fbinput2" gives 2. A null name, a name
// without the prefix or another character there gives -1.
int FramebufferInputIndexOf(const char* name)
{
    const char* at = name != nullptr ? std::strstr(name, kFramebufferInputPrefix) : nullptr;
    if (at == nullptr)
        return -1;
    const char digit = at[kFramebufferInputPrefixLength];
    return digit >= '0' && digit <= '8' ? digit - '0' : -1;
}

// Undoes the encoding that lets an expression's text serve as a parameter name. Base64 uses three
// characters an identifier cannot contain, so they are written as XA for +, XB for / and XC for =;
// X before another character stands for that character, so XX is X.
EngineString DecodeExpressionName(const char* name)
{
    EngineString unescaped(kMemTempAlloc);
    for (const char* c = name; c != nullptr && *c != 0; ++c)
    {
        // An X at the very end has nothing to escape and is kept as it is, which also stops the
        // loop from stepping past the terminator.
        if (*c != 'X' || c[1] == 0)
        {
            unescaped += *c;
            continue;
        }
        ++c;
        unescaped += *c == 'A' ? '+' : *c == 'B' ? '/' : *c == 'C' ? '=' : *c;
    }
    dynamic_array<uint8_t> bytes(kMemTempAlloc);
    // Four characters decode to three bytes, and the extra 3 cover the rounding: 8 characters
    // decode to at most 6 bytes and get 9.
    bytes.resize_initialized(unescaped.size() * 3 / 4 + 3, 0);
    const int size = Base64Decode(unescaped, bytes.data(), bytes.size());
    return EngineString(reinterpret_cast<const char*>(bytes.data()), size_t(size), kMemUtility);
}

// Must run before reflection: it leaves the providers null and the pipeline layout 0, which is how
// ReleaseProgramLayout and CreateProgramPipelineLayout recognise what has not been made yet.
void InitProgramLayout(VKProgramLayout& layout, VkDevice device)
{
    std::memset(&layout, 0, sizeof(layout));
    // The declared types need -1 for an undeclared binding, so they are set again after the
    // general clearing.
    std::memset(layout.declaredTypes, 0xFF, sizeof(layout.declaredTypes));
    layout.pushConstantWord = -1;
    layout.pushConstantBuffer = -1;
    layout.device = device;
}

// Works on a layout that was only partly built, and a second call does nothing, because each
// handle is reset once it has been given up.
void ReleaseProgramLayout(VKProgramLayout& layout)
{
    for (VKDescriptorSetProvider*& provider : layout.providers)
    {
        if (provider != nullptr)
            VKDescriptorSetProvider::Release(provider);
        provider = nullptr;
    }
    if (layout.pipelineLayout != 0)
        vk.vkDestroyPipelineLayout(layout.device, U64ToHandle<VkPipelineLayout>(layout.pipelineLayout), nullptr);
    layout.pipelineLayout = 0;
}

// Expects setLayoutCount and the providers of the used sets to be filled in. Providers added here
// for unused sets stay in the layout and are released with the others.
bool CreateProgramPipelineLayout(VKProgramLayout& layout, DescriptorSetLayoutCache& cache, const VkPushConstantRange* pushRange,
    const char* file, int line)
{
    VkDescriptorSetLayout setLayouts[kVKProgramSetCount] = {};
    for (uint32_t set = 0; set < layout.setLayoutCount && set < uint32_t(kVKProgramSetCount); ++set)
    {
        // Set numbers are positions in the array, so a gap needs a layout too. A program using
        // sets 0 and 2 has a count of 3, and set 1 gets the layout without bindings.
        if (layout.providers[set] == nullptr)
        {
            layout.providers[set] = cache.GetOrCreate(EmptyKey());
            for (int32_t& type : layout.declaredTypes[set])
                type = -1;
        }
        setLayouts[set] = layout.providers[set]->GetLayout();
    }
    VkPipelineLayoutCreateInfo info = {};
    info.sType = VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO;
    info.setLayoutCount = layout.setLayoutCount;
    info.pSetLayouts = setLayouts;
    info.pushConstantRangeCount = pushRange != nullptr ? 1 : 0;
    info.pPushConstantRanges = pushRange;
    VkPipelineLayout pipelineLayout = VK_NULL_HANDLE;
    const VkResult result = vk.vkCreatePipelineLayout(layout.device, &info, nullptr, &pipelineLayout);
    if (!CheckVulkanResult(result, file, line))
    {
        // Zero tells ReleaseProgramLayout that there is nothing to destroy.
        layout.pipelineLayout = 0;
        return false;
    }
    layout.pipelineLayout = HandleToU64(pipelineLayout);
    return true;
}

// Expressions come first, because the walk over the constant buffers fills in the inputs they
// create. The parameters are then gathered per set, and the set layouts and the pipeline layout
// are made from the result. On failure the program is marked unsupported, and what was already
// built stays in its layout for the normal release.
void ReflectProgram(GpuProgramVK& program, const GpuProgramParameters& parameters, DescriptorSetLayoutCache& cache,
    uint32_t minUniformBufferOffsetAlignment)
{
    std::memset(program.specializationMasks, 0, sizeof(program.specializationMasks));
    if (!ReflectExpressions(program, parameters))
    {
        program.SetNotSupported(true);
        return;
    }

    VKProgramLayout& layout = program.layout;
    SetDescriptions sets;
    VkPushConstantRange pushRange = {};
    bool hasPushRange = false;
    // An alignment of 0 would divide by zero below; 1 leaves the sizes as they are.
    const uint32_t alignment = minUniformBufferOffsetAlignment != 0 ? minUniformBufferOffsetAlignment : 1;
    const std::vector<GpuProgramParameters::ConstantBuffer>& buffers = parameters.GetConstantBuffers();
    for (size_t m = 0; m < buffers.size(); ++m)
    {
        const GpuProgramParameters::ConstantBuffer& buffer = buffers[m];
        const uint32_t word = uint32_t(buffer.bindIndex);
        // Sums the sizes rounded up to the offset alignment, so that the buffers can lie one after
        // another in a single allocation. With an alignment of 256, a buffer of 48 bytes adds 256
        // and one of 300 adds 512.
        program.constantBufferBytes += (uint32_t(buffer.size) + alignment - 1) / alignment * alignment;
        program.constantBufferNames.push_back(buffer.nameId);
        program.constantBufferSizes.push_back(buffer.size);
        program.constantBufferWords.push_back(buffer.bindIndex);
        for (const GpuProgramParameters::ValueParameter& member : buffer.values)
        {
            // The filter can let an unrelated name through when two hashes share a bit, so the ids
            // are still compared below.
            if (!program.NameFilterPasses(member.nameId))
                continue;
            for (ExpressionInput& input : program.expressionInputs)
            {
                if (input.nameId != member.nameId)
                    continue;
                // Records where the input's value lies once the buffers are written. If a later
                // buffer has a member of the same name, its location replaces this one.
                input.constantBuffer = int32_t(m);
                input.offset = member.index;
                input.componentCount = member.columns;
                input.type = ExpressionTypeOf(member.type);
                break;
            }
        }
        const uint32_t pushWord = uint32_t(layout.pushConstantWord);
        // Compared by set and binding alone, as the stages in the two words may differ. The
        // buffer's full word then replaces the stored one, and the buffer becomes a push constant
        // range instead of a descriptor, which is why the loop skips AddBinding.
        if (layout.pushConstantWord != -1 && BindingOfWord(word) == BindingOfWord(pushWord) && SetOfWord(word) == SetOfWord(pushWord))
        {
            layout.pushConstantWord = int32_t(word);
            layout.pushConstantBuffer = int32_t(m);
            pushRange.stageFlags = ShaderStageFlagsOf(BindingDescriptionOf(word));
            pushRange.offset = 0;
            pushRange.size = uint32_t(buffer.size);
            hasPushRange = true;
            continue;
        }
        AddBinding(layout, sets, word, VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER_DYNAMIC);
    }
    for (const GpuProgramParameters::BufferParameter& buffer : parameters.GetBuffers())
        AddBinding(layout, sets, uint32_t(buffer.index), DescriptorTypeOfBuffer(uint32_t(buffer.index)));
    for (const GpuProgramParameters::TextureParameter& texture : parameters.GetTextures())
    {
        FastPropertyName name;
        name.index = texture.nameId;
        const char* text = name.GetName();
        const uint32_t word = uint32_t(texture.index);
        const VkDescriptorType type = DescriptorTypeOfTexture(text);
        AddBinding(layout, sets, word, type);
        if (SetOfWord(word) < uint32_t(kVKProgramSetCount) && BindingOfWord(word) < uint32_t(kVKProgramBindingsPerSet) &&
            texture.dimension >= 2 && texture.dimension <= 6)
            layout.textureDimensions[SetOfWord(word)][BindingOfWord(word)] = int8_t(texture.dimension);
        // An input attachment whose name has no usable digit keeps its descriptor but gets no
        // entry in the framebuffer inputs.
        const int input = type == VK_DESCRIPTOR_TYPE_INPUT_ATTACHMENT ? FramebufferInputIndexOf(text) : -1;
        if (input < 0)
            continue;
        // The list is indexed by input number and grows on demand. If input 2 comes first, the
        // size becomes 3 and entries 0 and 1 hold zeros until their textures turn up.
        if (program.framebufferInputs.size() < size_t(input) + 1)
            program.framebufferInputs.resize_initialized(size_t(input) + 1, FramebufferInput{0, 0});
        program.framebufferInputs[size_t(input)] = {BindingDescriptionOf(word), uint16_t(BindingOfWord(word))};
    }
    for (const GpuProgramParameters::UAVParameter& slot : parameters.GetUAVs())
    {
        const uint32_t word = uint32_t(slot.index);
        AddBinding(layout, sets, word, DescriptorTypeOfRandomWrite(word));
        // Keeps the word under the slot's original index, so that the binding can be found from
        // that number. An index outside the table is left out, though the descriptor was still
        // added.
        if (slot.originalIndex >= 0 && slot.originalIndex < kVKRandomWriteSlotCount)
            program.randomWriteWords[slot.originalIndex] = int32_t(word);
    }

    // Sets without bindings are passed over here and keep a null provider, which
    // CreateProgramPipelineLayout replaces with the empty layout.
    for (int set = 0; set <= sets.highestSet; ++set)
    {
        if (sets.keys[set].bindingCount == 0)
            continue;
        layout.bindingCount[set] = sets.keys[set].bindingCount;
        layout.providers[set] = cache.GetOrCreate(sets.keys[set]);
        std::memcpy(layout.declaredTypes[set], sets.types[set], sizeof(sets.types[set]));
    }
    // One more than the highest set used. A program without descriptors has highestSet -1 and so a
    // count of 0.
    layout.setLayoutCount = uint32_t(sets.highestSet + 1);
    // A program drawing with a refused layout would fail in the driver on every draw: it is
    // unsupported instead.
    if (!CreateProgramPipelineLayout(layout, cache, hasPushRange ? &pushRange : nullptr, kGpuProgramsSource, kPipelineLayoutLine))
        program.SetNotSupported(true);

    // Bit i is set when channel target i has a binding index, so indices 4, -1, 7 in the first
    // three places give 0x5.
    program.builtinMask = 0;
    const int32_t* builtins = program.GetBindingIndices();
    for (int i = 0; i < kGpuProgramChannelTargetCount; ++i)
        if (builtins[i] >= 0)
            program.builtinMask |= 1u << i;
}
