// SPIR-V preparation: decoding stages out of a program blob, the instancing array patch, the
// push-constant rewrite and the descriptor-set move, on the project's own compiled shaders
// (checked with spirv-val) and on small hand-built modules for the branches the compiler never
// produces.
#include "Runtime/GfxDevice/vulkan/SpirvPreparation.h"

#include "Runtime/GfxDevice/vulkan/SmolvCodec.h"
#include "Runtime/GfxDevice/vulkan/VKTestShaders.h"
#include "Runtime/Testing/TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace
{
std::vector<uint32_t> Words(const dynamic_array<uint32_t>& words)
{
    return std::vector<uint32_t>(words.begin(), words.end());
}

dynamic_array<uint32_t> Fixture(const char* name)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    for (const VKTestShader& shader : kVKTestShaders)
        if (std::strcmp(shader.name, name) == 0)
            words.assign(shader.words, shader.words + shader.wordCount);
    EXPECT_FALSE(words.empty()) << name;
    return words;
}

dynamic_array<uint32_t> Module(std::vector<uint32_t> instructions, uint32_t bound = 20)
{
    dynamic_array<uint32_t> words(kMemTempAlloc);
    const uint32_t header[] = {0x07230203, 0x00010000, 0x00080001, bound, 0};
    words.assign(header, header + 5);
    for (uint32_t word : instructions)
        words.push_back(word);
    return words;
}

uint32_t Op(uint32_t opcode, uint32_t wordCount)
{
    return opcode | wordCount << 16;
}

// A literal string as SPIR-V words: little-endian bytes, nul-terminated, zero-padded.
std::vector<uint32_t> NameWords(const char* text)
{
    std::vector<uint32_t> words(std::strlen(text) / 4 + 1, 0);
    std::memcpy(words.data(), text, std::strlen(text));
    return words;
}

bool HaveValidator()
{
    static const bool have = std::system("spirv-val --version > /dev/null 2>&1") == 0;
    return have;
}

// Empty when spirv-val accepts the module (or is not installed), else its verdict.
std::string Validate(const dynamic_array<uint32_t>& words, const char* name)
{
    if (!HaveValidator())
        return "";
    TemporaryFolder folder("kavri-spirv-");
    folder.Write(std::string(name) + ".spv", std::string(reinterpret_cast<const char*>(words.data()), words.size() * 4));
    const std::string command = "spirv-val --target-env vulkan1.0 " + folder.Full(std::string(name) + ".spv") + " 2>&1";
    return std::system((command + " > /dev/null").c_str()) == 0 ? "" : "spirv-val refuses " + std::string(name);
}

void PutLE32(std::vector<uint8_t>& bytes, size_t at, uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[at + i] = uint8_t(value >> (8 * i));
}
}

