// Skin matrices of a skinned mesh whose bones are an optimised Animator's skeleton nodes: taken
// from the Animator's animated pose instead of bone transforms. Installed as the skin-pose
// function of the skinned renderers while the animation module is initialised; runs on the main
// thread and on job workers.
#pragma once

#include <atomic>
#include <cstdint>

class Animator;
class Matrix4x4f;
struct AnimatorPoseJob;
struct Quaternionf;

struct AnimatorSkinPoseCacheBlock;

// The Animator's root-relative skeleton pose, built by the first skin-matrix request that finds the
// pose changed and shared by every renderer of that Animator until it changes again (the whole
// local pose is compared, so no writer has to announce a change). Job threads read it at once; the
// block is made on first use. Copies start empty: it is a cache, never state.
class AnimatorSkinPoseCache
{
public:
    AnimatorSkinPoseCache() = default;
    ~AnimatorSkinPoseCache();
    AnimatorSkinPoseCache(const AnimatorSkinPoseCache&) {}
    AnimatorSkinPoseCache& operator=(const AnimatorSkinPoseCache& other);

    AnimatorSkinPoseCacheBlock* GetOrCreateBlock();
    // Rebuilds so far, for tests that the pose is built once per change.
    uint32_t GetBuildCountForTests() const;

private:
    std::atomic<AnimatorSkinPoseCacheBlock*> m_Block{nullptr};
};

inline constexpr const char* kNoAnimatedPoseMessage = "no animated pose. thread failure.";

// The Animator's skeleton pose in world space, one matrix per skeleton node (label TempJobAlloc):
// node 0 at the root's world transform that the frame read into the avatar memory (its local pose
// without one), the others composed down from it; and the world rotation of rootNode. Null without an animated pose (no
// avatar constant, output pose or skeleton, or rootNode outside it); free with
// ReleaseAnimatorGlobalSkeletonPose.
Matrix4x4f* GetAnimatorGlobalSkeletonPose(Animator& animator, int32_t rootNode, uint32_t& nodeCount, float rootRotation[4]);
void ReleaseAnimatorGlobalSkeletonPose(Matrix4x4f* pose);

// Writes job.boneCount matrices: the global pose of each bone's node (pose only), or the inverse of
// the root node's rigid transform times it, times the bone's bind pose when the job has mesh data.
// Without a pose: one error and identities. A request that owns its data releases its mesh data
// reference and frees itself.
void ComputeSkinMatricesFromAnimator(const AnimatorPoseJob& job);
