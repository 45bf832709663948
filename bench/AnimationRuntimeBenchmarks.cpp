// The animation runtime's kernels against hand loops of the same arithmetic in the same run: a
// value array blend of 1,000 entries of each blended type against a loop of the same lerp and
// nlerp, a 200-node local-to-global pose conversion against a loop of compose, and the blob of a
// human against a memcpy of its bytes.
#include "Modules/Animation/runtime/AnimationMath.h"
#include "Modules/Animation/runtime/Human.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"
#include "Runtime/Serialization/AnimationAllocator.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

namespace
{
    constexpr uint32_t kEntriesPerType = 1000;
    constexpr uint32_t kPoseNodes = 200;

    // Source and output share one layout of 5 * 1000 entries. The blend writes into output, so an
    // instance is changed by use.
    struct BlendData
    {
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        ValueArrayConstant* constant = nullptr;
        ValueArray* defaults = nullptr;
        ValueArray* source = nullptr;
        ValueArray* output = nullptr;
        ValueArrayMask* mask = nullptr;
        ValueArrayMask* written = nullptr;

        BlendData()
        {
            const uint32_t kinds[5] = {kValueTypePosition, kValueTypeQuaternion, kValueTypeScale, kValueTypeFloat, kValueTypeInt};
            std::vector<uint32_t> types;
            // Entries of one kind stand together: 0 to 999 are positions, 1000 to 1999
            // quaternions, and so on. The typed arrays filled below are each indexed from 0.
            for (uint32_t kind : kinds)
                types.insert(types.end(), kEntriesPerType, kind);
            constant = CreateValueArrayConstant(types.data(), uint32_t(types.size()), allocator);
            defaults = AllocateValueArray(*constant, allocator);
            source = AllocateValueArray(*constant, allocator);
            output = AllocateValueArray(*constant, allocator);
            mask = AllocateValueArrayMask(*constant, allocator);
            written = AllocateValueArrayMask(*constant, allocator);
            // With both masks set to 1 throughout, no entry is left out, which matches the hand
            // loop that tests no mask.
            mask->Fill(1);
            written->Fill(1);
            for (uint32_t i = 0; i < kEntriesPerType; ++i)
            {
                const float f = float(i);
                source->m_PositionValues[i] = float4{f, -f, 0.5f * f, 0.0f};
                source->m_ScaleValues[i] = float4{1.0f + 0.001f * f, 2.0f, 0.5f, 1.0f};
                source->m_QuaternionValues[i] = QuaternionNormalize(float4{0.001f * f, 0.5f, -0.25f, 0.8f});
                // The output needs rotations of its own because the blend starts from what the
                // output holds. They are chosen apart from the source so that there is a real arc
                // to cover.
                output->m_QuaternionValues[i] = QuaternionNormalize(float4{-0.3f, 0.001f * f, 0.1f, 0.9f});
                source->m_FloatValues[i] = f;
                source->m_IntValues[i] = int32_t(i);
            }
        }
        ~BlendData()
        {
            // The value arrays and masks are released before the constant they were laid out from.
            DestroyValueArrayMask(written, allocator);
            DestroyValueArrayMask(mask, allocator);
            FreeValueArray(output, allocator);
            FreeValueArray(source, allocator);
            FreeValueArray(defaults, allocator);
            DestroyValueArrayConstant(constant, allocator);
        }
    };

