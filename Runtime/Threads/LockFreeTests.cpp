// Tests of the tagged cell, the lock-free stack and queue and the message ring, including
// bounded multi-thread stress runs.
#include "Runtime/Threads/LockFree.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"
#include "Runtime/Threads/ThreadReportCapture.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <thread>
#include <vector>

namespace
{
// Stack node with room for bookkeeping. The stack links it through the inherited next field and
// returns it as a LockFreeNode pointer, so the tests cast a popped node back to this type before
// they read its own fields.
struct CountedNode : LockFreeNode
{
    int index;
    // Raised between a worker's Pop and its Push of the node and kept from owner to owner, so the
    // sum over all nodes counts the pops that returned a node.
    int visits;
};
}

// A pop that finds nothing is not a change, so neither Pop nor PopAll may move the tag away from
// 0.
TEST(LockFreeStack, PopOfEmptyStackReturnsNullAndKeepsTag)
{
    LockFreeStack stack;
    EXPECT_TRUE(stack.IsEmpty());
    EXPECT_EQ(nullptr, stack.Pop());
    EXPECT_EQ(nullptr, stack.PopAll());
    EXPECT_EQ(0u, stack.GetTag());
}

TEST(LockFreeStack, EverySuccessfulChangeAddsOneToTag)
{
    LockFreeStack stack;
    CountedNode a = {}, b = {}, c = {};
    stack.Push(&a);
    EXPECT_EQ(1u, stack.GetTag());
    stack.Push(&b);
    EXPECT_EQ(2u, stack.GetTag());
    c.next = nullptr;
    // First and last may be the same node, which makes a chain of one. A whole chain costs one
    // step of the tag, however long it is.
    stack.PushChain(&c, &c);
    EXPECT_EQ(3u, stack.GetTag());
    stack.Pop();
    EXPECT_EQ(4u, stack.GetTag());
    // Two nodes, b and a, are still linked here, yet taking both moves the tag from 4 to 5 and not
    // to 6.
    stack.PopAll();
    EXPECT_EQ(5u, stack.GetTag());
    // The stack is empty by now, so this pop changes nothing and the tag stays at 5.
    stack.Pop();
    EXPECT_EQ(5u, stack.GetTag());
}

TEST(LockFreeStack, PopsInReverseOrderOfPushes)
{
    LockFreeStack stack;
    CountedNode nodes[3] = {};
    for (CountedNode& node : nodes)
        stack.Push(&node);
    EXPECT_EQ(&nodes[2], stack.Pop());
    EXPECT_EQ(&nodes[1], stack.Pop());
    EXPECT_EQ(&nodes[0], stack.Pop());
    EXPECT_EQ(nullptr, stack.Pop());
    EXPECT_TRUE(stack.IsEmpty());
}

TEST(LockFreeStack, PushChainPutsWholeChainOnTopAndOverwritesLastNext)
{
    LockFreeStack stack;
    CountedNode bottom = {}, first = {}, middle = {}, last = {};
    CountedNode stray = {};
    stack.Push(&bottom);
    first.next = &middle;
    middle.next = &last;
    // Plants a stale link on the last node. If PushChain kept it, the pops below would run into
    // stray after last, and bottom would be lost.
    last.next = &stray;
    stack.PushChain(&first, &last);
    EXPECT_EQ(&bottom, last.next);
    EXPECT_EQ(&first, stack.Pop());
    EXPECT_EQ(&middle, stack.Pop());
    EXPECT_EQ(&last, stack.Pop());
    EXPECT_EQ(&bottom, stack.Pop());
    EXPECT_EQ(nullptr, stack.Pop());
}

TEST(LockFreeStack, PopAllTakesWholeChainAndEmptiesStack)
{
    LockFreeStack stack;
    CountedNode nodes[3] = {};
    for (CountedNode& node : nodes)
        stack.Push(&node);
    // The chain comes back in pop order, newest node first, and ends with null, so a caller can
    // walk it without knowing its length.
    LockFreeNode* chain = stack.PopAll();
    EXPECT_TRUE(stack.IsEmpty());
    // Stops the test on a wrong chain, because the lines below follow its next pointers.
    ASSERT_EQ(&nodes[2], chain);
    EXPECT_EQ(&nodes[1], chain->next);
    EXPECT_EQ(&nodes[0], chain->next->next);
    EXPECT_EQ(nullptr, chain->next->next->next);
}

TEST(LockFreeStack, CreatedStackIsEmptyAndAligned)
{
    LockFreeStack* stack = CreateLockFreeStack();
    ASSERT_NE(nullptr, stack);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(stack) % 8);
    EXPECT_TRUE(stack->IsEmpty());
    EXPECT_EQ(0u, stack->GetTag());
    CountedNode node = {};
    // The stack is destroyed while it still holds this node. The node is a local variable, so the
    // test relies on nodes staying the caller's property and not being freed with the stack.
    stack->Push(&node);
    DestroyLockFreeStack(stack);
}

