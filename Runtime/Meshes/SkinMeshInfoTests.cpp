// Tests of the skin job record: its block, its references and fence, and the CPU deformation
// paths (copy, bone-less transform, blend shapes with their frame interpolation, palette skinning).
#include "Runtime/Meshes/SkinMeshInfo.h"

#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Meshes/BlendShapeData.h"
#include "Runtime/Meshes/MeshTestSupport.h"
#include "Runtime/Meshes/SkinTestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <vector>

namespace
{
// Gives back the creation reference through ReleaseSkinMeshInfo. A plain delete would not fit,
// because the palette and weights live in the same block behind the record.
struct SkinMeshInfoDeleter
{
    void operator()(SkinMeshInfo* info) const { ReleaseSkinMeshInfo(info); }
};
using SkinMeshInfoPtr = std::unique_ptr<SkinMeshInfo, SkinMeshInfoDeleter>;

// Vertices of position, normal and tangent (40 bytes).
struct TestVertex
{
    float position[3];
    float normal[3];
    float tangent[4];
};

// Vertex v sits at (v, 1, 2), so its x tells which vertex a result came from. The tangent's w of
// -1 makes a lost handedness visible.
std::vector<TestVertex> MakeVertices(int count)
{
    std::vector<TestVertex> vertices(count);
    for (int v = 0; v < count; ++v)
        vertices[v] = TestVertex{{float(v), 1, 2}, {0, 1, 0}, {1, 0, 0, -1}};
    return vertices;
}

// Stores raw pointers only, so both vectors must outlive the deformation and must not be resized.
// The destination needs at least as many vertices as the source, and bones, influences and shapes
// are left to the caller.
void Describe(SkinMeshInfo& info, const std::vector<TestVertex>& source, std::vector<TestVertex>& destination)
{
    info.source = reinterpret_cast<const uint8_t*>(source.data());
    info.destination = reinterpret_cast<uint8_t*>(destination.data());
    info.sourceStride = info.destinationStride = sizeof(TestVertex);
    // Byte offsets into TestVertex: three position floats end at 12 and three normal floats at 24.
    // They must change together with the struct.
    info.normalOffset = 12;
    info.tangentOffset = 24;
    info.skinNormals = info.skinTangents = true;
    info.vertexCount = int32_t(source.size());
}

// One channel with frames at the given full weights; frame f moves vertex 0 by (f + 1) in x.
BlendShapeData MakeShapes(const std::vector<float>& fullWeights, bool hasTangents = true)
{
    BlendShapeData data;
    for (size_t f = 0; f < fullWeights.size(); ++f)
    {
        const float d = float(f + 1);
        // Position, normal and tangent move along different axes (x, z, y), so a delta applied to
        // the wrong attribute shows up. Every frame touches vertex 0 only.
        data.vertices.push_back(BlendShapeVertex{Vector3f(d, 0, 0), Vector3f(0, 0, d), Vector3f(0, d, 0), 0});
        // Frame f owns exactly one delta, the one at index f, so shapes, vertices and fullWeights
        // stay parallel.
        data.shapes.push_back(MeshBlendShape{uint32_t(f), 1, true, hasTangents});
        data.fullWeights.push_back(fullWeights[f]);
    }
    MeshBlendShapeChannel channel;
    channel.frameIndex = 0;
    channel.frameCount = int32_t(fullWeights.size());
    data.channels.push_back(channel);
    return data;
}
}

TEST(SkinMeshInfo, BlockHoldsAlignedPaletteAndWeightsBehindTheHeader)
{
    LogTestCapture capture;
    // Even with no bones the block has room for one matrix, which is why boneMatrices is expected
    // behind the header rather than null.
    SkinMeshInfoPtr bare(CreateSkinMeshInfo(0, 0));
    ASSERT_NE(nullptr, bare);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(bare.get()) + kSkinMeshInfoHeaderSize, reinterpret_cast<uint8_t*>(bare->boneMatrices));
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(bare->boneMatrices) % 64);
    EXPECT_EQ(nullptr, bare->blendShapeWeights);
    EXPECT_TRUE(bare->releaseAfterJob);
    EXPECT_EQ(1, bare->referenceCount.load());
    EXPECT_EQ(nullptr, bare->destination);

    SkinMeshInfoPtr full(CreateSkinMeshInfo(3, 2));
    ASSERT_NE(nullptr, full);
    // The weights follow the last matrix without padding: three 64-byte matrices put them 192
    // bytes after the start of the palette.
    EXPECT_EQ(reinterpret_cast<float*>(full->boneMatrices + 3), full->blendShapeWeights);
    // Writes the last weight, the far end of what was asked for.
    full->blendShapeWeights[1] = 1.0f;
    EXPECT_TRUE(ReportedTexts(capture).empty());
}

