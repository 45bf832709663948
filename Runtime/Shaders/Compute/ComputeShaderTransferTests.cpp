// The compute shader's stored form: exact bytes of the streamed layout, round trips through our
// writer, the thread-group list of another length, names as text, the type tree and reading under
// an older stored tree.
#include "Runtime/Shaders/Compute/ComputeShader.h"

#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"
#include "Tools/DataWriter/TransferObjectData.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace
{
    // Assembles expected streams by hand, independently of the writer under test. The methods
    // return the builder so that calls can be chained, and alignment counts from the start of
    // bytes.
    class ByteBuilder
    {
    public:
        ByteBuilder& Int(uint32_t value)
        {
            // Least significant byte first: 17 becomes 11 00 00 00 in hexadecimal.
            for (int i = 0; i < 4; ++i)
                bytes.push_back(uint8_t(value >> (8 * i)));
            return *this;
        }
        ByteBuilder& Text(const char* text)
        {
            // The stored length leaves out both terminator and padding. "Abc" becomes the length
            // 3, the three letters and one zero byte, 8 bytes in all.
            const size_t length = std::strlen(text);
            Int(uint32_t(length));
            bytes.insert(bytes.end(), text, text + length);
            return Align();
        }
        ByteBuilder& Byte(uint8_t value)
        {
            bytes.push_back(value);
            return *this;
        }
        ByteBuilder& Align()
        {
            // Adds nothing when the size is already a multiple of 4, so an empty text is just its
            // 4-byte length.
            while (bytes.size() % 4 != 0)
                bytes.push_back(0);
            return *this;
        }
        std::vector<uint8_t> bytes;
    };

    // Object name, one variant {17, 12} with one kernel "K" of five code bytes and the given
    // thread-group values, no constant buffers, resolved.
    std::vector<uint8_t> OneKernelBytes(const std::vector<uint32_t>& groupSizes)
    {
        ByteBuilder b;
        // The empty object name, the variant count 1, renderer 17, level 12 and the kernel count
        // 1.
        b.Text("").Int(1).Int(17).Int(12).Int(1);
        // The kernel's name, followed by the zero counts of its five resource lists.
        b.Text("K").Int(0).Int(0).Int(0).Int(0).Int(0);
        b.Int(5);
        for (uint8_t c : {'a', 'b', 'c', 'd', 'e'})
            b.Byte(c);
        // Five code bytes are padded with three zeros. The thread-group list then starts with its
        // own count, which is why a stored list can have a length other than 3.
        b.Align().Int(uint32_t(groupSizes.size()));
        for (uint32_t value : groupSizes)
            b.Int(value);
        // No constant buffers, then the resolved flag as a single byte, padded to 4.
        b.Int(0).Byte(1).Align();
        return b.bytes;
    }

    // The object counterpart of OneKernelBytes({4, 5, 6}). The two must be changed together, and
    // the caller deletes the shader.
    ComputeShader* ShaderWithOneKernel()
    {
        ComputeShader* shader = NewComputeShader("");
        ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
        variant.targetRenderer = 17;
        variant.targetLevel = 12;
        variant.resourcesResolved = true;
        variant.kernels.push_back(MakeComputeKernel("K", "abcde", 4, 5, 6));
        return shader;
    }

    // The stored form before targetLevel existed, written by our writer.
    struct OldComputeShaderVariant
    {
        int32_t targetRenderer = 0;
        dynamic_array<ComputeShaderKernel> kernels{kMemDynamicArray};
        dynamic_array<ComputeShaderCB> constantBuffers{kMemDynamicArray};
        bool resourcesResolved = false;

        // Reports the current type's name, so that the stored tree looks like one written for
        // ComputeShaderVariant itself.
        static const char* GetTypeString() { return "ComputeShaderVariant"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            // Reading under a stored tree finds fields by name, so these strings must be the ones
            // the current variant uses, with targetLevel left out.
            transfer.Transfer(targetRenderer, "targetRenderer");
            transfer.Transfer(kernels, "kernels");
            transfer.Transfer(constantBuffers, "constantBuffers");
            transfer.Transfer(resourcesResolved, "resourcesResolved");
            transfer.Align();
        }
    };

    // The object around the old variants, reduced to the two fields the current shader stores. It
    // is a plain struct, so it needs no engine object to be written.
    struct OldComputeShaderData
    {
        EngineString m_Name{kMemString};
        dynamic_array<OldComputeShaderVariant> variants{kMemDynamicArray};

        template<class TransferFunction>
        void Transfer(TransferFunction& transfer)
        {
            transfer.Transfer(m_Name, "m_Name");
            transfer.Transfer(variants, "variants");
        }
    };
}

TEST(ComputeShaderTransfer, AShaderWithoutVariantsIsItsNameAndAZeroCount)
{
    ComputeShader* shader = NewComputeShader("Abc");
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*shader);
    // 12 bytes: 4 for the length, 3 letters with 1 byte of padding, and 4 for the variant count 0.
    EXPECT_EQ(ByteBuilder().Text("Abc").Int(0).bytes, bytes);
    ComputeShader* read = NewComputeShader("");
    // The reader returns how many bytes it consumed. Equality with the full size shows that it
    // neither stopped early nor ran past the end.
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    EXPECT_STREQ("Abc", read->GetName());
    EXPECT_TRUE(read->GetVariants().empty());
    DeleteObject(read);
    DeleteObject(shader);
}

