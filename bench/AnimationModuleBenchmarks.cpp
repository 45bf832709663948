// Skin matrices of 100 renderers of 60 bones from one optimised Animator's pose against a hand
// loop multiplying the same global pose by the bind poses; the streamed clip builder's Build of
// 100 curves of 100 keys against std::sort of the same keys. Baselines in the same run.
#include "Modules/Animation/animator/Animator.h"
#include "Modules/Animation/animator/AnimatorSkinMatrices.h"
#include "Modules/Animation/avatars/Avatar.h"
#include "Modules/Animation/avatars/AvatarBuilder.h"
#include "Modules/Animation/clips/BlobAllocator.h"
#include "Modules/Animation/clips/StreamedClipBuilder.h"
#include "Modules/Animation/runtime/Avatar.h"
#include "Modules/Animation/runtime/Clip.h"
#include "Modules/Animation/runtime/SkeletonPose.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Objects/EngineClassesTestSupport.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <benchmark/benchmark.h>
#include <xmmintrin.h>

#include <algorithm>
#include <random>
#include <string>
#include <vector>

namespace
{
// One iteration yields 100 * 60 = 6000 matrices in both skinning benchmarks.
constexpr int kRenderers = 100;
constexpr int kBones = 60;

// One Animator whose output pose is its avatar's default pose, built from a 60-bone tree.
struct SkinRig
{
    // Declared first and so destroyed last: the objects made through it are set up before, and
    // outlast, the output, memory and pose blob below.
    SceneObjects objects;
    Animator* animator = nullptr;
    AvatarOutput output;
    AvatarMemory memory;
    std::vector<uint16_t> bones;
    std::vector<Matrix4x4f> bindPoses;
    std::vector<Matrix4x4f> globals;
    BlobAllocator poses{kMemTempAlloc};

