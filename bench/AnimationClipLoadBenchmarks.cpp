// Loading animation clips against the least a loader must do, in the same run: the stream read of
// a 300-curve clip with its muscle clip against reading its bytes plus one allocation and copy per
// stored array; and decompressing a clip's rotation curves through the clip against the plain
// loop over the compressed curve decoder.
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Tools/DataWriter/AnimationClipData.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
    // These sizes feed both fixtures below, so the stream pair and the decompression pair work on
    // clips of the same dimensions.
    constexpr int kCurves = 300;
    constexpr int kKeys = 30;

    // The stream and the list of sizes come from one clip, so the real read and the baseline work
    // from the same data. The clip itself is local to the constructor and is gone once both are
    // taken.
    struct LoadData
    {
        AnimationTransferTest::Bytes stream;
        // The byte size of every array the clip stores (keys, strings, the muscle clip's arrays).
        std::vector<size_t> arrays;

        LoadData()
        {
            AnimationClip clip(kMemAnimation);
            FillLargeAnimationClip(clip, kCurves, kKeys, false);
            stream = AnimationTransferTest::WriteStream(clip, nullptr);
            // Each rotation curve adds two sizes, its key block and its path. A curve of 30 keys
            // gives 30 * sizeof(KeyframeTpl<Quaternionf>) and then the path length, which is 0 for
            // an empty path.
            for (const QuaternionCurve& curve : clip.GetRotationCurves())
                arrays.insert(arrays.end(), {size_t(curve.curve.GetKeyCount()) * sizeof(KeyframeTpl<Quaternionf>), curve.path.size()});
            for (const Vector3Curve& curve : clip.GetPositionCurves())
                arrays.insert(arrays.end(), {size_t(curve.curve.GetKeyCount()) * sizeof(KeyframeTpl<Vector3f>), curve.path.size()});
            for (const FloatCurve& curve : clip.GetFloatCurves())
                arrays.insert(arrays.end(), {size_t(curve.curve.GetKeyCount()) * sizeof(Keyframe), curve.path.size(), curve.attribute.size()});
            // The muscle clip is counted as a single block, however many arrays lie inside it.
            arrays.push_back(clip.GetMuscleClipSize());
            // The curve arrays themselves are blocks too, one for each of the three curve types,
            // sized for kCurves elements.
            arrays.insert(arrays.end(), {sizeof(AnimationClip::QuaternionCurves::value_type) * kCurves, sizeof(Vector3Curve) * kCurves, sizeof(FloatCurve) * kCurves});
        }
    };

    LoadData& Load()
    {
        // A function-local static is built on the first call and then shared. Both benchmarks call
        // this ahead of their loops, so filling and writing the clip is never timed.
        static LoadData data;
        return data;
    }

    void BM_AnimationClipStreamRead(benchmark::State& state)
    {
        LoadData& data = Load();
        for (auto _ : state)
        {
            // The clip is created and destroyed inside the loop, so the cost of releasing what the
            // read stored counts here, just as the baseline counts its frees.
            AnimationClip clip(kMemAnimation);
            AnimationTransferTest::ReadStream(clip, data.stream, nullptr);
            benchmark::DoNotOptimize(clip.GetRotationCurves().data());
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.stream.size()));
    }
    BENCHMARK(BM_AnimationClipStreamRead);

    // The bytes read into a buffer, then one block and one copy per stored array.
    void BM_AnimationClipStreamReadBaseline(benchmark::State& state)
    {
        LoadData& data = Load();
        // The pointer table is sized once outside the loop, so its own allocation is not charged
        // to the baseline.
        std::vector<void*> blocks(data.arrays.size());
        for (auto _ : state)
        {
            dynamic_array<uint8_t> buffer(kMemTempAlloc);
            buffer.assign(data.stream.data(), data.stream.data() + data.stream.size());
            size_t offset = 0;
            for (size_t i = 0; i < data.arrays.size(); ++i)
            {
                const size_t size = data.arrays[i];
                // malloc(0) may return null, so an empty array still asks for one byte and costs a
                // real allocation.
                blocks[i] = std::malloc(size != 0 ? size : 1);
                // The sizes are those in memory and may add up to more than the stream holds. A
                // block that would run past the end is allocated but gets no bytes, and offset
                // stays put. With a 100-byte buffer at offset 80, a size of 30 copies nothing, and
                // a following size of 20 still copies and ends at 100.
                const size_t copied = offset + size <= buffer.size() ? size : 0;
                std::memcpy(blocks[i], buffer.data() + offset, copied);
                offset += copied;
            }
            benchmark::DoNotOptimize(blocks.data());
            for (void* block : blocks)
                std::free(block);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(data.stream.size()));
    }
    BENCHMARK(BM_AnimationClipStreamReadBaseline);

    struct CompressedData
    {
        AnimationClip clip{kMemAnimation};
        dynamic_array<CompressedAnimationCurve> records{kMemAnimation};

        CompressedData()
        {
            FillLargeAnimationClip(clip, kCurves, kKeys, true);
            // The records are made from the curves just filled in, so the fill has to come first.
            clip.CompressRotationCurves(records);
        }
    };

    CompressedData& Compressed()
    {
        static CompressedData data;
        return data;
    }

    void BM_AnimationClipDecompressRotations(benchmark::State& state)
    {
        CompressedData& data = Compressed();
        for (auto _ : state)
        {
            // One clip is the target in every iteration, so no clip construction or destruction is
            // timed here.
            data.clip.DecompressRotationCurves(data.records);
            benchmark::DoNotOptimize(data.clip.GetRotationCurves().data());
        }
    }
    BENCHMARK(BM_AnimationClipDecompressRotations);

    void BM_AnimationClipDecompressRotationsBaseline(benchmark::State& state)
    {
        CompressedData& data = Compressed();
        AnimationClip::QuaternionCurves curves(kMemAnimation);
        // The loop indexes curves by record, so there must be one element for each record before
        // it starts. The elements are kept between iterations, as the clip is in the other
        // benchmark.
        curves.resize_initialized(data.records.size());
        for (auto _ : state)
        {
            for (size_t i = 0; i < data.records.size(); ++i)
                CompressedAnimationCurve::DecodeRotationCurve(data.records[i], curves[i].curve, curves[i].path);
            benchmark::DoNotOptimize(curves.data());
        }
    }
    BENCHMARK(BM_AnimationClipDecompressRotationsBaseline);
}
