// Test and benchmark helpers of skinning: a plain scalar skinning reference, pages whose end is
// followed by an inaccessible page, small deterministic palettes and influences, a cloth module
// that records what skinned renderers hand it, and an animation module with animators whose
// skeleton poses are plain matrices.
#pragma once

#include "Runtime/Jobs/JobFence.h"
#include "Runtime/Math/Matrix4x4.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/SkinKernels.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/Component.h"

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#include <mutex>
#include <thread>
#include <vector>

// One vertex at a time in plain scalar floats; writes only the skinned floats.
inline void SkinVerticesReference(const SkinKernelArgs& args, int bones, bool normals, bool tangents)
{
    for (int32_t v = 0; v < args.vertexCount; ++v)
    {
        float m[16] = {};
        auto add = [&](int32_t bone, float weight) {
            for (int i = 0; i < 16; ++i)
                m[i] += weight * args.palette[bone].m_Data[i];
        };
        if (bones == 1)
            add(static_cast<const int32_t*>(args.influences)[v], 1.0f);
        else if (bones == 2)
        {
            const BoneWeights2& r = static_cast<const BoneWeights2*>(args.influences)[v];
            add(r.boneIndex[0], r.weight[0]);
            add(r.boneIndex[1], r.weight[1]);
        }
        else
        {
            const BoneWeights4& r = static_cast<const BoneWeights4*>(args.influences)[v];
            for (int i = 0; i < 4; ++i)
                add(r.boneIndex[i], r.weight[i]);
        }
        const uint8_t* in = args.source + size_t(v) * args.sourceStride;
        uint8_t* out = args.destination + size_t(v) * args.destinationStride;
        auto transform = [&](int32_t offset, bool translate) {
            float s[3];
            std::memcpy(s, in + offset, sizeof(s));
            float r[3];
            for (int row = 0; row < 3; ++row)
                r[row] = m[row] * s[0] + m[row + 4] * s[1] + m[row + 8] * s[2] + (translate ? m[row + 12] : 0.0f);
            std::memcpy(out + offset, r, sizeof(r));
        };
        transform(0, true);
        if (normals)
            transform(args.normalOffset, false);
        if (normals && tangents)
        {
            transform(args.tangentOffset, false);
            std::memcpy(out + args.tangentOffset + 12, in + args.tangentOffset + 12, 4);
        }
    }
}