// Four workers keep popping a node, marking it and pushing it back. Each holds at most one node,
// so no more than 4 of the 64 are off the stack at a time. After the join, a single-threaded drain
// must find each node exactly once.
TEST(LockFreeStack, ConcurrentPopAndPushNeitherLosesNorDuplicatesNodes)
{
    const int kNodes = 64;
    const int kThreads = 4;
    const int kIterations = 20000;
    // Sized once and not resized afterwards: the stack stores the addresses of these elements,
    // which a reallocation would invalidate.
    std::vector<CountedNode> nodes(kNodes);
    LockFreeStack stack;
    for (int i = 0; i < kNodes; ++i)
    {
        nodes[i].index = i;
        nodes[i].visits = 0;
        stack.Push(&nodes[i]);
    }
    std::atomic<bool> sharedOwnership{false};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&] {
            for (int i = 0; i < kIterations; ++i)
            {
                CountedNode* node = static_cast<CountedNode*>(stack.Pop());
                if (node == nullptr)
                    continue;
                // A node handed to two threads at once shows up as a lost increment below.
                int visits = __atomic_load_n(&node->visits, __ATOMIC_RELAXED);
                // Load and store are separate steps so that a second owner can be noticed. If this
                // thread stores 6 and another owner then reads 6 and stores 7, the check below
                // reads 7 and raises the flag. A single atomic add would hide that.
                __atomic_store_n(&node->visits, visits + 1, __ATOMIC_RELAXED);
                if (__atomic_load_n(&node->visits, __ATOMIC_RELAXED) != visits + 1)
                    sharedOwnership = true;
                stack.Push(node);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(sharedOwnership);
    std::vector<int> seen(kNodes, 0);
    int count = 0;
    // All workers have been joined, so nothing else touches the stack and a null result really
    // means that it is empty.
    for (CountedNode* node = static_cast<CountedNode*>(stack.Pop()); node != nullptr; node = static_cast<CountedNode*>(stack.Pop()))
    {
        // Bounds the loop: with a cycle in the links, Pop would go on returning nodes and the test
        // would not end.
        ASSERT_LT(count, kNodes) << "the stack holds a cycle or a duplicate";
        ++seen[node->index];
        ++count;
    }
    EXPECT_EQ(kNodes, count);
    long long totalVisits = 0;
    for (int i = 0; i < kNodes; ++i)
    {
        // The total count alone could hide one lost node behind one doubled node, so each node is
        // checked separately.
        EXPECT_EQ(1, seen[i]) << i;
        totalVisits += nodes[i].visits;
    }
    // An iteration whose pop returns null adds no visit, so the sum may stay below 4 * 20000 =
    // 80000 but cannot exceed it.
    EXPECT_LE(totalVisits, static_cast<long long>(kThreads) * kIterations);
    EXPECT_GT(totalVisits, 0);
}

// Free lists hand a popped node out as plain memory: its new owner overwrites every word at once,
// the next pointer included, while other threads pop and push. The race check reports any pop
// that still reads such a node, or a node handed to two owners at once; the final count shows a
// lost or doubled node.
TEST(LockFreeStack, PoppedNodesArePlainMemoryOfTheirNewOwner)
{
    // The next pointer is inherited, so it lies within sizeof(PlainNode) and is overwritten
    // together with the fields below.
    struct PlainNode : LockFreeNode
    {
        int owner;
        int round;
    };
    const int kNodes = 16;
    const int kThreads = 4;
    const int kIterations = 20000;
    std::vector<PlainNode> nodes(kNodes);
    LockFreeStack stack;
    for (PlainNode& node : nodes)
        stack.Push(&node);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t)
    {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kIterations; ++i)
            {
                // Every fourth round one thread empties the stack at once and gives the chain back.
                if (t == 0 && (i & 3) == 0)
                {
                    // After PopAll the whole chain belongs to this thread, so it can be walked
                    // with plain reads although the other threads go on using the stack.
                    LockFreeNode* chain = stack.PopAll();
                    if (chain == nullptr)
                        continue;
                    // PushChain needs both ends of the chain, and PopAll returns just the first,
                    // so the last node is found by walking to the null link.
                    LockFreeNode* last = chain;
                    while (last->next != nullptr)
                        last = last->next;
                    stack.PushChain(chain, last);
                    continue;
                }
                PlainNode* node = static_cast<PlainNode*>(stack.Pop());
                if (node == nullptr)
                    continue;
                memset(static_cast<void*>(node), 0xA5, sizeof(PlainNode));
                // Plain writes on purpose: atomic ones would keep the race check from reporting
                // two threads that own the same node.
                node->owner = t;
                node->round = i;
                // The node's next pointer still holds the 0xA5 fill here, so Push has to set it
                // without relying on its old value.
                stack.Push(node);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    std::vector<int> seen(kNodes, 0);
    int count = 0;
    for (LockFreeNode* node = stack.Pop(); node != nullptr; node = stack.Pop())
    {
        ASSERT_LT(count, kNodes) << "the stack holds a cycle or a duplicate";
        // PlainNode carries no index, so its position is computed from its address. This works
        // because the vector stores the nodes contiguously.
        ++seen[static_cast<PlainNode*>(node) - nodes.data()];
        ++count;
    }
    EXPECT_EQ(kNodes, count);
    for (int i = 0; i < kNodes; ++i)
        EXPECT_EQ(1, seen[i]) << i;
}

TEST(TaggedCell, SetLoadAndClearUseOneUnit)
{
    TaggedCell cell;
    int value = 0;
    // A tag close to the top of the 32-bit range shows that no upper bits of it are cut off.
    cell.Set(&value, 0xFFFFFFF0u);
    uint32_t tag = 0;
    EXPECT_EQ(&value, cell.LoadWithTag(tag));
    EXPECT_EQ(0xFFFFFFF0u, tag);
    EXPECT_EQ(&value, cell.Load());
    EXPECT_EQ(0xFFFFFFF0u, cell.GetTag());
    // Clear resets the tag to 0 along with the pointer, whereas taking a value with TakeIfTag
    // moves the tag on by one.
    cell.Clear();
    EXPECT_EQ(nullptr, cell.LoadWithTag(tag));
    EXPECT_EQ(0u, tag);
}

// The tag is a condition here and not a counter: after a successful push it is still 7, while the
// stack's own PushChain adds one. The old content of the cell becomes the link behind the last
// node.
TEST(TaggedCell, PushChainIfTagLinksChainWhileTagMatches)
{
    TaggedCell cell;
    CountedNode existing = {}, first = {}, last = {};
    cell.Set(&existing, 7);
    first.next = &last;
    EXPECT_TRUE(cell.PushChainIfTag(&first, &last, 7));
    EXPECT_EQ(&existing, last.next);
    uint32_t tag = 0;
    EXPECT_EQ(&first, cell.LoadWithTag(tag));
    EXPECT_EQ(7u, tag);
}

TEST(TaggedCell, PushChainIfTagWithStaleTagFailsAndLeavesCellUnchanged)
{
    TaggedCell cell;
    CountedNode existing = {}, first = {}, last = {};
    cell.Set(&existing, 8);
    first.next = &last;
    // Gives last.next a known value, so the final check can show that a refused push does not
    // write into the caller's chain either.
    last.next = nullptr;
    EXPECT_FALSE(cell.PushChainIfTag(&first, &last, 7));
    uint32_t tag = 0;
    EXPECT_EQ(&existing, cell.LoadWithTag(tag));
    EXPECT_EQ(8u, tag);
    EXPECT_EQ(nullptr, last.next);
}

// A take needs both halves to match. With value and tag 5 in the cell, success returns the pointer
// and leaves null with tag 6; a wrong tag or a wrong pointer returns null and leaves the pair as
// it was.
TEST(TaggedCell, TakeIfTagSucceedsOnlyForExactPair)
{
    struct Case
    {
        // When false, the address of another variable is passed, so the pointer is the part that
        // fails to match while the tag is right.
        bool sameValue;
        uint32_t tag;
        bool taken;
    };
    const Case cases[] = {
        {true, 5, true},
        {true, 4, false},
        {false, 5, false},
    };
    for (const Case& c : cases)
    {
        TaggedCell cell;
        int value = 0, other = 0;
        cell.Set(&value, 5);
        void* expected = c.sameValue ? static_cast<void*>(&value) : static_cast<void*>(&other);
        void* result = cell.TakeIfTag(expected, c.tag);
        uint32_t tag = 0;
        void* now = cell.LoadWithTag(tag);
        if (c.taken)
        {
            EXPECT_EQ(&value, result);
            EXPECT_EQ(nullptr, now);
            EXPECT_EQ(6u, tag);
        }
        else
        {
            EXPECT_EQ(nullptr, result);
            EXPECT_EQ(&value, now);
            EXPECT_EQ(5u, tag);
        }
    }
}

// ResetTag empties the cell, installs the given tag and returns the pair it replaced, whatever
// that was. The rows cover a cell that already holds null with tag newTag - 1, as with 9 and 10,
// and cells that hold something else, which must give the same result.
TEST(TaggedCell, ResetTagReturnsPreviousPair)
{
    struct Case
    {
        bool holdsValue;
        uint32_t tag;
        uint32_t newTag;
    };
    const Case cases[] = {
        {false, 9, 10}, // the first guess is right
        {true, 3, 10},
        {false, 0, 0},  // first guess wraps to 0xFFFFFFFF
        {true, 0xFFFFFFFFu, 1},
    };
    for (const Case& c : cases)
    {
        TaggedCell cell;
        int value = 0;
        cell.Set(c.holdsValue ? &value : nullptr, c.tag);
        TaggedValue previous = cell.ResetTag(c.newTag);
        EXPECT_EQ(c.holdsValue ? &value : nullptr, previous.value);
        EXPECT_EQ(c.tag, previous.tag);
        uint32_t tag = 0;
        EXPECT_EQ(nullptr, cell.LoadWithTag(tag));
        EXPECT_EQ(c.newTag, tag);
    }
}

// Values as wide as a pointer, never dereferenced: on the host build those above 4 GiB show that
// no half of the pointer is lost next to the tag.
static const uintptr_t kWideValues[] = {
    1,
    0xFFFFFFF0u,
#if !KAVRI_I386_LAYOUT
    uintptr_t(0x100000000ull),
    uintptr_t(0x7FFFFFFFFFF0ull),
    uintptr_t(0xFFFFFFFFFFFFFFF0ull),
#endif
};

// Runs each wide value with tags at both ends of the range through Set, LoadPair, TakeIfTag,
// Exchange and ResetTag. The cell is set again before each operation that follows one which
// emptied it.
TEST(TaggedCell, EveryOperationKeepsThePointerWholeBesideAFullTag)
{
    const uint32_t tags[] = {0, 1, 0xFFFFFFFFu};
    for (uintptr_t bits : kWideValues)
    {
        void* value = reinterpret_cast<void*>(bits);
        for (uint32_t tag : tags)
        {
            TaggedCell cell;
            cell.Set(value, tag);
            TaggedValue pair = cell.LoadPair();
            EXPECT_EQ(value, pair.value) << bits;
            EXPECT_EQ(tag, pair.tag) << bits;
            // A pointer that matches only in its low half is not the same pair.
            void* lowHalf = reinterpret_cast<void*>(bits & 0xFFFFFFFFu);
            // Values that fit in 32 bits equal their own low half, so the mismatch check makes
            // sense just for wider ones: 0x100000000 has the low half 0, and 0x7FFFFFFFFFF0 has
            // 0xFFFFFFF0.
            if (lowHalf != value)
            {
                EXPECT_EQ(nullptr, cell.TakeIfTag(lowHalf, tag)) << bits;
            }
            EXPECT_EQ(value, cell.TakeIfTag(value, tag)) << bits;
            // Both sides are 32-bit unsigned, so a tag of 0xFFFFFFFF is followed by 0.
            EXPECT_EQ(tag + 1, cell.GetTag());
            cell.Set(value, tag);
            TaggedValue previous = cell.Exchange(nullptr, 5);
            EXPECT_EQ(value, previous.value) << bits;
            EXPECT_EQ(tag, previous.tag) << bits;
            cell.Set(value, tag);
            previous = cell.ResetTag(tag + 2);
            EXPECT_EQ(value, previous.value) << bits;
            EXPECT_EQ(tag, previous.tag) << bits;
        }
    }
}

TEST(TaggedCell, PushChainIfTagLinksAWidePointerUnchanged)
{
    for (uintptr_t bits : kWideValues)
    {
        TaggedCell cell;
        CountedNode first = {}, last = {};
        // This pointer leads to no real node. That works because the push copies it into last.next
        // without following it.
        cell.Set(reinterpret_cast<void*>(bits), 3);
        first.next = &last;
        ASSERT_TRUE(cell.PushChainIfTag(&first, &last, 3));
        EXPECT_EQ(bits, reinterpret_cast<uintptr_t>(last.next));
        EXPECT_EQ(&first, cell.Load());
    }
}

// Nodes come from the labelled heap, like the queue's own dummy: whichever node ends up as the
// dummy is freed by DestroyLockFreeQueue, the others by the test.
static LockFreeQueueNode* MakeQueueNode(uint32_t a, uint32_t b = 0, uint32_t c = 0)
{
    LockFreeQueueNode* node = static_cast<LockFreeQueueNode*>(KavriMalloc(sizeof(LockFreeQueueNode), 16, kMemThread, kAllocateOptionNone, __FILE__, __LINE__));
    // Clears the next pointer and any payload words beyond the three that are set below.
    memset(node, 0, sizeof(LockFreeQueueNode));
    node->payload[0] = a;
    node->payload[1] = b;
    node->payload[2] = c;
    return node;
}

// The node at the head is a dummy. Dequeue returns that node, filled with the payload of the
// element behind it, and the element's own node becomes the new dummy. So after a, b and c are
// queued, the first call returns the original dummy carrying 1, 2, 3, then a carries 4, 5, 6 and b
// carries 7, 8, 9.
TEST(LockFreeQueue, DequeuesInEnqueueOrderStartingWithDummyNode)
{
    // The queue uses the same label as MakeQueueNode because nodes change hands: the test frees
    // the queue's first dummy, and the queue frees one of the test's nodes.
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(queue) % 8);
    LockFreeQueueNode* dummy = static_cast<LockFreeQueueNode*>(queue->m_Head.Load());
    EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(dummy) % 16);
    EXPECT_EQ(dummy, queue->m_Tail.load());
    EXPECT_EQ(nullptr, dummy->next);
    EXPECT_EQ(0u, queue->m_Head.GetTag());
    EXPECT_TRUE(queue->IsEmpty());

    LockFreeQueueNode* a = MakeQueueNode(1, 2, 3);
    LockFreeQueueNode* b = MakeQueueNode(4, 5, 6);
    LockFreeQueueNode* c = MakeQueueNode(7, 8, 9);
    // Enqueue returns the node that was the tail before the call, which for an empty queue is the
    // dummy.
    EXPECT_EQ(dummy, queue->Enqueue(a));
    EXPECT_EQ(a, queue->Enqueue(b));
    EXPECT_EQ(b, queue->Enqueue(c));
    EXPECT_FALSE(queue->IsEmpty());

    LockFreeQueueNode* expectedNodes[] = {dummy, a, b};
    const uint32_t expectedPayloads[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
    for (int i = 0; i < 3; ++i)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_EQ(expectedNodes[i], node) << i;
        EXPECT_EQ(0, memcmp(expectedPayloads[i], node->payload, sizeof(expectedPayloads[i]))) << i;
        EXPECT_EQ(static_cast<uint32_t>(i + 1), queue->m_Head.GetTag());
    }
    // The failed call must leave the head's tag at 3, one step for each element that was really
    // taken.
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_EQ(3u, queue->m_Head.GetTag());
    EXPECT_TRUE(queue->IsEmpty());
    EXPECT_EQ(c, queue->m_Head.Load());
    // The list holds the original dummy, a and b. Node c is left out because it is now the queue's
    // dummy and is freed with the queue.
    for (LockFreeQueueNode* node : expectedNodes)
        KavriFree(node, kMemThread);
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, PayloadPointerMovesWholeWithTheElement)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(nullptr, queue);
    std::vector<LockFreeQueueNode*> nodes;
    for (uintptr_t bits : kWideValues)
    {
        LockFreeQueueNode* node = MakeQueueNode(0);
        SetPayloadPointer(node, reinterpret_cast<void*>(bits));
        // The two 32-bit words after the pointer belong to the payload too.
        node->payload[kLockFreeQueuePayloadWords - 2] = 0xA5A5A5A5u;
        // The low 32 bits of the value serve as a second mark, so a payload whose last word was
        // not moved along is noticed.
        node->payload[kLockFreeQueuePayloadWords - 1] = static_cast<uint32_t>(bits);
        queue->Enqueue(node);
    }
    for (uintptr_t bits : kWideValues)
    {
        // The node returned is not the one that was filled for this value but the one ahead of it,
        // so the checks below test a payload that was copied between nodes.
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(bits, reinterpret_cast<uintptr_t>(GetPayloadPointer(node)));
        EXPECT_EQ(0xA5A5A5A5u, node->payload[kLockFreeQueuePayloadWords - 2]);
        EXPECT_EQ(static_cast<uint32_t>(bits), node->payload[kLockFreeQueuePayloadWords - 1]);
        nodes.push_back(node);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
    for (LockFreeQueueNode* node : nodes)
        KavriFree(node, kMemThread);
    DestroyLockFreeQueue(queue, kMemThread);
}

