// Parameter application of Vulkan programs over a real constant ring on the fake driver: value
// sections written by kind and type, malformed streams stopped, the resource blocks handed on,
// and expressions turning property values into the variant mask; the built-in functions.
#include "Runtime/GfxDevice/vulkan/VKProgramParameters.h"

#include "Runtime/GfxDevice/vulkan/VKBufferManager.h"
#include "Runtime/GfxDevice/vulkan/VKConstantBufferState.h"
#include "Runtime/GfxDevice/vulkan/VKGpuProgramTestSupport.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRing.h"
#include "Runtime/GfxDevice/vulkan/VKUploadRingTestSupport.h"
#include "Runtime/Shaders/Expressions/ShaderExpression.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/PropertySheet.h"
#include "Runtime/Shaders/ShaderPropertyLookup.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace
{
// Made-up handles for the fake driver; the tests pass them along and read nothing through them.
const VkPhysicalDevice kPhysicalDevice = FakeVulkanDriver::FakeHandle<VkPhysicalDevice>(0x100);
const VkDevice kDevice = FakeVulkanDriver::FakeHandle<VkDevice>(0x20);

// Stands in for the device's binding operations and copies what it receives into vectors, so a
// test can inspect it after ApplyProgramParameters has returned. Buffers and textures accumulate
// over calls, while a sampler call replaces the pairs of the one before.
struct RecordingResources : ProgramResourceBindings
{
    std::vector<std::pair<int32_t, uint32_t>> buffers;
    std::vector<int32_t> textureIds;
    std::vector<uint32_t> samplerPairs;
    void BindBuffer(int32_t bindingWord, uint32_t bufferId) override { buffers.emplace_back(bindingWord, bufferId); }
    void SetTextures(uint32_t count, const SamplerTextureBinding* textures) override
    {
        for (uint32_t i = 0; i < count; ++i)
            textureIds.push_back(textures[i].textureID);
    }
    // The count is in pairs, so twice as many words are copied: 3 samplers give 6 words.
    void SetSamplers(uint32_t count, const uint32_t* pairs) override { samplerPairs.assign(pairs, pairs + 2 * count); }
};

// A value-section entry: header then the values as floats.
void AppendEntry(std::vector<uint8_t>& stream, int16_t index, uint16_t count, const std::vector<float>& values)
{
    const size_t at = stream.size();
    stream.resize(at + 4 + values.size() * 4);
    // The header is copied in bytewise because an entry may start at an address that does not suit
    // an int16. The count comes from the caller and is not checked against the number of floats,
    // as one matrix is count 1 with 16 floats.
    std::memcpy(stream.data() + at, &index, 2);
    std::memcpy(stream.data() + at + 2, &count, 2);
    // The end entry has no values, and an empty vector may hand memcpy a null pointer.
    if (!values.empty())
        std::memcpy(stream.data() + at + 4, values.data(), values.size() * 4);
}
// An end entry is a bare 4-byte header with index -1. The malformed streams further down rely on
// that size when they cut it off.
void AppendEnd(std::vector<uint8_t>& stream)
{
    AppendEntry(stream, -1, 0, {});
}

class VulkanProgramParameters : public UploadRingTest
{
protected:
    // Members are built in this order and destroyed in reverse: the ring keeps a pointer to the
    // manager and the state one to the ring, so reordering them would hand out pointers to objects
    // not yet constructed.
    VKBufferManager manager{kPhysicalDevice, kDevice};
    VKUploadRing ring{&manager, VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT | VK_BUFFER_USAGE_TRANSFER_SRC_BIT, 1024 * 1024, false, 256,
        VKUploadRing::kConstantRing, nullptr};
    VKConstantBufferState state{&ring, 256};
    FakeProgramDriver programs{driver};
    DescriptorSetLayoutCache cache{kDevice};

    // One 256-byte buffer, zero-filled.
    void SetupOneBuffer()
    {
        const ConstantBufferLayout layout[] = {{1, 256, 0}};
        state.SetupConstantBuffers(1, layout, 1, 256);
        // The tests compare untouched bytes with 0, so the contents must be known before a case
        // begins instead of being whatever the storage held.
        const std::vector<uint8_t> zeros(256, 0);
        state.WriteConstantBuffer(1, 0, zeros.data(), 256, 0, true);
    }
    // Looked up again on each call because a write that takes the copy-on-write path can move the
    // record to other storage. A pointer fetched before a write may therefore be stale after it.
    const uint8_t* Data(int buffer = 0) const { return state.GetRecord(buffer).data; }
};

// Reads through memcpy, so neither the alignment of the offset nor the type of the stored bytes
// matters.
template<typename T>
T At(const uint8_t* data, size_t offset)
{
    T value;
    std::memcpy(&value, data + offset, sizeof(T));
    return value;
}
}

