// Safety handles over pooled version nodes; a failed check raises InvalidOperationException.
#include "Runtime/Jobs/AtomicSafetyHandle.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstring>
#include <new>

namespace
{
// Free nodes wait on a lock-free stack. Create pops one and Release pushes it back with its
// versions advanced, so the version history of a node survives its time in the pool. Nodes held by
// handles are not recorded here.
struct SafetyHandlePool
{
    LockFreeStack* freeNodes;
    MemLabel label;
};

// Null before CreateSafetyHandlePool and after DestroySafetyHandlePool. Create then allocates its
// node directly, and the free count is zero.
SafetyHandlePool* s_Pool = nullptr;

// The 16-byte alignment is a requirement, not a tuning choice: IsPrimaryWord, IsSecondaryVersion
// and GetNode all work from the low address bits of a version word.
AtomicSafetyNode* NewNode()
{
    void* memory = KavriMalloc(sizeof(AtomicSafetyNode), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__);
    AtomicSafetyNode* node = static_cast<AtomicSafetyNode*>(memory);
    // Out of memory (already reported): no node.
    if (node == nullptr)
        return nullptr;
    // Writing link instead of next clears all eight bytes of the union even where a pointer has
    // four.
    node->link = 0;
    new (&node->primaryVersion) std::atomic<uint32_t>(0);
    new (&node->secondaryVersion) std::atomic<uint32_t>(0);
    return node;
}

// Relaxed order makes the load of the word itself atomic but orders no other memory. A passed
// check therefore does not synchronize the contents of the buffer.
inline uint32_t LoadWord(const std::atomic<uint32_t>* word)
{
    return word->load(std::memory_order_relaxed);
}

// In a 16-byte aligned node the primary word sits at offset 8 and the secondary at offset 12,
// giving low bits 0 and 4. Null would also answer true, so callers rule it out first.
inline bool IsPrimaryWord(const std::atomic<uint32_t>* word)
{
    return (reinterpret_cast<uintptr_t>(word) & 7u) == 0;
}

void RaiseDeallocated()
{
    char buffer[512];
    // strncpy writes no terminator when the source fills the whole count, hence the explicit zero
    // in the last byte.
    strncpy(buffer, kSafetyBufferDeallocatedMessage, sizeof(buffer) - 1);
    buffer[sizeof(buffer) - 1] = '\0';
    // The text is an argument, never the format.
    RaiseInvalidOperationException("%s", buffer);
}

// Constructing this static object hands the pool's creation and destruction to the runtime's start
// and cleanup. The lambdas capture nothing, so they convert to plain function pointers.
RegisterRuntimeInitializeAndCleanup s_PoolRegistration(
    [](void*) { CreateSafetyHandlePool(); },
    [](void*) { DestroySafetyHandlePool(); },
    0);
}