TEST(LockFreeQueue, EmptyQueueTakesAndReturnsExactlyRecordAndDummy)
{
    // A custom label shows exactly which blocks the queue takes under the label it is given.
    MallocAllocator counting("ALLOC_LOCKFREE_TEST");
    MemLabel label = GetMemoryManager().AddCustomAllocator(&counting);
    LockFreeQueue* queue = CreateLockFreeQueue(label);
    ASSERT_NE(nullptr, queue);
    EXPECT_EQ(label.identifier, queue->m_Label.identifier);
    // One block for the queue record and one for its dummy node; the sizes are checked next.
    EXPECT_EQ(2u, counting.GetNumberOfAllocations());
    EXPECT_EQ(sizeof(LockFreeQueue), counting.GetPtrSize(queue));
    EXPECT_EQ(sizeof(LockFreeQueueNode), counting.GetPtrSize(queue->m_Head.Load()));
    DestroyLockFreeQueue(queue, label);
    EXPECT_EQ(0u, counting.GetNumberOfAllocations());
    EXPECT_EQ(0u, counting.GetAllocatedMemorySize());
    // The allocator is a local variable, so its label has to be removed before this function ends,
    // and after the queue has given its blocks back through it.
    GetMemoryManager().RemoveCustomAllocator(label);
}