TEST_F(VulkanProgramParameters, ValueEntriesAreWrittenByKindAndType)
{
    using Value = GpuProgramParameters::ValueParameter;
    // The stream is packed by kind, but array elements land 16 bytes apart in the buffer. The
    // scalar array 1, 2, 3 at offset 16 therefore ends up at bytes 16, 32 and 48, with zeros
    // between. Integer parameters also arrive as floats and are truncated toward zero, so -7.75 is
    // stored as -7.
    const struct
    {
        const char* what;
        Value value;
        uint16_t count;
        std::vector<float> stream;
        // Expected buffer contents from the parameter's offset: floats, or ints when integer (a
        // vector element that is not the last keeps all four components).
        std::vector<float> floats;
        std::vector<int32_t> ints;
        // Counted from the parameter's offset to the end of the last element's own components. Two
        // int vectors of 3 take 16 + 12 = 28 bytes, so the first 99 is written and the second is
        // not; two float vectors of 2 take 16 + 8 = 24.
        size_t writtenBytes;
    } cases[] = {
        {"float scalar", {0, 8, 0, kShaderValueFloat, 1, 1, 0}, 1, {2.5f}, {2.5f}, {}, 4},
        {"float scalar array", {0, 16, 3, kShaderValueFloat, 1, 1, 0}, 3, {1, 2, 3},
            {1, 0, 0, 0, 2, 0, 0, 0, 3}, {}, 36},
        {"int scalar", {0, 4, 0, kShaderValueInt, 1, 1, 0}, 1, {-7.75f}, {}, {-7}, 4},
        {"int vector of 3, two elements", {0, 32, 2, kShaderValueInt, 1, 3, 0}, 2, {1.5f, 2, 3, 99, 4, 5, 6.9f, 99},
            {}, {1, 2, 3, 99, 4, 5, 6}, 28},
        {"float vector of 2, two elements", {0, 0, 2, kShaderValueFloat, 1, 2, 0}, 2, {1, 2, 77, 77, 3, 4, 88, 88},
            {1, 2, 77, 77, 3, 4}, {}, 24},
        {"matrix", {0, 64, 0, kShaderValueFloat, 4, 4, 1}, 1,
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16},
            {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16}, {}, 64},
    };
    for (const auto& c : cases)
    {
        // Set up anew for each case, since the checks below expect zeros everywhere outside the
        // bytes of that one case.
        SetupOneBuffer();
        dynamic_array<Value> values(kMemTempAlloc);
        values.push_back(c.value);
        std::vector<uint8_t> stream;
        AppendEntry(stream, 0, c.count, c.stream);
        AppendEnd(stream);
        ConstantBufferWriter writer = {&state, 1, 0};
        const uint8_t* end = stream.data() + stream.size();
        // Getting the exact end back shows that the entry's stream size was worked out correctly
        // for its kind and that the end entry was consumed too.
        EXPECT_EQ(end, WriteValueBlock(writer, values, stream.data(), end)) << c.what;
        const uint8_t* data = Data();
        const size_t offset = size_t(c.value.index);
        for (size_t i = 0; i < c.floats.size(); ++i)
            EXPECT_EQ(c.floats[i], At<float>(data, offset + 4 * i)) << c.what << " " << i;
        // A case fills either floats or ints, so one of these two loops runs zero times.
        for (size_t i = 0; i < c.ints.size(); ++i)
            EXPECT_EQ(c.ints[i], At<int32_t>(data, offset + 4 * i)) << c.what << " " << i;
        // Nothing past the written length.
        for (size_t b = offset + c.writtenBytes; b < 256; ++b)
            ASSERT_EQ(0, data[b]) << c.what << " byte " << b;
        // Bytes ahead of the parameter must be untouched as well. For the case at offset 0 there
        // are none to check.
        for (size_t b = 0; b < offset; ++b)
            ASSERT_EQ(0, data[b]) << c.what << " byte " << b;
    }
}