// A second call changes nothing, so nodes already in the pool are neither lost nor doubled.
void CreateSafetyHandlePool()
{
    if (s_Pool != nullptr)
        return;
    s_Pool = static_cast<SafetyHandlePool*>(KavriMalloc(sizeof(SafetyHandlePool), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    s_Pool->label = kMemPoolAlloc;
    s_Pool->freeNodes = static_cast<LockFreeStack*>(KavriMalloc(sizeof(LockFreeStack), 16, kMemPoolAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    new (s_Pool->freeNodes) LockFreeStack();
    for (int i = 0; i < kSafetyHandlePoolInitialNodes; ++i)
    {
        // A node that could not be allocated is left out, so the pool may start with fewer than
        // 256. The stack links nodes through their first bytes, the union, and leaves the version
        // words alone.
        if (AtomicSafetyNode* node = NewNode())
            s_Pool->freeNodes->Push(reinterpret_cast<LockFreeNode*>(node));
    }
}

// Frees the nodes on the free list; nodes still held by handles are not among them. No other
// thread may be using the pool, since s_Pool is a plain pointer and the stack itself is freed.
void DestroySafetyHandlePool()
{
    if (s_Pool == nullptr)
        return;
    AtomicSafetyNode* node = reinterpret_cast<AtomicSafetyNode*>(s_Pool->freeNodes->PopAll());
    while (node != nullptr)
    {
        // The link lies inside the node, so it has to be read before the node is freed.
        AtomicSafetyNode* next = node->next;
        KavriFree(node, kMemPoolAlloc);
        node = next;
    }
    KavriFree(s_Pool->freeNodes, kMemPoolAlloc);
    KavriFree(s_Pool, kMemPoolAlloc);
    s_Pool = nullptr;
}

int CountFreeSafetyHandleNodes()
{
    if (s_Pool == nullptr)
        return 0;
    int count = 0;
    // Walks the list without detaching it, so the count is exact only while no other thread
    // creates or releases handles.
    for (LockFreeNode* node = static_cast<LockFreeNode*>(s_Pool->freeNodes->m_Head.Load()); node != nullptr; node = node->next)
        ++count;
    return count;
}

// Pooled nodes are used first and a new one is allocated when the stack is empty, so the initial
// 256 is no limit on live handles.
AtomicSafetyHandle AtomicSafetyHandle::Create()
{
    AtomicSafetyNode* node = s_Pool != nullptr ? reinterpret_cast<AtomicSafetyNode*>(s_Pool->freeNodes->Pop()) : nullptr;
    if (node == nullptr)
        node = NewNode();
    AtomicSafetyHandle handle;
    // Without a node (out of memory) the handle has no version word and is never current.
    handle.versionNode = node != nullptr ? &node->primaryVersion : nullptr;
    // The version is taken over from the node and not reset. A node released once from version 0
    // carries 8, so its next handle holds 8 and old copies holding 0 stay stale.
    handle.version = node != nullptr ? LoadWord(&node->primaryVersion) : 0;
    return handle;
}

// The XOR keeps the bits that differ and the mask drops the three flags. Word 8 against version 12
// leaves 4, which is masked to 0: current. Word 16 against version 8 leaves 24: stale.
bool AtomicSafetyHandle::IsCurrent(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode == nullptr)
        return false;
    return ((LoadWord(handle.versionNode) ^ handle.version) & ~kSafetyFlagsMask) == 0;
}

AtomicSafetyNode* AtomicSafetyHandle::GetNode(const AtomicSafetyHandle& handle)
{
    if (!IsCurrent(handle))
        return nullptr;
    // Clearing the low four bits leads from either word to the node's start: 0x1008 and 0x100C
    // both give 0x1000.
    return reinterpret_cast<AtomicSafetyNode*>(reinterpret_cast<uintptr_t>(handle.versionNode) & ~uintptr_t(15));
}

// Read and write flags in the word are cleared, the dispose flag is kept, and the version above
// them moves one step: 15 becomes 12, then 20.
static void AdvanceWord(std::atomic<uint32_t>& word)
{
    word.store((LoadWord(&word) & ~(kSafetyReadFlag | kSafetyWriteFlag)) + kSafetyVersionStep, std::memory_order_relaxed);
}

void AtomicSafetyHandle::Release(const AtomicSafetyHandle& handle)
{
    AtomicSafetyNode* node = GetNode(handle);
    if (node == nullptr)
    {
        // A stale or null handle is logged, not raised, and the node is not touched. Pushing it
        // again would put one node on the free list twice.
        ReportLogEntry(kSafetyHandleReleasedMessage, 0, "", 66, kLogModeError);
        return;
    }
    // Both words must advance before the push. Once the node is on the stack another thread may
    // pop it and copy its version, and a later advance would make that new handle stale.
    AdvanceWord(node->primaryVersion);
    AdvanceWord(node->secondaryVersion);
    if (s_Pool != nullptr)
        s_Pool->freeNodes->Push(reinterpret_cast<LockFreeNode*>(node));
}

void AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease(const AtomicSafetyHandle& handle)
{
    Release(handle);
}

// Testing first keeps Release from logging a stale or null handle; such a handle is simply
// replaced. The new handle may sit on the same node, told from old copies by its version.
void AtomicSafetyHandle::ReleaseAndCreate(AtomicSafetyHandle& handle)
{
    if (IsCurrent(handle))
        Release(handle);
    handle = Create();
}

void AtomicSafetyHandle::UseSecondaryVersion(AtomicSafetyHandle& handle)
{
    // Only a primary handle has a word after its own inside the node.
    if (handle.versionNode == nullptr || !IsPrimaryWord(handle.versionNode))
        return;
    handle.versionNode += 1;
    // The version comes from the secondary word without its flags, while the handle keeps its own:
    // word 16 and handle version 9 give 17.
    handle.version = (LoadWord(handle.versionNode) & ~kSafetyFlagsMask) | (handle.version & kSafetyFlagsMask);
}

// A null word has low bits 0 and so answers false.
bool AtomicSafetyHandle::IsSecondaryVersion(const AtomicSafetyHandle& handle)
{
    return (reinterpret_cast<uintptr_t>(handle.versionNode) & 7u) == 4u;
}

// A handle with the read flag passes without a comparison, even after release. Otherwise the word,
// ignoring its write flag, must equal the whole version: word 10 accepts version 8, but version 10
// fails because its write bit has no counterpart left.
bool AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode != nullptr && ((handle.version & kSafetyReadFlag) != 0 || (LoadWord(handle.versionNode) & ~kSafetyWriteFlag) == handle.version))
        return true;
    RaiseDeallocated();
    return false;
}

// The mirror of the read check: the handle's write flag skips the comparison and the word's read
// flag is ignored, so word 9 accepts version 8.
bool AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode != nullptr && ((handle.version & kSafetyWriteFlag) != 0 || (LoadWord(handle.versionNode) & ~kSafetyReadFlag) == handle.version))
        return true;
    RaiseDeallocated();
    return false;
}

