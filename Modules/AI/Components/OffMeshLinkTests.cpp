// OffMeshLink on a mesh from our tile writer: the 55-byte stored form and the old area name, one
// registration for links that never move, re-registration past the threshold, area 1, and the
// cost and activation pushes into the live connection.
#include "Modules/AI/Components/NavComponentsFuzzSupport.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Modules/AI/Manager/NavMeshManagerTestSupport.h"
#include "Modules/AI/NavMesh/NavMesh.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

using namespace NavMeshTest;

namespace
{
    // Runs the link component against a real manager and mesh, with scene objects as its two ends.
    // LinkWorld builds that setting, and AddLink wires a link up before activating it, so the
    // tests start from a registered connection. They then change the component or move an end, run
    // the manager's update where one is needed, and look the connection up again. The stored form
    // is tested apart from this, by writing, reading and upgrading bytes.
    struct LinkWorld
    {
        LinkWorld() { world.manager->AddNavMeshData(world.MakeGridData({{0, 0}})); }

        OffMeshLink* AddLink(const Vector3f& start, const Vector3f& end, bool autoUpdate)
        {
            startObject = objects.MakeGameObject("start");
            endObject = objects.MakeGameObject("end");
            startObject->GetTransform()->SetPosition(start);
            endObject->GetTransform()->SetPosition(end);
            // The holder starts inactive so that both ends and the update mode are set before the
            // link wakes; woken earlier, it would find no transforms and register nothing.
            GameObject* holder = objects.MakeGameObject("link", nullptr, false);
            OffMeshLink* link = objects.Make<OffMeshLink>();
            holder->AddComponentInternal(link);
            link->SetStartTransform(startObject->GetTransform());
            link->SetEndTransform(endObject->GetTransform());
            link->SetAutoUpdatePositions(autoUpdate);
            holder->Activate();
            return link;
        }
        // The lookup is repeated on each call, because a new registration changes the reference
        // and an earlier pointer may no longer describe the link.
        const NavMeshOffMeshLink* Connection(const OffMeshLink& link) { return world.manager->GetNavMesh()->GetOffMeshLink(link.GetConnectionRef()); }

        // Members are destroyed in reverse order, so the scene objects go while the manager they
        // registered with still exists.
        NavigationWorld world;
        SceneObjects objects;
        GameObject* startObject = nullptr;
        GameObject* endObject = nullptr;
    };
}

TEST(OffMeshLinkStoredForm, FiftyFiveBytesAndTheOldAreaName)
{
    NavigationWorld world;
    OffMeshLink* link = world.Make<OffMeshLink>();
    // The values set here differ from the constructor's defaults, so a field that is not written
    // or read shows up.
    link->SetArea(3);
    link->SetCostOverride(4.0f);
    link->SetBiDirectional(false);
    link->SetAutoUpdatePositions(true);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(*link);
    ASSERT_EQ(55u, bytes.size()) << "no trailing alignment after the three booleans";
    // After the behaviour's 16 bytes come the area at 16, the agent type at 20, the two references
    // at 24 and 36 (12 bytes each), the cost at 48 and the booleans at 52 to 54, which ends at 55.
    EXPECT_EQ(3u, ReadAt<uint32_t>(bytes, 16));
    EXPECT_EQ(4.0f, ReadAt<float>(bytes, 48));
    EXPECT_EQ(0, bytes[52]);
    // Activated was not touched, so this is its default of true.
    EXPECT_EQ(1, bytes[53]);
    EXPECT_EQ(1, bytes[54]);
    OffMeshLink* read = world.Make<OffMeshLink>();
    EXPECT_EQ(55u, ReadWithStreamTransfer(*read, bytes));
    EXPECT_EQ(3u, read->GetArea());
    EXPECT_FALSE(read->GetBiDirectional());

    NavComponentsFuzz::LinkVersion2 old;
    TypeTree tree(kMemTypeTree);
    const std::vector<uint8_t> oldBytes = WriteStoredLayout(old, "OffMeshLink", tree);
    OffMeshLink* upgraded = world.Make<OffMeshLink>();
    // The upgrade goes through the type tree read, the one transfer that asks for the stored
    // version and so can pick the old area name.
    ReadWithTypeTree(*upgraded, tree, oldBytes);
    EXPECT_EQ(5u, upgraded->GetArea()) << "version 2 keeps its area in m_NavMeshLayer";
    EXPECT_EQ(2.5f, upgraded->GetCostOverride());
    EXPECT_TRUE(upgraded->GetAutoUpdatePositions());
}

