// Filling 1,000 instances of a record {object-to-world, world-to-object, colour} from a matrix
// array and a property block, against memcpy of the same bytes (the floor: the fill also inverts
// every matrix and looks the colour up).
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/RenderLoops/Instancing/InstanceDataFill.h"
#include "Runtime/RenderLoops/Instancing/InstancingLayout.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Shaders/GpuProgramParameters.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
// The setup describes one structured constant buffer, builds an instancing layout from it and
// prepares matrices, colours and a destination block. One benchmark fills the block through that
// layout, and the other copies ready bytes into the same block. Both construct the setup before
// timing and report the size of the block, 144,000 bytes per iteration.
constexpr int kInstances = 1000;
// Two 4 x 4 float matrices take 64 bytes each and the colour 16, which makes 144. The member
// offsets in the setup must add up to this.
constexpr int kStride = 144;

struct InstanceFillSetup
{
    InstanceFillSetup() : properties(kMemTempAlloc), block(size_t(kInstances) * kStride), matrices(kInstances, Matrix4x4f::identity)
    {
        GpuProgramParameters parameters;
        GpuProgramParameters::ConstantBuffer cb;
        cb.nameId = PropertyNameToID("KavriInstancingBench");
        cb.size = kInstances * kStride;
        cb.kind = 1;
        GpuProgramParameters::StructParameter record;
        record.nameId = PropertyNameToID("KavriInstancedBench");
        record.index = 0;
        record.arraySize = kInstances;
        record.structSize = kStride;
        // The offsets 0, 64 and 128 place the members back to back, and the colour ends at the
        // stride. The members must be complete before the record is pushed into the buffer
        // description, because push_back copies it; the same holds for the buffer itself.
        record.members.push_back({PropertyNameToID("kavri_ObjectToWorldArray"), 0, 0, 4, 4});
        record.members.push_back({PropertyNameToID("kavri_WorldToObjectArray"), 64, 0, 4, 4});
        record.members.push_back({PropertyNameToID("_Color"), 128, 0, 1, 4});
        cb.structs.push_back(record);
        parameters.GetConstantBuffers().push_back(cb);
        const GpuProgramParameters* descriptions[1] = {&parameters};
        InstancingLayout::Build(layout, descriptions, 1);

        std::vector<float> colors(size_t(kInstances) * 4, 0.5f);
        for (int i = 0; i < kInstances; ++i)
        {
            // The scale runs from 1.0 to 1.999 and equals the determinant, so every matrix can be
            // inverted. Instance 500 gets scale 1.5 and translation 500, -500, so no two matrices
            // are alike.
            matrices[i].m_Data[0] = 1.0f + float(i) * 0.001f;
            matrices[i].m_Data[12] = float(i);
            matrices[i].m_Data[13] = -float(i);
        }
        // One colour of four floats per instance, in the same order as the matrices.
        properties.SetArrayProperty(PropertyNameToID("_Color"), kPropertyKindVector, colors.data(), kInstances);
        // The source is a separate allocation of the block's size, so the memcpy ranges never
        // overlap.
        source.assign(block.size(), 0x3F);
    }

    InstancingLayout layout;
    PropertySheet properties;
    std::vector<uint8_t> block;
    std::vector<uint8_t> source;
    std::vector<Matrix4x4f> matrices;
};
}

static void BM_InstanceFill_MatrixPairAndColor(benchmark::State& state)
{
    InstanceFillSetup setup;
    // The fill takes an array of block pointers, and this layout has a single buffer to write.
    uint8_t* blocks[1] = {setup.block.data()};
    for (auto _ : state)
    {
        FillInstanceDataFromArrays(setup.layout.entries, blocks, 0, kInstances, nullptr, InstanceArraySource{setup.matrices.data(), &setup.properties});
        benchmark::DoNotOptimize(setup.block.data());
        benchmark::ClobberMemory();
    }
    // The rate counts bytes written to the block, not the matrices and colours read.
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.block.size()));
}
BENCHMARK(BM_InstanceFill_MatrixPairAndColor);

static void BM_InstanceFill_MemcpyBaseline(benchmark::State& state)
{
    InstanceFillSetup setup;
    for (auto _ : state)
    {
        std::memcpy(setup.block.data(), setup.source.data(), setup.block.size());
        benchmark::DoNotOptimize(setup.block.data());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(setup.block.size()));
}
BENCHMARK(BM_InstanceFill_MemcpyBaseline);