// Here a flag in the handle can refuse but not grant. The dispose flag fails at once, and a read
// or write flag breaks the exact match: word 8 rejects version 9. The word's own dispose flag is
// ignored.
bool AtomicSafetyHandle::CheckDeallocateAndThrow(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode != nullptr && (handle.version & kSafetyDisposeFlag) == 0 && (LoadWord(handle.versionNode) & ~kSafetyDisposeFlag) == handle.version)
        return true;
    RaiseDeallocated();
    return false;
}

// The bump follows a passed write check, so a refused write leaves the secondary word as it was.
// Adding 8 turns secondary 8 into 16, which makes existing secondary handles stale while primary
// ones stay current.
bool AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion(const AtomicSafetyHandle& handle)
{
    if (!CheckWriteAndThrowNoEarlyOut(handle))
        return false;
    // A secondary handle's next word lies outside its node: only a primary handle bumps.
    if (IsPrimaryWord(handle.versionNode))
    {
        std::atomic<uint32_t>* secondary = handle.versionNode + 1;
        secondary->store(LoadWord(secondary) + kSafetyVersionStep, std::memory_order_relaxed);
    }
    return true;
}

void* AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow(const AtomicSafetyHandle& handle)
{
    if (handle.versionNode == nullptr)
        return nullptr;
    if ((handle.version & kSafetyReadFlag) != 0)
        return handle.versionNode;
    return reinterpret_cast<void*>(static_cast<uintptr_t>(LoadWord(handle.versionNode)));
}

// ---------------------------------------------------------------------------------------------
// Script entry points: the handle arrives by reference.

namespace
{
void CreateInjected(AtomicSafetyHandle* result) { *result = AtomicSafetyHandle::Create(); }
void ReleaseInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::Release(*handle); }
void UseSecondaryVersionCall(AtomicSafetyHandle* handle) { AtomicSafetyHandle::UseSecondaryVersion(*handle); }
// The check's bool is dropped here and in the wrappers below, because a script learns of a failure
// through the raised exception.
void CheckWriteAndBumpSecondaryVersionInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckWriteAndBumpSecondaryVersion(*handle); }
void EnforceAllBufferJobsHaveCompletedAndReleaseInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::EnforceAllBufferJobsHaveCompletedAndRelease(*handle); }
void CheckReadAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckReadAndThrowNoEarlyOut(*handle); }
void CheckWriteAndThrowNoEarlyOutInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckWriteAndThrowNoEarlyOut(*handle); }
void CheckDeallocateAndThrowInjected(AtomicSafetyHandle* handle) { AtomicSafetyHandle::CheckDeallocateAndThrow(*handle); }
void* CheckGetSecondaryDataPointerAndThrowInjected(AtomicSafetyHandle* handle) { return AtomicSafetyHandle::CheckGetSecondaryDataPointerAndThrow(*handle); }
}

// The functions are stored as untyped addresses, so the compiler cannot compare their signatures
// with the script side. Changing a wrapper's parameters means changing its script declaration too.
// The size must agree with the extern declaration in the header.
const SafetyHandleInternalCall kAtomicSafetyHandleInternalCalls[9] = {
    {"Create_Injected", reinterpret_cast<const void*>(&CreateInjected)},
    {"Release_Injected", reinterpret_cast<const void*>(&ReleaseInjected)},
    {"UseSecondaryVersion", reinterpret_cast<const void*>(&UseSecondaryVersionCall)},
    {"CheckWriteAndBumpSecondaryVersion_Injected", reinterpret_cast<const void*>(&CheckWriteAndBumpSecondaryVersionInjected)},
    {"EnforceAllBufferJobsHaveCompletedAndRelease_Injected", reinterpret_cast<const void*>(&EnforceAllBufferJobsHaveCompletedAndReleaseInjected)},
    {"CheckReadAndThrowNoEarlyOut_Injected", reinterpret_cast<const void*>(&CheckReadAndThrowNoEarlyOutInjected)},
    {"CheckWriteAndThrowNoEarlyOut_Injected", reinterpret_cast<const void*>(&CheckWriteAndThrowNoEarlyOutInjected)},
    {"CheckDeallocateAndThrow_Injected", reinterpret_cast<const void*>(&CheckDeallocateAndThrowInjected)},
    {"CheckGetSecondaryDataPointerAndThrow_Injected", reinterpret_cast<const void*>(&CheckGetSecondaryDataPointerAndThrowInjected)},
};
