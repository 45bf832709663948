// AnimatorPoseJob: one request to the animation module's skin-pose function for a skinned renderer
// whose bones come from an animator's skeleton, and the job body that runs it.
#pragma once

#include "Runtime/Scene/TransformHierarchy.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstdint>

class Component;
class Matrix4x4f;
struct SharedMeshData;

struct AnimatorPoseJob
{
    // The Animator component whose skeleton pose is read.
    Component* animator;
    // The skeleton index of each bone, boneCount of them.
    const uint16_t* boneIndices;
    // The skeleton index of the renderer's own transform (its root bone).
    int32_t rootIndex;
    int32_t boneCount;
    // The mesh's shared data with one reference, for its bind poses; null for world matrices.
    SharedMeshData* meshData;
    // True: the bones' pose matrices; false: skin matrices (root inverse x bone x bind pose).
    bool worldMatricesOnly;
    // Passed through to the animator's pose query: the renderer's own transform.
    TransformHierarchyRef rendererTransform;
    // Set: the skin-pose function drops the mesh data reference and frees the request when done
    // (label TempJobAlloc); the scheduled jobs hand their request over this way.
    bool ownsData;
    // boneCount matrices, 16-byte aligned.
    Matrix4x4f* output;
};
#if KAVRI_I386_LAYOUT
static_assert(sizeof(AnimatorPoseJob) == 40, "the animation module reads the request as laid out");
static_assert(offsetof(AnimatorPoseJob, rootIndex) == 8 && offsetof(AnimatorPoseJob, boneCount) == 12 && offsetof(AnimatorPoseJob, meshData) == 16
        && offsetof(AnimatorPoseJob, worldMatricesOnly) == 20 && offsetof(AnimatorPoseJob, rendererTransform) == 24 && offsetof(AnimatorPoseJob, ownsData) == 32
        && offsetof(AnimatorPoseJob, output) == 36,
    "the request's fields in the order the animation module reads them");
#endif

inline constexpr const char* kSkinMatricesMisalignedMessage = "Skin matrices must be 16-byte aligned";

// An output that is not 16-byte aligned is reported and stored all the same.
void SetAnimatorPoseJobOutput(AnimatorPoseJob& job, Matrix4x4f* output);
// The module's skin-pose function on the request; false when none is installed.
bool RunAnimatorPose(const AnimatorPoseJob& job);
// A zeroed request (label TempJobAlloc, alignment 16), or null.
AnimatorPoseJob* AllocateAnimatorPoseJob();
// Drops the mesh data reference and frees the request; null does nothing.
void DestroyAnimatorPoseJob(AnimatorPoseJob* job);
// Job body: the request is handed to the skin-pose function, which frees it; without one it is
// destroyed here.
void AnimatorPoseJobFunction(void* job);
