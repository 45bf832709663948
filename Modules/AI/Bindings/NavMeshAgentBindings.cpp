// KavriEngine.AI.NavMeshAgent: 75 instance calls. Each checks the managed agent first (a destroyed
// one raises the null-object exception); the path calls check their path before the agent. The
// agent's own operations bound values and report misuse.
#include "Modules/AI/Bindings/AIBindingSupport.h"

#include "Modules/AI/Components/NavMeshAgent.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Objects/EngineClassRecords.h"

namespace
{
// The property calls are the hot ones: the wrapper's field and the class range are read inline.
inline NavMeshAgent& Agent(MonoObject* self)
{
    // The wrapper's first field holds the native pointer. A null wrapper gives a null object
    // without being read, so both cases meet in the one check below.
    Object* object = self != nullptr ? *reinterpret_cast<Object**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset) : nullptr;
    // The null test comes first because the class test reads the object. A wrapper whose native
    // object is of another class is refused like an empty one.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordNavMeshAgent))
        RaiseNullObjectException(self);
    // The cast has no check of its own. It relies on the test above and on the raise not returning
    // here.
    return *static_cast<NavMeshAgent*>(object);
}

// Makes a getter and setter pair from one line. The Type(...) conversion lets a getter with a
// different native result type cross as the plain type the managed side expects; the setter passes
// the value on unchanged.
#define KAVRI_AGENT_PROPERTY(Name, Type, Getter, Setter) \
    Type NavMeshAgent_get_##Name(MonoObject* self) { return Type(Agent(self).Getter()); } \
    void NavMeshAgent_set_##Name(MonoObject* self, Type value) { Agent(self).Setter(value); }
// Flags arrive as a 32-bit integer of which only the low byte counts, so the upper bits are masked
// off before the test: 0x101 is true, 0x100 is false. Testing the whole integer would read stray
// upper bits as true.
#define KAVRI_AGENT_BOOL_PROPERTY(Name, Getter, Setter) \
    bool NavMeshAgent_get_##Name(MonoObject* self) { return Agent(self).Getter(); } \
    void NavMeshAgent_set_##Name(MonoObject* self, int32_t value) { Agent(self).Setter((value & 0xFF) != 0); }

