// KavriEngine.AI.OffMeshLinkData and OffMeshLink (19) and NavMeshObstacle (21): component
// accessors that check the managed component first; sizes cross as twice the stored extents.
#include "Modules/AI/Bindings/AIBindingSupport.h"

#include "Modules/AI/Components/NavMeshObstacle.h"
#include "Modules/AI/Components/OffMeshLink.h"
#include "Runtime/Scene/Transform.h"

namespace
{
// The result is dereferenced at once, so every accessor below depends on NativeOrRaise not coming
// back with null. Going through this helper is what gives each link call its check of self.
OffMeshLink& Link(MonoObject* self) { return *NativeOrRaise<OffMeshLink>(self); }
NavMeshObstacle& Obstacle(MonoObject* self) { return *NativeOrRaise<NavMeshObstacle>(self); }
// Managed bools arrive as 32-bit integers of which only the low byte is tested: 1 and 0xFF give
// true, while 0x100 gives false. The setters use this instead of a plain comparison with zero so
// that stray upper bits cannot turn a flag on.
bool Flag(int32_t value) { return (value & 0xFF) != 0; }

// This call takes an instance id and no self, so there is no component to check first; the
// OffMeshLink type record is passed along to restrict what the id may resolve to.
MonoObject* OffMeshLinkData_GetOffMeshLinkInternal(int32_t instanceID) { return WrapperOfInstanceIDIfType(instanceID, *OffMeshLink::GetTypeRecord()); }
bool OffMeshLink_get_activated(MonoObject* self) { return Link(self).GetActivated(); }
void OffMeshLink_set_activated(MonoObject* self, int32_t value) { Link(self).SetActivated(Flag(value)); }
bool OffMeshLink_get_occupied(MonoObject* self) { return Link(self).GetOccupied(); }
float OffMeshLink_get_costOverride(MonoObject* self) { return Link(self).GetCostOverride(); }
void OffMeshLink_set_costOverride(MonoObject* self, float value) { Link(self).SetCostOverride(value); }
bool OffMeshLink_get_biDirectional(MonoObject* self) { return Link(self).GetBiDirectional(); }
void OffMeshLink_set_biDirectional(MonoObject* self, int32_t value) { Link(self).SetBiDirectional(Flag(value)); }
void OffMeshLink_UpdatePositions(MonoObject* self) { Link(self).UpdatePositions(); }
// The component keeps the area unsigned while scripts see a signed integer. The two casts undo
// each other, so a value that is set and stored as is reads back unchanged.
int32_t OffMeshLink_get_area(MonoObject* self) { return int32_t(Link(self).GetArea()); }
void OffMeshLink_set_area(MonoObject* self, int32_t value) { Link(self).SetArea(uint32_t(value)); }
bool OffMeshLink_get_autoUpdatePositions(MonoObject* self) { return Link(self).GetAutoUpdatePositions(); }
void OffMeshLink_set_autoUpdatePositions(MonoObject* self, int32_t value) { Link(self).SetAutoUpdatePositions(Flag(value)); }
MonoObject* OffMeshLink_get_startTransform(MonoObject* self)
{
    Transform* transform = Link(self).GetStartTransform();
    // An end that was never assigned is null, and it is returned as a null reference without
    // asking for a wrapper.
    return transform != nullptr ? GetOrCreateScriptingWrapper(transform) : nullptr;
}
// A null value is allowed here and passes a null Transform on, which is how a script clears the
// end. Only self goes through the raising lookup; the value uses the one that gives null.
void OffMeshLink_set_startTransform(MonoObject* self, MonoObject* value) { Link(self).SetStartTransform(NativeOrNull<Transform>(value)); }
MonoObject* OffMeshLink_get_endTransform(MonoObject* self)
{
    Transform* transform = Link(self).GetEndTransform();
    return transform != nullptr ? GetOrCreateScriptingWrapper(transform) : nullptr;
}
void OffMeshLink_set_endTransform(MonoObject* self, MonoObject* value) { Link(self).SetEndTransform(NativeOrNull<Transform>(value)); }

// The macro joins the class prefix to the method name, so a single word names both the managed
// method and the native function. Entries whose two names differ have to use KAVRI_AI_CALL
// directly.
#define KAVRI_LINK_CALL(method) KAVRI_AI_CALL(OffMeshLink, method, OffMeshLink_##method)
// The navMeshLayer pair is bound to the same functions as the area pair, so both managed
// properties read and write one value. A change to the area accessors therefore changes both.
const AIBindingEntry kOffMeshLinkBindings[] = {
    KAVRI_AI_CALL(OffMeshLinkData, GetOffMeshLinkInternal, OffMeshLinkData_GetOffMeshLinkInternal),
    KAVRI_LINK_CALL(get_activated),
    KAVRI_LINK_CALL(set_activated),
    KAVRI_LINK_CALL(get_occupied),
    KAVRI_LINK_CALL(get_costOverride),
    KAVRI_LINK_CALL(set_costOverride),
    KAVRI_LINK_CALL(get_biDirectional),
    KAVRI_LINK_CALL(set_biDirectional),
    KAVRI_LINK_CALL(UpdatePositions),
    KAVRI_AI_CALL(OffMeshLink, get_navMeshLayer, OffMeshLink_get_area),
    KAVRI_AI_CALL(OffMeshLink, set_navMeshLayer, OffMeshLink_set_area),
    KAVRI_LINK_CALL(get_area),
    KAVRI_LINK_CALL(set_area),
    KAVRI_LINK_CALL(get_autoUpdatePositions),
    KAVRI_LINK_CALL(set_autoUpdatePositions),
    KAVRI_LINK_CALL(get_startTransform),
    KAVRI_LINK_CALL(set_startTransform),
    KAVRI_LINK_CALL(get_endTransform),
    KAVRI_LINK_CALL(set_endTransform),
};
#undef KAVRI_LINK_CALL
// Nineteen is one call for OffMeshLinkData and eighteen for OffMeshLink, with the two navMeshLayer
// entries counted although they add no functions of their own.
static_assert(sizeof(kOffMeshLinkBindings) / sizeof(kOffMeshLinkBindings[0]) == 19, "the link's calls");

float NavMeshObstacle_get_height(MonoObject* self) { return Obstacle(self).GetHeight(); }
void NavMeshObstacle_set_height(MonoObject* self, float value) { Obstacle(self).SetHeight(value); }
float NavMeshObstacle_get_radius(MonoObject* self) { return Obstacle(self).GetRadius(); }
void NavMeshObstacle_set_radius(MonoObject* self, float value) { Obstacle(self).SetRadius(value); }
// Vectors cross by pointer, in both directions: the getter writes into storage supplied by the
// caller, and the setter reads from it. That is the reason for the separate INTERNAL_ names.
void NavMeshObstacle_INTERNAL_get_velocity(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetVelocity(); }
void NavMeshObstacle_INTERNAL_set_velocity(MonoObject* self, const Vector3f* value) { Obstacle(self).SetVelocity(*value); }
bool NavMeshObstacle_get_carving(MonoObject* self) { return Obstacle(self).GetCarving(); }
void NavMeshObstacle_set_carving(MonoObject* self, int32_t value) { Obstacle(self).SetCarving(Flag(value)); }
bool NavMeshObstacle_get_carveOnlyStationary(MonoObject* self) { return Obstacle(self).GetCarveOnlyStationary(); }
void NavMeshObstacle_set_carveOnlyStationary(MonoObject* self, int32_t value) { Obstacle(self).SetCarveOnlyStationary(Flag(value)); }
float NavMeshObstacle_get_carvingMoveThreshold(MonoObject* self) { return Obstacle(self).GetMoveThreshold(); }
void NavMeshObstacle_set_carvingMoveThreshold(MonoObject* self, float value) { Obstacle(self).SetMoveThreshold(value); }
float NavMeshObstacle_get_carvingTimeToStationary(MonoObject* self) { return Obstacle(self).GetTimeToStationary(); }
void NavMeshObstacle_set_carvingTimeToStationary(MonoObject* self, float value) { Obstacle(self).SetTimeToStationary(value); }
// The shape crosses as a bare integer with no translation in between, so the script's enum and the
// component have to use the same numbers.
int32_t NavMeshObstacle_get_shape(MonoObject* self) { return Obstacle(self).GetShape(); }
void NavMeshObstacle_set_shape(MonoObject* self, int32_t value) { Obstacle(self).SetShape(value); }
void NavMeshObstacle_INTERNAL_get_center(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetCenter(); }
void NavMeshObstacle_INTERNAL_set_center(MonoObject* self, const Vector3f* value) { Obstacle(self).SetCenter(*value); }
// Scripts work with full sizes and the component with half sizes: stored extents of (0.5, 1, 2)
// are read as a size of (1, 2, 4).
void NavMeshObstacle_INTERNAL_get_size(MonoObject* self, Vector3f* out) { *out = Obstacle(self).GetExtents() * 2.0f; }
// This is the exact reverse of the getter, so a size of (1, 2, 4) is stored as (0.5, 1, 2). The
// two factors have to change together, or reading a size and writing it back would grow or shrink
// the obstacle.
void NavMeshObstacle_INTERNAL_set_size(MonoObject* self, const Vector3f* value) { Obstacle(self).SetExtents(*value * 0.5f); }
void NavMeshObstacle_FitExtents(MonoObject* self) { Obstacle(self).FitExtents(); }

#define KAVRI_OBSTACLE_CALL(method) KAVRI_AI_CALL(NavMeshObstacle, method, NavMeshObstacle_##method)
// Each entry pairs a managed method with the function of the same name above, so renaming either
// side means renaming both.
const AIBindingEntry kNavMeshObstacleBindings[] = {
    KAVRI_OBSTACLE_CALL(get_height),
    KAVRI_OBSTACLE_CALL(set_height),
    KAVRI_OBSTACLE_CALL(get_radius),
    KAVRI_OBSTACLE_CALL(set_radius),
    KAVRI_OBSTACLE_CALL(INTERNAL_get_velocity),
    KAVRI_OBSTACLE_CALL(INTERNAL_set_velocity),
    KAVRI_OBSTACLE_CALL(get_carving),
    KAVRI_OBSTACLE_CALL(set_carving),
    KAVRI_OBSTACLE_CALL(get_carveOnlyStationary),
    KAVRI_OBSTACLE_CALL(set_carveOnlyStationary),
    KAVRI_OBSTACLE_CALL(get_carvingMoveThreshold),
    KAVRI_OBSTACLE_CALL(set_carvingMoveThreshold),
    KAVRI_OBSTACLE_CALL(get_carvingTimeToStationary),
    KAVRI_OBSTACLE_CALL(set_carvingTimeToStationary),
    KAVRI_OBSTACLE_CALL(get_shape),
    KAVRI_OBSTACLE_CALL(set_shape),
    KAVRI_OBSTACLE_CALL(INTERNAL_get_center),
    KAVRI_OBSTACLE_CALL(INTERNAL_set_center),
    KAVRI_OBSTACLE_CALL(INTERNAL_get_size),
    KAVRI_OBSTACLE_CALL(INTERNAL_set_size),
    KAVRI_OBSTACLE_CALL(FitExtents),
};
#undef KAVRI_OBSTACLE_CALL
// Ten properties with a getter and a setter each, plus FitExtents, make 21.
static_assert(sizeof(kNavMeshObstacleBindings) / sizeof(kNavMeshObstacleBindings[0]) == 21, "the obstacle's calls");
}

const AIBindingEntry* GetOffMeshLinkBindingTable(int& count)
{
    // Links and obstacles are handed out as separate tables, each with its own count, so a caller
    // has to ask for both to bind everything defined here.
    count = int(sizeof(kOffMeshLinkBindings) / sizeof(kOffMeshLinkBindings[0]));
    return kOffMeshLinkBindings;
}

const AIBindingEntry* GetNavMeshObstacleBindingTable(int& count)
{
    // The count is written before the table is returned and is derived from the array, so it
    // follows the entries by itself.
    count = int(sizeof(kNavMeshObstacleBindings) / sizeof(kNavMeshObstacleBindings[0]));
    return kNavMeshObstacleBindings;
}