TEST(LockFreeQueue, EnqueueChainAppendsWholeChainInOrder)
{
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(nullptr, queue);
    LockFreeQueueNode* nodes[4];
    for (uint32_t i = 0; i < 4; ++i)
        nodes[i] = MakeQueueNode(100 + i);
    queue->Enqueue(nodes[0]);
    nodes[1]->next = nodes[2];
    nodes[2]->next = nodes[3];
    nodes[3]->next = nodes[0]; // overwritten with null
    // The chain goes in behind nodes[0]. Had the last link been kept, it would lead back to
    // nodes[0] and close a cycle.
    queue->EnqueueChain(nodes[1], nodes[3]);
    EXPECT_EQ(nullptr, nodes[3]->next);
    EXPECT_EQ(nodes[3], queue->m_Tail.load());
    for (uint32_t i = 0; i < 4; ++i)
    {
        LockFreeQueueNode* node = queue->Dequeue();
        ASSERT_NE(nullptr, node);
        EXPECT_EQ(100 + i, node->payload[0]);
        // The nodes freed here are the original dummy and nodes[0] to nodes[2], each after its
        // payload was checked. nodes[3] remains as the queue's dummy, so it can still be compared
        // below.
        KavriFree(node, kMemThread);
    }
    EXPECT_EQ(nullptr, queue->Dequeue());
    EXPECT_EQ(nodes[3], queue->m_Head.Load());
    DestroyLockFreeQueue(queue, kMemThread);
}

