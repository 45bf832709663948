// The Director module's process-wide state and the runtime registration that makes the manager.
#include "Runtime/Playables/DirectorModule.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Playables/DirectorManager.h"
#include "Runtime/Playables/PlayableConnectionPool.h"
#include "Runtime/Playables/PlayableHandles.h"
#include "Runtime/Threads/LockFree.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <cstddef>
#include <new>

namespace
{
struct DirectorModuleState
{
    PlayableHandleNodePool playableNodes;
    PlayableHandleNodePool graphNodes;
    PlayableHandleNodePool outputNodes;
    PlayableConnectionPool connections;
    LockFreeStack commands;
    DirectorManager* manager = nullptr;
};

// Constructed on first use and never destroyed: handles and records may be released by objects
// that outlive the manager.
DirectorModuleState& State()
{
    // Raw static bytes have no destructor to register, so nothing here is torn down at process
    // exit. The guard on the local static lets racing first calls build just one state.
    alignas(DirectorModuleState) static unsigned char storage[sizeof(DirectorModuleState)];
    static DirectorModuleState* state = new (storage) DirectorModuleState();
    return *state;
}

// PushGraphCommand hands the stack the address of link and TakeGraphCommands casts what comes back
// to a record. Both are the same address only while link stays first.
static_assert(offsetof(GraphCommandRecord, link) == 0, "the stack links records through their first word");

void InitializeDirectorCallback(void*)
{
    CreateDirectorManager();
}

void CleanupDirectorCallback(void*)
{
    DestroyDirectorManager();
}

RegisterRuntimeInitializeAndCleanup s_DirectorRegistration(InitializeDirectorCallback, CleanupDirectorCallback, 0);
}

PlayableHandleNodePool& GetPlayableNodePool() { return State().playableNodes; }
PlayableHandleNodePool& GetGraphNodePool() { return State().graphNodes; }
PlayableHandleNodePool& GetOutputNodePool() { return State().outputNodes; }
PlayableConnectionPool& GetPlayableConnectionPool() { return State().connections; }

DirectorManager* GetDirectorManager()
{
    return State().manager;
}

void CreateDirectorManager()
{
    DirectorModuleState& state = State();
    // A repeated call keeps the existing manager, so pointers already handed out stay good.
    if (state.manager != nullptr)
        return;
    state.manager = KAVRI_NEW(DirectorManager, kMemDirector)();
}

void DestroyDirectorManager()
{
    DirectorModuleState& state = State();
    DirectorManager* manager = state.manager;
    if (manager == nullptr)
        return;
    // The state still names the manager while its destructor runs, so GetDirectorManager answers
    // non-null until the deletion is over.
    KAVRI_DELETE(manager, kMemDirector);
    state.manager = nullptr;
}

void PushGraphCommand(PlayableGraph* graph, int32_t kind)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, sizeof(GraphCommandRecord), alignof(GraphCommandRecord));
    if (memory == nullptr)
        return;
    // The record must be complete before Push, because another thread may take it at once.
    GraphCommandRecord* record = new (memory) GraphCommandRecord{LockFreeNode{nullptr}, graph, kind};
    State().commands.Push(&record->link);
}

GraphCommandRecord* TakeGraphCommands()
{
    // One PopAll detaches the whole chain. A caller walking it must read Next() before freeing a
    // record, since the link lies inside the freed memory.
    return reinterpret_cast<GraphCommandRecord*>(State().commands.PopAll());
}

void FreeGraphCommand(GraphCommandRecord* record)
{
    // The memory label must match the one PushGraphCommand allocates with.
    KAVRI_FREE(kMemTempJobAlloc, record);
}

bool HasGraphCommands()
{
    // The answer can be outdated on return when other threads are pushing.
    return !State().commands.IsEmpty();
}