TEST(OffMeshLinkComponent, RegistersOnceAndAgainOnlyPastTheThreshold)
{
    LinkWorld w;
    OffMeshLink* link = w.AddLink(Vector3f(1, 0, 1), Vector3f(6, 0, 6), true);
    // Awoken active and enabled, it registered at once.
    const uint64_t first = link->GetConnectionRef();
    ASSERT_NE(0u, first);
    ASSERT_NE(nullptr, w.Connection(*link));
    EXPECT_EQ(link->GetInstanceID(), w.Connection(*link)->owner);
    // Taken before the link is disabled; the moves below are measured in this unit.
    const float threshold = link->GetUpdateThreshold();
    // Re-enabled, it waits for the next manager update.
    link->SetEnabled(false);
    EXPECT_EQ(0.5f, w.world.Make<OffMeshLink>()->GetUpdateThreshold()) << "before any registration";
    link->SetEnabled(true);
    EXPECT_TRUE(link->GetNeedsUpdate());
    // The manager's update reaches UpdateIfNeeded, which sees the flag raised by enabling and
    // registers.
    w.world.manager->UpdateOffMeshLinkComponents();
    EXPECT_FALSE(link->GetNeedsUpdate());
    const uint64_t reenabled = link->GetConnectionRef();
    ASSERT_NE(0u, reenabled);
    EXPECT_LE(threshold, 0.5f) << "the smaller of the agent type's climb and radius";

    w.world.manager->UpdateOffMeshLinkComponents();
    EXPECT_EQ(reenabled, link->GetConnectionRef()) << "a link that does not move is not registered again";

    // Exactly the threshold does not re-register; a little more does, once.
    const Vector3f cachedStart = w.startObject->GetTransform()->GetPosition();
    // The comparison lets equality pass. With a threshold of 0.5 the start goes from x 1 to 1.5,
    // and 0.25 <= 0.25 keeps the connection.
    w.startObject->GetTransform()->SetPosition(cachedStart + Vector3f(threshold, 0, 0));
    w.world.manager->UpdateOffMeshLinkComponents();
    EXPECT_EQ(reenabled, link->GetConnectionRef());
    // The distance counts from the registered end, not from the last step: with 0.5 the start is
    // now at 1.75, and 0.5625 > 0.25 registers again.
    w.startObject->GetTransform()->SetPosition(cachedStart + Vector3f(threshold * 1.5f, 0, 0));
    w.world.manager->UpdateOffMeshLinkComponents();
    const uint64_t second = link->GetConnectionRef();
    EXPECT_NE(reenabled, second);
    // The registration cached the new ends, so the same position no longer counts as moved.
    w.world.manager->UpdateOffMeshLinkComponents();
    EXPECT_EQ(second, link->GetConnectionRef());

    // Area 1 removes the connection and registers none; area 0 registers again.
    link->SetArea(1);
    EXPECT_EQ(0u, link->GetConnectionRef());
    link->SetArea(0);
    EXPECT_NE(0u, link->GetConnectionRef());
    EXPECT_FALSE(link->GetOccupied()) << "no agent crosses it";

    // Disabling removes the connection and leaves the registry.
    link->SetEnabled(false);
    EXPECT_EQ(0u, link->GetConnectionRef());
    EXPECT_EQ(-1, link->GetManagerHandle());
}

TEST(OffMeshLinkComponent, CostAndActivationReachTheLiveConnection)
{
    LinkWorld w;
    OffMeshLink* link = w.AddLink(Vector3f(1, 0, 1), Vector3f(6, 0, 6), false);
    // Enabling raised the update flag, so this call registers even with automatic updates off.
    w.world.manager->UpdateOffMeshLinkComponents();
    ASSERT_NE(nullptr, w.Connection(*link));
    link->SetCostOverride(3.0f);
    EXPECT_EQ(3.0f, w.Connection(*link)->costModifier);
    link->SetCostOverride(-5.0f);
    // Only the sign is checked, since the exact negative number carries no meaning.
    EXPECT_LT(w.Connection(*link)->costModifier, 0.0f) << "any negative cost means the area's cost";
    link->SetActivated(false);
    EXPECT_EQ(0u, w.Connection(*link)->flags) << "a deactivated link has no area flags";
    link->SetActivated(true);
    EXPECT_NE(0u, w.Connection(*link)->flags);

    // Bidirectional changes nothing until the next registration.
    const uint8_t direction = w.Connection(*link)->direction;
    link->SetBiDirectional(false);
    EXPECT_EQ(direction, w.Connection(*link)->direction);
    // The explicit update removes the connection and adds it with the new direction.
    link->UpdatePositions();
    EXPECT_EQ(0, w.Connection(*link)->direction & kLinkDirectionBidirectional);

    // A new transform with automatic updates off waits for an explicit update.
    GameObject* other = w.objects.MakeGameObject("other");
    other->GetTransform()->SetPosition(Vector3f(7, 0, 2));
    // SetEndTransform copies the automatic update setting into the flag, which is false for this
    // link.
    link->SetEndTransform(other->GetTransform());
    EXPECT_FALSE(link->GetNeedsUpdate());
}
