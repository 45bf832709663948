// CPU skinning: the 4-wide kernels against the plain scalar reference, in vertices per second, for
// one, two and four bones with positions, normals and tangents (40-byte vertices); and a frame of
// the skinning pass over 1,000 visible renderers of 2,000 vertices, on the main thread alone (no
// job queue) and with 1 and 4 workers, with bone transforms and with each renderer's bones from an
// animator of its own (a pose job per renderer, chained through the animator's fence).
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Meshes/SkinKernels.h"
#include "Runtime/Meshes/SkinTestSupport.h"
#include "Runtime/Meshes/SkinnedMeshRenderer.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Utilities/CRC32.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// At 40 bytes a vertex, 20,000 vertices make 800,000 bytes each for the source and the destination
// buffer.
constexpr int32_t kSkinVertexCount = 20000;
// The 40 bytes are a 12-byte position, a 12-byte normal and a 16-byte tangent, so a change here
// must go together with the offsets in Args.
constexpr int32_t kSkinStride = 40;
constexpr int kSkinPaletteSize = 32;

// Args hands out raw pointers into this object, the palette among them, so it must stay alive and
// in place for as long as the arguments are used.
struct SkinBenchData
{
    std::vector<uint8_t> source;
    std::vector<uint8_t> destination;
    std::vector<uint8_t> influences;
    // A matrix of 16 floats takes 64 bytes, so with this alignment each palette entry starts on a
    // 64-byte boundary.
    alignas(64) Matrix4x4f palette[kSkinPaletteSize];

    // The vectors zero-fill both buffers here, so their memory has been written once before any
    // timing starts.
    explicit SkinBenchData(int bones)
        : source(size_t(kSkinVertexCount) * kSkinStride), destination(size_t(kSkinVertexCount) * kSkinStride)
    {
        FillTestVertices(source.data(), kSkinVertexCount, kSkinStride);
        MakeTestInfluences(bones, kSkinVertexCount, kSkinPaletteSize, influences);
        MakeTestPalette(palette, kSkinPaletteSize);
    }
    // 12 and 24 are the byte offsets of the normal and the tangent: the position fills bytes 0 to
    // 11, the normal 12 to 23 and the tangent 24 to 39.
    SkinKernelArgs Args() { return {source.data(), destination.data(), kSkinStride, kSkinStride, 12, 24, kSkinVertexCount, influences.data(), palette}; }
};

void BM_SkinKernel(benchmark::State& state)
{
    const int bones = int(state.range(0));
    SkinBenchData data(bones);
    const SkinKernelArgs args = data.Args();
    // The kernel is looked up once, outside the timed loop, so only the skinning itself is
    // measured. The two true flags must match those passed to SkinVerticesReference, or the two
    // benchmarks would do different work.
    const SkinKernel kernel = GetSkinKernel(bones, true, true);
    for (auto _ : state)
    {
        kernel(args);
        // Exposing the pointer and clobbering memory makes the compiler treat the written vertices
        // as observed; otherwise it could drop stores that nothing reads.
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    // Counting vertices as items makes the reported items per second read as vertices per second.
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertexCount);
}

