// The light probe groups' global list: newest first, once per group however often it is added,
// and a group that leaves (or was never in it) leaves the others linked in order; beside it the
// occlusion portals' list and the culling-group registry.
#include "Runtime/Graphics/Lighting/LightProbeGroup.h"

#include "Runtime/Camera/Culling/CullingGroup.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <iterator>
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

// The scene's three registries side by side: light probe groups, occlusion portals and culling
// groups each join their list while active and leave it when they stop, without disturbing the
// others; a portal's stored form keeps its gate and box, and with no occlusion module its
// deactivation changes no gate.
TEST(SceneRegistries, GroupsPortalsAndCullingGroupsJoinAndLeaveTheirLists)
{
    SceneObjects objects;
    LightProbeGroup probeGroup(kMemBaseObject);
    GameObject* portalObject = objects.MakeGameObject("Portal", nullptr, false);
    OcclusionPortal* portal = objects.Make<OcclusionPortal>();
    portalObject->AddComponentInternal(portal);
    CullingGroupRegistry::Destroy();
    CullingGroupRegistry::Create();
    CullingGroup cullingGroup(1);
    cullingGroup.SetEnabled(false);

    struct Case
    {
        const char* what;
        std::function<void()> join, leave;
        std::function<bool()> listed;
    };
    const Case cases[] = {
        {"light probe group", [&] { probeGroup.AddToManager(); }, [&] { probeGroup.RemoveFromManager(); }, [&] { return probeGroup.GetLink().IsLinked(); }},
        {"occlusion portal", [&] { portalObject->Activate(); }, [&] { portal->Deactivate(0); }, [&] { return portal->IsInPortalList(); }},
        {"culling group", [&] { cullingGroup.SetEnabled(true); }, [&] { cullingGroup.SetEnabled(false); },
            [&] { return cullingGroup.GetListIndex() != -1; }},
    };
    for (const Case& c : cases)
        EXPECT_FALSE(c.listed()) << c.what << " starts out of its list";
    for (const Case& c : cases)
        c.join();
    for (const Case& c : cases)
        EXPECT_TRUE(c.listed()) << c.what << " joined";
    for (size_t leaving = 0; leaving < std::size(cases); ++leaving)
    {
        SCOPED_TRACE(cases[leaving].what);
        cases[leaving].leave();
        for (size_t i = 0; i < std::size(cases); ++i)
            EXPECT_EQ(i > leaving, cases[i].listed()) << cases[i].what;
    }
    EXPECT_EQ(0u, GetCullingGroupRegistry().GetCount());

    // The gate and the box round-trip; leaving without an occlusion module keeps the gate shut.
    portal->SetOpen(false);
    portal->SetCenter(Vector3f(1, 2, 3));
    portal->SetSize(Vector3f(4, 5, 6));
    portal->SetPortalIndex(2);
    portal->Deactivate(0);
    EXPECT_FALSE(portal->GetOpen());
    EXPECT_EQ(2, portal->GetPortalIndex());
    OcclusionPortal read(kMemBaseObject);
    read.SetOpen(true);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*portal);
    EXPECT_EQ(bytes.size(), ReadWithStreamTransfer(read, bytes));
    EXPECT_FALSE(read.GetOpen());
    EXPECT_EQ(Vector3f(1, 2, 3), read.GetCenter());
    EXPECT_EQ(Vector3f(4, 5, 6), read.GetSize());
    EXPECT_EQ(-1, read.GetPortalIndex()) << "the index into the baked data is not stored";
    cullingGroup.Dispose();
}
