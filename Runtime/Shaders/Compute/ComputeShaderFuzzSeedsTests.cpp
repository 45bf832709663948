// The seed corpus of the compute shader read fuzzer, made by our own writer: every seed must read
// as the fuzzer reads it. With KAVRI_WRITE_FUZZ_SEEDS set to this folder, the test also writes
// them to FuzzCorpus/ComputeShader/ there.
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Shaders/Compute/ComputeTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

namespace
{
    // One corpus entry: the file name, the bytes as they go to disk, and the counts a shader must
    // show once it has read them.
    struct NamedSeed
    {
        const char* name;
        std::vector<uint8_t> bytes;
        size_t variants;
        // Compared only when variants is above zero, because the test reaches it through the first
        // variant.
        size_t kernelsOfFirst;
    };

    // Puts the mode byte in front of the serialized shader. The test below skips that byte, so the
    // mode matters only in the written files. Empty input would still give a one-byte seed.
    std::vector<uint8_t> Seed(uint8_t mode, const std::vector<uint8_t>& bytes)
    {
        std::vector<uint8_t> seed(bytes.size() + 1);
        seed[0] = mode;
        std::copy(bytes.begin(), bytes.end(), seed.begin() + 1);
        return seed;
    }

    // For the null device (renderer 4): two kernels, two constant buffers with parameters of
    // every shape, one of them stored past its buffer's end.
    ComputeShaderVariant NullDeviceVariant()
    {
        ComputeShaderVariant variant;
        variant.targetRenderer = kGfxRendererNull;
        variant.resourcesResolved = true;
        ComputeShaderCB params;
        params.name.InitFromName("Params");
        params.byteSize = 96;
        params.params.push_back(MakeComputeParam("_Matrix", 0, 4, 4));
        params.params.push_back(MakeComputeParam("_Array", 64, 1, 1, 2));
        // Offset 200 lies beyond the 96 bytes declared above, so the read has to get through a
        // parameter that has no room in its buffer.
        params.params.push_back(MakeComputeParam("_PastTheEnd", 200, 1, 4));
        variant.constantBuffers.push_back(params);
        ComputeShaderCB small;
        small.name.InitFromName("Small");
        small.byteSize = 4;
        // Starts inside the buffer, yet a 4 by 4 value, let alone four of them, cannot fit in 4
        // bytes.
        small.params.push_back(MakeComputeParam("_Wide", 0, 4, 4, 4));
        variant.constantBuffers.push_back(small);
        ComputeShaderKernel first = MakeComputeKernel("CSMain", "code", 64, 1, 1);
        first.cbs.push_back(MakeComputeResource("Params", 0));
        first.textures.push_back(MakeComputeResource("_Tex", 1));
        first.outBuffers.push_back(MakeComputeResource("_Out", 2));
        first.inBuffers.push_back(MakeComputeResource("_In", 3));
        variant.kernels.push_back(first);
        ComputeShaderKernel second = MakeComputeKernel("CSSmall", "more code", 8, 8, 1);
        second.cbs.push_back(MakeComputeResource("Small", 1));
        variant.kernels.push_back(second);
        return variant;
    }

    std::vector<NamedSeed> ComputeShaderSeeds()
    {
        std::vector<NamedSeed> seeds;
        ComputeShader* empty = NewComputeShader("Empty");
        seeds.push_back({"no-variants", Seed(2, WriteWithStreamTransfer(*empty)), 0, 0});
        DeleteObject(empty);

        ComputeShader* full = NewComputeShader("Full");
        full->GetVariants().push_back(NullDeviceVariant());
        ComputeShaderVariant other = NullDeviceVariant();
        other.targetRenderer = kGfxRendererOpenGLCore;
        other.targetLevel = 12;
        full->GetVariants().push_back(other);
        seeds.push_back({"two-variants", Seed(0, WriteWithStreamTransfer(*full)), 2, 2});
        // The same shader as the seed before; only the leading mode byte differs.
        seeds.push_back({"two-variants-loaded", Seed(2, WriteWithStreamTransfer(*full)), 2, 2});
        DeleteObject(full);

        // Seventeen constant buffers: more than the tables hold.
        ComputeShader* oversized = NewComputeShader("Oversized");
        ComputeShaderVariant many = NullDeviceVariant();
        // The variant starts with two constant buffers, and 2 + 15 = 17. The added ones are given
        // a size but no name or parameters.
        for (int i = 0; i < 15; ++i)
            many.constantBuffers.emplace_back().byteSize = 16;
        oversized->GetVariants().push_back(many);
        // The variant itself is still there after the read, but its expected kernel count is 0
        // although two kernels were written.
        seeds.push_back({"seventeen-buffers-loaded", Seed(2, WriteWithStreamTransfer(*oversized)), 1, 0});
        DeleteObject(oversized);
        return seeds;
    }
}

TEST(ComputeShaderFuzzSeeds, SeedsReadTheirShader)
{
    for (const NamedSeed& seed : ComputeShaderSeeds())
    {
        SCOPED_TRACE(seed.name);
        ComputeShader* shader = NewComputeShader("");
        // Drops the mode byte, which is not part of the serialized shader. Every seed holds at
        // least that byte, so begin() + 1 is valid.
        const std::vector<uint8_t> data(seed.bytes.begin() + 1, seed.bytes.end());
        LogTestCapture capture;
        // A result equal to the data size means that the read ended exactly at the end of the
        // seed.
        EXPECT_EQ(data.size(), ReadWithStreamTransfer(*shader, data));
        EXPECT_EQ(seed.variants, shader->GetVariants().size());
        if (seed.variants != 0)
            EXPECT_EQ(seed.kernelsOfFirst, shader->GetVariants()[0].kernels.size());
        DeleteObject(shader);
    }

    if (const char* folder = std::getenv("KAVRI_WRITE_FUZZ_SEEDS"))
        for (const NamedSeed& seed : ComputeShaderSeeds())
        {
            // fopen makes no folders, so FuzzCorpus/ComputeShader must already exist under the
            // given one; otherwise the assertion ends the test at the first seed.
            const std::string path = std::string(folder) + "/FuzzCorpus/ComputeShader/" + seed.name;
            FILE* file = std::fopen(path.c_str(), "wb");
            ASSERT_NE(nullptr, file) << path;
            std::fwrite(seed.bytes.data(), 1, seed.bytes.size(), file);
            std::fclose(file);
        }
}