TEST(SkinMeshInfo, WithoutBonesOrShapesTheSourceIsCopiedOrTransformedByPaletteZero)
{
    const std::vector<TestVertex> source = MakeVertices(3);
    std::vector<TestVertex> destination(3);
    SkinMeshInfoPtr info(CreateSkinMeshInfo(0, 0));
    Describe(*info, source, destination);
    // A null palette selects the plain copy. The pointer only refers into the record's own block,
    // so clearing it loses no memory.
    info->boneMatrices = nullptr;
    DeformSkinnedMesh(*info);
    EXPECT_EQ(0, std::memcmp(source.data(), destination.data(), sizeof(TestVertex) * 3));

    SkinMeshInfoPtr scaled(CreateSkinMeshInfo(0, 0));
    Describe(*scaled, source, destination);
    scaled->boneMatrices[0].SetScale(Vector3f(2, 3, 4));
    // This translation must not reach the result: vertex 2 has x = 2, and the expected 4 is the
    // scale alone, not 104.
    scaled->boneMatrices[0].Get(0, 3) = 100.0f;
    DeformSkinnedMesh(*scaled);
    EXPECT_EQ(4.0f, destination[2].position[0]);
    EXPECT_EQ(3.0f, destination[2].position[1]);
    EXPECT_EQ(8.0f, destination[2].position[2]);
    // The normal keeps its length of 1 although the matrix scales y by 3.
    EXPECT_EQ(1.0f, destination[2].normal[1]);
}

TEST(SkinMeshInfo, BlendShapeFramesInterpolateBelowBetweenAndAboveTheirWeights)
{
    struct Case
    {
        std::vector<float> fullWeights;
        float weight;
        // The expected output of ComputeBlendShapeFrameFactors, before any clamping; its size is
        // also the expected count.
        std::vector<BlendShapeFrameFactor> factors;
        // Expected x of vertex 0 after ApplyBlendShapes (frame f adds f + 1 at factor 1, clamped).
        float x;
    };
    // Between two frames the factors are shares of the gap: weight 75 lies halfway from 50 to 100,
    // giving 0.5 each and x = 0.5 * 2 + 0.5 * 3 = 2.5. Below the first frame the weight is divided
    // by that frame's full weight, 10 / 25 = 0.4. Above the last of several frames the factor
    // stays 1, while a lone frame reports 1.5 for weight 150 and is clamped only when applied. The
    // last two rows lie at and just above kBlendShapeWeightEpsilon.
    const Case kCases[] = {
        {{100}, 50, {{0, 0.5f}}, 0.5f},
        {{100}, 150, {{0, 1.5f}}, 1.0f},
        {{25, 50, 100}, 75, {{1, 0.5f}, {2, 0.5f}}, 2.5f},
        {{25, 50, 100}, 10, {{0, 0.4f}}, 0.4f},
        {{25, 50, 100}, 30, {{0, 0.8f}, {1, 0.2f}}, 1.2f},
        {{25, 50, 100}, 120, {{2, 1.0f}}, 3.0f},
        {{25, 50, 100}, 0.0001f, {{0, 0.000004f}}, 0.0f},
        {{1}, 0.0002f, {{0, 0.0002f}}, 0.0002f},
    };
    for (const Case& c : kCases)
    {
        SCOPED_TRACE(testing::Message() << "frames " << c.fullWeights.size() << " weight " << c.weight);
        BlendShapeFrameFactor factors[2];
        const int32_t count = ComputeBlendShapeFrameFactors(c.fullWeights.data(), int32_t(c.fullWeights.size()), c.weight, factors);
        // Must stop the test on a mismatch, since the loop below indexes both arrays by count and
        // entries past it are not filled in.
        ASSERT_EQ(c.factors.size(), size_t(count));
        for (int32_t i = 0; i < count; ++i)
        {
            EXPECT_EQ(c.factors[i].frame, factors[i].frame);
            EXPECT_NEAR(c.factors[i].factor, factors[i].factor, 1e-6f);
        }

        const BlendShapeData shapes = MakeShapes(c.fullWeights);
        // With an all-zero position, the resulting x is the sum of the applied deltas.
        const std::vector<TestVertex> source(1, TestVertex{{0, 0, 0}, {0, 0, 0}, {0, 0, 0, 1}});
        std::vector<TestVertex> scratch(1);
        SkinMeshInfoPtr info(CreateSkinMeshInfo(0, 1));
        Describe(*info, source, scratch);
        info->blendShapeData = &shapes;
        // Must not exceed the weight count given to CreateSkinMeshInfo, which sized the block.
        info->blendShapeWeightCount = 1;
        info->blendShapeWeights[0] = c.weight;
        ApplyBlendShapes(*info, reinterpret_cast<uint8_t*>(scratch.data()));
        EXPECT_NEAR(c.x, scratch[0].position[0], 1e-5f);
        EXPECT_EQ(1.0f, scratch[0].tangent[3]);
    }
}

