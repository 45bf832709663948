// Transform path hashes (the CRC-32 of the '/'-joined game-object names below a root; the root
// itself is 0) carried from parent to child without building path texts, and the search for the
// transform under a game object that best serves as a skeleton's root.
#pragma once

#include <cstdint>

class Transform;
struct Skeleton;

inline constexpr uint32_t kPathHashInitialRegister = 0xFFFFFFFFu;

// Continues a register with '/' (left out while the register is still the initial one) and name.
uint32_t AppendPathHash(uint32_t pathRegister, const char* name);
inline uint32_t PathHashOfRegister(uint32_t pathRegister) { return ~pathRegister; }
// The hash of the transform's path below root; 0 for root itself, and for a transform outside it.
uint32_t ComputeTransformPathHash(const Transform& root, const Transform& transform);

// The first child (from startIndex on, wrapping round once) whose path hash is wanted.
Transform* FindChildByPathHash(Transform& transform, uint32_t parentRegister, uint32_t wantedHash, uint32_t& childRegister, int startIndex);
int CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int nodeIndex, uint32_t pathRegister);
int CountChildNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* hashes);
// Null when no transform matched anything; the first best one in pre-order otherwise.
Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* hashes, Transform& root, bool hierarchy);
