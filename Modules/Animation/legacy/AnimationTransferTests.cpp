// The Animation component's stored form: the binary layout, renamed and older fields, culling
// values of older data, the defaults of a new component.
#include "Modules/Animation/legacy/Animation.h"
#include "Modules/Animation/runtime/AnimationTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

using namespace AnimationTransferTest;

namespace
{
int32_t ReadInt(const Bytes& bytes, size_t at)
{
    int32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

TEST(AnimationStoredForm, ANewComponentHasTheDefaults)
{
    Animation animation(kMemAnimation);
    EXPECT_TRUE(animation.GetPlayAutomatically());
    EXPECT_FALSE(animation.GetAnimatePhysics());
    EXPECT_EQ(kWrapDefault, animation.GetWrapMode());
    EXPECT_EQ(kAlwaysAnimate, animation.GetCullingType());
    EXPECT_EQ(0, animation.GetClipCount());
    EXPECT_TRUE(animation.GetStates().empty());
}

TEST(AnimationStoredForm, TwoClipsAreLaidOutAfterTheDefaultClip)
{
    Animation animation(kMemAnimation);
    dynamic_array<PPtr<AnimationClip>> clips(kMemTempAlloc);
    clips.resize_initialized(2);
    animation.SetAnimations(clips);
    animation.SetWrapMode(kWrapLoop);
    animation.SetAnimatePhysics(true);
    animation.SetCullingType(kBasedOnRenderers);
    const Bytes bytes = WriteStream(animation, nullptr);
    // Behaviour: game object 12 bytes, enabled byte padded to 4; default clip 12; count; 2 x 12.
    const size_t clipsAt = 12 + 4 + 12;
    ASSERT_EQ(clipsAt + 4 + 24 + 4 + 4 + 4, bytes.size());
    EXPECT_EQ(2, ReadInt(bytes, clipsAt));
    EXPECT_EQ(kWrapLoop, ReadInt(bytes, clipsAt + 28));
    EXPECT_EQ(1, bytes[clipsAt + 32]) << "play automatically";
    EXPECT_EQ(1, bytes[clipsAt + 33]) << "animate physics";
    EXPECT_EQ(0, bytes[clipsAt + 34]);
    EXPECT_EQ(0, bytes[clipsAt + 35]);
    EXPECT_EQ(kBasedOnRenderers, ReadInt(bytes, clipsAt + 36));
}

TEST(AnimationStoredForm, OlderCullingValuesReadAsRenderersAndUnknownOnesStay)
{
    const struct
    {
        int32_t stored;
        int32_t read;
    } cases[] = {{0, 0}, {1, 1}, {2, 1}, {3, 1}, {5, 5}};
    for (const auto& c : cases)
    {
        Animation written(kMemAnimation);
        Bytes bytes = WriteStream(written, nullptr);
        std::memcpy(bytes.data() + bytes.size() - 4, &c.stored, 4);
        Animation read(kMemAnimation);
        ReadStream(read, bytes, nullptr);
        EXPECT_EQ(c.read, read.GetCullingType()) << c.stored;

        TypeTree tree(kMemTypeTree);
        BuildTree(written, tree, "Animation");
        Animation viaTree(kMemAnimation);
        ReadTypeTree(viaTree, tree, bytes, nullptr, 0);
        EXPECT_EQ(c.read, viaTree.GetCullingType()) << c.stored << " through the type tree";
    }
}
}