// Vectors cross by address and are read here. The agent's answer goes back to the script, which
// the destination property below does not do.
bool NavMeshAgent_INTERNAL_CALL_SetDestination(MonoObject* self, const Vector3f* target) { return Agent(self).SetDestination(*target); }
// The vector getters write through value only after Agent has accepted the wrapper, so a raised
// exception leaves the caller's variable untouched.
void NavMeshAgent_INTERNAL_get_destination(MonoObject* self, Vector3f* value) { *value = Agent(self).GetDestination(); }
// Runs the same operation as SetDestination but drops its result: a script that assigns the
// property is not told whether the request was accepted.
void NavMeshAgent_INTERNAL_set_destination(MonoObject* self, const Vector3f* value) { Agent(self).SetDestination(*value); }
// Defines both NavMeshAgent_get_stoppingDistance and NavMeshAgent_set_stoppingDistance; the
// binding table needs an entry for each.
KAVRI_AGENT_PROPERTY(stoppingDistance, float, GetStoppingDistance, SetStoppingDistance)
void NavMeshAgent_INTERNAL_get_velocity(MonoObject* self, Vector3f* value) { *value = Agent(self).GetVelocity(); }
void NavMeshAgent_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { Agent(self).SetVelocity(*value); }
void NavMeshAgent_INTERNAL_get_nextPosition(MonoObject* self, Vector3f* value) { *value = Agent(self).GetNextPosition(); }
void NavMeshAgent_INTERNAL_set_nextPosition(MonoObject* self, const Vector3f* value) { Agent(self).SetNextPosition(*value); }
void NavMeshAgent_INTERNAL_get_steeringTarget(MonoObject* self, Vector3f* value) { *value = Agent(self).GetSteeringTarget(); }
void NavMeshAgent_INTERNAL_get_desiredVelocity(MonoObject* self, Vector3f* value) { *value = Agent(self).GetDesiredVelocity(); }
float NavMeshAgent_get_remainingDistance(MonoObject* self) { return Agent(self).GetRemainingDistance(); }
KAVRI_AGENT_PROPERTY(baseOffset, float, GetBaseOffset, SetBaseOffset)
bool NavMeshAgent_get_isOnOffMeshLink(MonoObject* self) { return Agent(self).IsOnOffMeshLink(); }
// Takes the low byte only, for the same reason as the flag properties.
void NavMeshAgent_ActivateCurrentOffMeshLink(MonoObject* self, int32_t activated) { Agent(self).ActivateCurrentOffMeshLink((activated & 0xFF) != 0); }
// Returned by value: the platform's calling convention passes the result address.
OffMeshLinkData NavMeshAgent_GetCurrentOffMeshLinkDataInternal(MonoObject* self)
{
    // The agent fills this local through a reference and it is then returned whole. Managed code
    // reads it by the field offsets that kLayouts gives for OffMeshLinkData.
    OffMeshLinkData data;
    Agent(self).GetCurrentOffMeshLinkData(data);
    return data;
}
OffMeshLinkData NavMeshAgent_GetNextOffMeshLinkDataInternal(MonoObject* self)
{
    // Same route as the current link's data, but asks the agent for the link ahead.
    OffMeshLinkData data;
    Agent(self).GetNextOffMeshLinkData(data);
    return data;
}
void NavMeshAgent_CompleteOffMeshLink(MonoObject* self) { Agent(self).CompleteOffMeshLink(); }
// Each of these lines yields a getter and a setter with the low-byte rule applied.
KAVRI_AGENT_BOOL_PROPERTY(autoTraverseOffMeshLink, GetAutoTraverseOffMeshLink, SetAutoTraverseOffMeshLink)
KAVRI_AGENT_BOOL_PROPERTY(autoBraking, GetAutoBraking, SetAutoBraking)
KAVRI_AGENT_BOOL_PROPERTY(autoRepath, GetAutoRepath, SetAutoRepath)
bool NavMeshAgent_get_hasPath(MonoObject* self) { return Agent(self).HasPath(); }
bool NavMeshAgent_get_pathPending(MonoObject* self) { return Agent(self).IsPathPending(); }
bool NavMeshAgent_get_isPathStale(MonoObject* self) { return Agent(self).IsPathStale(); }
// The status crosses as a plain integer, so its numbers must agree with the managed side's values.
int32_t NavMeshAgent_get_pathStatus(MonoObject* self) { return Agent(self).GetPathStatus(); }
void NavMeshAgent_INTERNAL_get_pathEndPosition(MonoObject* self, Vector3f* value) { *value = Agent(self).GetPathEndPosition(); }
// Unlike Move below, this reports the agent's answer to the script.
bool NavMeshAgent_INTERNAL_CALL_Warp(MonoObject* self, const Vector3f* position) { return Agent(self).Warp(*position); }
void NavMeshAgent_INTERNAL_CALL_Move(MonoObject* self, const Vector3f* offset) { Agent(self).Move(*offset); }
// StopInternal and Resume end in the same two agent operations as the isStopped setter, so a
// change to either operation shows in both forms.
void NavMeshAgent_StopInternal(MonoObject* self) { Agent(self).Stop(); }
void NavMeshAgent_Resume(MonoObject* self) { Agent(self).Resume(); }
bool NavMeshAgent_get_isStopped(MonoObject* self) { return Agent(self).IsStopped(); }
void NavMeshAgent_set_isStopped(MonoObject* self, int32_t stopped)
{
    // The agent is resolved once, before the branch, so a destroyed one raises whichever value is
    // assigned.
    NavMeshAgent& agent = Agent(self);
    if ((stopped & 0xFF) != 0)
        agent.Stop();
    else
        agent.Resume();
}
void NavMeshAgent_ResetPath(MonoObject* self) { Agent(self).ResetPath(); }
bool NavMeshAgent_SetPath(MonoObject* self, MonoObject* path)
{
    // The path is resolved in a statement of its own to fix the order. Folded into the call below,
    // the agent could be looked up first, and a call with both arguments bad would raise the other
    // exception.
    NavMeshPathRecord& record = NativePathOrRaise(path);
    return Agent(self).SetPath(record);
}
void NavMeshAgent_CopyPathTo(MonoObject* self, MonoObject* path)
{
    // The agent writes into the record the managed path already owns; the path object keeps its
    // identity and its record.
    NavMeshPathRecord& record = NativePathOrRaise(path);
    Agent(self).CopyPathTo(record);
}
// The managed name differs from the agent's operation, DistanceToEdge. The hit is filled in place
// in the caller's 36-byte record.
bool NavMeshAgent_FindClosestEdge(MonoObject* self, NavMeshHit* hit) { return Agent(self).DistanceToEdge(*hit); }
bool NavMeshAgent_INTERNAL_CALL_Raycast(MonoObject* self, const Vector3f* target, NavMeshHit* hit) { return Agent(self).Raycast(*target, *hit); }
bool NavMeshAgent_INTERNAL_CALL_CalculatePathInternal(MonoObject* self, const Vector3f* target, MonoObject* path)
{
    NavMeshPathRecord& record = NativePathOrRaise(path);
    // The agent answers with a number and the script gets a bool: only a positive result counts as
    // success, zero or less is false.
    return Agent(self).CalculatePolygonPath(*target, record) > 0;
}
bool NavMeshAgent_SamplePathPosition(MonoObject* self, int32_t areaMask, float maxDistance, NavMeshHit* hit)
{
    return Agent(self).SamplePathPosition(areaMask, maxDistance, *hit);
}
// The area index goes to the agent as given. This function also serves the managed name
// SetLayerCost, so both names behave alike.
void NavMeshAgent_SetAreaCost(MonoObject* self, int32_t area, float cost) { Agent(self).SetAreaCost(area, cost); }
// Also reached under the managed name GetLayerCost.
float NavMeshAgent_GetAreaCost(MonoObject* self, int32_t area) { return Agent(self).GetAreaCost(area); }
KAVRI_AGENT_PROPERTY(agentTypeID, int32_t, GetAgentTypeID, SetAgentTypeID)
MonoObject* NavMeshAgent_GetOwnerInternal(MonoObject* self)
{
    // An owner id of zero means no owner and gives null. Otherwise the id is turned into a
    // wrapper, checked against kTypeRecordObject and not a narrower class, because an owner need
    // not be an agent.
    const int32_t owner = Agent(self).GetOwnerInstanceID();
    return owner != 0 ? WrapperOfInstanceIDIfType(owner, kTypeRecordObject) : nullptr;
}
// The mask keeps its 32 bits but is seen as signed by scripts: with every area allowed, 0xFFFFFFFF
// reads as -1.
int32_t NavMeshAgent_get_walkableMask(MonoObject* self) { return int32_t(Agent(self).GetWalkableMask()); }
// Reverses the getter's conversion, so -1 from a script sets all 32 bits.
void NavMeshAgent_set_walkableMask(MonoObject* self, int32_t value) { Agent(self).SetWalkableMask(uint32_t(value)); }
// In the block from here the first macro serves numbers and the second serves flags; using the
// first for a flag would lose the low-byte masking.
KAVRI_AGENT_PROPERTY(speed, float, GetSpeed, SetSpeed)
KAVRI_AGENT_PROPERTY(angularSpeed, float, GetAngularSpeed, SetAngularSpeed)
KAVRI_AGENT_PROPERTY(acceleration, float, GetAcceleration, SetAcceleration)
KAVRI_AGENT_BOOL_PROPERTY(updatePosition, GetUpdatePosition, SetUpdatePosition)
KAVRI_AGENT_BOOL_PROPERTY(updateRotation, GetUpdateRotation, SetUpdateRotation)
KAVRI_AGENT_BOOL_PROPERTY(updateUpAxis, GetUpdateUpAxis, SetUpdateUpAxis)
KAVRI_AGENT_PROPERTY(radius, float, GetRadius, SetRadius)
KAVRI_AGENT_PROPERTY(height, float, GetHeight, SetHeight)
KAVRI_AGENT_PROPERTY(obstacleAvoidanceType, int32_t, GetObstacleAvoidanceType, SetObstacleAvoidanceType)
KAVRI_AGENT_PROPERTY(avoidancePriority, int32_t, GetAvoidancePriority, SetAvoidancePriority)
bool NavMeshAgent_get_isOnNavMesh(MonoObject* self) { return Agent(self).IsOnNavMesh(); }

