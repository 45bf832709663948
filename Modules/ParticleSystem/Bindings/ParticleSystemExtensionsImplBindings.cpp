// The internal calls of "KavriEngine.ParticleSystemExtensionsImpl": the collision events the
// last update recorded and the particles the trigger module listed, with their safe sizes. None
// waits for the system's jobs or touches its culling.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleCollisionEvent.h"
#include "Modules/ParticleSystem/ParticleCollisionEvents.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/GameObject.h"

namespace
{
// Byte size of one managed collision event. List and array access both step by it, so it must
// change together with the managed struct.
constexpr int kManagedCollisionEventSize = 40;
// Trigger types 0 to 3 are the valid ones.
constexpr int kTriggerEventTypes = 4;

int32_t GameObjectIDOrRaise(MonoObject* go)
{
    // A null argument, a wrapper whose native object is gone and an object of another type all end
    // in the same exception, so the callers can use the returned ID without a test.
    Object* object = go != nullptr ? GetNativeObjectOfWrapper(go) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordGameObject))
        RaiseNullObjectException(go);
    return object->GetInstanceID();
}

// Keeps a large unsigned count from turning negative: 0x80000000 becomes 0x7FFFFFFF.
int ClampCount(uint32_t count) { return count > 0x7FFFFFFFu ? 0x7FFFFFFF : int(count); }

KAVRI_PARTICLE_BINDING int32_t ParticleSystemExtensionsImpl_GetSafeCollisionEventSize(MonoObject* system)
{
    // Counts the events of all receivers together, so it is large enough for any single game
    // object.
    return int32_t(GetModuleParticleSystem(&system)->GetParticles().collisionEvents.size());
}

// The list is sized to every recorded event first; the game object is tested after that.
KAVRI_PARTICLE_BINDING int32_t ParticleSystemExtensionsImpl_GetCollisionEvents(MonoObject* system, MonoObject* go, void* list)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    const dynamic_array<ParticleCollisionEvent>& events = owner->GetParticles().collisionEvents;
    void* elements = nullptr;
    const bool ready =
        ResizeManagedList(list, GetParticleSystemManagedTypes().particleCollisionEvent, kManagedCollisionEventSize, uint32_t(events.size()), elements);
    // Runs before the resize result is looked at, so a bad game object raises even when the list
    // could not be resized.
    const int32_t id = GameObjectIDOrRaise(go);
    if (!ready || elements == nullptr)
        return 0;
    // The list keeps the length of all recorded events; the returned number, not that length, is
    // what this receiver's copy reported.
    return GetCollisionEventsForReceiver(events, id, elements, ClampCount(uint32_t(events.size())));
}

KAVRI_PARTICLE_BINDING int32_t ParticleSystemExtensionsImpl_GetCollisionEventsDeprecated(MonoObject* system, MonoObject* go, void* array)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    // Here the game object is tested first, before the array is touched.
    const int32_t id = GameObjectIDOrRaise(go);
    uint32_t length = 0;
    void* elements = GetManagedArrayElements(array, kManagedCollisionEventSize, length);
    if (elements == nullptr)
        return 0;
    // The array is never resized, so its own length is the limit for the copy.
    return GetCollisionEventsForReceiver(owner->GetParticles().collisionEvents, id, elements, ClampCount(length));
}

KAVRI_PARTICLE_BINDING int32_t ParticleSystemExtensionsImpl_GetSafeTriggerParticlesSize(MonoObject* system, int32_t type)
{
    return GetModuleParticleSystem(&system)->GetSafeTriggerParticlesSize(type);
}

KAVRI_PARTICLE_BINDING int32_t ParticleSystemExtensionsImpl_GetTriggerParticles(MonoObject* system, int32_t type, void* list)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    // One count serves both as the list's new length and as the limit of the copy, so the two
    // cannot disagree.
    const int32_t n = owner->GetSafeTriggerParticlesSize(type);
    void* elements = nullptr;
    if (!ResizeManagedList(list, GetParticleSystemManagedTypes().particle, int(sizeof(ManagedParticle)), uint32_t(n), elements) || elements == nullptr)
        return 0;
    return owner->GetTriggerParticles(type, static_cast<ManagedParticle*>(elements), n);
}

// A negative offset or count, or a type outside the four lists, writes nothing; a count past the
// list's own is cut to it.
KAVRI_PARTICLE_BINDING void ParticleSystemExtensionsImpl_SetTriggerParticles(MonoObject* system, int32_t type, void* list, int32_t offset, int32_t count)
{
    ParticleSystem* owner = GetModuleParticleSystem(&system);
    if (type < 0 || type >= kTriggerEventTypes || offset < 0 || count < 0)
        return;
    uint32_t available = 0;
    const ManagedParticle* elements = static_cast<const ManagedParticle*>(GetManagedListElements(list, int(sizeof(ManagedParticle)), available));
    // The cast is sound because negative counts have already returned. With 3 items available, a
    // count of 5 becomes 3 and a count of 2 stays 2.
    const int32_t c = uint32_t(count) < available ? count : ClampCount(available);
    // An empty list or a count of 0 stops here, leaving the system's trigger particles as they
    // were.
    if (elements == nullptr || c == 0)
        return;
    owner->SetTriggerParticles(type, elements, offset, c);
}

// One entry per binding, expanded once for the names and once for the addresses; a binding left
// out here appears in neither table.
#define CALLS(X) \
    X(GetSafeCollisionEventSize) X(GetCollisionEvents) X(GetCollisionEventsDeprecated) X(GetSafeTriggerParticlesSize) X(GetTriggerParticles) \
    X(SetTriggerParticles)
#define NAME(Method) "KavriEngine.ParticleSystemExtensionsImpl::" #Method,
#define FUNCTION(Method) reinterpret_cast<const void*>(&ParticleSystemExtensionsImpl_##Method),
// Same layout as the other binding tables: matching indexes, nullptr at the end. The unnamed
// namespace lets each bindings file reuse the names kNames and kFunctions.
const char* const kNames[] = {CALLS(NAME) nullptr};
const void* const kFunctions[] = {CALLS(FUNCTION) nullptr};
#undef NAME
#undef FUNCTION
#undef CALLS
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// Explicit extern gives the const group external linkage, while its tables stay private to this
// file.
extern const ParticleBindingGroup kParticleBindingsParticleSystemExtensionsImpl = {"ParticleSystemExtensionsImpl", kNames, kFunctions};