TEST(SpirvPreparation, StagesDecodeFromTheProgramBlob)
{
    const dynamic_array<uint32_t> vertex = Fixture("Transform_vert_plain");
    const dynamic_array<uint32_t> fragment = Fixture("Textured_frag_plain");
    dynamic_array<uint8_t> vertexStream(kMemTempAlloc), fragmentStream(kMemTempAlloc);
    ASSERT_TRUE(SmolvEncode(vertex.data(), vertex.size() * 4, vertexStream, 0));
    ASSERT_TRUE(SmolvEncode(fragment.data(), fragment.size() * 4, fragmentStream, 0));
    // Table for five stages (vertex, fragment, then three absent), then the data.
    const size_t tableEnd = 4 + 8 * 5;
    std::vector<uint8_t> blob(tableEnd, 0);
    PutLE32(blob, 4, uint32_t(blob.size()));
    PutLE32(blob, 8, uint32_t(vertexStream.size()));
    blob.insert(blob.end(), vertexStream.begin(), vertexStream.end());
    PutLE32(blob, 12, uint32_t(blob.size()));
    PutLE32(blob, 16, uint32_t(fragmentStream.size()));
    blob.insert(blob.end(), fragmentStream.begin(), fragmentStream.end());

    dynamic_array<uint32_t> words(kMemTempAlloc);
    DecodeStageSpirv(blob.data(), blob.size(), 0, words);
    EXPECT_EQ(Words(vertex), Words(words));
    words.clear();
    DecodeStageSpirv(blob.data(), blob.size(), 1, words);
    EXPECT_EQ(Words(fragment), Words(words));

    struct Case
    {
        const char* what;
        std::vector<uint8_t> blob;
        int stage;
    };
    std::vector<uint8_t> truncated = blob;
    truncated.resize(truncated.size() - 5);
    std::vector<uint8_t> pastEnd = blob;
    PutLE32(pastEnd, 16, uint32_t(fragmentStream.size() + 1));
    std::vector<uint8_t> damaged = blob;
    damaged[blob.size() - fragmentStream.size() + 30] ^= 0xFF;
    // A stream declaring a gigabyte: refused before anything is allocated.
    std::vector<uint8_t> hugeSize = blob;
    PutLE32(hugeSize, blob.size() - fragmentStream.size() + 20, 0x40000000);
    const Case cases[] = {
        {"an absent stage", blob, 2},
        {"a stage beyond the table", blob, 40},
        {"a negative stage", blob, -1},
        {"a stage whose entry would wrap the offset", blob, 0x7FFFFFFF},
        {"data running past the blob", pastEnd, 1},
        {"a blob cut inside the data", truncated, 1},
        {"a table cut short", std::vector<uint8_t>(blob.begin(), blob.begin() + 14), 1},
        {"a declared size beyond any shader", hugeSize, 1},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> out(kMemTempAlloc);
        DecodeStageSpirv(c.blob.data(), c.blob.size(), c.stage, out);
        EXPECT_TRUE(out.empty()) << c.what;
    }
    // Damaged data that still parses either decodes to the declared size or leaves nothing.
    dynamic_array<uint32_t> out(kMemTempAlloc);
    DecodeStageSpirv(damaged.data(), damaged.size(), 1, out);
    EXPECT_TRUE(out.empty() || out.size() == fragment.size());
    DecodeStageSpirv(nullptr, 100, 0, out);
}

TEST(SpirvPreparation, InstancingArrayGetsALengthConstantTheCallerSets)
{
    for (const char* name : {"Instanced_vert_plain", "Instanced_vert_debug"})
    {
        dynamic_array<uint32_t> words = Fixture(name);
        const uint32_t bound = words[3];
        const size_t size = words.size();
        const int32_t index = PatchInstancingArraySize(words);
        ASSERT_GT(index, 5) << name;
        EXPECT_EQ(bound + 1, words[3]);
        EXPECT_EQ(size + 4, words.size());
        // The new constant: OpConstant %uint %bound 2, in front of the array that now uses it.
        EXPECT_EQ(0x0004002Bu, words[index - 3]);
        EXPECT_EQ(bound, words[index - 1]);
        EXPECT_EQ(2u, words[index]);
        ASSERT_EQ(28u, words[index + 1] & 0xFFFF);
        EXPECT_EQ(bound, words[index + 4]);
        EXPECT_EQ("", Validate(words, name));
        // The factory's length for the device; the module stays valid.
        words[index] = 128;
        EXPECT_EQ("", Validate(words, name));
    }
    // No instancing buffer: nothing patched, the bound raised all the same.
    dynamic_array<uint32_t> plain = Fixture("Transform_vert_plain");
    const std::vector<uint32_t> before = Words(plain);
    EXPECT_EQ(-1, PatchInstancingArraySize(plain));
    EXPECT_EQ(before[3] + 1, plain[3]);
    plain[3] = before[3];
    EXPECT_EQ(before, Words(plain));
}

