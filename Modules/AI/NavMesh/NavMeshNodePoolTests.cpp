// The search node pool and the open list.
#include "Modules/AI/NavMesh/NavMeshNodePool.h"

#include <gtest/gtest.h>

#include <vector>

// Pins down the exact hash values and checks the pool and the open list through their public
// calls. The pool tests force shared buckets and a full pool, then reuse slots after a clear. The
// queue test takes its nodes from a pool, sets their totals before pushing them, and follows the
// heap down to empty.
TEST(NavMeshNodePool, HashMixesAllSixtyFourBits)
{
    struct Case
    {
        NavMeshPolyRef ref;
        uint32_t hash;
    };
    const Case cases[] = {
        {0, 720020139u},
        {1, 357654460u},
        {0x0001000000100005ull, 3330573961u},
        {0xFFFF0FFFFFF10003ull, 1148455808u},
        {0x0003000000700009ull, 2433476847u},
    };
    for (const Case& c : cases)
        EXPECT_EQ(c.hash, HashNavMeshNodeRef(c.ref)) << std::hex << c.ref;
}

TEST(NavMeshNodePool, AFullPoolStillFindsItsNodes)
{
    NavMeshNodePool pool;
    // Four nodes in two buckets: at least one chain must hold two or more.
    ASSERT_TRUE(pool.Init(4, 2));
    for (NavMeshPolyRef ref = 1; ref <= 4; ++ref)
        ASSERT_NE(nullptr, pool.GetNode(ref));
    EXPECT_EQ(nullptr, pool.GetNode(5));
    for (NavMeshPolyRef ref = 1; ref <= 4; ++ref)
    {
        NavMeshNode* node = pool.FindNode(ref);
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(ref, node->id);
        EXPECT_EQ(node, pool.GetNode(ref)) << "found again, not handed out twice";
    }
    EXPECT_EQ(nullptr, pool.FindNode(5));
    EXPECT_EQ(4, pool.GetNodeCount());
}

// Clear does not wipe nodes, so this dirties each field and checks which ones GetNode resets.
TEST(NavMeshNodePool, ClearGivesFreshNodesOverOldPositions)
{
    NavMeshNodePool pool;
    ASSERT_TRUE(pool.Init(8, 4));
    NavMeshNode* node = pool.GetNode(77);
    node->pos = Vector3f(1, 2, 3);
    node->cost = 5;
    node->total = 6;
    node->parentAndFlags = kNodeClosed | 3;
    pool.Clear();
    EXPECT_EQ(nullptr, pool.FindNode(77));
    NavMeshNode* again = pool.GetNode(77);
    // The count is back at 0, so the first slot is handed out again at the same address.
    EXPECT_EQ(node, again);
    EXPECT_EQ(0.0f, again->cost);
    EXPECT_EQ(0.0f, again->total);
    EXPECT_TRUE(again->IsNew());
    EXPECT_EQ(0u, again->GetParent());
    EXPECT_EQ(Vector3f(1, 2, 3), again->pos) << "the caller sets the position on first sight";
}

TEST(NavMeshNodePool, LongChainsInOneBucket)
{
    // 64 references that all hash to bucket 5 of 32 (salt 1, tile 0, polygons as listed).
    std::vector<NavMeshPolyRef> refs;
    // Tries polygon numbers in turn and keeps those that land in the bucket, whose index is the
    // low five bits of the hash.
    for (NavMeshPolyRef i = 0; refs.size() < 64; ++i)
    {
        const NavMeshPolyRef ref = (NavMeshPolyRef(1) << 48) | i;
        if ((HashNavMeshNodeRef(ref) & 31) == 5)
            refs.push_back(ref);
    }
    NavMeshNodePool pool;
    ASSERT_TRUE(pool.Init(64, 32));
    for (NavMeshPolyRef ref : refs)
        ASSERT_NE(nullptr, pool.GetNode(ref));
    for (NavMeshPolyRef ref : refs)
        EXPECT_EQ(ref, pool.FindNode(ref)->id);
    // The pool is full and this reference is not in it, so there is neither a node to find nor one
    // to hand out.
    EXPECT_EQ(nullptr, pool.GetNode(refs[0] + 1000000));
}

TEST(NavMeshNodePool, ParentsAreIndicesAndFlagsShareTheirWord)
{
    NavMeshNodePool pool;
    ASSERT_TRUE(pool.Init(8, 4));
    NavMeshNode* a = pool.GetNode(1);
    NavMeshNode* b = pool.GetNode(2);
    b->SetFlags(kNodeOpen);
    // Setting the parent must keep the open bit, and setting flags below must keep the parent. The
    // first node has index 0, so it is encoded as 1 and 0 stays free for no parent.
    b->SetParent(pool.GetNodeIndex(a));
    EXPECT_EQ(1u, b->GetParent());
    EXPECT_EQ(a, pool.GetNodeAtIndex(b->GetParent()));
    EXPECT_TRUE(b->IsOpen());
    b->SetFlags(kNodeClosed);
    EXPECT_FALSE(b->IsOpen());
    EXPECT_TRUE(b->IsClosed());
    EXPECT_EQ(1u, b->GetParent());
    EXPECT_EQ(nullptr, pool.GetNodeAtIndex(0));
    EXPECT_EQ(0u, pool.GetNodeIndex(nullptr));

    NavMeshNodePool refused;
    EXPECT_FALSE(refused.Init(0, 4));
    EXPECT_FALSE(refused.Init(65536, 4)) << "indices are 16-bit with 0xFFFF as the end";
    EXPECT_FALSE(refused.Init(8, 3)) << "buckets come in powers of two";
    // The largest pool, with all nodes in one bucket; 1 passes as a power of two because 1 & 0 is
    // 0.
    EXPECT_TRUE(refused.Init(65535, 1));
}

TEST(NavMeshNodeQueue, PopsBySmallestTotalAndKeepsTiesInOrder)
{
    NavMeshNodePool pool;
    ASSERT_TRUE(pool.Init(16, 4));
    NavMeshNodeQueue queue;
    ASSERT_TRUE(queue.Init(16));
    const float totals[] = {5, 3, 8, 3, 1, 9, 3};
    std::vector<NavMeshNode*> nodes;
    for (int i = 0; i < 7; ++i)
    {
        NavMeshNode* node = pool.GetNode(NavMeshPolyRef(i + 1));
        node->total = totals[i];
        nodes.push_back(node);
        queue.Push(node);
    }
    // After this pop the root's two children both total 3. The left one, nodes[1], moves up, which
    // is what the next check relies on.
    EXPECT_EQ(nodes[4], queue.Pop());
    // The three nodes with total 3, the first pushed first.
    EXPECT_EQ(nodes[1], queue.Pop());
    // The order of the other two equal nodes is not fixed, so just their totals are compared.
    EXPECT_EQ(3.0f, queue.Pop()->total);
    EXPECT_EQ(3.0f, queue.Pop()->total);
    // Lowering a total re-sorts the node in place.
    nodes[5]->total = 2;
    queue.Modify(nodes[5]);
    EXPECT_EQ(nodes[5], queue.Pop());
    EXPECT_EQ(nodes[0], queue.Pop());
    EXPECT_EQ(1, queue.GetCount());
    EXPECT_EQ(nodes[2], queue.Pop()) << "a heap of one";
    EXPECT_TRUE(queue.Empty());
    queue.Modify(nodes[2]);
    EXPECT_TRUE(queue.Empty()) << "a node not in the heap is left alone";
}
