// The free-list stack against its baseline, the single compare-exchange pop it replaced (which read
// the next pointer of a head that another popper could already have handed out): push and pop
// pairs on one thread and on four threads sharing one stack.
#include "Runtime/Threads/LockFree.h"

#include <benchmark/benchmark.h>

#include <vector>

namespace
{
// The earlier pop: one compare-exchange, the next pointer read before the stack knows the head is
// still its own.
struct SingleExchangeStack
{
    TaggedCell m_Head;

    void Push(LockFreeNode* node)
    {
        TaggedBits current = m_Head.LoadBits();
        for (;;)
        {
            __atomic_store_n(&node->next, static_cast<LockFreeNode*>(TaggedCell::ValueOf(current)), __ATOMIC_RELEASE);
            if (m_Head.CompareExchange(current, TaggedCell::Pack(node, TaggedCell::TagOf(current) + 1)))
                return;
        }
    }
    LockFreeNode* Pop()
    {
        TaggedBits current = m_Head.LoadBits();
        for (;;)
        {
            LockFreeNode* head = static_cast<LockFreeNode*>(TaggedCell::ValueOf(current));
            if (head == nullptr)
                return nullptr;
            if (m_Head.CompareExchange(current, TaggedCell::Pack(__atomic_load_n(&head->next, __ATOMIC_RELAXED), TaggedCell::TagOf(current) + 1)))
                return head;
        }
    }
};

const int kNodes = 256;
const int kPairsPerIteration = 1000;

template<typename Stack>
struct SharedStack
{
    Stack stack;
    std::vector<LockFreeNode> nodes;
    SharedStack()
        : nodes(kNodes)
    {
        for (LockFreeNode& node : nodes)
            stack.Push(&node);
    }
};

template<typename Stack>
void RunPairs(benchmark::State& state)
{
    static SharedStack<Stack>* shared;
    if (state.thread_index() == 0)
        shared = new SharedStack<Stack>();
    // Google Benchmark starts the timed loops of all threads together, after thread 0's set-up.
    for (auto _ : state)
    {
        for (int i = 0; i < kPairsPerIteration; ++i)
        {
            LockFreeNode* node = shared->stack.Pop();
            benchmark::DoNotOptimize(node);
            if (node != nullptr)
                shared->stack.Push(node);
        }
    }
    state.SetItemsProcessed(state.iterations() * kPairsPerIteration);
    if (state.thread_index() == 0)
    {
        delete shared;
        shared = nullptr;
    }
}
}

static void BM_LockFreeStackPopPush_SingleExchangeBaseline(benchmark::State& state)
{
    RunPairs<SingleExchangeStack>(state);
}
BENCHMARK(BM_LockFreeStackPopPush_SingleExchangeBaseline)->Threads(1)->Threads(4)->UseRealTime();

static void BM_LockFreeStackPopPush_LockFreeStack(benchmark::State& state)
{
    RunPairs<LockFreeStack>(state);
}
BENCHMARK(BM_LockFreeStackPopPush_LockFreeStack)->Threads(1)->Threads(4)->UseRealTime();