TEST(SpirvPreparation, InstancingBuffersOfAnotherFormStayUnpatched)
{
    // OpName %5 "KavriInstancingData", float, uint, the length constant, an element struct, the
    // array, the block.
    auto build = [&](uint32_t length, uint32_t signedness, uint32_t blockWords, uint32_t elementOp) {
        const std::vector<uint32_t> name = NameWords("KavriInstancingData");
        std::vector<uint32_t> code = {Op(5, uint32_t(2 + name.size())), 5};
        code.insert(code.end(), name.begin(), name.end());
        const std::vector<uint32_t> types = {Op(22, 3), 1, 32, Op(21, 4), 2, 32, signedness, Op(43, 4), 2, 3, length,
            elementOp == 30 ? Op(30, 3) : Op(23, 4), 6, 1};
        code.insert(code.end(), types.begin(), types.end());
        if (elementOp != 30)
            code.push_back(4);
        const std::vector<uint32_t> rest = {Op(28, 4), 4, 6, 3};
        code.insert(code.end(), rest.begin(), rest.end());
        code.push_back(Op(30, blockWords));
        code.push_back(5);
        for (uint32_t i = 2; i < blockWords; ++i)
            code.push_back(4);
        return Module(code, 10);
    };
    dynamic_array<uint32_t> good = build(2, 0, 3, 30);
    // Header 5, OpName 7, float 3, uint 4, constant 4, element 3: the array starts at word 26.
    EXPECT_EQ(29, PatchInstancingArraySize(good)) << "the prefix followed by more characters matches";
    EXPECT_EQ(0x0004002Bu, good[26]);
    EXPECT_EQ(10u, good[33]);
    struct Case
    {
        const char* what;
        dynamic_array<uint32_t> words;
    };
    Case cases[] = {
        {"a length of 4", build(4, 0, 3, 30)},
        {"a signed length type", build(2, 1, 3, 30)},
        {"a block of two members", build(2, 0, 4, 30)},
        {"an array of vectors", build(2, 0, 3, 23)},
    };
    for (Case& c : cases)
    {
        std::vector<uint32_t> before = Words(c.words);
        EXPECT_EQ(-1, PatchInstancingArraySize(c.words)) << c.what;
        before[3] += 1;
        EXPECT_EQ(before, Words(c.words)) << c.what;
    }
    // Malformed: an id beyond the bound, a truncated instruction, a zero word count, a bound far
    // beyond the module.
    dynamic_array<uint32_t> beyond = build(2, 0, 3, 30);
    beyond[21] = 50;
    dynamic_array<uint32_t> cut = build(2, 0, 3, 30);
    cut.resize_uninitialized(cut.size() - 1);
    dynamic_array<uint32_t> zero = build(2, 0, 3, 30);
    zero[12] = 0;
    dynamic_array<uint32_t> vast = build(2, 0, 3, 30);
    vast[3] = 0xFFFFFFFF;
    for (dynamic_array<uint32_t>* words : {&beyond, &cut, &zero, &vast})
        EXPECT_EQ(-1, PatchInstancingArraySize(*words));
    EXPECT_EQ(0xFFFFFFFFu, vast[3]);
    dynamic_array<uint32_t> tiny = Module({});
    tiny.resize_uninitialized(3);
    EXPECT_EQ(-1, PatchInstancingArraySize(tiny));
}

TEST(SpirvPreparation, SmallFragmentUniformBufferBecomesPushConstants)
{
    for (const char* name : {"Material_frag_plain", "Material_frag_debug"})
    {
        dynamic_array<uint32_t> words = Fixture(name);
        const size_t size = words.size();
        uint32_t outSize = 1;
        const int32_t binding = ConvertUniformBufferToPushConstants(words, 128, outSize);
        EXPECT_EQ(int32_t(0x38000000 | 1 << 16 | 3), binding) << name;
        EXPECT_EQ(64u, outSize);
        // Two decorations gone, one new pointer type per pointee the access chains reach
        // (vec4, vec3, float).
        EXPECT_EQ(size - 8 + 3 * 4, words.size());
        int pushConstantPointers = 0, pushConstantVariables = 0, uniformVariables = 0;
        for (size_t at = 5; at < words.size(); at += words[at] >> 16)
        {
            const uint32_t op = words[at] & 0xFFFF;
            if (op == 32 && words[at + 2] == 9)
                ++pushConstantPointers;
            if (op == 59 && words[at + 3] == 9)
                ++pushConstantVariables;
            if (op == 59 && words[at + 3] == 2)
                ++uniformVariables;
            // Set 1 and binding 3 belonged to the buffer alone.
            if (op == 71 && (words[at + 2] == 33 || words[at + 2] == 34))
                EXPECT_NE(words[at + 2] == 33 ? 3u : 1u, words[at + 3]) << name;
        }
        EXPECT_EQ(4, pushConstantPointers);
        EXPECT_EQ(1, pushConstantVariables);
        EXPECT_EQ(0, uniformVariables);
        // The new types precede every function, so both functions' access chains may use them.
        EXPECT_EQ("", Validate(words, name));
    }

    // Too large for the limit, or no uniform buffer at all: unchanged.
    for (const char* name : {"Material_frag_plain", "Textured_frag_plain"})
    {
        dynamic_array<uint32_t> words = Fixture(name);
        const std::vector<uint32_t> before = Words(words);
        uint32_t outSize = 1;
        EXPECT_EQ(-1, ConvertUniformBufferToPushConstants(words, 48, outSize)) << name;
        EXPECT_EQ(0u, outSize);
        EXPECT_EQ(before, Words(words));
    }
}

