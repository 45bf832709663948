// The animator pose request's output check, its run through the animation module's skin-pose
// function and its lifetime as a job.
#include "Runtime/Meshes/AnimatorPoseJob.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/SharedMeshDataRelease.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <new>

void SetAnimatorPoseJobOutput(AnimatorPoseJob& job, Matrix4x4f* output)
{
    // The low four bits are zero exactly for multiples of 16, so 0x1008 is reported and 0x1010 is
    // not.
    if ((reinterpret_cast<uintptr_t>(output) & 15u) != 0)
        ErrorString(kSkinMatricesMisalignedMessage);
    job.output = output;
}

bool RunAnimatorPose(const AnimatorPoseJob& job)
{
    const AnimatorSkinPoseFunction pose = GetAnimatorSkinPoseFunction();
    if (pose == nullptr || job.output == nullptr)
        return false;
    // When ownsData is set, the request may be freed by the time this call returns, so job must
    // not be read afterwards.
    pose(job);
    return true;
}

AnimatorPoseJob* AllocateAnimatorPoseJob()
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(AnimatorPoseJob), 16);
    if (memory == nullptr)
        return nullptr;
    // The empty parentheses zero the plain fields, so a request destroyed before it is filled in
    // has a null meshData.
    return new (memory) AnimatorPoseJob();
}

void DestroyAnimatorPoseJob(AnimatorPoseJob* job)
{
    if (job == nullptr)
        return;
    if (job->meshData != nullptr)
        ReleaseSharedMeshData(job->meshData);
    KAVRI_FREE(kMemTempJobAlloc, job);
}

void AnimatorPoseJobFunction(void* job)
{
    AnimatorPoseJob* request = static_cast<AnimatorPoseJob*>(job);
    // Set before the run, since the skin-pose function reads it to decide whether to free the
    // request.
    request->ownsData = true;
    if (!RunAnimatorPose(*request))
        DestroyAnimatorPoseJob(request);
}