namespace
{
// CommitConstantBuffers needs a receiver for the buffers it binds. The comparison below is about
// buffer contents, so the bindings are dropped.
struct IgnoredBindings : ConstantBufferBindings
{
    void SetUniformBuffer(int32_t, const VkDescriptorBufferInfo&, const void*) override {}
};
}

// Blocks of random entries (every kind, some past the buffer's end, some repeating what the
// buffer holds) written at once into the storage the setup just allocated, and the same entries
// written one block each with a commit before every one, so that each write takes the
// copy-on-write path: both buffers must end with the same bytes.
TEST_F(VulkanProgramParameters, WritesIntoFreshStorageEqualTheCopyOnWriteWrites)
{
    using Value = GpuProgramParameters::ValueParameter;
    const Value kinds[] = {
        {0, 0, 0, kShaderValueFloat, 1, 1, 0},
        {0, 0, 4, kShaderValueFloat, 1, 1, 0},
        {0, 0, 0, kShaderValueInt, 1, 1, 0},
        {0, 0, 3, kShaderValueInt, 1, 3, 0},
        {0, 0, 0, kShaderValueFloat, 1, 4, 0},
        {0, 0, 3, kShaderValueFloat, 1, 2, 0},
        {0, 0, 2, kShaderValueFloat, 1, 3, 0},
        {0, 0, 0, kShaderValueFloat, 4, 4, 1},
        {0, 0, 2, kShaderValueFloat, 4, 4, 1},
    };
    // The fixed seed makes a failing round reproducible from the round number in the message.
    std::mt19937 random(2027u);
    auto next = [&random]() { return uint32_t(random()); };
    const ConstantBufferLayout layout[] = {{1, 256, 0}};
    IgnoredBindings bindings;
    for (int round = 0; round < 300; ++round)
    {
        dynamic_array<Value> values(kMemTempAlloc);
        std::vector<std::vector<uint8_t>> entries;
        const uint32_t entryCount = 1 + next() % 6;
        for (uint32_t e = 0; e < entryCount; ++e)
        {
            // A kind is copied and then given its own offset from 0 to 236. A scalar at 236 ends
            // at 240 and fits, while a single matrix there would need 300 bytes and is refused.
            Value value = kinds[next() % (sizeof(kinds) / sizeof(kinds[0]))];
            // Offsets on 4 bytes, a few reaching past the 256 bytes (refused whole).
            value.index = int32_t(next() % 60) * 4;
            const bool matrix = (value.flags & 1) != 0;
            // The count stays between 1 and the array size; a parameter that is not an array has
            // size 0 and gets exactly one element.
            const uint16_t count = uint16_t(value.arraySize > 0 ? 1 + next() % uint32_t(value.arraySize) : 1);
            // Floats in the stream, not bytes in the buffer: two matrices take 32, three vectors
            // of 3 take 12 because each is padded to four, and three scalars take 3.
            const uint32_t floats = count * (matrix ? 16u : value.columns <= 1 ? 1u : 4u);
            std::vector<float> data(floats);
            // About a quarter of the values are zero, which the cleared buffer already holds, so
            // some writes change nothing. The others are multiples of 0.25 between -250 and 250,
            // which floats hold exactly and which give the integer kinds fractions to truncate.
            for (float& f : data)
                f = next() % 4 == 0 ? 0.0f : float(int32_t(next() % 2001) - 1000) * 0.25f;
            std::vector<uint8_t> entry;
            // The index is taken before the push, so the entry names the parameter that the next
            // line appends. Swapping the two lines would make it point one past its own parameter.
            AppendEntry(entry, int16_t(values.size()), count, data);
            values.push_back(value);
            entries.push_back(entry);
        }
        std::vector<uint8_t> block;
        for (const std::vector<uint8_t>& entry : entries)
            block.insert(block.end(), entry.begin(), entry.end());
        AppendEnd(block);

        SetupOneBuffer();
        ConstantBufferWriter writer = {&state, 1, 0};
        // The whole block must be consumed even when some entries reach past the buffer: refusing
        // a write does not stop the section.
        ASSERT_EQ(block.data() + block.size(), WriteValueBlock(writer, values, block.data(), block.data() + block.size()));
        // Copied out now, because the next setup replaces the storage these bytes live in.
        const std::vector<uint8_t> atOnce(Data(), Data() + 256);

        SetupOneBuffer();
        for (const std::vector<uint8_t>& entry : entries)
        {
            // The commit ends the right to write in place, which the assertion below confirms. It
            // has to come before the first entry as well, since the setup leaves fresh storage
            // that would otherwise be written directly.
            state.CommitConstantBuffers(bindings);
            ASSERT_FALSE(state.GetRecord(0).writable);
            // The entry gets its own end marker but keeps its index, so it is still resolved
            // against the full parameter list.
            std::vector<uint8_t> one = entry;
            AppendEnd(one);
            ASSERT_EQ(one.data() + one.size(), WriteValueBlock(writer, values, one.data(), one.data() + one.size()));
        }
        const std::vector<uint8_t> oneByOne(Data(), Data() + 256);
        ASSERT_EQ(atOnce, oneByOne) << "round " << round;
    }
}