TEST(SpirvPreparation, PushConstantSizesFollowTheLayoutRules)
{
    // A one-member block at set 2, binding 7, of the given member type, then a function.
    auto build = [](std::vector<uint32_t> memberTypes, uint32_t member, uint32_t blockDecoration) {
        std::vector<uint32_t> code = {Op(72, 5), 3, 0, 35, 0, Op(71, 3), 3, blockDecoration, Op(71, 4), 5, 34, 2,
            Op(71, 4), 5, 33, 7, Op(22, 3), 1, 32, Op(21, 4), 10, 32, 0};
        code.insert(code.end(), memberTypes.begin(), memberTypes.end());
        const std::vector<uint32_t> rest = {Op(30, 3), 3, member, Op(32, 4), 4, 2, 3, Op(59, 4), 4, 5, 2, Op(19, 2), 6,
            Op(33, 3), 7, 6, Op(54, 5), 6, 8, 0, 7, Op(248, 2), 9, Op(253, 1), Op(56, 1)};
        code.insert(code.end(), rest.begin(), rest.end());
        return Module(code, 20);
    };
    const std::vector<uint32_t> vec3 = {Op(23, 4), 2, 1, 3};
    const std::vector<uint32_t> floats4 = {Op(43, 4), 10, 11, 4, Op(28, 4), 2, 1, 11};
    const std::vector<uint32_t> mat3 = {Op(23, 4), 12, 1, 3, Op(24, 4), 2, 12, 3};
    struct Case
    {
        const char* what;
        std::vector<uint32_t> types;
        uint32_t expected;
    };
    const Case cases[] = {
        {"a vec3 counts as four floats", vec3, 16},
        {"each float of an array is padded to 16", floats4, 64},
        {"a mat3 counts four padded columns", mat3, 64},
    };
    for (const Case& c : cases)
    {
        for (uint32_t limit : {c.expected, c.expected - 1})
        {
            dynamic_array<uint32_t> words = build(c.types, 2, 2);
            const std::vector<uint32_t> before = Words(words);
            uint32_t outSize = 0;
            const int32_t binding = ConvertUniformBufferToPushConstants(words, limit, outSize);
            if (limit == c.expected)
            {
                EXPECT_EQ(int32_t(0x38000000 | 2 << 16 | 7), binding) << c.what;
                EXPECT_EQ(c.expected, outSize) << c.what;
                // Both decorations of the variable removed; no access chain, so no new types.
                EXPECT_EQ(before.size() - 8, words.size()) << c.what;
            }
            else
            {
                EXPECT_EQ(-1, binding) << c.what;
                EXPECT_EQ(before, Words(words)) << c.what;
            }
        }
    }
    // A storage buffer (BufferBlock) stays a buffer.
    dynamic_array<uint32_t> storage = build(vec3, 2, 3);
    uint32_t outSize = 0;
    EXPECT_EQ(-1, ConvertUniformBufferToPushConstants(storage, 256, outSize));
    // A function before any uniform buffer ends the search.
    dynamic_array<uint32_t> late = Module({Op(19, 2), 6, Op(33, 3), 7, 6, Op(54, 5), 6, 8, 0, 7, Op(56, 1)});
    const std::vector<uint32_t> lateBefore = Words(late);
    EXPECT_EQ(-1, ConvertUniformBufferToPushConstants(late, 256, outSize));
    EXPECT_EQ(lateBefore, Words(late));
    // Malformed modules are left as they were.
    dynamic_array<uint32_t> beyond = build(vec3, 2, 2);
    beyond[5 + 23 + 5] = 99;
    dynamic_array<uint32_t> cut = build(vec3, 2, 2);
    cut.resize_uninitialized(cut.size() - 3);
    for (dynamic_array<uint32_t>* words : {&beyond, &cut})
    {
        const std::vector<uint32_t> before = Words(*words);
        EXPECT_EQ(-1, ConvertUniformBufferToPushConstants(*words, 256, outSize));
        EXPECT_EQ(before, Words(*words));
    }
}