TEST(ComputeShaderTransfer, TheStreamedLayoutPadsTextAndCodeButNotTheThreadGroupList)
{
    ComputeShader* shader = ShaderWithOneKernel();
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*shader);
    EXPECT_EQ(OneKernelBytes({4, 5, 6}), bytes);
    DeleteObject(shader);
}

// In memory there is room for exactly three values. A longer stored list must be consumed
// completely, and a shorter one leaves the remaining values at 0.
TEST(ComputeShaderTransfer, ThreadGroupListsOfAnotherLengthGiveTheirFirstThreeValues)
{
    struct Case
    {
        std::vector<uint32_t> stored;
        std::vector<uint32_t> read;
    };
    // With five stored values, 1, 2 and 3 are kept and the last two, 8 bytes, are skipped. With
    // the single value 9 the result is 9, 0, 0.
    const Case kCases[] = {
        {{1, 2, 3}, {1, 2, 3}},
        {{1, 2, 3, 4, 5}, {1, 2, 3}},  // the rest skipped: what follows still reads right
        {{9}, {9, 0, 0}},
        {{}, {0, 0, 0}},
    };
    for (const Case& c : kCases)
    {
        ComputeShader* shader = NewComputeShader("");
        const std::vector<uint8_t> bytes = OneKernelBytes(c.stored);
        EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*shader, bytes)) << c.stored.size();
        ASSERT_EQ(1u, shader->GetVariants().size());
        const ComputeShaderVariant& variant = shader->GetVariants()[0];
        ASSERT_EQ(1u, variant.kernels.size());
        const uint32_t* values = variant.kernels[0].threadGroupSize.values;
        EXPECT_EQ(c.read, (std::vector<uint32_t>{values[0], values[1], values[2]})) << c.stored.size();
        // The flag is stored behind the thread-group list, so it comes out true only if reading
        // resumed at the right byte.
        EXPECT_TRUE(variant.resourcesResolved) << c.stored.size();
        EXPECT_EQ(5u, variant.kernels[0].code.size());
        DeleteObject(shader);
    }
}

// Neighbouring fields mostly get different values, so that two fields swapped between writing and
// reading would be noticed.
TEST(ComputeShaderTransfer, EveryFieldRoundTripsAndNamesTravelAsText)
{
    ComputeShader* shader = NewComputeShader("Full");
    ComputeShaderVariant& variant = shader->GetVariants().emplace_back();
    variant.targetRenderer = 21;
    variant.targetLevel = 3;
    ComputeShaderCB buffer;
    buffer.name.InitFromName("CB0");
    buffer.byteSize = 48;
    ComputeShaderParam param = MakeComputeParam("_Color", 16, 1, 4, 2);
    param.type = 1;
    buffer.params.push_back(param);
    variant.constantBuffers.push_back(buffer);
    ComputeShaderKernel kernel = MakeComputeKernel("CSMain", "code!", 8, 8, 1);
    kernel.cbs.push_back(MakeComputeResource("CB0", 2));
    ComputeShaderResource texture = MakeComputeResource("_Tex", 3);
    // Differs from the resource's own name, so the check on the read side can tell the two apart.
    texture.generatedName.InitFromName("_Tex_gen");
    kernel.textures.push_back(texture);
    ComputeShaderBuiltinSampler sampler;
    sampler.sampler = 0x55;
    sampler.bindPoint = 1;
    kernel.builtinSamplers.push_back(sampler);
    ComputeShaderResource counted = MakeComputeResource("_Append", 4);
    counted.counter.bindpoint = 5;
    counted.counter.offset = 8;
    kernel.outBuffers.push_back(counted);
    kernel.inBuffers.push_back(MakeComputeResource("_In", 6));
    ComputeShaderKernel unnamed = MakeComputeKernel("", "");
    // Overwrites the id that the helper assigned. A name that was never set has no text of its own
    // and is written as "<noninit>".
    unnamed.name.index = FastPropertyName::kUninitialized;
    variant.kernels.push_back(kernel);
    variant.kernels.push_back(unnamed);

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*shader);
    const std::string text(bytes.begin(), bytes.end());
    // Finding the names as readable text in the stream shows that they are not stored as run-time
    // ids.
    EXPECT_NE(std::string::npos, text.find("_Tex_gen"));
    EXPECT_NE(std::string::npos, text.find("<noninit>"));

    ComputeShader* read = NewComputeShader("");
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(*read, bytes));
    ASSERT_EQ(1u, read->GetVariants().size());
    const ComputeShaderVariant& back = read->GetVariants()[0];
    EXPECT_EQ(21, back.targetRenderer);
    EXPECT_EQ(3, back.targetLevel);
    // The flag was not set above, so this is the default after a round trip.
    EXPECT_FALSE(back.resourcesResolved);
    ASSERT_EQ(1u, back.constantBuffers.size());
    EXPECT_STREQ("CB0", back.constantBuffers[0].name.GetName());
    EXPECT_EQ(48, back.constantBuffers[0].byteSize);
    ASSERT_EQ(1u, back.constantBuffers[0].params.size());
    const ComputeShaderParam& backParam = back.constantBuffers[0].params[0];
    EXPECT_EQ(param.name, backParam.name);
    // The order is type, offset, array size, rows, columns, matching the values 1, 16, 2, 1, 4 set
    // above.
    EXPECT_EQ((std::vector<int32_t>{1, 16, 2, 1, 4}), (std::vector<int32_t>{backParam.type, backParam.offset, backParam.arraySize, backParam.rowCount, backParam.colCount}));
    ASSERT_EQ(2u, back.kernels.size());
    const ComputeShaderKernel& k = back.kernels[0];
    // Reading turns the text back into an id, and within one process the same text gives the same
    // id.
    EXPECT_EQ(kernel.name, k.name);
    EXPECT_EQ(2, k.cbs[0].bindPoint);
    EXPECT_EQ(texture.generatedName, k.textures[0].generatedName);
    EXPECT_EQ(0x55u, k.builtinSamplers[0].sampler);
    EXPECT_EQ(5, k.outBuffers[0].counter.bindpoint);
    EXPECT_EQ(8, k.outBuffers[0].counter.offset);
    // This resource was given no counter, and the default -1 survives the round trip.
    EXPECT_EQ(-1, k.inBuffers[0].counter.bindpoint);
    EXPECT_EQ(std::string("code!"), std::string(k.code.begin(), k.code.end()));
    EXPECT_EQ(8u, k.threadGroupSize.values[1]);
    EXPECT_EQ(FastPropertyName::kUninitialized, back.kernels[1].name.index) << "\"<noninit>\" reads back as the unset id";
    // Kernel states come from OnLoaded, which has not been called on this shader.
    EXPECT_EQ(0u, read->GetKernelCount()) << "a read builds no run-time state";
    DeleteObject(read);
    DeleteObject(shader);
}