    // The same lerp and nlerp as the override blend below weight 1, written out over the groups.
    void HandBlend(const ValueArray& source, ValueArray& output, float weight)
    {
        const __m128 w = _mm_set1_ps(weight);
        // Positions and scales are both plain four-float lerps, so one loop serves the two groups.
        float4* const linearGroups[2] = {output.m_PositionValues.Get(), output.m_ScaleValues.Get()};
        const float4* const linearSources[2] = {source.m_PositionValues.Get(), source.m_ScaleValues.Get()};
        for (int group = 0; group < 2; ++group)
        {
            for (uint32_t i = 0; i < kEntriesPerType; ++i)
            {
                const __m128 base = Load(linearGroups[group][i]);
                // The result is base + (source - base) * w, written back in place: from 0 towards
                // 8 at weight 0.25 it gives 2, and the next pass gives 3.5. Repeated iterations
                // thus move the output ever closer to the source.
                Store(_mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(Load(linearSources[group][i]), base), w)), linearGroups[group][i]);
            }
        }
        for (uint32_t i = 0; i < kEntriesPerType; ++i)
        {
            const __m128 base = Load(output.m_QuaternionValues[i]);
            __m128 src = Load(source.m_QuaternionValues[i]);
            // A quaternion and its negative are the same rotation, so on a negative dot product
            // the source is negated to blend along the shorter arc. The xor with -0.0 flips the
            // sign of all four lanes. The data here starts with positive dot products, about 0.695
            // for entry 0 before normalisation.
            if (SignBitSet(Dot4Broadcast(base, src)))
                src = _mm_xor_ps(src, _mm_set1_ps(-0.0f));
            // A lerp between two different unit quaternions falls short of unit length, so the
            // result is normalised again.
            Store(QuaternionNormalize(_mm_add_ps(base, _mm_mul_ps(_mm_sub_ps(src, base), w))), output.m_QuaternionValues[i]);
        }
        for (uint32_t i = 0; i < kEntriesPerType; ++i)
            output.m_FloatValues[i] = (1.0f - weight) * output.m_FloatValues[i] + weight * source.m_FloatValues[i];
        // Integers are picked, not mixed: the source wins only above 0.5. At the weight of 0.25
        // used here the output keeps its own value.
        for (uint32_t i = 0; i < kEntriesPerType; ++i)
            output.m_IntValues[i] = weight > 0.5f ? source.m_IntValues[i] : output.m_IntValues[i];
    }

    struct PoseData
    {
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        Skeleton* skeleton = nullptr;
        SkeletonPose* local = nullptr;
        SkeletonPose* global = nullptr;

        PoseData()
        {
            skeleton = CreateSkeleton(kPoseNodes, 0, allocator);
            // Each node has up to three children: nodes 1 to 3 hang under 0, nodes 4 to 6 under 1,
            // and node 199 under 66. A parent's index is always lower than its child's, which lets
            // one forward pass compute the global pose. Node 0 is the root and is skipped.
            for (uint32_t i = 1; i < kPoseNodes; ++i)
                skeleton->m_Node[i].m_ParentId = int32_t((i - 1) / 3);
            local = AllocateSkeletonPose(*skeleton, allocator);
            global = AllocateSkeletonPose(*skeleton, allocator);
            for (uint32_t i = 0; i < kPoseNodes; ++i)
            {
                local->m_X[i].t = float3{0.1f * float(i), 1.0f, 0.0f, 0.0f};
                local->m_X[i].q = QuaternionNormalize(float4{0.01f * float(i), 0.2f, 0.0f, 1.0f});
            }
        }
        ~PoseData()
        {
            // The poses were sized from the skeleton, so they are released before it.
            FreeSkeletonPose(global, allocator);
            FreeSkeletonPose(local, allocator);
            DestroySkeleton(skeleton, allocator);
        }
    };
}