    SkinRig()
    {
        EnsureEngineClassesNumbered();
        std::vector<GameObject*> nodes;
        nodes.push_back(objects.MakeGameObject("Root"));
        for (int i = 1; i <= kBones; ++i)
        {
            // The parent index (i - 1) / 2 makes a binary tree: B1 and B2 hang under the root at
            // index 0, B3 and B4 under B1, and B60 under node 29. The result is always below i, so
            // the parent already exists.
            GameObject* bone = objects.MakeGameObject(("B" + std::to_string(i)).c_str(), nodes[size_t((i - 1) / 2)]);
            bone->GetTransform()->SetLocalPosition(Vector3f(0.1f * float(i % 3), 0.2f, 0.05f * float(i % 5)));
            // The components do not form a unit quaternion, so they are normalised before use as a
            // rotation.
            bone->GetTransform()->SetLocalRotation(Normalize(Quaternionf(0.1f * float(i % 4), 0.05f, 0.02f, 1.0f)));
            nodes.push_back(bone);
        }
        Avatar* avatar = objects.Make<Avatar>();
        // The avatar is built from the transforms as they stand, so the whole hierarchy must be
        // placed before this call.
        AvatarBuilder::BuildAvatar(*avatar, *nodes[0], HumanDescription(), kAvatarTypeGeneric, 0);
        animator = objects.Make<Animator>();
        const AvatarConstant* constant = avatar->GetAsset();
        output.m_SkeletonPose = AllocateSkeletonPose(*constant->m_AvatarSkeleton, poses);
        // The pose lives in the poses blob, so nothing frees it on its own. It is a copy, which
        // leaves the avatar's default pose untouched.
        PoseCopy(*constant->m_DefaultPose, *output.m_SkeletonPose);
        AnimatorAvatarData& data = animator->GetAvatarData();
        data.avatarConstant = const_cast<AvatarConstant*>(constant);
        // The animator now holds plain pointers to members of this rig, which the destructor has
        // to take back.
        data.avatarOutput = &output;
        data.avatarMemory = &memory;
        for (int i = 0; i < kBones; ++i)
        {
            // Index 0 is the root, which is not a skin bone, so bone i uses node i + 1: bones[0]
            // is 1, for B1, and bones[59] is 60.
            bones.push_back(uint16_t(i + 1));
            Matrix4x4f inverse;
            // The bind pose is the inverse of the bone's world matrix in this same pose, so each
            // product in the hand loop comes out close to the identity.
            Matrix4x4f::InvertAffine(nodes[size_t(i + 1)]->GetTransform()->GetLocalToWorldMatrix(), inverse);
            bindPoses.push_back(inverse);
        }
        // This holds 61 matrices, the root's included, so the values in bones index it directly.
        for (GameObject* node : nodes)
            globals.push_back(node->GetTransform()->GetLocalToWorldMatrix());
    }
    ~SkinRig()
    {
        // The destructor body runs before the members go. Resetting the data here keeps the
        // animator, which objects destroys later, from being left with pointers to output and
        // memory.
        animator->GetAvatarData() = AnimatorAvatarData();
    }
};

SkinRig& Rig()
{
    static SkinRig rig;
    return rig;
}

void BM_SkinMatricesFromAnimator(benchmark::State& state)
{
    SkinRig& rig = Rig();
    SharedMeshData mesh(kMemTempAlloc);
    mesh.bindPoses.assign(rig.bindPoses.data(), rig.bindPoses.data() + rig.bindPoses.size());
    // One buffer holds the results of all renderers, 60 matrices each: renderer 2 starts at index
    // 120. Separate ranges make every renderer write its own memory, as the hand loop does.
    std::vector<Matrix4x4f, std::allocator<Matrix4x4f>> out(size_t(kRenderers * kBones));
    for (auto _ : state)
    {
        for (int r = 0; r < kRenderers; ++r)
        {
            // The braces zero every field that is not set below.
            AnimatorPoseJob job = {};
            job.animator = rig.animator;
            job.boneIndices = rig.bones.data();
            job.rootIndex = 0;
            job.boneCount = kBones;
            job.meshData = &mesh;
            job.output = out.data() + size_t(r) * kBones;
            ComputeSkinMatricesFromAnimator(job);
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers * kBones);
}
BENCHMARK(BM_SkinMatricesFromAnimator);

// The same global pose times the bind poses, four floats at a time.
void BM_SkinMatricesFromAnimatorBaselineHandLoop(benchmark::State& state)
{
    SkinRig& rig = Rig();
    std::vector<Matrix4x4f> out(size_t(kRenderers * kBones));
    for (auto _ : state)
    {
        for (int r = 0; r < kRenderers; ++r)
        {
            Matrix4x4f* target = out.data() + size_t(r) * kBones;
            for (int i = 0; i < kBones; ++i)
            {
                const float* a = rig.globals[rig.bones[size_t(i)]].m_Data;
                const float* b = rig.bindPoses[size_t(i)].m_Data;
                // The matrix is read as four groups of four floats, its columns. The unaligned
                // loads ask nothing of the array's alignment.
                const __m128 a0 = _mm_loadu_ps(a), a1 = _mm_loadu_ps(a + 4), a2 = _mm_loadu_ps(a + 8), a3 = _mm_loadu_ps(a + 12);
                for (int c = 0; c < 4; ++c)
                {
                    const float* bc = b + c * 4;
                    // Column c of the product is the sum of the columns of a, weighted by the four
                    // floats of b's column c. For c = 1 the weights are b[4] to b[7], and the
                    // result goes to floats 4 to 7 of the target.
                    const __m128 v = _mm_add_ps(_mm_add_ps(_mm_mul_ps(a0, _mm_set1_ps(bc[0])), _mm_mul_ps(a1, _mm_set1_ps(bc[1]))),
                        _mm_add_ps(_mm_mul_ps(a2, _mm_set1_ps(bc[2])), _mm_mul_ps(a3, _mm_set1_ps(bc[3]))));
                    _mm_storeu_ps(target[i].m_Data + c * 4, v);
                }
            }
        }
        benchmark::DoNotOptimize(out.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kRenderers * kBones);
}
BENCHMARK(BM_SkinMatricesFromAnimatorBaselineHandLoop);

constexpr int kCurves = 100;
constexpr int kKeys = 100;

// The fixed seed gives the same 10,000 keys on every call, so both benchmarks get equal input.
// Keys are grouped by curve, but their times are random, so they are out of time order.
std::vector<StreamedClipKey> UnsortedKeys()
{
    std::vector<StreamedClipKey> keys;
    std::mt19937 random(7);
    std::uniform_real_distribution<float> time(0.0f, 10.0f);
    for (int c = 0; c < kCurves; ++c)
        for (int k = 0; k < kKeys; ++k)
            keys.push_back(StreamedClipKey{time(random), c, {0.1f, 0.2f, 0.3f, float(k)}});
    return keys;
}

void BM_StreamedClipBuilderBuild(benchmark::State& state)
{
    const std::vector<StreamedClipKey> keys = UnsortedKeys();
    for (auto _ : state)
    {
        // A fresh allocator for each iteration keeps clip data from piling up over the run. Its
        // setup and release are part of the measured time.
        BlobAllocator allocator(kMemTempAlloc, 1 << 16);
        Clip* clip = CreateClip(allocator);
        StreamedClipBuilder* builder = StreamedClipBuilder::Create(kCurves, uint32_t(keys.size()));
        // The builder gets its own copy of the unsorted keys, so every iteration starts from the
        // same order. The baseline pays for a like copy.
        builder->keys.assign(keys.data(), keys.data() + keys.size());
        StreamedClipBuilder::Build(*builder, clip->m_StreamedClip, allocator);
        StreamedClipBuilder::Destroy(builder);
        benchmark::DoNotOptimize(clip->m_StreamedClip.m_DataCount);
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurves * kKeys);
}
BENCHMARK(BM_StreamedClipBuilderBuild);

void BM_StreamedClipBuilderBuildBaselineStdSort(benchmark::State& state)
{
    const std::vector<StreamedClipKey> keys = UnsortedKeys();
    for (auto _ : state)
    {
        // Sorting happens in place, so without a new copy every iteration after the first would
        // sort keys that are already in order.
        std::vector<StreamedClipKey> copy(keys);
        std::sort(copy.begin(), copy.end(), [](const StreamedClipKey& a, const StreamedClipKey& b) {
            // Keys at the same time are ordered by curve index. The times are finite numbers from
            // 0 to 10, so the comparison is a valid strict ordering for std::sort.
            return a.time != b.time ? a.time < b.time : a.curveIndex < b.curveIndex;
        });
        benchmark::DoNotOptimize(copy.data());
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kCurves * kKeys);
}
BENCHMARK(BM_StreamedClipBuilderBuildBaselineStdSort);
}
