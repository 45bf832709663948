// The skinned mesh renderer's animator-driven bones: the mapping of the mesh's bone name hashes to
// the skeleton of the Animator above the renderer, the pose requests to the animation module and
// the pose jobs chained through the animator's pose-job fence.
#include "Runtime/Meshes/SkinnedMeshRenderer.h"

#include "Runtime/Jobs/JobBatch.h"
#include "Runtime/Jobs/JobQueue.h"
#include "Runtime/Jobs/JobScheduler.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/AnimatorPoseJob.h"
#include "Runtime/Meshes/SkinnedMeshRendererManager.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/Scene/FindObjects.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Scene/TransformPaths.h"
#include "Runtime/Utilities/CRC32.h"

namespace
{
// The animator's own clear event, and the destruction every object announces: either way the
// mapping must not outlive the animator.
void OnMappedAnimatorEvent(void* userData, Object*, int eventKind)
{
    if (eventKind == Object::kAnimatorClearEvent || eventKind == Object::kWillDestroyEvent)
        static_cast<SkinnedMeshRenderer*>(userData)->ClearAnimatorBoneMap();
}
}

void SkinnedMeshRenderer::BuildAnimatorBoneMap()
{
    ClearAnimatorBoneMap();
    Mesh* mesh = m_CachedMesh;
    GameObject* gameObject = GetGameObjectPtr();
    if (mesh == nullptr || gameObject == nullptr)
        return;
    const dynamic_array<uint32_t>& hashes = mesh->GetBoneNameHashes();
    if (mesh->GetSharedData().bindPoses.size() != hashes.size())
    {
        ErrorStringObject(kBonesDoNotMatchBindposeMessage, mesh->GetInstanceID());
        return;
    }
    Component* animator = FindComponentInSelfOrParents(gameObject, &kTypeRecordAnimator);
    IAnimationModule* animation = GetAnimationModule();
    if (animator == nullptr || animation == nullptr || animator->GetGameObjectPtr() == nullptr)
        return;
    WaitForJobFence(m_SkinJobFence);

    // The renderer's own transform in the skeleton: the root when the animator sits on it, else
    // the mesh's root bone or the path from the animator down to the renderer.
    uint16_t rootIndex = 0;
    if (animator->GetGameObjectPtr() != gameObject)
    {
        uint32_t rootHash = mesh->GetRootBoneNameHash();
        if (rootHash == 0)
        {
            const EngineString path = BuildTransformPath(gameObject->GetTransform(), animator->GetGameObjectPtr()->GetTransform());
            rootHash = CRC32Finish(CRC32Update(CRC32Init(), path.c_str(), path.size()));
        }
        if (rootHash == 0 || !animation->MapBonesToSkeleton(*animator, &rootHash, 1, &rootIndex))
            return;
    }
    m_AnimatorRootBoneIndex = rootIndex;
    m_AnimatorBoneIndices.resize_uninitialized(hashes.size());
    if (!animation->MapBonesToSkeleton(*animator, hashes.data(), uint32_t(hashes.size()), m_AnimatorBoneIndices.data()))
        m_AnimatorBoneIndices.clear_dealloc();
    // The animator is kept only while it can tell the renderer that it goes.
    animator->AddEventCallback(OnMappedAnimatorEvent, this);
    if (!animator->HasEventCallback(OnMappedAnimatorEvent, this))
    {
        m_AnimatorBoneIndices.clear_dealloc();
        return;
    }
    m_MappedAnimator = animator;
}

void SkinnedMeshRenderer::ReleaseAnimatorBoneMap()
{
    if (m_MappedAnimator == nullptr)
        return;
    m_MappedAnimator->RemoveEventCallback(OnMappedAnimatorEvent, this);
    // A pose job still reads the indices.
    WaitForJobFence(m_SkinJobFence);
    m_AnimatorBoneIndices.clear_dealloc();
    m_MappedAnimator = nullptr;
}

void SkinnedMeshRenderer::ClearAnimatorBoneMap()
{
    if (m_MappedAnimator == nullptr)
        return;
    ReleaseAnimatorBoneMap();
    // An animator binding holds the indices and the animator.
    if (SkinnedMeshRendererManager* manager = GetSkinnedMeshRendererManager())
        manager->InvalidateBinding(*this);
}

const dynamic_array<uint16_t>& SkinnedMeshRenderer::GetAnimatorBoneIndices()
{
    if (m_AnimatorBoneIndices.empty())
        BuildAnimatorBoneMap();
    return m_AnimatorBoneIndices;
}

Component* SkinnedMeshRenderer::GetMappedAnimator()
{
    if (m_MappedAnimator == nullptr)
        BuildAnimatorBoneMap();
    return m_MappedAnimator;
}

AnimatorPoseJob* SkinnedMeshRenderer::CreateAnimatorPoseJob(Matrix4x4f* out, int32_t count, bool withMeshData, bool worldMatricesOnly)
{
    if (m_AnimatorBoneIndices.empty())
        BuildAnimatorBoneMap();
    // The module reads count indices.
    if (!HasAnimatorBoneMap() || GetAnimatorSkinPoseFunction() == nullptr || count <= 0 || size_t(count) > m_AnimatorBoneIndices.size()
        || (withMeshData && m_CachedMesh == nullptr))
        return nullptr;
    AnimatorPoseJob* job = AllocateAnimatorPoseJob();
    if (job == nullptr)
        return nullptr;
    job->animator = m_MappedAnimator;
    job->boneIndices = m_AnimatorBoneIndices.data();
    job->rootIndex = m_AnimatorRootBoneIndex;
    job->boneCount = count;
    job->meshData = withMeshData ? m_CachedMesh->RetainSharedData() : nullptr;
    job->worldMatricesOnly = worldMatricesOnly;
    Transform* own = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    job->rendererTransform = own != nullptr ? own->GetTransformHierarchyRef() : TransformHierarchyRef{nullptr, -1};
    job->ownsData = false;
    SetAnimatorPoseJobOutput(*job, out);
    return job;
}

void SkinnedMeshRenderer::ScheduleAnimatorPoseJob(AnimatorPoseJob* job, JobBatch* batch, JobFence& recordFence)
{
    IAnimationModule* animation = GetAnimationModule();
    JobFence* animatorFence = animation != nullptr && m_MappedAnimator != nullptr ? &animation->GetAnimatorJobFence(*m_MappedAnimator) : nullptr;
    const JobFence dependency = animatorFence != nullptr ? *animatorFence : JobFence();
    if (!HasJobQueue())
    {
        WaitForJobFenceNoClear(dependency);
        AnimatorPoseJobFunction(job);
        ClearJobFence(recordFence);
        return;
    }
    // Scheduling waits for this renderer's previous pose job first.
    if (batch != nullptr)
        batch->ScheduleJob(m_SkinJobFence, AnimatorPoseJobFunction, job, dependency);
    else
        ScheduleJob(m_SkinJobFence, AnimatorPoseJobFunction, job, dependency);
    if (animatorFence != nullptr)
        *animatorFence = m_SkinJobFence;
    recordFence = m_SkinJobFence;
}
