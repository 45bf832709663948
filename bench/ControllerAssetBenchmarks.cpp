// Controller assets against plain work on the same data in the same run: loading a 50-state
// controller from its stored bytes against copying those bytes into a new block, merging the
// bindings of 20 clips of 200 curves against sorting and de-duplicating the same binding keys, and
// binding a 200-transform hierarchy against finding the same paths by their texts.
#include "Modules/Animation/bindings/AnimationSetBindings.h"
#include "Modules/Animation/bindings/AnimatorGenericBindings.h"
#include "Modules/Animation/bindings/BindingCache.h"
#include "Modules/Animation/bindings/GenericBinding.h"
#include "Modules/Animation/clips/AnimationClip.h"
#include "Modules/Animation/controllers/AnimatorController.h"
#include "Modules/Animation/controllers/StateMachineConstantBuilders.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"
#include "Modules/Animation/runtime/BlendTreeBuilder.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/ClipMuscle.h"
#include "Modules/Animation/runtime/ControllerRecords.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/BlobWrite.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{
    // Measures three steps of preparing animation data, each paired with a simpler baseline over
    // the same input. Every pair shares one fixture held in a function-local static: the stored
    // controller bytes, the set of clips, and the transform hierarchy. Each benchmark fetches its
    // fixture before its timed loop, so the set-up stays out of the result whichever of the pair
    // runs first. The loops only read the fixtures, apart from allocations made through the
    // hierarchy's allocator, which are given back in the same iteration.
    constexpr uint32_t kStates = 50;

    // 50 states in a ring of conditional transitions, each playing its own clip, and parameters.
    AnimationTransferTest::Bytes FiftyStateController()
    {
        AnimatorController controller(kMemAnimation);
        // Backs the pieces while they are being assembled and ends with this function. What the
        // controller receives is built with the controller's own blob allocator, so it doesn't
        // depend on this one.
        BlobAllocator scratch(kMemTempAlloc);
        std::vector<StateConstant*> states;
        for (uint32_t i = 0; i < kStates; ++i)
        {
            ConditionConstant* condition = CreateConditionConstant(kConditionModeGreater, 1, float(i) * 0.1f, scratch);
            TransitionSettings next;
            // Closes the ring: state 0 leads to 1, and state 49 leads to 50 % 50 = 0.
            next.destination = (i + 1) % kStates;
            next.duration = 0.2f;
            TransitionConstant* transition = CreateTransitionConstant(&condition, 1, next, scratch);
            // Clip index i matches the order in which the clip list is filled below, so state i
            // plays entry i of that list.
            BlendTreeConstant* tree = CreateSingleClipBlendTree(i, scratch);
            StateSettings settings;
            // The name ids run from 1000 to 1049 and the path ids from 2000 to 2049, so the two
            // ranges don't overlap. The string table entry below must use the same id as the name
            // here.
            settings.nameID = 1000 + i;
            settings.fullPathID = 2000 + i;
            states.push_back(CreateStateConstant(&transition, 1, &tree, 1, settings, scratch));
            controller.GetStringTable().Insert(1000 + i, "State");
            // The ids run from 1 to 50, leaving out 0. No clips with these ids are created here;
            // the controller only stores the references.
            controller.GetAnimationClipList().push_back(PPtr<AnimationClip>(int32_t(i + 1)));
        }
        StateMachineConstant* machine = CreateStateMachineConstant(states.data(), kStates, 0, nullptr, 0, nullptr, 0, 1, scratch);
        LayerConstant* layer = CreateLayerConstant(0, 0, scratch);
        const uint32_t types[] = {kValueTypeFloat, kValueTypeInt, kValueTypeBool, kValueTypeTrigger};
        ValueArrayConstant* values = CreateValueArrayConstant(types, 4, scratch);
        // Allocated from the value description above, so the description has to be complete first.
        ValueArray* defaults = AllocateValueArray(*values, scratch);
        ControllerConstant* built = CreateControllerConstant(1, &layer, 1, &machine, values, defaults, scratch);
        uint32_t size = 0;
        controller.SetControllerConstant(CopyConstantBlob(*built, controller.GetBlobAllocator(), &size), size);
        return AnimationTransferTest::WriteStream(controller, nullptr);
    }

    const AnimationTransferTest::Bytes& ControllerBytes()
    {
        // Built on the first call and kept until the program ends, which is why a reference can be
        // returned.
        static const AnimationTransferTest::Bytes bytes = FiftyStateController();
        return bytes;
    }

    void BM_ControllerLoad50States(benchmark::State& state)
    {
        const AnimationTransferTest::Bytes& bytes = ControllerBytes();
        for (auto _ : state)
        {
            // A new controller for each iteration, so its construction and destruction are timed
            // along with the read.
            AnimatorController controller(kMemAnimation);
            AnimationTransferTest::ReadStream(controller, bytes, nullptr);
            benchmark::DoNotOptimize(controller.GetControllerConstant(true));
        }
        // Both loading benchmarks count the size of the stored bytes, so their bytes per second
        // can be compared directly.
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    }
    BENCHMARK(BM_ControllerLoad50States);

    // The baseline: the bytes into the reader's buffer, one block allocated, the bytes copied in.
    void BM_ControllerLoad50StatesBaseline(benchmark::State& state)
    {
        const AnimationTransferTest::Bytes& bytes = ControllerBytes();
        for (auto _ : state)
        {
            dynamic_array<uint8_t> buffer(kMemTempAlloc);
            buffer.assign(bytes.data(), bytes.data() + bytes.size());
            void* block = KavriMalloc(bytes.size(), 16, kMemAnimation, kAllocateOptionNone, __FILE__, __LINE__);
            std::memcpy(block, buffer.data(), buffer.size());
            benchmark::DoNotOptimize(block);
            // Freed inside the loop, as the controller's own memory is in the measured run; this
            // also keeps memory use flat over many iterations.
            KavriFree(block, kMemAnimation);
        }
        state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
    }
    BENCHMARK(BM_ControllerLoad50StatesBaseline);

    constexpr uint32_t kClips = 20;
    constexpr uint32_t kCurvesPerClip = 200;
    constexpr int32_t kRendererTypeID = 23;

    // 20 clips of 200 float curves over 400 distinct values, each clip taking a shifted window.
    struct BindingClips
    {
        std::vector<std::unique_ptr<AnimationClip>> clips;
        // Plain pointers to the objects owned by the list above. They stay valid while that list
        // grows, because growth moves the owning pointers and not the clips.
        std::vector<AnimationClip*> pointers;
        std::vector<GenericBinding> keys;
        BindingClips()
        {
            EnsureEngineClassesNumbered();
            for (uint32_t c = 0; c < kClips; ++c)
            {
                clips.push_back(std::make_unique<AnimationClip>(kMemAnimation));
                AnimationClip& clip = *clips.back();
                BlobAllocator& blob = clip.GetBlobAllocator();
                Clip* data = CreateClip(blob);
                // Has to agree with the number of bindings pushed below, at one curve for each
                // float binding.
                data->m_DenseClip.m_CurveCount = kCurvesPerClip;
                clip.SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
                for (uint32_t i = 0; i < kCurvesPerClip; ++i)
                {
                    // Clip 0 takes values 0 to 199, clip 1 takes 10 to 209 and clip 19 takes 190
                    // to 389. Neighbouring clips share 190 values, and 390 different values occur
                    // in all.
                    const uint32_t value = (c * 10 + i) % 400;
                    // The product wraps modulo 2^32. The multiplier is odd, so different values
                    // still give different results, but out of order: 1 gives 2654435761 and 2
                    // gives 1013904226. Sorting therefore has real work to do. The second field
                    // depends on the value alone, so equal values in different clips give equal
                    // bindings.
                    const GenericBinding binding{value * 2654435761u, 7u + value % 5u, 0, kRendererTypeID, 0, 0, 0};
                    clip.GetBindingConstant().genericBindings.push_back(binding);
                    keys.push_back(binding);
                }
                pointers.push_back(&clip);
            }
        }
    };

    BindingClips& Clips()
    {
        static BindingClips clips;
        return clips;
    }

    void BM_AnimationSetBindings20Clips(benchmark::State& state)
    {
        BindingClips& clips = Clips();
        for (auto _ : state)
        {
            // The set is created in an allocator local to the iteration, so there is no separate
            // destroy call and giving the memory back is part of the time.
            BlobAllocator allocator(kMemAnimation);
            AnimationSetBindings* set = CreateAnimationSetBindings(clips.pointers.data(), kClips, allocator);
            benchmark::DoNotOptimize(set);
        }
    }
    BENCHMARK(BM_AnimationSetBindings20Clips);

    // The baseline: the same 4000 binding keys sorted and made unique.
    void BM_AnimationSetBindings20ClipsBaseline(benchmark::State& state)
    {
        BindingClips& clips = Clips();
        for (auto _ : state)
        {
            // Sorting works in place, so each iteration needs a new unsorted copy; otherwise every
            // pass after the first would sort sorted data. The copy is timed as well.
            std::vector<GenericBinding> keys = clips.keys;
            std::sort(keys.begin(), keys.end(), [](const GenericBinding& a, const GenericBinding& b) {
                return a.typeID != b.typeID ? a.typeID < b.typeID : a.path != b.path ? a.path < b.path : a.attribute < b.attribute;
            });
            // Only neighbouring equals are removed, so this must compare the same three fields
            // that the sort orders by. The 4,000 keys shrink to 390.
            auto end = std::unique(keys.begin(), keys.end(), [](const GenericBinding& a, const GenericBinding& b) {
                return a.typeID == b.typeID && a.path == b.path && a.attribute == b.attribute;
            });
            benchmark::DoNotOptimize(end);
        }
    }
    BENCHMARK(BM_AnimationSetBindings20ClipsBaseline);
}

