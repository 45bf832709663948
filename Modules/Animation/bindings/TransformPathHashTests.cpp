// Path hashes against zlib's CRC-32 and the avatar root search over real hierarchies.
#include "Modules/Animation/bindings/TransformPathHash.h"
#include "Modules/Animation/runtime/Skeleton.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/AnimationAllocator.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>

namespace
{
// Checks the incremental path hashes against zlib's crc32 of the whole joined text, then runs the
// avatar root search over a small hierarchy. That search is tried by hierarchy, with a skeleton
// that matches nothing, and by child names alone.
uint32_t Crc(const char* text)
{
    return uint32_t(crc32(0, reinterpret_cast<const Bytef*>(text), uInt(std::strlen(text))));
}

TEST(TransformPathHash, PathsHashAsTheirJoinedText)
{
    SceneObjects objects;
    GameObject* root = objects.MakeGameObject("Root");
    GameObject* hips = objects.MakeGameObject("Hips", root);
    GameObject* spine = objects.MakeGameObject("Spine", hips);
    EXPECT_EQ(Crc("Hips/Spine"), ComputeTransformPathHash(*root->GetTransform(), *spine->GetTransform()));
    EXPECT_EQ(Crc("Hips"), ComputeTransformPathHash(*root->GetTransform(), *hips->GetTransform()));
    EXPECT_EQ(0u, ComputeTransformPathHash(*root->GetTransform(), *root->GetTransform()));
    EXPECT_EQ(Crc("Hips/Spine"), PathHashOfRegister(AppendPathHash(AppendPathHash(kPathHashInitialRegister, "Hips"), "Spine")));
}

TEST(TransformPathHash, TheAvatarRootIsTheTransformWhoseChildrenMatchTheSkeleton)
{
    SceneObjects objects;
    GameObject* top = objects.MakeGameObject("Top");
    GameObject* middle = objects.MakeGameObject("Model", top);
    GameObject* hips = objects.MakeGameObject("Hips", middle);
    objects.MakeGameObject("Spine", hips);
    objects.MakeGameObject("Other", top);

    MemLabelAllocatorAdapter allocator(kMemAnimation);
    Skeleton* skeleton = CreateSkeleton(3, 0, allocator);
    ASSERT_NE(nullptr, skeleton);
    // Node 0 is the root and has no parent; nodes 1 and 2 form the chain Hips, Spine below it.
    // Their IDs hash paths relative to the wanted root, so "Model" does not appear in them.
    skeleton->m_Node[0].m_ParentId = -1;
    skeleton->m_Node[1].m_ParentId = 0;
    skeleton->m_Node[2].m_ParentId = 1;
    skeleton->m_ID[0] = 0;
    skeleton->m_ID[1] = Crc("Hips");
    skeleton->m_ID[2] = Crc("Hips/Spine");
    // Model scores 2, for Hips and Hips/Spine. Top scores 0, since neither Model nor Other hashes
    // to "Hips". The hash array may be null because the hierarchy mode does not read it.
    EXPECT_EQ(middle->GetTransform(), FindAvatarRoot(*skeleton, nullptr, *top->GetTransform(), true));

    // Node 2 still holds the hash of a real path, but its parent node no longer matches, so it is
    // never tried and each score stays 0.
    skeleton->m_ID[1] = Crc("Nothing");
    EXPECT_EQ(nullptr, FindAvatarRoot(*skeleton, nullptr, *top->GetTransform(), true));

    // One entry for each of the three nodes. Only the child of Hips is called Spine, so Hips wins
    // with a score of 1.
    const uint32_t names[3] = {Crc("Spine"), Crc("x"), Crc("y")};
    EXPECT_EQ(hips->GetTransform(), FindAvatarRoot(*skeleton, names, *top->GetTransform(), false)) << "flattened: children by name";
    DestroySkeleton(skeleton, allocator);
}
}