TEST_F(VulkanProgramParameters, WithoutACurrentBufferValuesAreOnlySkippedAndMalformedSectionsStop)
{
    SetupOneBuffer();
    dynamic_array<GpuProgramParameters::ValueParameter> values(kMemTempAlloc);
    values.push_back({0, 0, 0, kShaderValueFloat, 1, 4, 0});
    std::vector<uint8_t> good;
    AppendEntry(good, 0, 1, {1, 2, 3, 4});
    AppendEnd(good);
    // With current at -1 the section is still walked to its end, so the caller can go on with what
    // follows, but the buffer keeps its zeros.
    ConstantBufferWriter skipping = {&state, 1, -1};
    EXPECT_EQ(good.data() + good.size(), WriteValueBlock(skipping, values, good.data(), good.data() + good.size()));
    EXPECT_EQ(0.0f, At<float>(Data(), 0));

    // The list has one parameter, so index 3 is out of range. The entry is otherwise complete,
    // which leaves the index as the sole reason to stop.
    std::vector<uint8_t> unknownIndex;
    AppendEntry(unknownIndex, 3, 1, {1, 2, 3, 4});
    AppendEnd(unknownIndex);
    // The good stream is 24 bytes: a 4-byte header, 16 bytes of values and the 4-byte end. The
    // cuts leave 20 bytes (no end entry), 12 (header and two of four floats) and 2 (half a
    // header).
    const struct
    {
        const char* what;
        std::vector<uint8_t> stream;
    } cases[] = {
        {"no end entry", std::vector<uint8_t>(good.begin(), good.end() - 4)},
        {"values cut short", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"header cut short", std::vector<uint8_t>(good.begin(), good.begin() + 2)},
        {"parameter the list does not have", unknownIndex},
    };
    for (const auto& c : cases)
    {
        ConstantBufferWriter writer = {&state, 1, 0};
        EXPECT_EQ(nullptr, WriteValueBlock(writer, values, c.stream.data(), c.stream.data() + c.stream.size())) << c.what;
    }
}