namespace
{
    // Must equal the 10 chains times 20 levels written out in the loops below, since the curve
    // count is derived from it.
    constexpr int kHierarchyTransforms = 200;

    // A hierarchy of 200 transforms (10 chains of 20 under the root) and one rotation binding per
    // transform in a set, with the path texts of the same transforms.
    struct Hierarchy
    {
        SceneObjects objects;
        GameObject* root = nullptr;
        std::vector<std::string> paths;
        AnimationClip clip{kMemAnimation};
        MemLabelAllocatorAdapter allocator{kMemAnimation};
        AnimationSetBindings* set = nullptr;
        Hierarchy()
        {
            EnsureEngineClassesNumbered();
            // The cache is shared by the whole program, so it is set up only if nothing has done
            // so yet.
            if (GetBindingCache() == nullptr)
                InitializeBindingCache(nullptr);
            root = objects.MakeGameObject("Root");
            for (int chain = 0; chain < 10; ++chain)
            {
                GameObject* parent = root;
                std::string path;
                for (int depth = 0; depth < 20; ++depth)
                {
                    const std::string name = "Bone" + std::to_string(chain) + "_" + std::to_string(depth);
                    parent = objects.MakeGameObject(name.c_str(), parent);
                    // The path starts below the root and leaves out its name, for example
                    // "Bone3_0/Bone3_1", because both the bindings and the baseline search start
                    // from the root's transform.
                    path += (path.empty() ? "" : "/") + name;
                    paths.push_back(path);
                }
            }
            BlobAllocator& blob = clip.GetBlobAllocator();
            Clip* data = CreateClip(blob);
            // A rotation is a quaternion and takes four curves, so 200 bindings need 800.
            data->m_DenseClip.m_CurveCount = 4 * kHierarchyTransforms;
            clip.SetMuscleClip(CreateClipMuscleConstant(data, blob), uint32_t(sizeof(ClipMuscleConstant)));
            for (const std::string& path : paths)
            {
                GenericBinding binding;
                MakeTransformBinding(path.c_str(), kBindTransformRotation, binding);
                clip.GetBindingConstant().genericBindings.push_back(binding);
            }
            AnimationClip* clips[] = {&clip};
            // Made once here, so the benchmark times only the binding of a finished set to the
            // hierarchy.
            set = CreateAnimationSetBindings(clips, 1, allocator);
        }
    };

