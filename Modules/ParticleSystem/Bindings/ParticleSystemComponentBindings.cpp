// The internal calls of "KavriEngine.ParticleSystem" itself: playback of the system (and of the
// systems below it), emission from scripts, the particles and their custom data, the state and
// the direct start values. Each resolves self first, then waits for the system's jobs (all but
// the playback speed's getter), then works.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/EmitParameters.h"
#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ScriptingExceptions.h"

#include <cstring>

namespace
{
// Self resolved and the system's update and geometry jobs finished.
ParticleSystem& Ready(MonoObject* const* self)
{
    // Takes the address of the binding's own self argument. A self that cannot be resolved must
    // end the call here, because the next two lines use the pointer without testing it.
    ParticleSystem* system = GetModuleParticleSystem(self);
    // The wait comes before the reference is handed out, so a binding written as Ready(&self).X()
    // cannot reach X while the system's jobs are still running.
    ParticleSystem::WaitForPendingUpdate(*system, true);
    return *system;
}

// The flag arrives as one byte and is compared with 0, so 1 and 255 both mean true. Declaring it
// as a C++ bool would make any byte other than 0 or 1 undefined behaviour. The other flag
// arguments below follow the same pattern.
KAVRI_PARTICLE_BINDING void ParticleSystem_Play(MonoObject* self, uint8_t withChildren) { Ready(&self).Play(withChildren != 0); }
KAVRI_PARTICLE_BINDING void ParticleSystem_Pause(MonoObject* self, uint8_t withChildren) { Ready(&self).Pause(withChildren != 0); }
KAVRI_PARTICLE_BINDING void ParticleSystem_Stop(MonoObject* self, uint8_t withChildren, int32_t behavior)
{
    // The number passes through the cast unchanged, so the managed enum and
    // ParticleSystemStopBehavior must keep the same numeric values.
    Ready(&self).Stop(withChildren != 0, ParticleSystemStopBehavior(behavior));
}
KAVRI_PARTICLE_BINDING void ParticleSystem_Clear(MonoObject* self, uint8_t withChildren) { Ready(&self).Clear(withChildren != 0); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_IsAlive(MonoObject* self, uint8_t withChildren) { return Ready(&self).IsAlive(withChildren != 0); }
KAVRI_PARTICLE_BINDING void ParticleSystem_Simulate(MonoObject* self, float t, uint8_t withChildren, uint8_t restart, uint8_t fixedTimeStep)
{
    // Packs the two switches into one mask: restart = 1 with fixedTimeStep = 0 gives
    // kParticleSimulateRestart alone, both set gives the two bits together, and neither gives 0.
    // withChildren stays a separate argument.
    const uint32_t flags = (restart != 0 ? kParticleSimulateRestart : 0u) | (fixedTimeStep != 0 ? kParticleSimulateFixedTimeStep : 0u);
    Ready(&self).Simulate(t, withChildren != 0, flags);
}

KAVRI_PARTICLE_BINDING void ParticleSystem_INTERNAL_CALL_Emit(MonoObject* self, int32_t count) { Ready(&self).EmitCount(count); }
KAVRI_PARTICLE_BINDING void ParticleSystem_Internal_EmitOld(MonoObject* self, const ManagedParticle* particle)
{
    ParticleSystem& system = Ready(&self);
    // The script's record is copied byte by byte into a local. That asks nothing of the pointer's
    // alignment, and whatever EmitParticle does with its argument cannot reach the caller's
    // struct. ManagedParticle must match the managed struct's layout for the copy to be right.
    ManagedParticle record;
    std::memcpy(&record, particle, sizeof(record));
    system.EmitParticle(record);
}
KAVRI_PARTICLE_BINDING void ParticleSystem_Internal_Emit(MonoObject* self, const EmitParameters* parameters, int32_t count)
{
    ParticleSystem& system = Ready(&self);
    // Same local copy as for a single particle: sizeof(EmitParameters) bytes are read, so a field
    // added on one side only would shift everything behind it. The count is passed on as given.
    EmitParameters copy;
    std::memcpy(&copy, parameters, sizeof(copy));
    system.EmitWithParams(copy, count);
}

KAVRI_PARTICLE_BINDING int32_t ParticleSystem_GetParticles(MonoObject* self, void* particles)
{
    ParticleSystem& system = Ready(&self);
    uint32_t length = 0;
    // The item size passed in has to be that of the managed particle struct, since the native code
    // steps through the array by sizeof(ManagedParticle). The length comes back through the last
    // argument.
    ManagedParticle* records = static_cast<ManagedParticle*>(GetManagedArrayElements(particles, int(sizeof(ManagedParticle)), length));
    if (records == nullptr)
        return 0;
    // The array's length is the capacity for the copy. It is capped before it becomes an int:
    // 0x80000000 would otherwise turn negative, and is passed as 0x7FFFFFFF instead. The result is
    // the callee's count, not the array's length.
    return system.GetParticlesForScript(records, length > 0x7FFFFFFFu ? 0x7FFFFFFF : int(length));
}
KAVRI_PARTICLE_BINDING void ParticleSystem_SetParticles(MonoObject* self, void* particles, int32_t size)
{
    ParticleSystem& system = Ready(&self);
    uint32_t length = 0;
    const ManagedParticle* records = static_cast<const ManagedParticle*>(GetManagedArrayElements(particles, int(sizeof(ManagedParticle)), length));
    // A size that is negative or larger than the array means the whole array. With 4 elements,
    // size 3 gives 3, while size 10 and size -1 both give 4. A size of 0 stays 0 and still reaches
    // SetParticles.
    const uint32_t count = size >= 0 && uint32_t(size) <= length ? uint32_t(size) : length;
    system.SetParticles(records, count > 0x7FFFFFFFu ? 0x7FFFFFFF : int(count));
}

// After the wait, before any change: the list, then the stream.
void CheckCustomDataArguments(void* list, int32_t stream)
{
    // Both tests rely on the raise not returning: the callers use the list and the stream right
    // afterwards without looking at them again. With both arguments bad, the script sees the null
    // reference.
    if (list == nullptr)
        RaiseNullReferenceException("customData is null");
    // Valid streams run from 0 to kCustomDataStreamCount - 1, which is why the message subtracts
    // one for its upper bound.
    if (stream < 0 || stream >= ParticleSystemParticles::kCustomDataStreamCount)
        RaiseIndexOutOfRangeException("streamIndex (%d) is out of range (0-%d)", stream, ParticleSystemParticles::kCustomDataStreamCount - 1);
}
KAVRI_PARTICLE_BINDING int32_t ParticleSystem_GetCustomParticleDataInternal(MonoObject* self, void* list, int32_t stream)
{
    ParticleSystem& system = Ready(&self);
    CheckCustomDataArguments(list, stream);
    // Read after the wait, so the number holds still between sizing the list and filling it.
    const uint32_t count = uint32_t(system.GetParticles().GetParticleCount());
    void* elements = nullptr;
    // The list is given one Vector4 for each live particle before anything is copied: with 5
    // particles it ends up with 5 items, whatever it held before. The class and the item size
    // describe the same element type and have to be changed together. A failed resize or a missing
    // item buffer returns 0.
    if (!ResizeManagedList(list, GetCoreScriptingClasses().vector4, int(sizeof(Vector4f)), count, elements) || elements == nullptr)
        return 0;
    return system.GetCustomParticleData(static_cast<Vector4f*>(elements), int(count), stream);
}
KAVRI_PARTICLE_BINDING void ParticleSystem_SetCustomParticleDataInternal(MonoObject* self, void* list, int32_t stream)
{
    ParticleSystem& system = Ready(&self);
    CheckCustomDataArguments(list, stream);
    uint32_t count = 0;
    const Vector4f* elements = static_cast<const Vector4f*>(GetManagedListElements(list, int(sizeof(Vector4f)), count));
    // The smaller of the two counts wins. A list of 3 with 10 live particles hands over 3 values,
    // and a list of 20 hands over 10, so neither the list nor the particle data is overrun. Unlike
    // the getter, this leaves the list's own length alone.
    const uint32_t live = uint32_t(system.GetParticles().GetParticleCount());
    system.SetCustomParticleData(elements, int(count < live ? count : live), stream);
}
KAVRI_PARTICLE_BINDING int32_t ParticleSystem_get_particleCount(MonoObject* self) { return int32_t(Ready(&self).GetParticles().GetParticleCount()); }

KAVRI_PARTICLE_BINDING bool ParticleSystem_get_isPlaying(MonoObject* self) { return Ready(&self).IsPlayingQuery(); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_isEmitting(MonoObject* self) { return Ready(&self).IsEmitting(); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_isStopped(MonoObject* self) { return Ready(&self).IsStopped(); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_isPaused(MonoObject* self) { return Ready(&self).IsPaused(); }
KAVRI_PARTICLE_BINDING float ParticleSystem_get_time(MonoObject* self) { return Ready(&self).GetTime(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_time(MonoObject* self, float value) { Ready(&self).SetTime(value); }

KAVRI_PARTICLE_BINDING float ParticleSystem_get_startDelay(MonoObject* self) { return Ready(&self).GetStartDelay(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_startDelay(MonoObject* self, float value) { Ready(&self).SetStartDelay(value); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_loop(MonoObject* self) { return Ready(&self).GetLoop(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_loop(MonoObject* self, uint8_t value) { Ready(&self).SetLoop(value != 0); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_playOnAwake(MonoObject* self) { return Ready(&self).GetPlayOnAwake(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_playOnAwake(MonoObject* self, uint8_t value) { Ready(&self).SetPlayOnAwake(value != 0); }
KAVRI_PARTICLE_BINDING float ParticleSystem_get_duration(MonoObject* self) { return Ready(&self).GetDuration(); }
// The one call that reads without waiting.
KAVRI_PARTICLE_BINDING float ParticleSystem_get_playbackSpeed(MonoObject* self) { return GetModuleParticleSystem(&self)->GetPlaybackSpeed(); }
// The setter does go through Ready, so the speed is written only once the system's jobs are done.
KAVRI_PARTICLE_BINDING void ParticleSystem_set_playbackSpeed(MonoObject* self, float value) { Ready(&self).SetPlaybackSpeed(value); }
KAVRI_PARTICLE_BINDING float ParticleSystem_get_startSpeed(MonoObject* self) { return Ready(&self).GetStartSpeed(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_startSpeed(MonoObject* self, float value) { Ready(&self).SetStartSpeed(value); }
KAVRI_PARTICLE_BINDING float ParticleSystem_get_startSize(MonoObject* self) { return Ready(&self).GetStartSize(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_startSize(MonoObject* self, float value) { Ready(&self).SetStartSize(value); }
KAVRI_PARTICLE_BINDING void ParticleSystem_INTERNAL_get_startColor(MonoObject* self, ColorRGBAf* out)
{
    // The value is complete in a local before the output is written, so a self that raises leaves
    // the script's struct untouched.
    const ColorRGBAf value = Ready(&self).GetStartColor();
    std::memcpy(out, &value, sizeof(value));
}
KAVRI_PARTICLE_BINDING void ParticleSystem_INTERNAL_set_startColor(MonoObject* self, const ColorRGBAf* in)
{
    // Self is resolved and the jobs are finished before the input is read. The bytes then go
    // through a local, which gives SetStartColor a properly aligned object whatever the incoming
    // pointer is.
    ParticleSystem& system = Ready(&self);
    ColorRGBAf value;
    std::memcpy(&value, in, sizeof(value));
    system.SetStartColor(value);
}
KAVRI_PARTICLE_BINDING float ParticleSystem_get_startRotation(MonoObject* self) { return Ready(&self).GetStartRotation(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_startRotation(MonoObject* self, float value) { Ready(&self).SetStartRotation(value); }
KAVRI_PARTICLE_BINDING void ParticleSystem_INTERNAL_get_startRotation3D(MonoObject* self, Vector3f* out)
{
    // Same path as the start colour: fetch into a local, then copy out sizeof(Vector3f) bytes,
    // three packed floats on the managed side.
    const Vector3f value = Ready(&self).GetStartRotation3D();
    std::memcpy(out, &value, sizeof(value));
}
KAVRI_PARTICLE_BINDING void ParticleSystem_INTERNAL_set_startRotation3D(MonoObject* self, const Vector3f* in)
{
    // The reference is kept because the input is copied between resolving self and the setter.
    // Ready therefore runs once, not once per use.
    ParticleSystem& system = Ready(&self);
    Vector3f value;
    std::memcpy(&value, in, sizeof(value));
    system.SetStartRotation3D(value);
}
KAVRI_PARTICLE_BINDING float ParticleSystem_get_startLifetime(MonoObject* self) { return Ready(&self).GetStartLifetime(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_startLifetime(MonoObject* self, float value) { Ready(&self).SetStartLifetime(value); }
KAVRI_PARTICLE_BINDING float ParticleSystem_get_gravityModifier(MonoObject* self) { return Ready(&self).GetGravityModifier(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_gravityModifier(MonoObject* self, float value) { Ready(&self).SetGravityModifier(value); }
KAVRI_PARTICLE_BINDING int32_t ParticleSystem_get_maxParticles(MonoObject* self) { return Ready(&self).GetMaxParticles(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_maxParticles(MonoObject* self, int32_t value) { Ready(&self).SetMaxParticles(value); }
KAVRI_PARTICLE_BINDING int32_t ParticleSystem_get_simulationSpace(MonoObject* self) { return Ready(&self).GetSimulationSpace(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_simulationSpace(MonoObject* self, int32_t value) { Ready(&self).SetSimulationSpace(value); }
KAVRI_PARTICLE_BINDING int32_t ParticleSystem_get_scalingMode(MonoObject* self) { return Ready(&self).GetScalingMode(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_scalingMode(MonoObject* self, int32_t value) { Ready(&self).SetScalingMode(value); }
KAVRI_PARTICLE_BINDING uint32_t ParticleSystem_get_randomSeed(MonoObject* self) { return Ready(&self).GetRandomSeed(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_randomSeed(MonoObject* self, uint32_t value) { Ready(&self).SetRandomSeed(value); }
KAVRI_PARTICLE_BINDING bool ParticleSystem_get_useAutoRandomSeed(MonoObject* self) { return Ready(&self).GetUseAutoRandomSeed(); }
KAVRI_PARTICLE_BINDING void ParticleSystem_set_useAutoRandomSeed(MonoObject* self, uint8_t value) { Ready(&self).SetUseAutoRandomSeed(value != 0); }

// The single list behind both tables. A new binding needs its function above and an entry here: an
// entry without a matching ParticleSystem_ function fails to compile, but a function without an
// entry simply gets no row.
#define CALLS(X) \
    X(Play) X(Pause) X(Stop) X(Clear) X(IsAlive) X(Simulate) X(INTERNAL_CALL_Emit) X(Internal_EmitOld) X(Internal_Emit) X(GetParticles) \
    X(SetParticles) X(GetCustomParticleDataInternal) X(SetCustomParticleDataInternal) X(get_particleCount) X(get_isPlaying) X(get_isEmitting) \
    X(get_isStopped) X(get_isPaused) X(get_time) X(set_time) X(get_startDelay) X(set_startDelay) X(get_loop) X(set_loop) X(get_playOnAwake) \
    X(set_playOnAwake) X(get_duration) X(get_playbackSpeed) X(set_playbackSpeed) X(get_startSpeed) X(set_startSpeed) X(get_startSize) \
    X(set_startSize) X(INTERNAL_get_startColor) X(INTERNAL_set_startColor) X(get_startRotation) X(set_startRotation) \
    X(INTERNAL_get_startRotation3D) X(INTERNAL_set_startRotation3D) X(get_startLifetime) X(set_startLifetime) X(get_gravityModifier) \
    X(set_gravityModifier) X(get_maxParticles) X(set_maxParticles) X(get_simulationSpace) X(set_simulationSpace) X(get_scalingMode) \
    X(set_scalingMode) X(get_randomSeed) X(set_randomSeed) X(get_useAutoRandomSeed) X(set_useAutoRandomSeed)
// Adjacent literals join, so Play becomes "KavriEngine.ParticleSystem::Play". The trailing comma
// makes each expansion one array element.
#define NAME(Method) "KavriEngine.ParticleSystem::" #Method,
// Play becomes the address of ParticleSystem_Play. The cast drops the signature, so the compiler
// cannot notice a parameter list that differs from the managed declaration; the two must be kept
// in step by hand.
#define FUNCTION(Method) reinterpret_cast<const void*>(&ParticleSystem_##Method),
// Names and functions are paired by index, and that holds because both arrays expand the same list
// in the same order. The closing nullptr marks the end of each table.
const char* const kNames[] = {CALLS(NAME) nullptr};
const void* const kFunctions[] = {CALLS(FUNCTION) nullptr};
#undef NAME
#undef FUNCTION
#undef CALLS
// Both arrays hold plain object pointers, so equal byte sizes mean equal row counts. The check
// says nothing about order.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// A const at namespace scope has internal linkage by default; extern lets other source files refer
// to this group. The arrays it points to have static storage and stay valid for the whole run.
extern const ParticleBindingGroup kParticleBindingsParticleSystem = {"ParticleSystem", kNames, kFunctions};