TEST(SkinMeshInfo, ShapeWithoutTangentDeltasLeavesTangentsAndBadIndicesAreDropped)
{
    BlendShapeData shapes = MakeShapes({100}, false);
    // Indices at and past the vertex count must not be written through.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(9, 9, 9), Vector3f(9, 9, 9), Vector3f(9, 9, 9), 2});
    // Times the 40-byte stride this index no longer fits in 32 bits, so the index itself has to be
    // checked, not a wrapped byte offset.
    shapes.vertices.push_back(BlendShapeVertex{Vector3f(9, 9, 9), Vector3f(9, 9, 9), Vector3f(9, 9, 9), 0x7fffffffu});
    // Extends the frame over the two appended deltas; with its original count of 1 they would
    // never be visited.
    shapes.shapes[0].vertexCount = 3;
    const std::vector<TestVertex> source = MakeVertices(2);
    std::vector<TestVertex> destination(2);
    SkinMeshInfoPtr info(CreateSkinMeshInfo(0, 1));
    Describe(*info, source, destination);
    info->boneMatrices = nullptr;
    info->blendShapeData = &shapes;
    info->blendShapeWeightCount = 1;
    info->blendShapeWeights[0] = 100;
    DeformSkinnedMesh(*info);
    EXPECT_EQ(1.0f, destination[0].position[0]);
    EXPECT_EQ(1.0f, destination[0].normal[2]);
    // The delta holds 1 in tangent y, but the frame is marked as having no tangents, so the source
    // value 0 stays.
    EXPECT_EQ(0.0f, destination[0].tangent[1]);
    EXPECT_EQ(0, std::memcmp(&source[1], &destination[1], sizeof(TestVertex)));
}

TEST(SkinMeshInfo, BlendShapesAreAppliedBeforeThePalette)
{
    const BlendShapeData shapes = MakeShapes({100});
    const std::vector<TestVertex> source = MakeVertices(2);
    std::vector<TestVertex> destination(2);
    SkinMeshInfoPtr info(CreateSkinMeshInfo(1, 1));
    Describe(*info, source, destination);
    const int32_t bone = 0;
    // With one bone per vertex an influence is a bare int32 bone index, without a weight.
    const int32_t influences[2] = {bone, bone};
    info->bonesPerVertex = 1;
    info->boneCount = 1;
    info->influences = influences;
    info->boneMatrices[0].SetScale(Vector3f(2, 2, 2));
    info->blendShapeData = &shapes;
    info->blendShapeWeightCount = 1;
    info->blendShapeWeights[0] = 100;
    DeformSkinnedMesh(*info);
    // Shows the order: (0 + 1) * 2 = 2, whereas skinning first would give 0 * 2 + 1 = 1. Vertex 1
    // has no delta and gets 1 * 2.
    EXPECT_EQ(2.0f, destination[0].position[0]);
    EXPECT_EQ(2.0f, destination[1].position[0]);
    // The blended normal z of 1 is scaled to 2, so skinning does not renormalize.
    EXPECT_EQ(2.0f, destination[0].normal[2]);
    EXPECT_EQ(-1.0f, destination[0].tangent[3]);

    // Three influences per vertex must write nothing: y stays at the cleared 0 instead of becoming
    // 1 * 2.
    info->bonesPerVertex = 3;
    std::memset(destination.data(), 0, sizeof(TestVertex) * 2);
    DeformSkinnedMesh(*info);
    EXPECT_EQ(0.0f, destination[1].position[1]);
}

TEST(SkinMeshInfo, JobWritesIntoTheOverrideAfterThePaletteFenceAndDropsItsReference)
{
    CreateJobQueue("Skin Jobs", "Skin Worker", 2);
    const std::vector<TestVertex> source = MakeVertices(4);
    std::vector<TestVertex> unused(4);
    std::vector<TestVertex> mapped(4);
    SkinMeshInfo* info = CreateSkinMeshInfo(1, 0);
    Describe(*info, source, unused);
    const int32_t influences[4] = {0, 0, 0, 0};
    info->bonesPerVertex = 1;
    info->boneCount = 1;
    info->influences = influences;
    info->outputOverride = mapped.data();
    // One reference for the job to drop and one for the test, which still reads the record after
    // the job has ended.
    info->Retain();
    ScheduleJob(info->fence, [](void* data) { static_cast<SkinMeshInfo*>(data)->boneMatrices[0].SetTranslate(Vector3f(0, 0, 5)); },
        info, JobFence());
    JobFence deformFence;
    // Scheduled without a dependency on the palette job. The order comes from the job itself
    // waiting on info->fence, so that fence must be set first.
    ScheduleJob(deformFence, [](void* data) { DeformSkinnedMeshJob(static_cast<SkinMeshInfo*>(data)); }, info, JobFence());
    WaitForJobFence(deformFence);
    EXPECT_EQ(1, info->referenceCount.load());
    // Source z of 2 plus the palette job's translation of 5; a deformation that ran too early
    // would miss the 5.
    EXPECT_EQ(7.0f, mapped[3].position[2]);
    EXPECT_EQ(0.0f, unused[3].position[2]);

    // Nothing mapped: no vertex written, the reference still dropped.
    info->outputOverride = nullptr;
    info->destination = nullptr;
    // The direct call below drops a reference just as a scheduled job does, so it needs one of its
    // own.
    info->Retain();
    DeformSkinnedMeshJob(info);
    EXPECT_EQ(1, info->referenceCount.load());
    ReleaseSkinMeshInfo(info);
    ReleaseSkinMeshInfo(nullptr);
    DestroyJobQueue();
}