    Hierarchy& TheHierarchy()
    {
        static Hierarchy hierarchy;
        return hierarchy;
    }

    void BM_GenericBindings200Transforms(benchmark::State& state)
    {
        Hierarchy& hierarchy = TheHierarchy();
        for (auto _ : state)
        {
            AnimatorGenericBindings* bindings = CreateAnimatorGenericBindings(*hierarchy.set, *hierarchy.root->GetTransform(), nullptr, false, hierarchy.allocator);
            benchmark::DoNotOptimize(bindings);
            // Destroyed with the allocator that created it. Both halves are timed.
            DestroyAnimatorGenericBindings(bindings, hierarchy.allocator);
        }
    }
    BENCHMARK(BM_GenericBindings200Transforms);

    // The baseline: each of the same paths found from the root by its text.
    void BM_GenericBindings200TransformsBaseline(benchmark::State& state)
    {
        Hierarchy& hierarchy = TheHierarchy();
        for (auto _ : state)
        {
            // One iteration does all 200 searches, to match one binding of the whole hierarchy. A
            // chain's paths have 1 to 20 parts, 210 together, so the ten chains add up to 2,100
            // names to follow.
            for (const std::string& path : hierarchy.paths)
                benchmark::DoNotOptimize(Transform::FindRelative(hierarchy.root->GetTransform(), path.c_str(), false));
        }
    }
    BENCHMARK(BM_GenericBindings200TransformsBaseline);
}
