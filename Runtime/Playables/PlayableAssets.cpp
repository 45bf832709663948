// Playable assets through the core module's static methods.
#include "Runtime/Playables/PlayableAssets.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/CoreScriptingInvokers.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Objects/InstanceIDMap.h"

#include <limits>

// Looks up a script object by instance ID and asks it, through static methods of the core module,
// for its duration or for a playable in a graph. The three public functions share one lookup, so
// an ID that does not lead to a playable asset ends as false or as the null handle without a log
// entry. A core method that was not found is reported as an error instead.
const char kMissingDurationMethodMessage[] = "Could not find GetPlayableAssetDuration method";
const char kMissingCreatePlayableMethodMessage[] = "Could not find Create Playable method";

namespace
{
MonoBehaviour* FindPlayableAsset(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    if (object == nullptr || !object->Is<MonoBehaviour>())
        return nullptr;
    MonoBehaviour* behaviour = static_cast<MonoBehaviour*>(object);
    MonoClass* klass = behaviour->GetManagedClass();
    MonoClass* assetClass = GetCoreScriptingClasses().playableAsset;
    // Either class can be null, and both are tested before the subclass check; without the core
    // asset class no object qualifies.
    return klass != nullptr && assetClass != nullptr && IsManagedSubclassOf(klass, assetClass) ? behaviour : nullptr;
}
}

bool IsPlayableAsset(int32_t instanceID)
{
    return FindPlayableAsset(instanceID) != nullptr;
}

bool GetPlayableAssetDuration(int32_t instanceID, double& duration)
{
    MonoBehaviour* asset = FindPlayableAsset(instanceID);
    if (asset == nullptr)
        return false;
    if (GetCoreScriptingClasses().playableAssetInternal_GetPlayableAssetDuration == nullptr)
    {
        ReportLogEntry(kMissingDurationMethodMessage, 0, "", 0, kLogModeError, 0);
        return false;
    }
    // Set before the call because the managed side writes through the pointer and may store
    // nothing. On the false returns above, the caller's value is untouched.
    duration = std::numeric_limits<double>::infinity();
    InvokePlayableAssetInternal_GetPlayableAssetDuration(asset->GetInstance(), &duration);
    return true;
}

PlayableHandle CreatePlayableFromAsset(int32_t instanceID, const PlayableGraphHandle& graph, Object* owner)
{
    if (!graph.IsValid())
        return PlayableHandle::Null();
    MonoBehaviour* asset = FindPlayableAsset(instanceID);
    if (asset == nullptr)
        return PlayableHandle::Null();
    if (GetCoreScriptingClasses().playableAssetInternal_CreatePlayable == nullptr)
    {
        ReportLogEntry(kMissingCreatePlayableMethodMessage, 0, "", 0, kLogModeError, 0);
        return PlayableHandle::Null();
    }
    MonoObject* instance = asset->GetInstance();
    if (instance == nullptr)
        return PlayableHandle::Null();
    PlayableHandle result = PlayableHandle::Null();
    // The call takes a pointer it could write through, so it gets a copy and the caller's const
    // handle stays as it was.
    PlayableGraphHandle graphValue = graph;
    InvokePlayableAssetInternal_CreatePlayable(instance, &graphValue, GetOrCreateScriptingWrapper(owner), &result);
    // A handle that is not valid is turned into the null handle, so callers see a single form of
    // failure.
    return result.IsValid() ? result : PlayableHandle::Null();
}
