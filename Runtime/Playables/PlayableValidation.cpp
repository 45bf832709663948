// The validators of the playable scripting API: each returns true or raises a managed exception
// (which does not return); the version test comes before the null test.
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Playables/Playable.h"
#include "Runtime/Playables/PlayableHandles.h"

namespace
{
// Checks script-side handles before their nodes are used, and raises the managed exception that
// fits the way a handle fails. The CheckValid functions and CheckValidArgument tell apart a handle
// that was never created, a null one and one whose node is gone. The three capability tests at the
// end resolve the handle and read one lock bit without checking validity, so a validator has to
// run before them.
const char kGraphNeverCreated[] = "This PlayableGraph is invalid. To create a valid PlayableGraph, please use the CreateGraph method.";
const char kGraphNull[] = "This PlayableGraph is null. Call IsValid() on PlayableGraphs to verify that they are valid before calling methods on them.";
const char kGraphDeleted[] = "This PlayableGraph is invalid. It may have been deleted.";
const char kOutputNeverCreated[] = "This PlayableOutput is invalid. To create a valid PlayableOutput, please use the PlayableGraph.CreateOutput method.";
const char kOutputNull[] = "This PlayableOutput is null. Call IsValid() on PlayableOutputs to verify that they are valid before calling methods on them.";
const char kOutputDeleted[] = "This PlayableOutput is invalid. It may have been deleted.";
// Without a full stop, as scripts have always seen it.
const char kPlayableNeverCreated[] = "The playable passed as an argument is invalid. To create a valid playable, please use the appropriate Create method";
const char kPlayableNull[] = "The playable passed as an argument is null. Call IsValid() on playables to verify that they are valid before you use them.";
const char kPlayableDeleted[] = "The playable passed as an argument is invalid. It may have been deleted.";
}

bool PlayableGraphHandle::CheckValid(const PlayableGraphHandle& handle)
{
    // A zeroed handle has a null node as well; testing the version first reports it as never
    // created instead of null.
    if (handle.version == 0)
        RaiseInvalidOperationException("%s", kGraphNeverCreated);
    if (handle.node == nullptr)
        RaiseNullReferenceException("%s", kGraphNull);
    // Version and node are both set by now, so a failure here is reported as a deletion.
    if (!handle.IsValid())
        RaiseInvalidOperationException("%s", kGraphDeleted);
    return true;
}

bool PlayableOutputHandle::CheckValid(const PlayableOutputHandle& handle)
{
    if (handle.version == 0)
        RaiseInvalidOperationException("%s", kOutputNeverCreated);
    if (handle.node == nullptr)
        RaiseNullReferenceException("%s", kOutputNull);
    if (!handle.IsValid())
        RaiseInvalidOperationException("%s", kOutputDeleted);
    return true;
}

bool PlayableHandle::CheckValidArgument(const PlayableHandle& handle, bool allowNull)
{
    // allowNull does not help here: a handle with version 0 raises even where null is accepted.
    if (handle.version == 0)
        RaiseArgumentException("%s", kPlayableNeverCreated);
    if (handle.node == nullptr)
    {
        // Returns before IsValid, so callers that allow null must be ready for a handle without a
        // node.
        if (allowNull)
            return true;
        RaiseArgumentNullException(kPlayableNull);
    }
    if (!handle.IsValid())
        RaiseInvalidOperationException("%s", kPlayableDeleted);
    return true;
}

bool PlayableGraphHandle::OwnsPlayable(const PlayableGraphHandle& graph, const PlayableHandle& playable)
{
    // Both handles are checked before either is resolved. A graph that was never created or is
    // null gets the deleted message too.
    if (!graph.IsValid())
        RaiseInvalidOperationException("%s", kGraphDeleted);
    if (!playable.IsValid())
        RaiseInvalidOperationException("%s", kPlayableDeleted);
    // Compares addresses, so only the very same graph object counts as the owner.
    return playable.Resolve()->GetGraph() == graph.Resolve();
}

bool PlayableHandle::CanChangeInputs(const PlayableHandle& handle)
{
    // A set bit means locked, so the answer is true when the bit is clear.
    return (handle.Resolve()->GetCapabilityFlags() & kPlayableInputsLocked) == 0;
}

bool PlayableHandle::CanSetWeights(const PlayableHandle& handle)
{
    return (handle.Resolve()->GetCapabilityFlags() & kPlayableWeightsLocked) == 0;
}

bool PlayableHandle::CanDestroy(const PlayableHandle& handle)
{
    return (handle.Resolve()->GetCapabilityFlags() & kPlayableDestroyLocked) == 0;
}
