// What the Director module keeps for the whole process: the three handle node pools, the
// connection-record pool, the graph command stack and the Director manager, which a runtime
// initialise/cleanup pair of order 0 makes and frees.
#pragma once

#include "Runtime/Threads/LockFree.h"

#include <cstdint>

class DirectorManager;
class PlayableConnectionPool;
class PlayableGraph;
class PlayableHandleNodePool;

PlayableHandleNodePool& GetPlayableNodePool();
PlayableHandleNodePool& GetGraphNodePool();
PlayableHandleNodePool& GetOutputNodePool();
PlayableConnectionPool& GetPlayableConnectionPool();

// Null before the runtime initialisation and after the cleanup.
DirectorManager* GetDirectorManager();
// The initialise and cleanup functions of the pair (tests call them to start afresh).
void CreateDirectorManager();
void DestroyDirectorManager();

enum PlayableGraphCommand : int32_t
{
    kGraphCommandPlay = 0,
    kGraphCommandStop = 1,
    kGraphCommandDestroy = 2,
    kGraphCommandRecomputeWorkerSafety = 3,
    kGraphCommandLeaveWorkers = 4,
};

// A record {graph, kind} pushed on the lock-free command stack; safe from any thread.
void PushGraphCommand(PlayableGraph* graph, int32_t kind);

struct GraphCommandRecord
{
    LockFreeNode link; // first: the stack's link word
    PlayableGraph* graph;
    int32_t kind;

    GraphCommandRecord* Next() const { return reinterpret_cast<GraphCommandRecord*>(link.next); }
};
// Every queued record, newest first (the caller frees them with FreeGraphCommand); null when none.
GraphCommandRecord* TakeGraphCommands();
void FreeGraphCommand(GraphCommandRecord* record);
bool HasGraphCommands();