// size bytes whose last byte is the last accessible one: an inaccessible page follows.
class GuardedBytes
{
public:
    explicit GuardedBytes(size_t size)
    {
        const size_t page = size_t(sysconf(_SC_PAGESIZE));
        m_MappedSize = ((size + page - 1) / page + 1) * page;
        void* base = mmap(nullptr, m_MappedSize, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        m_Base = base == MAP_FAILED ? nullptr : static_cast<uint8_t*>(base);
        if (m_Base != nullptr)
            mprotect(m_Base + m_MappedSize - page, page, PROT_NONE);
        m_Data = m_Base == nullptr ? nullptr : m_Base + m_MappedSize - page - size;
    }
    ~GuardedBytes()
    {
        if (m_Base != nullptr)
            munmap(m_Base, m_MappedSize);
    }
    GuardedBytes(const GuardedBytes&) = delete;
    GuardedBytes& operator=(const GuardedBytes&) = delete;

    uint8_t* data() const { return m_Data; }

private:
    uint8_t* m_Base;
    uint8_t* m_Data;
    size_t m_MappedSize;
};

// A palette of rotations, scales and translations that differ per bone.
inline void MakeTestPalette(Matrix4x4f* palette, int count)
{
    for (int b = 0; b < count; ++b)
    {
        const float a = 0.3f + 0.7f * float(b);
        Matrix4x4f& m = palette[b];
        m.SetIdentity();
        m.Get(0, 0) = std::cos(a) * (1.0f + 0.1f * float(b));
        m.Get(0, 1) = -std::sin(a);
        m.Get(1, 0) = std::sin(a);
        m.Get(1, 1) = std::cos(a);
        m.Get(2, 2) = 0.8f + 0.05f * float(b);
        m.Get(0, 2) = 0.1f * float(b);
        m.Get(0, 3) = 1.0f + float(b);
        m.Get(1, 3) = -0.5f * float(b);
        m.Get(2, 3) = 0.25f;
    }
}

inline void MakeTestInfluences(int bones, int32_t vertexCount, int boneCount, std::vector<uint8_t>& out)
{
    const size_t recordSize = bones == 1 ? sizeof(int32_t) : bones == 2 ? sizeof(BoneWeights2) : sizeof(BoneWeights4);
    out.assign(recordSize * size_t(vertexCount), 0);
    for (int32_t v = 0; v < vertexCount; ++v)
    {
        uint8_t* record = out.data() + recordSize * size_t(v);
        if (bones == 1)
        {
            const int32_t index = v % boneCount;
            std::memcpy(record, &index, sizeof(index));
        }
        else if (bones == 2)
        {
            const BoneWeights2 r{{0.25f, 0.75f}, {v % boneCount, (v + 1) % boneCount}};
            std::memcpy(record, &r, sizeof(r));
        }
        else
        {
            const BoneWeights4 r{{0.4f, 0.3f, 0.2f, 0.1f}, {v % boneCount, (v + 1) % boneCount, (v + 2) % boneCount, (v + 3) % boneCount}};
            std::memcpy(record, &r, sizeof(r));
        }
    }
}

// Vertex bytes with position, normal and tangent floats that differ per vertex.
inline void FillTestVertices(uint8_t* data, int32_t vertexCount, int32_t stride)
{
    for (int32_t v = 0; v < vertexCount; ++v)
        for (int32_t f = 0; f < stride / 4; ++f)
        {
            const float value = 0.5f * float((v * 7 + f * 3) % 11) - 2.0f + 0.01f * float(f);
            std::memcpy(data + size_t(v) * stride + 4 * f, &value, sizeof(value));
        }
}

// A cloth module that keeps what the renderers tell it and copies the positions it receives.
// A strip with normals and tangents, four influences per vertex over boneCount bones, and the
// given bind poses: what the animator-driven skinning tests deform.
inline void FillAnimatedTestMesh(Mesh& mesh, uint32_t vertexCount, int boneCount, const Matrix4x4f* bindPoses)
{
    std::vector<Vector3f> positions, normals;
    std::vector<Vector4f> tangents;
    std::vector<BoneWeights4> weights;
    for (uint32_t v = 0; v < vertexCount; ++v)
    {
        positions.push_back(Vector3f(0.5f * float(v), float(v % 3), 1.0f - 0.25f * float(v)));
        normals.push_back(Vector3f(0, 1, 0));
        tangents.push_back(Vector4f(1, 0, 0, v % 2 == 0 ? 1.0f : -1.0f));
        const int32_t b = int32_t(v % uint32_t(boneCount));
        weights.push_back(BoneWeights4{{0.4f, 0.3f, 0.2f, 0.1f}, {b, (b + 1) % boneCount, (b + 2) % boneCount, b}});
    }
    mesh.SetVertices(positions.data(), vertexCount);
    mesh.SetNormals(normals.data(), vertexCount);
    mesh.SetTangents(tangents.data(), vertexCount);
    std::vector<uint32_t> indices;
    for (uint32_t v = 0; v + 2 < vertexCount; ++v)
        indices.insert(indices.end(), {v, v + 1, v + 2});
    mesh.SetIndices(indices.data(), uint32_t(indices.size()), 0, kPrimitiveTriangles, true, 0);
    mesh.SetBindposes(bindPoses, uint32_t(boneCount));
    mesh.SetBoneWeights(weights.data(), vertexCount);
}

class RecordingClothModule : public ClothModuleInterface
{
public:
    struct Received
    {
        void* cloth;
        std::vector<Vector3f> positions;
        bool hasNormals;
        bool hasTangents;
        int stride;
        bool first;
    };
    void ReceiveSkinnedVertices(void* cloth, const void* positions, const void* normals, const void* tangents, int stride, bool first) override
    {
        Received entry{cloth, {}, normals != nullptr, tangents != nullptr, stride, first};
        for (int32_t v = 0; v < vertexCount; ++v)
        {
            Vector3f p;
            std::memcpy(&p, static_cast<const uint8_t*>(positions) + v * stride, sizeof(p));
            entry.positions.push_back(p);
        }
        received.push_back(entry);
    }
    void NotifyPrepare(void*, Object&) override { ++prepares; }
    void NotifyPrepared(void*) override { ++prepared; }
    void OnRendererDeactivated(void*) override { ++deactivations; }
    void GetWorldBounds(void*, float out[6]) override { std::copy(worldBounds, worldBounds + 6, out); }

    int32_t vertexCount = 0;
    std::vector<Received> received;
    int prepares = 0, prepared = 0, deactivations = 0;
    float worldBounds[6] = {0, 0, 0, 0, 0, 0};
};

// Installed for one test; gone again before the fixture's objects are destroyed.
struct ScopedClothModule
{
    explicit ScopedClothModule(ClothModuleInterface& module) { SetClothModule(&module); }
    ~ScopedClothModule() { SetClothModule(nullptr); }
};

// An animator as the skinning code sees one: a component of the Animator class whose skeleton is
// a list of bone name hashes with a world matrix each, and the fence of its pose jobs.
class FakeAnimator : public Component
{
public:
    explicit FakeAnimator(MemLabel label) : Component(label) {}
    const TypeRecord* GetType() const override { return &kTypeRecordAnimator; }

