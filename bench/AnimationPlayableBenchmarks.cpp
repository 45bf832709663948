// Benchmarks of the animation playables: the pose pass of 1,000 graphs of two clip playables under
// a two-input mixer under a layer mixer, against the same work done by the runtime's own calls in
// a hand loop over preallocated records (clip evaluation, the curves into value arrays, weighted
// accumulation and completion with the defaults). Target: at most 1.2x the hand loop.
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/playables/AnimationClipPlayable.h"
#include "Modules/Animation/playables/AnimationLayerMixerPlayable.h"
#include "Modules/Animation/playables/AnimationMixerPlayable.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipValues.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Modules/Animation/runtime/ValueArrayBlend.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableConnections.h"
#include "Runtime/Playables/PlayableGraph.h"

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace
{
constexpr int kGraphs = 1000;
constexpr uint32_t kCurves = 16;
// At 30 samples a second, 31 frames cover one second with both ends included: (31 - 1) / 30 = 1.
constexpr int32_t kFrames = 31;
constexpr int32_t kRendererID = 23;
// Time advances by half a sample interval for each iteration, so evaluation also lands between
// stored frames.
constexpr float kFrameStep = 1.0f / 60.0f;

// Dense curves sampled at 30 Hz over one second, each bound to a float property.
void MakeDenseClip(AnimationClip& clip, float phase)
{
    // The samples, the clip data and the muscle constant are all taken from the clip's own blob
    // allocator, so none of them is freed separately.
    BlobAllocator& blob = clip.GetBlobAllocator();
    Clip* data = CreateClip(blob);
    float* samples = static_cast<float*>(blob.Allocate(sizeof(float) * kCurves * kFrames, 4));
    // Samples are stored frame by frame, with all curves of a frame side by side. Curve 3 of frame
    // 2 is at 2 * 16 + 3 = 35 and holds phase + 3.2.
    for (int32_t f = 0; f < kFrames; ++f)
        for (uint32_t c = 0; c < kCurves; ++c)
            samples[uint32_t(f) * kCurves + c] = phase + float(c) + 0.1f * float(f);
    DenseClip& dense = data->m_DenseClip;
    dense.m_FrameCount = kFrames;
    dense.m_CurveCount = kCurves;
    dense.m_SampleRate = 30.0f;
    dense.m_SampleArrayCount = kCurves * kFrames;
    dense.m_SampleArray.Set(samples);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
    // The stop time matches the length of the sampled data. With looping on, the benchmarks can
    // let their time grow without end.
    constant->m_StopTime = 1.0f;
    constant->m_LoopTime = true;
    clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
    // There is one binding for each curve, in curve order, and both clips get identical ones, so
    // their curves meet on the same values when blended.
    for (uint32_t c = 0; c < kCurves; ++c)
        clip.GetBindingConstant().genericBindings.push_back(GenericBinding{1, 500 + c, 0, kRendererID, 0, 0, 0});
}

struct ClipPair
{
    AnimationClip a{kMemAnimation};
    AnimationClip b{kMemAnimation};
    AnimationSetBindings* bindings = nullptr;
    ValueArray* defaults = nullptr;
    MemLabelAllocatorAdapter heap{kMemAnimation};

    ClipPair()
    {
        EnsureEngineClassesNumbered();
        MakeDenseClip(a, 0.0f);
        // The phase shifts every sample by 5, so the blend has two different inputs. Curve 0 at
        // frame 0 is 0 in one clip and 5 in the other, which the weights 0.3 and 0.7 turn into
        // 3.5.
        MakeDenseClip(b, 5.0f);
        AnimationClip* clips[] = {&a, &b};
        bindings = CreateAnimationSetBindings(clips, 2, heap);
        // The defaults are laid out from the values constant of the binding set, so the bindings
        // must exist first.
        defaults = AllocateValueArray(*Set().m_ValuesConstant, heap);
    }
    ~ClipPair()
    {
        // The defaults go before the bindings whose constant describes them. Both are released
        // while heap, a member, is still alive.
        FreeValueArray(defaults, heap);
        DestroyAnimationSetBindings(bindings, heap);
    }
    const AnimationSet& Set() const { return *bindings->clipBindings; }
};

void BM_AnimationPlayableGraphsPosePass(benchmark::State& state)
{
    {
        // Declared first in this block, so the clips, bindings and defaults outlive everything
        // below that points at them, including the graph destroyed at the end.
        ClipPair clips;
        AnimationEvaluationConstant constant;
        constant.m_ValueConstant = clips.Set().m_ValuesConstant;
        constant.m_DefaultValues = clips.defaults;
        constant.m_Bindings = &clips.Set();
        PlayableGraph* graph = GetDirectorManager()->CreateGraphObject();
        std::vector<AnimationLayerMixerPlayable*> tops;
        std::vector<AnimationClipPlayable*> leaves;
        for (int g = 0; g < kGraphs; ++g)
        {
            AnimationLayerMixerPlayable* layers = NewPlayable<AnimationLayerMixerPlayable>(1);
            AnimationMixerPlayable* mixer = NewPlayable<AnimationMixerPlayable>(2);
            AnimationClipPlayable* a = NewPlayable<AnimationClipPlayable>();
            AnimationClipPlayable* b = NewPlayable<AnimationClipPlayable>();
            for (Playable* p : std::initializer_list<Playable*>{layers, mixer, a, b})
                graph->AddPlayable(*p);
            a->SetClip(&clips.a);
            b->SetClip(&clips.b);
            // Data flows from the two clips into mixer inputs 0 and 1, and from the mixer into the
            // only input of the layer mixer.
            PlayableConnections::Connect(a, -1, mixer, 0);
            PlayableConnections::Connect(b, -1, mixer, 1);
            PlayableConnections::Connect(mixer, -1, layers, 0);
            // The weights add up to 1 and equal those of the baseline, so both benchmarks compute
            // the same blend.
            mixer->SetInputWeight(0, 0.3f);
            mixer->SetInputWeight(1, 0.7f);
            layers->SetInputWeight(0, 1.0f);
            // This comes after the connections, so that a call on the top playable can reach the
            // ones below it, and before the loop, so that the allocation is not timed.
            AllocateCachesRecursive(*layers, constant);
            tops.push_back(layers);
            leaves.push_back(a);
            leaves.push_back(b);
        }
        // All 1,000 graphs write to this one output in turn, and each pass replaces the last. The
        // baseline shares its output in the same way.
        AnimationEvaluationOutput* output = CreatePlayableEvaluationOutput(*constant.m_ValueConstant, false, false, true, clips.heap);
        AnimationEvaluationInput input;
        double time = 0.0;
        for (auto _ : state)
        {
            time += kFrameStep;
            // Time is set on the clip playables directly, so the loop measures no graph
            // scheduling, though these 2,000 setter calls do count.
            for (AnimationClipPlayable* leaf : leaves)
                leaf->SetTime(time);
            for (AnimationLayerMixerPlayable* top : tops)
            {
                AnimationEvaluationTarget target{output, false};
                top->ProcessAnimation(constant, input, target);
            }
            benchmark::DoNotOptimize(output->m_Values->m_FloatValues[0]);
        }
        state.SetItemsProcessed(state.iterations() * kGraphs);
        DestroyPlayableEvaluationOutput(output, clips.heap);
        GetDirectorManager()->DestroyGraph(graph->GetGraphHandle());
        // Commands are processed inside this block so that any work the director put off for the
        // destroyed graph runs while the clips still exist.
        GetDirectorManager()->ProcessCommands();
    }
}
BENCHMARK(BM_AnimationPlayableGraphsPosePass)->Unit(benchmark::kMicrosecond);

// The same evaluation by the runtime's calls: per graph two clip memories and outputs, the clips
// sampled at the wrapped time, their curves into value arrays, accumulated by weight and completed.
void BM_AnimationRawRuntimeBlendBaseline(benchmark::State& state)
{
    ClipPair clips;
    const ValueArrayConstant& values = *clips.Set().m_ValuesConstant;
    MemLabelAllocatorAdapter& heap = clips.heap;
    // Each graph has its own evaluation memory and curve output for each clip, 2,000 pairs in all,
    // so the loop walks through as many records as there are clip playables. Only the clip data is
    // shared.
    struct Instance
    {
        ClipMemory* memory[2];
        ClipOutput* curves[2];
    };
    std::vector<Instance> instances(kGraphs);
    const AnimationClip* pair[2] = {&clips.a, &clips.b};
    for (Instance& instance : instances)
        for (int c = 0; c < 2; ++c)
        {
            const Clip& data = *pair[c]->GetMuscleClip()->m_Clip;
            instance.memory[c] = CreateClipMemory(data, heap);
            instance.curves[c] = CreateClipOutput(data, heap);
        }
    // These arrays are scratch space for one graph at a time and are reused by all of them, which
    // is why the loop clears the masks and weights.
    ValueArray* clipValues = AllocateValueArray(values, heap);
    ValueArrayMask* clipMask = AllocateValueArrayMask(values, heap);
    ValueArray* output = AllocateValueArray(values, heap);
    ValueArrayMask* written = AllocateValueArrayMask(values, heap);
    ValueArrayWeight* weights = AllocateValueArrayWeight(values, heap);
    const float blend[2] = {0.3f, 0.7f};
    double time = 0.0;
    for (auto _ : state)
    {
        time += kFrameStep;
        for (Instance& instance : instances)
        {
            // The mask and weights gather over the two clips of one graph. Left uncleared, they
            // would carry the previous graph's weights into this one.
            written->Clear();
            weights->Fill(0);
            for (int c = 0; c < 2; ++c)
            {
                const ClipMuscleConstant& muscle = *pair[c]->GetMuscleClip();
                float position = 0.0f, cycles = 0.0f;
                ClipInput at;
                // The time passed in keeps growing past the stop time, and the call brings it back
                // into the clip. Position and cycles only receive results and are not used
                // afterwards.
                at.m_Time = ComputeClipTime(float(time) / 1.0f, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, muscle.m_LoopTime, 1.0f, &position, &cycles, false);
                EvaluateClip(*muscle.m_Clip, at, *instance.memory[c], *instance.curves[c]);
                // The mask is shared by both clips, so marks left by the previous one must go
                // before this clip's curves are written.
                clipMask->Clear();
                // Binding table c belongs to the clip at place c in the array given to
                // CreateAnimationSetBindings. The pair array must therefore keep the same order, a
                // and then b.
                ValuesFromClipCurves(*clips.defaults, instance.curves[c]->m_Values, instance.curves[c]->m_ValueCount, clips.Set().m_ClipArray[c].m_Binding, -1, *clipValues, *clipMask, 1, nullptr);
                ValueArrayAccumulate(*clipValues, *clipMask, *output, *written, *weights, blend[c]);
            }
            // This runs once both clips are in, because it completes the output from the defaults
            // according to the mask and weights they left.
            ValueArrayAccumulateDefault(clips.defaults, *written, *weights, *output);
        }
        benchmark::DoNotOptimize(output->m_FloatValues[0]);
    }
    state.SetItemsProcessed(state.iterations() * kGraphs);
    // All of this came from clips.heap and has no owner to release it, so it is freed by hand
    // before clips goes out of scope.
    DestroyValueArrayWeight(weights, heap);
    DestroyValueArrayMask(written, heap);
    FreeValueArray(output, heap);
    DestroyValueArrayMask(clipMask, heap);
    FreeValueArray(clipValues, heap);
    for (Instance& instance : instances)
        for (int c = 0; c < 2; ++c)
        {
            DestroyClipMemory(instance.memory[c], heap);
            DestroyClipOutput(instance.curves[c], heap);
        }
}
BENCHMARK(BM_AnimationRawRuntimeBlendBaseline)->Unit(benchmark::kMicrosecond);
}
