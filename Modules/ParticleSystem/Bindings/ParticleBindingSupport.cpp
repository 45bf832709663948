// The shared machinery of the particle system bindings.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Modules/ParticleSystem/ParticleSystemRuntimeState.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <limits>
#include <new>

// Turns managed references into native pointers for the bindings: wrappers into particle systems,
// and arrays or lists into element addresses. Owner lookups share BoundSystem and differ in how
// they report a failure. The managed classes are looked up on first use, kept in one shared
// record, and rebuilt or released through the assembly reload callbacks.
const char kModuleInstanceMessage[] = "Do not create your own module instances, get them from a ParticleSystem instance";
const char kParticleSystemModuleAssembly[] = "KavriEngine.ParticleSystemModule.dll";
// Other files copy these bounds while setting up their own limits at startup, so the values have
// to be ready before that code runs.
const CurveLimits kCurveUnlimited = {-std::numeric_limits<float>::infinity(), std::numeric_limits<float>::infinity()};

namespace
{
ParticleSystemManagedTypes* s_ManagedTypes = nullptr;
// Kept apart from the record pointer, which goes back to null on release; otherwise the next
// lookup would register the callbacks again.
bool s_ReloadCallbacksRegistered = false;

ParticleSystem* BoundSystem(MonoObject* const* slot)
{
    MonoObject* managed = slot != nullptr ? *slot : nullptr;
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    // The type check has to precede the static_cast, which checks nothing itself: a wrapper of
    // another kind of object counts as no system.
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordParticleSystem))
        return nullptr;
    return static_cast<ParticleSystem*>(object);
}
} // namespace

uint32_t CountParticleBindings(const ParticleBindingGroup& group)
{
    uint32_t count = 0;
    // The null itself is not counted, so {a, b, null} gives 2. A table without it would be read
    // past its end.
    while (group.names[count] != nullptr)
        ++count;
    return count;
}

ParticleSystem* GetModuleParticleSystem(MonoObject* const* slot)
{
    ParticleSystem* system = BoundSystem(slot);
    if (system == nullptr)
        RaiseNullObjectException(slot != nullptr ? *slot : nullptr);
    return system;
}

ParticleSystem* GetModuleOwnerOrRaise(MonoObject* const* slot)
{
    ParticleSystem* system = BoundSystem(slot);
    if (system == nullptr)
        RaiseNullReferenceException("%s", kModuleInstanceMessage);
    return system;
}

ParticleSystem* GetModuleOwnerOrNull(MonoObject* const* slot) { return BoundSystem(slot); }

// Relaxed: the main settings' setters set it without waiting, while an update job may read it.
void InvalidateAfterModuleWrite(ParticleSystem& system) { StoreMainSetting(system.GetState().proceduralInvalidated, true); }

void ParticleSystemManagedTypes::Rebuild()
{
    // Frees the previous record first, so repeated rebuilds do not leak and no class pointers from
    // before a reload remain.
    Release();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(ParticleSystemManagedTypes), 16);
    // The shared pointer stays null here, so callers get the empty record and a later request
    // tries again.
    if (memory == nullptr)
        return;
    ParticleSystemManagedTypes* types = new (memory) ParticleSystemManagedTypes{nullptr, nullptr, nullptr};
    s_ManagedTypes = types;
    types->particleCollisionEvent = FindManagedClass(kParticleSystemModuleAssembly, "KavriEngine", "ParticleCollisionEvent");
    types->particle = FindManagedClass(kParticleSystemModuleAssembly, "KavriEngine", "ParticleSystem/Particle");
    types->particleSystemVertexStream = FindManagedClass(kParticleSystemModuleAssembly, "KavriEngine", "ParticleSystemVertexStream");
}

void ParticleSystemManagedTypes::Release()
{
    if (s_ManagedTypes == nullptr)
        return;
    // No destructor is run: the record holds plain class pointers it does not own.
    KavriFree(s_ManagedTypes, kMemScriptManager);
    s_ManagedTypes = nullptr;
}

const ParticleSystemManagedTypes& GetParticleSystemManagedTypes()
{
    // Lets the function return a reference even when allocation fails; callers then find null
    // classes.
    static const ParticleSystemManagedTypes kNone = {nullptr, nullptr, nullptr};
    if (s_ManagedTypes == nullptr)
    {
        ParticleSystemManagedTypes::Rebuild();
        if (!s_ReloadCallbacksRegistered)
        {
            RegisterAssemblyReloadCallbacks(ParticleSystemManagedTypes::Rebuild, ParticleSystemManagedTypes::Release);
            s_ReloadCallbacksRegistered = true;
        }
    }
    return s_ManagedTypes != nullptr ? *s_ManagedTypes : kNone;
}

void* GetManagedArrayElements(void* array, int elementSize, uint32_t& outLength)
{
    outLength = GetManagedArrayLength(array);
    // An empty array has no element 0 to address, so it yields null with length 0.
    return outLength != 0 ? GetManagedArrayElementAddress(array, 0, elementSize) : nullptr;
}

void* GetManagedListElements(void* list, int elementSize, uint32_t& outCount)
{
    // Set first so that a null list reports 0 elements.
    outCount = 0;
    void* items = list != nullptr ? GetManagedListItems(list, outCount) : nullptr;
    return items != nullptr && outCount != 0 ? GetManagedArrayElementAddress(items, 0, elementSize) : nullptr;
}

bool ResizeManagedList(void* list, MonoClass* elementClass, int elementSize, uint32_t count, void*& outElements)
{
    outElements = nullptr;
    if (list == nullptr || elementClass == nullptr)
        return false;
    void* items = PrepareManagedListItems(list, reinterpret_cast<ScriptingClass*>(elementClass), elementSize, count);
    if (items == nullptr)
        return false;
    // With a count of 0 the call succeeds but leaves outElements null, so true alone does not mean
    // there is memory to write to.
    if (count != 0 && GetManagedArrayLength(items) >= count)
        outElements = GetManagedArrayElementAddress(items, 0, elementSize);
    return true;
}
