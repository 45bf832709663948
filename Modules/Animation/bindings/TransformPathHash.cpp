// Path hashes and the avatar root search.
#include "Modules/Animation/bindings/TransformPathHash.h"

#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Utilities/CRC32.h"

#include <cstring>

namespace
{
// Hashes transform paths by carrying a CRC-32 register from parent to child, so each step costs
// only the child's own name, and scores transforms against a skeleton with those hashes.
// FindAvatarRoot lists the candidates in pre-order, then scores each one either by walking
// skeleton and transforms down together (FindChildByPathHash, CountSkeletonMatches) or by the bare
// names of its direct children (CountChildNameMatches). Registers travel between these functions
// uninverted, and PathHashOfRegister makes the comparable hash. A transform without a game object
// takes part under an empty name.
const char* NameOf(const Transform& transform)
{
    const GameObject* gameObject = transform.GetGameObjectPtr();
    return gameObject != nullptr ? gameObject->GetName() : "";
}

// A parent goes in before its children, so the descendants of entry i all lie after i. The early
// stop in FindAvatarRoot depends on this order.
void CollectPreOrder(Transform& transform, dynamic_array<Transform*>& out)
{
    out.push_back(&transform);
    for (Transform* child : transform.GetChildren())
        if (child != nullptr)
            CollectPreOrder(*child, out);
}
}

uint32_t AppendPathHash(uint32_t pathRegister, const char* name)
{
    // The initial register doubles as the mark for "no name yet": "Hips" is hashed bare, and
    // "Spine" after it adds "/Spine".
    if (pathRegister != kPathHashInitialRegister)
        pathRegister = CRC32Update(pathRegister, "/", 1);
    return CRC32Update(pathRegister, name, std::strlen(name));
}

uint32_t ComputeTransformPathHash(const Transform& root, const Transform& transform)
{
    dynamic_array<const Transform*> chain(kMemTempAlloc);
    for (const Transform* t = &transform; t != nullptr && t != &root; t = t->GetParent())
        chain.push_back(t);
    // An empty chain means transform is root itself. If the topmost entry's parent is not root,
    // the walk ran off the top of another hierarchy.
    if (chain.empty() || chain.back()->GetParent() != &root)
        return 0;
    uint32_t reg = kPathHashInitialRegister;
    // The chain runs from the leaf up, so it is read backwards: [Spine, Hips] is hashed as Hips,
    // then Spine.
    for (size_t i = chain.size(); i > 0; --i)
        reg = AppendPathHash(reg, NameOf(*chain[i - 1]));
    return PathHashOfRegister(reg);
}

Transform* FindChildByPathHash(Transform& transform, uint32_t parentRegister, uint32_t wantedHash, uint32_t& childRegister, int startIndex)
{
    const dynamic_array<Transform*>& children = transform.GetChildren();
    const int count = int(children.size());
    if (count == 0)
        return nullptr;
    // The start is only a hint, so one outside the list falls back to 0. With 3 children and a
    // start of 2, the visiting order is 2, 0, 1.
    const int start = startIndex >= 0 && startIndex < count ? startIndex : 0;
    for (int n = 0; n < count; ++n)
    {
        Transform* child = children[size_t((start + n) % count)];
        if (child == nullptr)
            continue;
        const uint32_t reg = AppendPathHash(parentRegister, NameOf(*child));
        if (PathHashOfRegister(reg) == wantedHash)
        {
            // Written only on a match. The caller needs the uninverted register to go on hashing
            // below this child.
            childRegister = reg;
            return child;
        }
    }
    return nullptr;
}

int CountSkeletonMatches(Transform& transform, const Skeleton& skeleton, int nodeIndex, uint32_t pathRegister)
{
    int count = 0;
    int matched = 0;
    // Starting at nodeIndex relies on nodes being stored after their parent; a child stored
    // earlier would not be counted.
    for (uint32_t d = uint32_t(nodeIndex); d < skeleton.m_Count; ++d)
    {
        if (skeleton.m_Node[d].m_ParentId != nodeIndex)
            continue;
        uint32_t childRegister = 0;
        // The number of matches so far is the start hint, so siblings in the same order as the
        // skeleton's nodes are found at the first try.
        if (Transform* child = FindChildByPathHash(transform, pathRegister, skeleton.m_ID[d], childRegister, matched))
        {
            // Only a matched node is descended into; below an unmatched one nothing is scored.
            count += 1 + CountSkeletonMatches(*child, skeleton, int(d), childRegister);
            ++matched;
        }
    }
    return count;
}

// Compares bare name hashes, not path hashes. The hashes array must hold m_Count entries, and a
// value that occurs twice in it counts twice.
int CountChildNameMatches(Transform& transform, const Skeleton& skeleton, const uint32_t* hashes)
{
    int count = 0;
    for (Transform* child : transform.GetChildren())
    {
        if (child == nullptr)
            continue;
        const char* name = NameOf(*child);
        const uint32_t hash = ComputeCRC32(name, std::strlen(name));
        for (uint32_t i = 0; i < skeleton.m_Count; ++i)
            if (hashes[i] == hash)
                ++count;
    }
    return count;
}

Transform* FindAvatarRoot(const Skeleton& skeleton, const uint32_t* hashes, Transform& root, bool hierarchy)
{
    dynamic_array<Transform*> transforms(kMemTempAlloc);
    transforms.reserve(size_t(skeleton.m_Count) * 2);
    CollectPreOrder(root, transforms);
    Transform* best = nullptr;
    int bestScore = 0;
    for (size_t i = 0; i < transforms.size(); ++i)
    {
        // As long as each match takes a different transform, a candidate cannot outscore the
        // number of entries left. With 5 transforms and a best of 3, the loop stops at i = 2.
        if (int(transforms.size() - i) <= bestScore)
            break;
        Transform& candidate = *transforms[i];
        int score = 0;
        if (hierarchy)
        {
            int matched = 0;
            for (uint32_t d = 0; d < skeleton.m_Count; ++d)
            {
                // Node 0 stands for the candidate itself, so matching begins with the nodes
                // directly under it and with a fresh register.
                if (skeleton.m_Node[d].m_ParentId != 0)
                    continue;
                uint32_t childRegister = 0;
                if (Transform* child = FindChildByPathHash(candidate, kPathHashInitialRegister, skeleton.m_ID[d], childRegister, matched))
                {
                    score += 1 + CountSkeletonMatches(*child, skeleton, int(d), childRegister);
                    ++matched;
                }
            }
        }
        else
            score = CountChildNameMatches(candidate, skeleton, hashes);
        if (score > bestScore)
        {
            bestScore = score;
            best = &candidate;
        }
    }
    return best;
}