static void BM_AnimationValueArrayBlend(benchmark::State& state)
{
    // Each benchmark builds its own data, since the blend changes the output. Both therefore start
    // from the same values, whichever runs first.
    BlendData data;
    for (auto _ : state)
    {
        // The weight equals the hand loop's and is below 1, so the two do the same arithmetic.
        ValueArrayBlend(*data.defaults, *data.source, *data.mask, 0.25f, false, *data.output, *data.written);
        // This makes the compiler treat the written arrays as read, so the stores cannot be
        // dropped.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5 * kEntriesPerType);
}
BENCHMARK(BM_AnimationValueArrayBlend);

static void BM_AnimationValueArrayBlendHandLoop(benchmark::State& state)
{
    BlendData data;
    for (auto _ : state)
    {
        HandBlend(*data.source, *data.output, 0.25f);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * 5 * kEntriesPerType);
}
BENCHMARK(BM_AnimationValueArrayBlendHandLoop);

static void BM_AnimationPoseLocalToGlobal(benchmark::State& state)
{
    PoseData data;
    for (auto _ : state)
    {
        PoseLocalToGlobal(*data.skeleton, *data.local, *data.global);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoseNodes);
}
BENCHMARK(BM_AnimationPoseLocalToGlobal);

static void BM_AnimationPoseLocalToGlobalHandLoop(benchmark::State& state)
{
    PoseData data;
    // The raw pointers are fetched once before the loop, so the baseline measures only the
    // composing.
    const Node* nodes = data.skeleton->m_Node.Get();
    const xform* local = data.local->m_X.Get();
    xform* global = data.global->m_X.Get();
    for (auto _ : state)
    {
        // The root has no parent, so its global transform is its local one. It must be set first
        // because nodes 1 to 3 read it in the loop.
        global[0] = local[0];
        // Parents come before children, so global[parent] already holds this pass's value when a
        // child needs it. Node 5 reads node 1, which was finished four steps earlier.
        for (uint32_t i = 1; i < kPoseNodes; ++i)
            global[i] = Compose(global[nodes[i].m_ParentId], local[i]);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kPoseNodes);
}
BENCHMARK(BM_AnimationPoseLocalToGlobalHandLoop);

namespace
{
    struct HumanData
    {
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        Human* human = nullptr;
        ConstantBlobWriter::Output bytes{kMemAnimation};

        HumanData()
        {
            Skeleton* skeleton = CreateSkeleton(60, 55, allocator);
            // The 60 nodes form a single chain, each the child of the one before it.
            for (uint32_t i = 1; i < 60; ++i)
                skeleton->m_Node[i].m_ParentId = int32_t(i - 1);
            SkeletonPose* pose = AllocateSkeletonPose(*skeleton, allocator);
            human = CreateHuman(skeleton, pose, 4, 8, allocator);
            // The blob is written once the human is complete. Its bytes are the source of the
            // memcpy baseline, and their count is the throughput figure in both benchmarks.
            WriteConstantBlob(*human, bytes);
        }
    };
}

static void BM_AnimationHumanBlob(benchmark::State& state)
{
    HumanData data;
    for (auto _ : state)
    {
        uint32_t size = 0;
        // This call allocates the copy as well as filling it, so the baseline has to include an
        // allocation to compare fairly.
        void* copy = CopyConstantBlob(*data.human, data.allocator, &size);
        benchmark::DoNotOptimize(copy);
        // The copy is freed with the allocator that made it, in every iteration, so memory does
        // not grow with the iteration count.
        data.allocator.Deallocate(copy);
    }
    // The count comes from the blob written at setup rather than from size, so both benchmarks
    // report against the same number of bytes.
    state.SetBytesProcessed(state.iterations() * int64_t(data.bytes.size()));
}
BENCHMARK(BM_AnimationHumanBlob);

static void BM_AnimationHumanBlobMemcpy(benchmark::State& state)
{
    HumanData data;
    for (auto _ : state)
    {
        // Allocating and freeing through the same allocator as the blob copy leaves the way the
        // bytes are produced as the main difference between the two.
        void* copy = data.allocator.Allocate(data.bytes.size(), 16);
        memcpy(copy, data.bytes.data(), data.bytes.size());
        benchmark::DoNotOptimize(copy);
        data.allocator.Deallocate(copy);
    }
    state.SetBytesProcessed(state.iterations() * int64_t(data.bytes.size()));
}
BENCHMARK(BM_AnimationHumanBlobMemcpy);