// Nodes circulate: a producer takes one from the free list, fills it and queues it, and a consumer
// reads it and gives it back. The 15000 elements pass through 64 nodes, so each is reused over 200
// times on average while other threads may still be looking at it.
TEST(LockFreeQueue, ManyProducersAndConsumersDeliverEveryElementOnceInProducerOrder)
{
    const int kProducers = 3;
    const int kConsumers = 3;
    const uint32_t kPerProducer = 5000;
    const int kNodes = 64;
    LockFreeQueue* queue = CreateLockFreeQueue(kMemThread);
    ASSERT_NE(nullptr, queue);
    // Used nodes go to this list and not back to the heap, because a consumer that lost a race may
    // still read a node that another one has taken. Their memory must stay allocated until the
    // threads are joined.
    LockFreeStack freeNodes;
    for (int i = 0; i < kNodes; ++i)
        freeNodes.Push(MakeQueueNode(0));

    std::atomic<uint32_t> consumed{0};
    std::atomic<bool> outOfOrder{false};
    std::vector<std::vector<uint32_t>> received(kProducers, std::vector<uint32_t>(kPerProducer, 0));
    std::vector<std::thread> threads;
    for (int p = 0; p < kProducers; ++p)
    {
        threads.emplace_back([&, p] {
            for (uint32_t sequence = 0; sequence < kPerProducer; ++sequence)
            {
                LockFreeQueueNode* node;
                // All nodes may be queued or in a consumer's hands. The wait ends when a consumer
                // pushes one back.
                while ((node = static_cast<LockFreeQueueNode*>(freeNodes.Pop())) == nullptr)
                    std::this_thread::yield();
                // A consumer that lost the race for this node may still be copying its payload.
                SetPayloadWord(node, 0, static_cast<uint32_t>(p));
                SetPayloadWord(node, 1, sequence);
                // Ties the third word to the second, so a payload mixed from two different
                // elements is recognised.
                SetPayloadWord(node, 2, sequence ^ 0xA5A5A5A5u);
                queue->Enqueue(node);
            }
        });
    }
    for (int c = 0; c < kConsumers; ++c)
    {
        threads.emplace_back([&] {
            // Kept by each consumer for itself, since order between consumers is not defined. The
            // start value -1 lets sequence 0 count as later, which is why the type is signed and
            // wider than the sequence.
            int64_t lastSeen[kProducers];
            for (int64_t& last : lastSeen)
                last = -1;
            // An empty queue does not mean that the producers are done, so consumers stop on the
            // shared count of elements taken.
            while (consumed.load() < kProducers * kPerProducer)
            {
                LockFreeQueueNode* node = queue->Dequeue();
                if (node == nullptr)
                {
                    std::this_thread::yield();
                    continue;
                }
                // The payload must be read before the node goes back to the free list, where a
                // producer can pick it up and overwrite it at once.
                uint32_t producer = node->payload[0];
                uint32_t sequence = node->payload[1];
                // The range checks also protect the array accesses below: when they fail, the
                // condition there ends before lastSeen is indexed.
                bool intact = producer < kProducers && sequence < kPerProducer && node->payload[2] == (sequence ^ 0xA5A5A5A5u);
                freeNodes.Push(node);
                // Each consumer sees any one producer's elements in the order they were queued.
                if (!intact || static_cast<int64_t>(sequence) <= lastSeen[producer])
                    outOfOrder = true;
                else
                {
                    lastSeen[producer] = sequence;
                    __atomic_fetch_add(&received[producer][sequence], 1u, __ATOMIC_RELAXED);
                }
                // Damaged or misplaced elements are counted too; otherwise the total would not be
                // reached and the consumers would loop forever.
                consumed.fetch_add(1);
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();

    EXPECT_FALSE(outOfOrder);
    for (int p = 0; p < kProducers; ++p)
        for (uint32_t s = 0; s < kPerProducer; ++s)
            ASSERT_EQ(1u, received[p][s]) << "producer " << p << " element " << s;
    EXPECT_TRUE(queue->IsEmpty());

    // Every node is now either the queue's dummy or in the free list.
    int freed = 0;
    for (LockFreeNode* node = freeNodes.PopAll(); node != nullptr; ++freed)
    {
        // The link has to be read before the node that holds it is freed.
        LockFreeNode* next = node->next;
        KavriFree(node, kMemThread);
        node = next;
    }
    // There were 64 nodes plus the queue's original dummy, and one of these 65 is still inside the
    // queue.
    EXPECT_EQ(kNodes, freed);
    DestroyLockFreeQueue(queue, kMemThread);
}

// A record takes a 4-byte header plus its payload rounded up to a multiple of 4, and offsets wrap
// at the capacity. The reserved offset may not catch up with the read offset, because equal
// offsets are what an empty ring has.
TEST(LockFreeMessageRing, AcceptsRecordsOnlyWhileReservedOffsetStaysShortOfReadOffset)
{
    struct Case
    {
        uint32_t firstLength;  // 0xFFFFFFFF: no first record
        uint32_t secondLength;
        bool accepted;
        // A refused record must leave the offset as it was: 48 bytes bring it to 52, and since 52
        // + 4 + 8 = 64 wraps to the read offset 0, it stays at 52.
        uint32_t reservedAfter;
    };
    const Case cases[] = {
        {0xFFFFFFFFu, 10, true, 16},  // 4 + 12 bytes
        {0xFFFFFFFFu, 56, true, 60},
        {0xFFFFFFFFu, 60, false, 0},  // would end exactly at the read offset
        {56, 0, false, 60},           // 60 + 4 wraps to 0 = read offset
        {48, 4, true, 60},
        {48, 8, false, 52},
        {0xFFFFFFFFu, 1000, false, 0},
    };
    for (const Case& c : cases)
    {
        LockFreeMessageRing ring;
        ring.Init(64);
        if (c.firstLength != 0xFFFFFFFFu)
        {
            ASSERT_NE(nullptr, ring.Reserve(c.firstLength));
        }
        uint32_t* header = ring.Reserve(c.secondLength);
        EXPECT_EQ(c.accepted, header != nullptr) << c.firstLength << " then " << c.secondLength;
        if (header != nullptr)
        {
            // Reserve stores the length as requested, not the padded one: 10 stays 10 although 12
            // payload bytes are set aside.
            EXPECT_EQ(c.secondLength, *header);
        }
        EXPECT_EQ(c.reservedAfter, ring.m_ReservedOffset.load()) << c.firstLength << " then " << c.secondLength;
        ring.Free();
    }
}

#ifdef NDEBUG
TEST(LockFreeMessageRing, CapacityThatIsNoPowerOfTwoIsReportedAndRefusesEveryRecord)
{
    const uint32_t capacities[] = {0, 48, 100, 65535};
    for (uint32_t capacity : capacities)
    {
        // Created before Init so that the report made there is captured.
        ThreadReportCapture capture;
        LockFreeMessageRing ring;
        ring.Init(capacity);
        std::vector<CapturedThreadReport> reports = capture.Get();
        ASSERT_EQ(1u, reports.size()) << capacity;
        EXPECT_EQ("Lock-free message ring capacity must be a power of two", reports[0].message);
        EXPECT_EQ(nullptr, ring.Reserve(4)) << capacity;
        ring.Free();
    }
}
#endif

TEST(LockFreeMessageRing, OversizedRecordIsRefusedWhenOffsetsWouldWrapTwice)
{
    LockFreeMessageRing ring;
    ring.Init(64);
    uint8_t payload[12] = {};
    uint8_t out[12];
    ring.Commit(ring.Reserve(12), payload, 0, 12);
    ring.Commit(ring.Reserve(12), payload, 0, 12);
    // Each record takes 4 + 12 = 16 bytes, so reading one of the two puts the read offset at 16
    // and the reserved offset at 32.
    ASSERT_TRUE(ring.Read(out));
    ASSERT_EQ(32u, ring.m_ReservedOffset.load());
    ASSERT_EQ(16u, ring.m_ReadOffset.load());
    // 32 + 4 + 100 = 136 would wrap (masked) to 8, below the read offset, and overwrite unread data.
    EXPECT_EQ(nullptr, ring.Reserve(100));
    EXPECT_EQ(32u, ring.m_ReservedOffset.load());
    ring.Free();
}

TEST(LockFreeMessageRing, RecordCrossingBufferEndIsReadBackIntactWithPaddedLength)
{
    LockFreeMessageRing ring;
    ring.Init(32);
    uint8_t first[20];
    for (int i = 0; i < 20; ++i)
        first[i] = static_cast<uint8_t>(i);
    ring.Commit(ring.Reserve(20), first, 0, 20);
    // Read copies the padded length, so the destination needs room for PeekSize rounded up to a
    // multiple of 4.
    uint8_t out[32];
    ASSERT_EQ(20u, ring.PeekSize());
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, memcmp(first, out, 20));
    EXPECT_EQ(24u, ring.m_ReadOffset.load());

    // Header at 24, payload at 28..31 and 0..7.
    uint8_t second[10] = {'a', 'b', 'c', 'd', 'e', 'f', 'g', 'h', 'i', 'j'};
    uint32_t* header = ring.Reserve(10);
    ASSERT_EQ(reinterpret_cast<uint32_t*>(ring.m_Data + 24), header);
    // Write copies a part of the payload without publishing it. Commit copies the last part and
    // then makes the whole record readable.
    ring.Write(header, second, 0, 4);
    ring.Commit(header, second + 4, 4, 6);
    // The record starts at 24 and takes 4 + 12 = 16 bytes; 40 wraps at 32 to 8.
    EXPECT_EQ(8u, ring.m_CommittedOffset.load());
    EXPECT_EQ(10u, ring.PeekSize());
    // The fill makes visible how far Read writes into the buffer.
    memset(out, 0xEE, sizeof(out));
    ASSERT_TRUE(ring.Read(out));
    EXPECT_EQ(0, memcmp(second, out, 10));
    // 12 padded bytes are copied, nothing beyond.
    EXPECT_EQ(0xEE, out[12]);
    EXPECT_EQ(0u, ring.PeekSize());
    EXPECT_FALSE(ring.Read(out));
    ring.Free();
}

TEST(LockFreeMessageRing, WriteAtOffsetBeyondEndGoesToStart)
{
    LockFreeMessageRing ring;
    ring.Init(32);
    uint8_t filler[20] = {};
    uint8_t out[32];
    // This record takes 4 + 20 = 24 bytes and is read right away, which moves the ring to offset
    // 24 so that the next record has to wrap.
    ring.Commit(ring.Reserve(20), filler, 0, 20);
    ASSERT_TRUE(ring.Read(out));
    uint32_t* header = ring.Reserve(12); // header at 24, payload 28..31, 0..7
    ASSERT_NE(nullptr, header);
    const uint8_t tail[4] = {9, 8, 7, 6};
    const uint8_t head[4] = {1, 2, 3, 4};
    const uint8_t rest[4] = {5, 5, 5, 5};
    ring.Write(header, head, 0, 4);
    // Payload byte 4 would lie at 28 + 4 = 32, which is the end of the data, so it has to be
    // stored at offset 0. The last part then follows at offset 4.
    ring.Write(header, tail, 4, 4); // starts exactly at the data end
    ring.Commit(header, rest, 8, 4);
    ASSERT_TRUE(ring.Read(out));
    const uint8_t expected[12] = {1, 2, 3, 4, 9, 8, 7, 6, 5, 5, 5, 5};
    EXPECT_EQ(0, memcmp(expected, out, 12));
    ring.Free();
}

TEST(LockFreeMessageRing, LaterRecordBecomesReadableOnlyAfterEarlierCommit)
{
    LockFreeMessageRing ring;
    ring.Init(64);
    uint32_t* first = ring.Reserve(4);
    uint32_t* second = ring.Reserve(4);
    ASSERT_NE(nullptr, first);
    ASSERT_NE(nullptr, second);
    const uint32_t secondValue = 2;
    std::atomic<bool> secondCommitted{false};
    // The second commit runs on a thread of its own because it waits until the first record is
    // committed. On this thread it would wait for a commit that comes later in the same function.
    std::thread committer([&] {
        ring.Commit(second, &secondValue, 0, 4);
        secondCommitted = true;
    });
    // The committer cannot publish before the first record is committed.
    EXPECT_EQ(0u, ring.PeekSize());
    // Holds however far the other thread has got: the flag is set after Commit returns, and Commit
    // cannot return yet.
    EXPECT_FALSE(secondCommitted);
    const uint32_t firstValue = 1;
    ring.Commit(first, &firstValue, 0, 4);
    // Joining before the reads guarantees that the second record has been published as well.
    committer.join();
    uint32_t value = 0;
    ASSERT_TRUE(ring.Read(&value));
    EXPECT_EQ(1u, value);
    ASSERT_TRUE(ring.Read(&value));
    EXPECT_EQ(2u, value);
    EXPECT_FALSE(ring.Read(&value));
    ring.Free();
}

TEST(LockFreeMessageRing, ManyWritersOneReaderReceiveEveryRecordIntactInWriterOrder)
{
    const int kWriters = 3;
    const uint32_t kPerWriter = 1500;
    LockFreeMessageRing ring;
    // Small on purpose. The longest record takes 4 + 28 = 32 bytes, so at most seven of that size
    // fit at once, and the writers often meet a full ring and a wrapping record.
    ring.Init(256);
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w)
    {
        writers.emplace_back([&, w] {
            for (uint32_t sequence = 0; sequence < kPerWriter; ++sequence)
            {
                // Lengths 8..27: header words, then a byte pattern that the reader checks.
                uint32_t length = 8 + (sequence * 7 + w) % 20;
                uint8_t record[32];
                uint32_t words[2] = {static_cast<uint32_t>(w), sequence};
                memcpy(record, words, 8);
                for (uint32_t i = 8; i < length; ++i)
                    record[i] = static_cast<uint8_t>(sequence + i);
                uint32_t* header;
                // Null means that the ring has no room at the moment; the reader makes some by
                // taking records.
                while ((header = ring.Reserve(length)) == nullptr)
                    std::this_thread::yield();
                ring.Commit(header, record, 0, length);
            }
        });
    }
    // Next sequence number expected from each writer. Records of different writers may interleave
    // freely, but those of one writer must arrive without gaps.
    uint32_t nextSequence[kWriters] = {};
    uint32_t total = 0;
    bool intact = true;
    while (total < kWriters * kPerWriter && intact)
    {
        // Every record here has a payload, so 0 means nothing is committed yet.
        uint32_t length = ring.PeekSize();
        if (length == 0)
        {
            std::this_thread::yield();
            continue;
        }
        // The longest record has 27 bytes and is copied as 28, so 32 bytes are enough.
        uint8_t record[32];
        // This thread is the sole reader, so a record that PeekSize has announced must still be
        // there.
        if (!ring.Read(record))
        {
            intact = false;
            break;
        }
        ++total;
        uint32_t words[2];
        memcpy(words, record, 8);
        uint32_t writer = words[0];
        uint32_t sequence = words[1];
        // The length is recomputed from the content: writer 2 with sequence 3 gives 8 + (21 + 2) %
        // 20 = 11. Testing the writer first keeps nextSequence from being indexed out of range.
        if (writer >= kWriters || sequence != nextSequence[writer] || length != 8 + (sequence * 7 + writer) % 20)
        {
            intact = false;
            break;
        }
        for (uint32_t i = 8; i < length; ++i)
        {
            if (record[i] != static_cast<uint8_t>(sequence + i))
                intact = false;
        }
        ++nextSequence[writer];
    }
    if (!intact)
    {
        // Let the writers finish so that they can be joined.
        uint8_t sink[32];
        // Starts from the records already taken, the faulty one included. If the loop stopped
        // short, writers could wait for room forever and the join would hang.
        uint32_t drained = total;
        while (drained < kWriters * kPerWriter)
            if (ring.Read(sink))
                ++drained;
    }
    for (std::thread& writer : writers)
        writer.join();
    EXPECT_TRUE(intact);
    EXPECT_EQ(kWriters * kPerWriter, total);
    ring.Free();
}