    // Skeleton index i: name hash and world matrix.
    std::vector<uint32_t> skeletonHashes;
    std::vector<Matrix4x4f> skeletonPose;
    JobFence poseFence;
    std::atomic<int> poseCalls{0};
};

// The skin-pose function's shared state: poses may be held inside the function (entered is set
// first, finished last), and the boneIndices they read are copied out after the hold.
struct FakePoseState
{
    std::atomic<bool> hold{false};
    std::atomic<bool> entered{false};
    std::atomic<bool> finished{false};
    std::atomic<int> calls{0};
    std::mutex mutex;
    std::vector<uint16_t> indicesReadAfterHold;

    static FakePoseState& Get()
    {
        static FakePoseState state;
        return state;
    }
    void Reset()
    {
        hold = false;
        entered = false;
        finished = false;
        calls = 0;
        std::lock_guard<std::mutex> lock(mutex);
        indicesReadAfterHold.clear();
    }
};

// World matrices straight from the skeleton; skin matrices relative to the renderer's own skeleton
// entry, with the bind poses of the request's mesh data.
inline void FakeAnimatorSkinPose(const AnimatorPoseJob& job)
{
    FakePoseState& state = FakePoseState::Get();
    state.entered.store(true);
    while (state.hold.load())
        std::this_thread::yield();
    FakeAnimator& animator = *static_cast<FakeAnimator*>(job.animator);
    {
        std::lock_guard<std::mutex> lock(state.mutex);
        if (state.indicesReadAfterHold.empty())
            state.indicesReadAfterHold.assign(job.boneIndices, job.boneIndices + job.boneCount);
    }
    Matrix4x4f rootInverse;
    Matrix4x4f::Invert(animator.skeletonPose[job.rootIndex], rootInverse);
    for (int32_t i = 0; i < job.boneCount; ++i)
    {
        const Matrix4x4f& world = animator.skeletonPose[job.boneIndices[i]];
        if (job.worldMatricesOnly)
        {
            job.output[i] = world;
            continue;
        }
        Matrix4x4f rootBone;
        MultiplyMatrices4x4Scalar(rootInverse, world, rootBone);
        MultiplyMatrices4x4Scalar(rootBone, job.meshData->bindPoses[size_t(i)], job.output[i]);
    }
    animator.poseCalls.fetch_add(1);
    state.calls.fetch_add(1);
    state.finished.store(true);
    if (job.ownsData)
        DestroyAnimatorPoseJob(const_cast<AnimatorPoseJob*>(&job));
}

// Skeleton indices by hash lookup; the calls are written down.
// One RegisterCustomBinding call as the module received it.
struct RecordedCustomBinding
{
    const TypeRecord* type;
    int customBindingType;
    IAnimationBinding* binding;
};

class RecordingAnimationModule : public IAnimationModule
{
public:
    void RegisterCustomBinding(const TypeRecord* type, int customBindingType, IAnimationBinding* binding) override
    {
        customBindings.push_back(RecordedCustomBinding{type, customBindingType, binding});
    }
    bool MapBonesToSkeleton(Component& animator, const uint32_t* hashes, uint32_t count, uint16_t* outIndices) override
    {
        const FakeAnimator& fake = static_cast<const FakeAnimator&>(animator);
        mappedHashes.push_back(std::vector<uint32_t>(hashes, hashes + count));
        for (uint32_t i = 0; i < count; ++i)
        {
            const auto found = std::find(fake.skeletonHashes.begin(), fake.skeletonHashes.end(), hashes[i]);
            if (found == fake.skeletonHashes.end())
                return false;
            outIndices[i] = uint16_t(found - fake.skeletonHashes.begin());
        }
        return true;
    }
    JobFence& GetAnimatorJobFence(Component& animator) override { return static_cast<FakeAnimator&>(animator).poseFence; }

    std::vector<std::vector<uint32_t>> mappedHashes;
    std::vector<RecordedCustomBinding> customBindings;
};

// The module and its skin-pose function (unless withPoseFunction is false) for one test.
struct ScopedAnimationModule
{
    explicit ScopedAnimationModule(IAnimationModule& module, bool withPoseFunction = true)
    {
        FakePoseState::Get().Reset();
        SetAnimationModule(&module);
        SetAnimatorSkinPoseFunction(withPoseFunction ? FakeAnimatorSkinPose : nullptr);
    }
    ~ScopedAnimationModule()
    {
        SetAnimatorSkinPoseFunction(nullptr);
        SetAnimationModule(nullptr);
        FakePoseState::Get().Reset();
    }
};