TEST(SpirvPreparation, BindingsMoveToAnotherDescriptorSetByTheirSetAndBinding)
{
    // Three decorated variables (ids 5, 6, 7) at set 0 binding 0, set 0 binding 1 and set 2
    // binding 0, then a function whose decoration after it is not read.
    auto build = [] {
        return Module({Op(71, 4), 5, 34, 0, Op(71, 4), 5, 33, 0, Op(71, 4), 6, 33, 1, Op(71, 4), 6, 34, 0, Op(71, 4), 7, 34, 2,
            Op(71, 4), 7, 33, 0, Op(19, 2), 8, Op(33, 3), 9, 8, Op(54, 5), 8, 10, 0, 9, Op(71, 4), 5, 34, 0, Op(56, 1)});
    };
    // The set literal of each variable after the move, in id order.
    auto sets = [](const dynamic_array<uint32_t>& words) {
        std::vector<uint32_t> found(3, 99);
        for (size_t at = 5; at < words.size() && (words[at] & 0xFFFF) != 54; at += words[at] >> 16)
            if ((words[at] & 0xFFFF) == 71 && words[at + 2] == 34)
                found[words[at + 1] - 5] = words[at + 3];
        return found;
    };
    struct Case
    {
        const char* what;
        uint32_t fromSet;
        uint32_t mask;
        uint32_t toSet;
        int32_t moved;
        std::vector<uint32_t> sets;
    };
    const Case cases[] = {
        {"one binding of the set", 0, 1u << 0, 1, 1, {1, 0, 2}},
        {"both bindings of the set", 0, 0b11u, 3, 2, {3, 3, 2}},
        {"binding 0 of another set only", 2, 1u << 0, 1, 1, {0, 0, 1}},
        {"a binding no variable has", 0, 1u << 5, 1, 0, {0, 0, 2}},
        {"a set no variable is in", 1, ~0u, 3, 0, {0, 0, 2}},
    };
    for (const Case& c : cases)
    {
        dynamic_array<uint32_t> words = build();
        const size_t size = words.size();
        EXPECT_EQ(c.moved, MoveBindingsToDescriptorSet(words, c.fromSet, c.mask, c.toSet)) << c.what;
        EXPECT_EQ(c.sets, sets(words)) << c.what;
        EXPECT_EQ(size, words.size()) << c.what;
        // The decoration past the function start is left as it was.
        EXPECT_EQ(0u, words[words.size() - 2]) << c.what;
    }

    // A damaged word count or an implausible bound: -1, nothing changed.
    dynamic_array<uint32_t> damaged = build();
    damaged[5 + 8] = Op(71, 200);
    const std::vector<uint32_t> before = Words(damaged);
    EXPECT_EQ(-1, MoveBindingsToDescriptorSet(damaged, 0, ~0u, 1));
    EXPECT_EQ(before, Words(damaged));
    dynamic_array<uint32_t> unbounded = build();
    unbounded[3] = 0x7FFFFFFF;
    EXPECT_EQ(-1, MoveBindingsToDescriptorSet(unbounded, 0, ~0u, 1));

    // The project's vertex shader with its block moved to set 1 is still a valid module.
    for (const char* name : {"Transform_vert_plain", "Transform_vert_debug"})
    {
        dynamic_array<uint32_t> words = Fixture(name);
        EXPECT_EQ(1, MoveBindingsToDescriptorSet(words, 0, 1u << 0, 1)) << name;
        EXPECT_EQ("", Validate(words, name));
    }
}
