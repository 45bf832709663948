// The light probe groups' global list: newest first, once per group however often it is added,
// and a group that leaves (or was never in it) leaves the others linked in order.
#include "Runtime/Graphics/Lighting/LightProbeGroup.h"

#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
std::vector<const LightProbeGroup*> Listed()
{
    std::vector<const LightProbeGroup*> groups;
    const LightProbeGroupLink& head = GetLightProbeGroupList();
    for (const LightProbeGroupLink* link = head.next; link != &head; link = link->next)
        groups.push_back(link->owner);
    return groups;
}
}

TEST(LightProbeGroup, TheListHoldsEachGroupOnceNewestFirst)
{
    LightProbeGroup a(kMemBaseObject), b(kMemBaseObject), c(kMemBaseObject);
    EXPECT_TRUE(Listed().empty());
    a.RemoveFromManager();
    EXPECT_TRUE(Listed().empty()) << "a group never added changes nothing";
    a.AddToManager();
    b.AddToManager();
    c.AddToManager();
    EXPECT_EQ((std::vector<const LightProbeGroup*>{&c, &b, &a}), Listed());
    a.AddToManager();
    EXPECT_EQ((std::vector<const LightProbeGroup*>{&a, &c, &b}), Listed()) << "added again: once, at the front";
    c.RemoveFromManager();
    EXPECT_FALSE(c.GetLink().IsLinked());
    EXPECT_EQ((std::vector<const LightProbeGroup*>{&a, &b}), Listed());
    {
        LightProbeGroup d(kMemBaseObject);
        d.AddToManager();
    }
    EXPECT_EQ((std::vector<const LightProbeGroup*>{&a, &b}), Listed()) << "a destroyed group leaves the list";
    a.RemoveFromManager();
    b.RemoveFromManager();
    EXPECT_TRUE(Listed().empty());
}

// Only the behaviour's fields are stored.
TEST(LightProbeGroup, TheStoredFormIsTheBehavioursOnly)
{
    LightProbeGroup stored(kMemBaseObject);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(stored);
    LightProbeGroup read(kMemBaseObject);
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(read, bytes));
    EXPECT_EQ(16u, bytes.size()) << "the game object reference and m_Enabled, aligned: nothing of its own";
}