// Uses the same data, arguments and item count as BM_SkinKernel, so the two rates can be divided
// directly for the same bone count.
void BM_SkinScalarReference(benchmark::State& state)
{
    const int bones = int(state.range(0));
    SkinBenchData data(bones);
    const SkinKernelArgs args = data.Args();
    for (auto _ : state)
    {
        SkinVerticesReference(args, bones, true, true);
        benchmark::DoNotOptimize(data.destination.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kSkinVertexCount);
}

// One frame skins 1,000 x 2,000 = 2,000,000 vertices.
constexpr int kFrameRenderers = 1000;
constexpr uint32_t kFrameVertices = 2000;

// Builds the one mesh that all renderers of a frame benchmark share: a grid of 50 columns and 40
// rows, with four bones acting on every vertex.
Mesh* MakeFrameMesh(SceneObjects& objects)
{
    Mesh* mesh = objects.Make<Mesh>();
    std::vector<Vector3f> positions(kFrameVertices), normals(kFrameVertices, Vector3f(0, 1, 0));
    std::vector<Vector4f> tangents(kFrameVertices, Vector4f(1, 0, 0, 1));
    std::vector<BoneWeights4> weights(kFrameVertices);
    for (uint32_t v = 0; v < kFrameVertices; ++v)
    {
        // Vertex 123 lands at column 123 % 50 = 23 and row 123 / 50 = 2.
        positions[v] = Vector3f(float(v % 50), float(v / 50), 0);
        // The weights add up to 1 and the four indices are always distinct: vertex 6 uses bones 2,
        // 3, 0 and 1.
        weights[v] = BoneWeights4{{0.4f, 0.3f, 0.2f, 0.1f}, {int32_t(v % 4), int32_t((v + 1) % 4), int32_t((v + 2) % 4), int32_t((v + 3) % 4)}};
    }
    mesh->SetVertices(positions.data(), kFrameVertices);
    mesh->SetNormals(normals.data(), kFrameVertices);
    mesh->SetTangents(tangents.data(), kFrameVertices);
    // The work is counted in vertices, so three indices are enough to give the mesh a triangle.
    const uint32_t triangle[3] = {0, 1, 2};
    mesh->SetIndices(triangle, 3, 0, kPrimitiveTriangles, true, 0);
    // There is one bind pose for each bone index 0 to 3 used by the weights. Being identity, they
    // leave the bone matrices unchanged.
    Matrix4x4f poses[4];
    for (Matrix4x4f& pose : poses)
        pose.SetIdentity();
    mesh->SetBindposes(poses, 4);
    mesh->SetBoneWeights(weights.data(), kFrameVertices);
    // Each hash covers a single character, "0" to "3", with the length given explicitly.
    // BM_SkinFrameAnimator computes the same four hashes for its skeleton, and the two sets must
    // stay equal for the names to match.
    for (int b = 0; b < 4; ++b)
        mesh->GetBoneNameHashesForWriting().push_back(ComputeCRC32(&"0123"[b], 1));
    return mesh;
}

// Times whole frames over renderers that are already in the scene and visible, then takes them out
// of the scene while the caller's objects still exist.
void RunSkinFrames(benchmark::State& state, const std::vector<SkinnedMeshRenderer*>& renderers)
{
    for (auto _ : state)
    {
        GetSkinnedMeshRendererManager()->SkinRenderers(kSkinPassRendering, nullptr);
        // The wait belongs to the timed frame: skinning may still be running on workers when
        // SkinRenderers returns, and without it that work would go uncounted and run into the next
        // iteration.
        for (SkinnedMeshRenderer* renderer : renderers)
            renderer->WaitForSkinning();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * kFrameRenderers * kFrameVertices);
    for (SkinnedMeshRenderer* renderer : renderers)
        renderer->RemovedFromScene();
}

void BM_SkinFrame(benchmark::State& state)
{
    const int workers = int(state.range(0));
    // Zero workers means that no queue is created, which gives the main-thread case.
    if (workers > 0)
        CreateJobQueue("Bench Skinning", "Bench Skinning Worker", workers);
    {
        // The inner block destroys the scene objects before DestroyJobQueue runs below.
        SceneObjects objects;
        // The manager is created by the first benchmark that needs it and reused by later runs.
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        Mesh* mesh = MakeFrameMesh(objects);
        GameObject* skeleton = objects.MakeGameObject("Skeleton");
        int32_t bones[4];
        for (int b = 0; b < 4; ++b)
        {
            GameObject* bone = objects.MakeGameObject("Bone", skeleton);
            // Each bone gets its own translation; bone 2 sits at (2, 0, 1).
            bone->GetTransform()->SetLocalPosition(Vector3f(float(b), 0, 1));
            bones[b] = bone->GetTransform()->GetInstanceID();
        }
        std::vector<SkinnedMeshRenderer*> renderers;
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            GameObject* owner = objects.MakeGameObject("Skinned");
            SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
            owner->AddComponentInternal(renderer);
            // Mesh and bones are set before the renderer joins the scene and becomes visible, so
            // the first timed frame finds it complete. All renderers refer to the same four bone
            // transforms.
            renderer->SetMesh(mesh);
            renderer->SetBones(bones, 4);
            renderer->AddedToScene();
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
        RunSkinFrames(state, renderers);
    }
    if (workers > 0)
        DestroyJobQueue();
}

void BM_SkinFrameAnimator(benchmark::State& state)
{
    const int workers = int(state.range(0));
    if (workers > 0)
        CreateJobQueue("Bench Skinning", "Bench Skinning Worker", workers);
    {
        // Locals are destroyed in reverse order, so the scene objects go first, then the
        // installation, and the module last.
        RecordingAnimationModule module;
        ScopedAnimationModule installed(module);
        SceneObjects objects;
        if (GetSkinnedMeshRendererManager() == nullptr)
            InitializeSkinnedMeshRendererManager();
        Mesh* mesh = MakeFrameMesh(objects);
        std::vector<SkinnedMeshRenderer*> renderers;
        for (int r = 0; r < kFrameRenderers; ++r)
        {
            GameObject* character = objects.MakeGameObject("Character");
            FakeAnimator* animator = objects.Make<FakeAnimator>();
            character->AddComponentInternal(animator);
            // Entry 0 is the hash of "Skinned", the name of the child object that holds the
            // renderer; the four bones follow as entries 1 to 4, which is why the pose has five
            // elements.
            animator->skeletonHashes = {ComputeCRC32("Skinned", 7)};
            animator->skeletonPose.resize(5);
            animator->skeletonPose[0].SetIdentity();
            for (int b = 0; b < 4; ++b)
            {
                animator->skeletonHashes.push_back(ComputeCRC32(&"0123"[b], 1));
                // The pose index is shifted by one for the root entry: bone 3 goes to element 4
                // with translation (3, 0, 1), the same position that BM_SkinFrame gives its bone
                // transform.
                animator->skeletonPose[size_t(1 + b)].SetTranslate(Vector3f(float(b), 0, 1));
            }
            // The renderer sits below the object with the animator and gets no SetBones call,
            // unlike in BM_SkinFrame.
            GameObject* owner = objects.MakeGameObject("Skinned", character);
            SkinnedMeshRenderer* renderer = objects.Make<SkinnedMeshRenderer>();
            owner->AddComponentInternal(renderer);
            renderer->SetMesh(mesh);
            renderer->AddedToScene();
            renderer->BecameVisible();
            renderers.push_back(renderer);
        }
        RunSkinFrames(state, renderers);
    }
    if (workers > 0)
        DestroyJobQueue();
}
}

// Wall time is used because the main thread's CPU time would leave out what the workers do.
BENCHMARK(BM_SkinFrame)->Arg(0)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinFrameAnimator)->Arg(0)->Arg(4)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SkinKernel)->Arg(1)->Arg(2)->Arg(4);
BENCHMARK(BM_SkinScalarReference)->Arg(1)->Arg(2)->Arg(4);