#undef KAVRI_AGENT_PROPERTY
#undef KAVRI_AGENT_BOOL_PROPERTY

// Builds the managed name and the function from one word: get_speed becomes
// "KavriEngine.AI.NavMeshAgent::get_speed" with &NavMeshAgent_get_speed. Entries whose managed
// name differs from the function use KAVRI_AI_CALL directly.
#define KAVRI_AGENT_CALL(method) KAVRI_AI_CALL(NavMeshAgent, method, NavMeshAgent_##method)
// Four entries are second names for functions listed beside them: SetLayerCost, GetLayerCost,
// get_areaMask and set_areaMask. The 75 names therefore reach 71 functions.
const AIBindingEntry kNavMeshAgentBindings[] = {
    KAVRI_AGENT_CALL(INTERNAL_CALL_SetDestination),
    KAVRI_AGENT_CALL(INTERNAL_get_destination),
    KAVRI_AGENT_CALL(INTERNAL_set_destination),
    KAVRI_AGENT_CALL(get_stoppingDistance),
    KAVRI_AGENT_CALL(set_stoppingDistance),
    KAVRI_AGENT_CALL(INTERNAL_get_velocity),
    KAVRI_AGENT_CALL(INTERNAL_set_velocity),
    KAVRI_AGENT_CALL(INTERNAL_get_nextPosition),
    KAVRI_AGENT_CALL(INTERNAL_set_nextPosition),
    KAVRI_AGENT_CALL(INTERNAL_get_steeringTarget),
    KAVRI_AGENT_CALL(INTERNAL_get_desiredVelocity),
    KAVRI_AGENT_CALL(get_remainingDistance),
    KAVRI_AGENT_CALL(get_baseOffset),
    KAVRI_AGENT_CALL(set_baseOffset),
    KAVRI_AGENT_CALL(get_isOnOffMeshLink),
    KAVRI_AGENT_CALL(ActivateCurrentOffMeshLink),
    KAVRI_AGENT_CALL(GetCurrentOffMeshLinkDataInternal),
    KAVRI_AGENT_CALL(GetNextOffMeshLinkDataInternal),
    KAVRI_AGENT_CALL(CompleteOffMeshLink),
    KAVRI_AGENT_CALL(get_autoTraverseOffMeshLink),
    KAVRI_AGENT_CALL(set_autoTraverseOffMeshLink),
    KAVRI_AGENT_CALL(get_autoBraking),
    KAVRI_AGENT_CALL(set_autoBraking),
    KAVRI_AGENT_CALL(get_autoRepath),
    KAVRI_AGENT_CALL(set_autoRepath),
    KAVRI_AGENT_CALL(get_hasPath),
    KAVRI_AGENT_CALL(get_pathPending),
    KAVRI_AGENT_CALL(get_isPathStale),
    KAVRI_AGENT_CALL(get_pathStatus),
    KAVRI_AGENT_CALL(INTERNAL_get_pathEndPosition),
    KAVRI_AGENT_CALL(INTERNAL_CALL_Warp),
    KAVRI_AGENT_CALL(INTERNAL_CALL_Move),
    KAVRI_AGENT_CALL(StopInternal),
    KAVRI_AGENT_CALL(Resume),
    KAVRI_AGENT_CALL(get_isStopped),
    KAVRI_AGENT_CALL(set_isStopped),
    KAVRI_AGENT_CALL(ResetPath),
    KAVRI_AGENT_CALL(SetPath),
    KAVRI_AGENT_CALL(CopyPathTo),
    KAVRI_AGENT_CALL(FindClosestEdge),
    KAVRI_AGENT_CALL(INTERNAL_CALL_Raycast),
    KAVRI_AGENT_CALL(INTERNAL_CALL_CalculatePathInternal),
    KAVRI_AGENT_CALL(SamplePathPosition),
    KAVRI_AI_CALL(NavMeshAgent, SetLayerCost, NavMeshAgent_SetAreaCost),
    KAVRI_AGENT_CALL(SetAreaCost),
    KAVRI_AI_CALL(NavMeshAgent, GetLayerCost, NavMeshAgent_GetAreaCost),
    KAVRI_AGENT_CALL(GetAreaCost),
    KAVRI_AGENT_CALL(get_agentTypeID),
    KAVRI_AGENT_CALL(set_agentTypeID),
    KAVRI_AGENT_CALL(GetOwnerInternal),
    KAVRI_AGENT_CALL(get_walkableMask),
    KAVRI_AI_CALL(NavMeshAgent, get_areaMask, NavMeshAgent_get_walkableMask),
    KAVRI_AGENT_CALL(set_walkableMask),
    KAVRI_AI_CALL(NavMeshAgent, set_areaMask, NavMeshAgent_set_walkableMask),
    KAVRI_AGENT_CALL(get_speed),
    KAVRI_AGENT_CALL(set_speed),
    KAVRI_AGENT_CALL(get_angularSpeed),
    KAVRI_AGENT_CALL(set_angularSpeed),
    KAVRI_AGENT_CALL(get_acceleration),
    KAVRI_AGENT_CALL(set_acceleration),
    KAVRI_AGENT_CALL(get_updatePosition),
    KAVRI_AGENT_CALL(set_updatePosition),
    KAVRI_AGENT_CALL(get_updateRotation),
    KAVRI_AGENT_CALL(set_updateRotation),
    KAVRI_AGENT_CALL(get_updateUpAxis),
    KAVRI_AGENT_CALL(set_updateUpAxis),
    KAVRI_AGENT_CALL(get_radius),
    KAVRI_AGENT_CALL(set_radius),
    KAVRI_AGENT_CALL(get_height),
    KAVRI_AGENT_CALL(set_height),
    KAVRI_AGENT_CALL(get_obstacleAvoidanceType),
    KAVRI_AGENT_CALL(set_obstacleAvoidanceType),
    KAVRI_AGENT_CALL(get_avoidancePriority),
    KAVRI_AGENT_CALL(set_avoidancePriority),
    KAVRI_AGENT_CALL(get_isOnNavMesh),
};
#undef KAVRI_AGENT_CALL
// Catches an entry dropped or added by accident. It checks the number only, so a misspelt or
// repeated name still compiles.
static_assert(sizeof(kNavMeshAgentBindings) / sizeof(kNavMeshAgentBindings[0]) == 75, "the agent's calls");
}

const AIBindingEntry* GetNavMeshAgentBindingTable(int& count)
{
    // Taken from the array itself, so the registrar's loop follows any change to the table.
    count = int(sizeof(kNavMeshAgentBindings) / sizeof(kNavMeshAgentBindings[0]));
    return kNavMeshAgentBindings;
}