#if defined(__i386__)
namespace
{
// Calls the job entry with the stack pointer `offset` bytes below 16-byte alignment at the call,
// as code keeping only the 4-byte alignment of the old i386 convention may call it.
__attribute__((noinline)) void CallWithStackOffset(void (*entry)(SkinMeshInfo*), SkinMeshInfo* info, uint32_t offset)
{
    // The old stack pointer is kept in edi, which the callee must preserve. After rounding down to
    // 16 and subtracting the offset, the 12 bytes and the 4-byte argument add up to 16, so the
    // call happens exactly offset bytes below alignment. Restoring esp from edi also removes the
    // argument. The operands are in-out because the callee may overwrite eax, ecx and edx.
    asm volatile("mov %%esp, %%edi\n\t"
                 "and $-16, %%esp\n\t"
                 "sub %2, %%esp\n\t"
                 "sub $12, %%esp\n\t"
                 "push %1\n\t"
                 "call *%0\n\t"
                 "mov %%edi, %%esp\n\t"
                 : "+a"(entry), "+c"(info), "+d"(offset)
                 :
                 : "edi", "memory", "cc");
}
}

// The job entry realigns its stack: entered 4, 8 or 12 bytes off 16-byte alignment it deforms as
// from an aligned call (the SSE code inside keeps 16-byte values on the stack), with bones alone
// and with blend shapes first.
TEST(SkinMeshInfo, JobEnteredOnAMisalignedStackDeformsAsFromAnAlignedOne)
{
    const BlendShapeData shapes = MakeShapes({100});
    const std::vector<TestVertex> source = MakeVertices(8);
    // Alternates the translating and the scaling bone, so neighbouring vertices need different
    // matrices.
    const int32_t influences[8] = {0, 1, 0, 1, 0, 1, 0, 1};
    struct Case
    {
        const char* what;
        bool withShapes;
    };
    const Case cases[] = {{"bones alone", false}, {"blend shapes, then bones", true}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        const auto run = [&](uint32_t offset, bool aligned) {
            std::vector<TestVertex> destination(8);
            SkinMeshInfoPtr info(CreateSkinMeshInfo(2, c.withShapes ? 1 : 0));
            Describe(*info, source, destination);
            info->bonesPerVertex = 1;
            info->boneCount = 2;
            info->influences = influences;
            info->boneMatrices[0].SetTranslate(Vector3f(0, 0, 5));
            info->boneMatrices[1].SetScale(Vector3f(2, 3, 4));
            if (c.withShapes)
            {
                info->blendShapeData = &shapes;
                info->blendShapeWeightCount = 1;
                // Half of the frame's full weight of 100, so vertex 0 moves by 0.5 in x before the
                // bones act.
                info->blendShapeWeights[0] = 50;
            }
            if (aligned)
                DeformSkinnedMesh(*info);
            else
                CallWithStackOffset(&DeformSkinnedMeshJob, info.get(), offset);
            return destination;
        };
        // The synchronous, normally aligned path gives the reference. The next check guards
        // against comparing two buffers that were never deformed.
        const std::vector<TestVertex> expected = run(0, true);
        EXPECT_EQ(7.0f, expected[0].position[2]) << "the first bone moved vertex 0";
        // Offset 0 separates a fault of the job entry itself from one caused by misalignment.
        for (const uint32_t offset : {0u, 4u, 8u, 12u})
        {
            const std::vector<TestVertex> deformed = run(offset, false);
            EXPECT_EQ(0, std::memcmp(expected.data(), deformed.data(), sizeof(TestVertex) * expected.size())) << "offset " << offset;
        }
    }
}
#else
// Keeps the test name present on other targets, where it reports as skipped.
TEST(SkinMeshInfo, JobEnteredOnAMisalignedStackDeformsAsFromAnAlignedOne)
{
    GTEST_SKIP() << "the x86-64 convention always keeps the stack 16-byte aligned at calls";
}
#endif