TEST_F(VulkanProgramParameters, APropertyFeedingAnExpressionSwitchesTheVariantMask)
{
    ProgramCreationScope scope(kDevice, &cache, FullProgramDeviceCaps());
    GpuProgramCreationData data;
    GpuProgramParameters& p = data.parameters;
    // The expression text travels inside a parameter name, encoded so that DecodeExpressionName
    // can restore it when the program is reflected.
    const std::string isOne = ExpressionParameterName("_Mode == 1.0");
    const std::string tinted = ExpressionParameterName("equals(_Tint, vec4(1.0, 0.0, 0.0, 1.0)).x");
    const std::string integer = ExpressionParameterName("_Count > 2");
    // The first argument of ExpressionWord is the slot, which becomes the bit in the variant mask.
    // These three are attached to no constant buffer (-1), which keeps them among the loose values
    // that reflection reads as expressions.
    p.AddVectorParam(isOne.c_str(), ExpressionWord(0, 2), 0, 0, 1, -1, -1, nullptr);
    p.AddVectorParam(tinted.c_str(), ExpressionWord(1, 2), 0, 0, 1, -1, -1, nullptr);
    p.AddVectorParam(integer.c_str(), ExpressionWord(2, 2), 0, 0, 1, -1, -1, nullptr);
    // The buffer holds the properties the expressions read: _Mode at byte 0, _Tint at 16 and
    // _Count at 32, 48 bytes in all. Reflection links them to the expressions by name.
    p.GetConstantBuffers().emplace_back();
    p.GetConstantBuffers()[0].nameId = PropertyNameToID("Globals");
    p.GetConstantBuffers()[0].size = 48;
    p.GetConstantBuffers()[0].bindIndex = BindingWord(0, 0, 2);
    p.AddVectorParam("_Tint", 16, 0, kShaderValueFloat, 4, 0, -1, nullptr);
    p.AddVectorParam("_Mode", 0, 0, kShaderValueFloat, 1, 0, -1, nullptr);
    p.AddVectorParam("_Count", 32, 0, kShaderValueInt, 1, 0, -1, nullptr);
    p.AddBufferParam("_Records", BindingWord(0, 5, 2), nullptr, -1, -1);
    p.MakeReady();
    GpuProgramVK* program = static_cast<GpuProgramVK*>(
        CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}, {1, "Material_frag_plain"}}), data, kMemGfxDevice));
    ASSERT_TRUE(program->IsSupported());
    const GpuProgramParameters& description = *data.reflectedParameters;

    // Bit 0 is _Mode == 1, bit 1 the red tint and bit 2 _Count > 2. In the last case 2.9 is stored
    // as the integer 2, so 2 > 2 is false and just bit 0 remains.
    const struct
    {
        float mode;
        float tint[4];
        float count;
        uint64_t mask;
    } cases[] = {
        {1.0f, {1, 0, 0, 1}, 3.0f, 0x7},
        {2.0f, {1, 0, 0, 1}, 3.0f, 0x6},
        {2.0f, {0.5f, 0, 0, 1}, 2.0f, 0x0},
        {1.0f, {0, 0, 0, 0}, 2.9f, 0x1},
    };
    for (const auto& c : cases)
    {
        PropertySheet sheet(kMemTempAlloc);
        sheet.SetFloat(PropertyNameToID("_Mode"), c.mode);
        sheet.SetVector(PropertyNameToID("_Tint"), c.tint);
        sheet.SetFloat(PropertyNameToID("_Count"), c.count);
        dynamic_array<uint8_t> stream(kMemTempAlloc);
        description.PrepareValues(&sheet, nullptr, stream);
        // The buffers must exist before the parameters are applied, because the expressions are
        // evaluated over values written into them.
        SetupProgramConstantBuffers(*program, state, 1);
        RecordingResources resources;
        // A start value with unrelated bits set shows that the mask is replaced, not merged with
        // what was there.
        uint64_t mask = 0xDEAD;
        // The writer starts without a current buffer because the stream opens with the loose
        // values, which are written nowhere.
        ApplyProgramParameters(*program, description, ConstantBufferWriter{&state, 1, -1}, resources, stream.data(), stream.size(), mask);
        EXPECT_EQ(c.mask, mask) << c.mode << " " << c.tint[0] << " " << c.count;
        // The values went into the buffer, the integer converted.
        EXPECT_EQ(c.mode, At<float>(Data(), 0));
        EXPECT_EQ(int32_t(c.count), At<int32_t>(Data(), 32));
        // The buffer parameter's binding word reached the binding.
        ASSERT_EQ(1u, resources.buffers.size());
        EXPECT_EQ(BindingWord(0, 5, 2), resources.buffers[0].first);
    }
    KAVRI_DELETE(program, kMemGfxDevice);
}