TEST(ComputeShaderTransfer, TheTypeTreeNamesEveryRecord)
{
    ComputeShader* shader = NewComputeShader("");
    TypeTree tree(kMemTypeTree);
    tree.Reset();
    {
        TypeTreeBuildTransfer transfer(tree, 0, shader, int32_t(sizeof(ComputeShader)));
        // The root node is opened and closed by hand, because VirtualTransfer adds just the fields
        // inside it.
        transfer.AddNode("Base", "ComputeShader", shader, 0);
        shader->VirtualTransfer(transfer);
        transfer.EndNode();
    }
    const std::string dump = DumpTree(tree);
    // Looks for the names as substrings of the dump, so the test holds the type and field names
    // fixed but not their order or nesting.
    for (const char* expected : {"ComputeShaderVariant", "ComputeShaderKernel", "ComputeShaderResource", "ComputeBufferCounter",
             "ComputeShaderBuiltinSampler", "ComputeShaderCB", "ComputeShaderParam", "staticvector", "threadGroupSize", "generatedName",
             "resourcesResolved", "bindpoint", "UInt8"})
        EXPECT_NE(std::string::npos, dump.find(expected)) << expected << "\n" << dump;
    DeleteObject(shader);
}

// Data written before a field existed must still load. The reader follows the stored tree, so a
// field that the tree lacks is not touched and keeps the value its constructor gave it.
TEST(ComputeShaderTransfer, AFieldMissingFromAnOlderStoredTreeKeepsItsDefault)
{
    OldComputeShaderData old;
    old.m_Name = "Old";
    OldComputeShaderVariant& variant = old.variants.emplace_back();
    variant.targetRenderer = 17;
    variant.resourcesResolved = true;
    variant.kernels.push_back(MakeComputeKernel("CSMain", "code", 2, 3, 4));
    // The tree and the bytes come from the same old struct, so the tree describes exactly the
    // layout that is read below.
    const TypeTree tree = BuildTypeTree(old, "ComputeShader", 0);
    const std::vector<uint8_t> bytes = TransferToBytes(old, false, 0);

    ComputeShader* shader = NewComputeShader("");
    ReadWithTypeTree(*shader, tree, bytes);
    EXPECT_STREQ("Old", shader->GetName());
    ASSERT_EQ(1u, shader->GetVariants().size());
    const ComputeShaderVariant& read = shader->GetVariants()[0];
    EXPECT_EQ(17, read.targetRenderer);
    // Absent from the stored tree, so it stays at the default 0.
    EXPECT_EQ(0, read.targetLevel);
    // Stored after the place where targetLevel would be, so it would come out wrong if the reader
    // had assumed the current layout.
    EXPECT_TRUE(read.resourcesResolved);
    ASSERT_EQ(1u, read.kernels.size());
    EXPECT_STREQ("CSMain", read.kernels[0].name.GetName());
    EXPECT_EQ(4u, read.kernels[0].threadGroupSize.values[2]);
    DeleteObject(shader);
}
