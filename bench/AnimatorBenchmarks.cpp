// Benchmarks of the Animator frame: 1,000 generic Animators (one state playing one clip that moves
// 10 transforms) through both stages, with no job system and with 1 and 4 workers, against the same
// work through the runtime's own calls in a hand loop on one thread (evaluate the clip into a
// value array, write the 10 transforms). Target: at most 1.2x the hand loop without workers; the
// worker speed-up is reported.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorUpdate.h"
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/runtime/AnimationSet.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ClipValues.h"
#include "Modules/Animation/runtime/StateMachineTestSupport.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/DirectorModule.h"
#include "Runtime/Playables/PlayableGraph.h"
#include "Runtime/Playables/PlayableOutput.h"
#include "Runtime/Scene/DestroyObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace
{
// Both benchmarks take these counts and both report iterations times kAnimators as items, so their
// items per second compare directly. One iteration writes 1,000 x 10 = 10,000 transforms in either
// of them.
constexpr int kAnimators = 1000;
constexpr int kBones = 10;
// Sixty steps make up one pass of the one-second clip, so B9, which travels 10 units, moves about
// 0.17 per iteration.
constexpr float kFrameStep = 1.0f / 60.0f;

// One clip: the positions of bones "B0".."B9" running from 0 to i + 1 along x over one second.
void MakeBonesClip(AnimationClip& clip)
{
    // Samples and constants come from the clip's own blob allocator, which is why nothing is freed
    // here.
    BlobAllocator& blob = clip.GetBlobAllocator();
    ::Clip* data = CreateClip(blob);
    // Three curves per bone (x, y, z) give 30 curves, and two frames of them give 60 floats.
    const uint32_t curves = kBones * 3;
    float* samples = static_cast<float*>(blob.Allocate(sizeof(float) * curves * 2, 4));
    for (uint32_t i = 0; i < curves * 2; ++i)
        samples[i] = 0.0f;
    // The second frame starts at samples[30] and bone b's x curve is at 30 + 3b, so B9's end value
    // of 10 lands in samples[57]. The y and z curves keep the zeros of the fill above.
    for (int b = 0; b < kBones; ++b)
        samples[curves + uint32_t(b) * 3] = float(b + 1);
    // Two frames at one sample per second span exactly the second that m_StopTime states. The
    // array count must stay frames times curves, here 2 x 30 = 60.
    data->m_DenseClip.m_FrameCount = 2;
    data->m_DenseClip.m_CurveCount = curves;
    data->m_DenseClip.m_SampleRate = 1.0f;
    data->m_DenseClip.m_SampleArrayCount = curves * 2;
    data->m_DenseClip.m_SampleArray.Set(samples);
    ClipMuscleConstant* constant = CreateClipMuscleConstant(data, blob);
    constant->m_StopTime = 1.0f;
    // The benchmarks run for as many iterations as the library chooses, far past one second of
    // clip time. Looping keeps the bones moving for all of them.
    constant->m_LoopTime = true;
    clip.SetMuscleClip(constant, uint32_t(sizeof(ClipMuscleConstant)));
    // Bindings are added in bone order because the samples are laid out that way: binding b stands
    // for curves 3b to 3b + 2. A changed order here needs the same change in the sample loop.
    for (int b = 0; b < kBones; ++b)
    {
        GenericBinding binding;
        // The path is the bare child name, so it has to match the names MakeHierarchies gives the
        // objects directly under each root.
        MakeTransformBinding(("B" + std::to_string(b)).c_str(), kBindTransformPosition, binding);
        clip.GetBindingConstant().genericBindings.push_back(binding);
    }
}

// Sets up what both benchmarks share, so that they play the same clip through the same controller
// and differ just in how the transforms get written. The destructor body runs before the members
// go, so the Animators are destroyed while the clip, controller and objects that they use still
// exist.
struct AnimatorScene
{
    SceneObjects objects;
    AnimationClip* clip = nullptr;
    AnimatorController* controller = nullptr;
    std::vector<Animator*> animators;
    // bones[a][b] is bone b under root a, in the order of the clip's bindings.
    std::vector<std::vector<Transform*>> bones;
    // Set when this scene created the binding cache; a cache that was already there is left alone
    // on teardown.
    bool ownsCache = false;

    AnimatorScene()
    {
        EnsureEngineClassesNumbered();
        ownsCache = GetBindingCache() == nullptr;
        if (ownsCache)
            InitializeBindingCache(nullptr);
        // A new director manager keeps graphs from earlier benchmarks out of this one. The
        // destructor replaces it again for the same reason.
        DestroyDirectorManager();
        CreateDirectorManager();
        clip = objects.Make<AnimationClip>();
        MakeBonesClip(*clip);
        controller = objects.Make<AnimatorController>();
        // The controller's parts are built in this temporary allocator and then copied into the
        // controller's own as one blob, so the scratch memory may go when the constructor ends.
        BlobAllocator scratch(kMemTempAlloc);
        StateMachineTest::MachinePlan plan;
        plan.states = {StateMachineTest::StatePlan{1, 0}};
        StateMachineConstant* machine = StateMachineTest::BuildStateMachine(plan, scratch);
        ValueArrayConstant* parameters = StateMachineTest::BuildParameters({}, scratch);
        ValueArray* defaults = AllocateValueArray(*parameters, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, parameters, defaults, scratch);
        uint32_t size = 0;
        controller->SetControllerConstant(CopyConstantBlob(*built, controller->GetBlobAllocator(), &size), size);
        controller->GetAnimationClipList().push_back(PPtr<AnimationClip>(clip->GetInstanceID()));
        controller->OnLoaded();
    }
    void MakeHierarchies(bool withAnimators)
    {
        for (int a = 0; a < kAnimators; ++a)
        {
            GameObject* root = objects.MakeGameObject("Root");
            std::vector<Transform*> row;
            for (int b = 0; b < kBones; ++b)
                row.push_back(objects.MakeGameObject(("B" + std::to_string(b)).c_str(), root)->GetTransform());
            bones.push_back(row);
            // The baseline needs the same 1,000 hierarchies but no Animators, so it stops here
            // with its bones recorded.
            if (!withAnimators)
                continue;
            // Animators are created by hand instead of through the scene objects, so they are kept
            // in a list and the destructor has to destroy them itself. The controller is assigned
            // before OnLoaded, so the Animator already has it when it loads.
            Animator* animator = KAVRI_NEW(Animator, kMemBaseObject)(kMemBaseObject);
            Object::AssignInstanceID(animator);
            root->AddComponentInternal(animator);
            animator->SetRuntimeAnimatorController(controller);
            animator->OnLoaded();
            animators.push_back(animator);
        }
    }
    ~AnimatorScene()
    {
        LogTestCapture quiet;
        for (Animator* animator : animators)
            DestroyObjectImmediate(animator, false);
        // Runs after the Animators are destroyed and before the manager is replaced, because
        // commands still queued in this manager would be lost with it.
        GetDirectorManager()->ProcessCommands();
        DestroyDirectorManager();
        CreateDirectorManager();
        if (ownsCache)
            ReleaseBindingCache(nullptr);
    }
};

void BM_AnimatorFrame(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Animator Bench Jobs", "Animator Bench Worker", workers);
    {
        // The inner block ends the scene's life before DestroyJobQueue, so the Animators are torn
        // down while the workers still exist.
        AnimatorScene scene;
        scene.MakeHierarchies(true);
        dynamic_array<PlayableOutput*> outputs(kMemTempAlloc);
        std::vector<PlayableGraph*> graphs;
        // Handles are resolved once, outside the timed loop. The pointers stay usable because no
        // Animator is added or removed while it runs.
        for (Animator* animator : scene.animators)
        {
            outputs.push_back(animator->GetOutputHandle().Resolve());
            graphs.push_back(animator->GetGraphHandle().Resolve());
        }
        for (auto _ : state)
        {
            // The phase's graph evaluation (state machines), then both stages over every output.
            for (PlayableGraph* graph : graphs)
            {
                // Gives the graph a new frame id before its evaluation, so that an iteration
                // counts as a frame of its own.
                graph->IncrementFrameId();
                graph->EvaluateOutputs(kEvaluationUpdate, kFrameStep, 0, 0, 0);
            }
            // Takes all 1,000 outputs in one call, while the graphs above are evaluated one after
            // another on this thread. A worker speed-up therefore comes from this call, and the
            // graph loop limits how large the total can get.
            UpdateAnimators(outputs, true, true, false);
        }
        benchmark::DoNotOptimize(scene.bones[0][kBones - 1]->GetLocalPosition().x);
        state.SetItemsProcessed(state.iterations() * kAnimators);
    }
    if (workers > 0)
        DestroyJobQueue();
}
// Wall time is needed because the main thread's CPU time leaves out what the workers do.
BENCHMARK(BM_AnimatorFrame)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_AnimatorRawRuntimeBaseline(benchmark::State& state)
{
    AnimatorScene scene;
    scene.MakeHierarchies(false);
    MemLabelAllocatorAdapter heap(kMemAnimation);
    // The binding set comes from the controller that the Animators would use, so the hand loop
    // works on the same value layout.
    const AnimationSet& set = *scene.controller->GetAnimationSetBindings()->clipBindings;
    const ValueArrayConstant& layout = *set.m_ValuesConstant;
    const ClipMuscleConstant& muscle = *scene.clip->GetMuscleClip();
    // One set of values and one mask serve all hierarchies, since each result is written to its
    // bones before the next is computed. Clip memories and outputs are kept one per hierarchy
    // instead.
    ValueArray* defaults = AllocateValueArray(layout, heap);
    ValueArray* values = AllocateValueArray(layout, heap);
    ValueArrayMask* mask = AllocateValueArrayMask(layout, heap);
    std::vector<ClipMemory*> memories;
    std::vector<ClipOutput*> curves;
    for (int a = 0; a < kAnimators; ++a)
    {
        memories.push_back(CreateClipMemory(*muscle.m_Clip, heap));
        curves.push_back(CreateClipOutput(*muscle.m_Clip, heap));
    }
    float time = 0.0f;
    for (auto _ : state)
    {
        time += kFrameStep;
        for (int a = 0; a < kAnimators; ++a)
        {
            float position = 0.0f, cycles = 0.0f;
            ClipInput at;
            // time grows without a limit, and the loop flag lets this call bring it back into the
            // clip's range.
            at.m_Time = ComputeClipTime(time, muscle.m_StartTime, muscle.m_StopTime, muscle.m_CycleOffset, muscle.m_LoopTime, 1.0f, &position, &cycles, false);
            EvaluateClip(*muscle.m_Clip, at, *memories[size_t(a)], *curves[size_t(a)]);
            mask->Clear();
            ValuesFromClipCurves(*defaults, curves[size_t(a)]->m_Values, curves[size_t(a)]->m_ValueCount, set.m_ClipArray[0].m_Binding, -1, *values, *mask, 1, nullptr);
            const std::vector<Transform*>& row = scene.bones[size_t(a)];
            for (int b = 0; b < kBones; ++b)
            {
                // Value b goes to bone b with no lookup, which relies on the layout keeping the
                // order of the clip's bindings.
                const float4& p = values->m_PositionValues[uint32_t(b)];
                row[size_t(b)]->SetLocalPositionNoQueue(Vector3f(p.x, p.y, p.z), 0);
            }
            // The setter above queues nothing, so the hierarchy is queued once through its root
            // after ten writes instead of ten times.
            row[0]->GetParent()->QueueChanges();
        }
    }
    benchmark::DoNotOptimize(scene.bones[0][kBones - 1]->GetLocalPosition().x);
    state.SetItemsProcessed(state.iterations() * kAnimators);
    for (int a = 0; a < kAnimators; ++a)
    {
        DestroyClipMemory(memories[size_t(a)], heap);
        DestroyClipOutput(curves[size_t(a)], heap);
    }
    DestroyValueArrayMask(mask, heap);
    FreeValueArray(values, heap);
    FreeValueArray(defaults, heap);
}
BENCHMARK(BM_AnimatorRawRuntimeBaseline)->Unit(benchmark::kMillisecond)->UseRealTime();
}