TEST_F(VulkanProgramParameters, AProgramWithoutExpressionInputsLeavesTheMask)
{
    ProgramCreationScope scope(kDevice, &cache, FullProgramDeviceCaps());
    GpuProgramCreationData data;
    // An expression reading no property has no inputs and is not evaluated.
    const std::string constant = ExpressionParameterName("1 == 1");
    data.parameters.AddVectorParam(constant.c_str(), ExpressionWord(0, 2), 0, 0, 1, -1, -1, nullptr);
    GpuProgramVK* program = static_cast<GpuProgramVK*>(
        CreateGpuProgramVK(MakeVulkanProgramBlob(0, {{0, "Transform_vert_plain"}}), data, kMemGfxDevice));
    ASSERT_TRUE(program->expressionInputs.empty());
    dynamic_array<uint8_t> stream(kMemTempAlloc);
    data.reflectedParameters->PrepareValues(nullptr, nullptr, stream);
    SetupProgramConstantBuffers(*program, state, 1);
    RecordingResources resources;
    // Bit 4 belongs to no expression here, so finding it unchanged shows that the mask was not
    // written at all.
    uint64_t mask = 0x10;
    ApplyProgramParameters(*program, *data.reflectedParameters, ConstantBufferWriter{&state, 1, -1}, resources, stream.data(), stream.size(), mask);
    EXPECT_EQ(0x10u, mask);
    KAVRI_DELETE(program, kMemGfxDevice);
}

TEST(VulkanExpressionBuiltins, EqualsAndTheVectorConstructors)
{
    // The three expressions share one name list, so a name has the same ordinal in each of them
    // and one environment can serve them all.
    dynamic_array<EngineString> names(kMemTempAlloc);
    // ivec2(1.9, 2.0) truncates to 1, 2 and is compared with the first two components of the vec3.
    // In bvec3 the 0.0 gives false, while 2 and 1 == 1 give true.
    const char* texts[] = {"equals(ivec2(1.9, 2.0), vec3(1.0, 2.0, 3.0))", "bvec3(0.0, 2, 1 == 1)", "equals(vec4(a, 0.5, 0.0, 1.0), 0.5)"};
    std::vector<std::unique_ptr<ShaderExpression>> expressions;
    for (const char* text : texts)
    {
        expressions.push_back(std::make_unique<ShaderExpression>(EngineString(text), kMemUtility));
        ASSERT_TRUE(expressions.back()->Parse(&names, nullptr)) << text;
    }
    ExpressionEnvironment environment;
    // Both tables are indexed by name ordinal, so they are sized after the last parse, when the
    // list has stopped growing.
    environment.values.resize_initialized(names.size(), ExpressionValue());
    environment.functions.resize_initialized(names.size(), nullptr);
    RegisterExpressionBuiltins(environment, names);
    const int32_t a = FindExpressionName(names, EngineString("a"));
    ASSERT_GE(a, 0);
    // A name that is not a built-in keeps a null function and takes its value from the values
    // table instead.
    EXPECT_EQ(nullptr, environment.functions[size_t(a)]);
    environment.values[size_t(a)] = ExpressionValue::Float(0.5f);

    const ExpressionValue equal = expressions[0]->Evaluate(environment);
    EXPECT_EQ(kExpressionBool, equal.baseType);
    EXPECT_EQ(2u, equal.count);
    EXPECT_TRUE(equal.GetBool(0));
    EXPECT_TRUE(equal.GetBool(1));
    const ExpressionValue bools = expressions[1]->Evaluate(environment);
    EXPECT_EQ(kExpressionBool, bools.baseType);
    EXPECT_EQ(3u, bools.count);
    EXPECT_FALSE(bools.GetBool(0));
    EXPECT_TRUE(bools.GetBool(1));
    EXPECT_TRUE(bools.GetBool(2));
    // One component compared: the smaller count.
    const ExpressionValue first = expressions[2]->Evaluate(environment);
    EXPECT_EQ(1u, first.count);
    EXPECT_TRUE(first.GetBool(0));
    // The functions must outlive the last Evaluate, so they are freed here at the end.
    DestroyExpressionBuiltins(environment);
}
