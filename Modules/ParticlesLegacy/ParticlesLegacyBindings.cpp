// The 75 internal calls of the managed ParticleEmitter, ParticleAnimator and ParticleRenderer. Each resolves its self first and raises the null-reference exception
// (empty message) for a null or destroyed one; argument reads and the array checks the calls name
// come before that. Raising leaves the frame without destructors: nothing with one lives where
// these raise.
#include "Modules/ParticlesLegacy/ParticlesLegacyBindings.h"

#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/ParticlesLegacyModule.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingInternalCalls.h"

#include <cstring>
#include <new>

namespace
{
// Gives managed scripts access to the native legacy particle components. A call arrives with a
// managed wrapper, which is turned into its native emitter, animator or renderer; the function
// then reads or writes a field, forwards to a method, or copies an array across the boundary. Two
// parallel tables pair the call names with the functions, and RegisterParticlesLegacyBindings
// hands both to the runtime. The state shared here is this pointer to the cached managed Particle
// class, created on first request and dropped or rebuilt through the assembly reload callbacks.
ParticlesLegacyManagedTypes* s_ManagedTypes = nullptr;

// The 56-byte arguments of "Emit3".
struct LegacyEmitArguments
{
    // The fields must keep this order, because the caller's block is copied over them byte for
    // byte. The offsets are position 0, velocity 12, size 24, energy 28, color 32, rotation 48 and
    // angularVelocity 52, ending at 56.
    Vector3f position;
    Vector3f velocity;
    float size;
    float energy;
    ColorRGBAf color;
    float rotation;
    float angularVelocity;
};
// Catches padding or a changed vector or colour type at compile time; without it the copy in Emit3
// would read shifted fields.
static_assert(sizeof(LegacyEmitArguments) == 56, "the emit arguments are 56 bytes");

// Turns a wrapper into a typed native pointer in two steps: fetch the native object, then check
// its runtime type against T's type record. The result is looked up afresh on each call and not
// kept, so an object destroyed between two script calls is noticed by the second.
template<class T>
T* SelfOrRaise(MonoObject* self)
{
    // A null wrapper skips the lookup and joins the case of a wrapper with no native object, so
    // both end in the same exception.
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // A live object of another type is refused as well, for example an animator passed to an
    // emitter call. This test is what makes the static_cast below valid.
    if (object == nullptr || !object->IsDerivedFrom(T::GetTypeRecord()))
        RaiseNullObjectException(self);
    // Reached only with a live object of the right type, since raising does not return here.
    // Callers therefore use the pointer without a null test of their own.
    return static_cast<T*>(object);
}
// These three shorthands fix the type for the calls below. In an expression such as
// Emitter(self)->minSize the exception is raised before the field is touched.
ParticleEmitter* Emitter(MonoObject* self) { return SelfOrRaise<ParticleEmitter>(self); }
ParticleAnimator* Animator(MonoObject* self) { return SelfOrRaise<ParticleAnimator>(self); }
ParticleRenderer* LegacyRenderer(MonoObject* self) { return SelfOrRaise<ParticleRenderer>(self); }

// max(0, value) as 0 > value ? 0 : value, so not-a-number is stored as it comes.
float AtLeastZero(float value) { return 0.0f > value ? 0.0f : value; }

// Vectors cross the boundary as three consecutive floats in x, y, z order, so the source must have
// at least three readable elements.
void ReadVector(const float* source, Vector3f& out) { out = Vector3f(source[0], source[1], source[2]); }
// The value comes first and the destination second. In the getters the value argument resolves
// self, so a failed lookup raises before anything is written to the caller's buffer.
void WriteVector(const Vector3f& value, float* destination)
{
    destination[0] = value.x;
    destination[1] = value.y;
    destination[2] = value.z;
}

// Emission is switched through GetEmit and SetEmit, unlike the plain fields below, so whatever the
// emitter ties to the change stays in its own class.
bool ParticleEmitter_get_emit(MonoObject* self) { return Emitter(self)->GetEmit(); }
// The managed bool arrives as one byte; comparing with zero makes every non-zero value true, so 2
// counts as true just like 1.
void ParticleEmitter_set_emit(MonoObject* self, uint8_t value) { Emitter(self)->SetEmit(value != 0); }
float ParticleEmitter_get_minSize(MonoObject* self) { return Emitter(self)->minSize; }
// Negative input becomes zero: -2.5 is stored as 0 and 1.5 stays 1.5. The minimum and maximum are
// not compared with each other, so setting minSize to 3 while maxSize is 1 leaves maxSize at 1.
// The energy and emission pairs behave the same way.
void ParticleEmitter_set_minSize(MonoObject* self, float value) { Emitter(self)->minSize = AtLeastZero(value); }
float ParticleEmitter_get_maxSize(MonoObject* self) { return Emitter(self)->maxSize; }
void ParticleEmitter_set_maxSize(MonoObject* self, float value) { Emitter(self)->maxSize = AtLeastZero(value); }
float ParticleEmitter_get_minEnergy(MonoObject* self) { return Emitter(self)->minEnergy; }
void ParticleEmitter_set_minEnergy(MonoObject* self, float value) { Emitter(self)->minEnergy = AtLeastZero(value); }
float ParticleEmitter_get_maxEnergy(MonoObject* self) { return Emitter(self)->maxEnergy; }
void ParticleEmitter_set_maxEnergy(MonoObject* self, float value) { Emitter(self)->maxEnergy = AtLeastZero(value); }
float ParticleEmitter_get_minEmission(MonoObject* self) { return Emitter(self)->minEmission; }
void ParticleEmitter_set_minEmission(MonoObject* self, float value) { Emitter(self)->minEmission = AtLeastZero(value); }
float ParticleEmitter_get_maxEmission(MonoObject* self) { return Emitter(self)->maxEmission; }
void ParticleEmitter_set_maxEmission(MonoObject* self, float value) { Emitter(self)->maxEmission = AtLeastZero(value); }
float ParticleEmitter_get_emitterVelocityScale(MonoObject* self) { return Emitter(self)->emitterVelocityScale; }
// Stored without the clamp used for sizes, energies and emission, so a negative scale is kept as
// given.
void ParticleEmitter_set_emitterVelocityScale(MonoObject* self, float value) { Emitter(self)->emitterVelocityScale = value; }
void ParticleEmitter_INTERNAL_get_worldVelocity(MonoObject* self, float* out) { WriteVector(Emitter(self)->worldVelocity, out); }
// The vector is read into a local before self is resolved, and the field is assigned only once the
// lookup has succeeded. The other vector setters follow the same pattern.
void ParticleEmitter_INTERNAL_set_worldVelocity(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Emitter(self)->worldVelocity = value;
}
void ParticleEmitter_INTERNAL_get_localVelocity(MonoObject* self, float* out) { WriteVector(Emitter(self)->localVelocity, out); }
void ParticleEmitter_INTERNAL_set_localVelocity(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Emitter(self)->localVelocity = value;
}
void ParticleEmitter_INTERNAL_get_rndVelocity(MonoObject* self, float* out) { WriteVector(Emitter(self)->rndVelocity, out); }
void ParticleEmitter_INTERNAL_set_rndVelocity(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Emitter(self)->rndVelocity = value;
}
bool ParticleEmitter_get_useWorldSpace(MonoObject* self) { return Emitter(self)->useWorldSpace; }
void ParticleEmitter_set_useWorldSpace(MonoObject* self, uint8_t value) { Emitter(self)->useWorldSpace = value != 0; }
bool ParticleEmitter_get_rndRotation(MonoObject* self) { return Emitter(self)->rndRotation; }
void ParticleEmitter_set_rndRotation(MonoObject* self, uint8_t value) { Emitter(self)->rndRotation = value != 0; }
float ParticleEmitter_get_angularVelocity(MonoObject* self) { return Emitter(self)->angularVelocity; }
// Keeps its sign, so both directions of spin can be set. The random part below is clamped at zero
// instead.
void ParticleEmitter_set_angularVelocity(MonoObject* self, float value) { Emitter(self)->angularVelocity = value; }
float ParticleEmitter_get_rndAngularVelocity(MonoObject* self) { return Emitter(self)->rndAngularVelocity; }
void ParticleEmitter_set_rndAngularVelocity(MonoObject* self, float value) { Emitter(self)->rndAngularVelocity = AtLeastZero(value); }
// Returns a fresh managed array filled from the emitter's current particles. A script that edits
// the array changes only its copy and has to pass it back through set_particles.
MonoArray* ParticleEmitter_get_particles(MonoObject* self)
{
    // Resolved before the class test, so a destroyed emitter raises even when the Particle class
    // was not found.
    ParticleEmitter* emitter = Emitter(self);
    // Without the class there is no array to make: null, rather than an array of a null class.
    MonoClass* particle = GetParticlesLegacyManagedTypes().particle;
    if (particle == nullptr)
        return nullptr;
    // The count is taken once and used for both the array length and the copy, so the two cannot
    // disagree.
    const uint32_t count = uint32_t(emitter->GetParticles().size());
    // The element size is that of the native ManagedLegacyParticle, so that struct must keep the
    // layout of the managed Particle class. A field added on one side only would shift the
    // elements after the first.
    void* array = NewManagedArray(reinterpret_cast<ScriptingClass*>(particle), int(sizeof(ManagedLegacyParticle)), count);
    // With no particles there is no element 0 to take the address of, so the copy is skipped and
    // an empty array is returned. A failed allocation also skips the copy and returns null.
    if (array != nullptr && count != 0)
        emitter->ReadParticles(static_cast<ManagedLegacyParticle*>(GetManagedArrayElementAddress(array, 0, int(sizeof(ManagedLegacyParticle)))), 0, int32_t(count));
    return static_cast<MonoArray*>(array);
}

// Passes the managed elements straight to WriteParticles with no intermediate copy; the pointer
// refers to the array's own storage.
void ParticleEmitter_set_particles(MonoObject* self, MonoArray* values)
{
    // The length is unsigned while WriteParticles takes a signed count, hence the cap below. Cast
    // directly, 3,000,000,000 would turn into -1,294,967,296; capped, it becomes 2,147,483,647.
    const uint32_t length = GetManagedArrayLength(values);
    // An empty array has no first element to address, so it is passed on as a null pointer with
    // length 0.
    const ManagedLegacyParticle* elements =
        length != 0 ? static_cast<const ManagedLegacyParticle*>(GetManagedArrayElementAddress(values, 0, int(sizeof(ManagedLegacyParticle)))) : nullptr;
    // Beyond the int range the write's own limit applies.
    Emitter(self)->WriteParticles(elements, length > 0x7FFFFFFFu ? 0x7FFFFFFF : int32_t(length));
}

// Reads the size of the same container that get_particles copies, so the two agree as long as the
// emitter is not changed in between.
int32_t ParticleEmitter_get_particleCount(MonoObject* self) { return int32_t(Emitter(self)->GetParticles().size()); }
void ParticleEmitter_INTERNAL_CALL_ClearParticles(MonoObject* self) { Emitter(self)->ClearParticles(); }
// The count is forwarded as it comes, negative values included; any limit on it is up to
// EmitFromScript.
void ParticleEmitter_Emit2(MonoObject* self, int32_t count) { Emitter(self)->EmitFromScript(count); }

// Emits one particle with explicit values, whereas Emit2 passes only a count. The values arrive as
// a pointer to one block instead of as separate parameters.
void ParticleEmitter_Emit3(MonoObject* self, const LegacyEmitArguments* arguments)
{
    LegacyEmitArguments a;
    // Copying the bytes puts no alignment demand on the caller's block and leaves a local that no
    // longer depends on it.
    std::memcpy(&a, arguments, sizeof(a));
    // The script supplies a float colour but EmitParticle takes one with byte channels, so it is
    // converted here, before self is resolved.
    const ColorRGBA32 color = LegacyColorToBytes(a.color);
    // Size and energy are passed on without AtLeastZero, unlike the emitter's own size and energy
    // properties.
    Emitter(self)->EmitParticle(a.position, a.velocity, a.size, a.energy, color, a.rotation, a.angularVelocity);
}

// Advances the emitter by a time step chosen by the script, which is passed on without a range
// check.
void ParticleEmitter_Simulate(MonoObject* self, float deltaTime) { Emitter(self)->UpdateParticleSystem(deltaTime); }
bool ParticleEmitter_get_enabled(MonoObject* self) { return Emitter(self)->GetEnabled(); }
void ParticleEmitter_set_enabled(MonoObject* self, uint8_t value) { Emitter(self)->SetEnabled(value != 0); }

bool ParticleAnimator_get_doesAnimateColor(MonoObject* self) { return Animator(self)->doesAnimateColor; }
void ParticleAnimator_set_doesAnimateColor(MonoObject* self, uint8_t value) { Animator(self)->doesAnimateColor = value != 0; }
void ParticleAnimator_INTERNAL_get_worldRotationAxis(MonoObject* self, float* out) { WriteVector(Animator(self)->worldRotationAxis, out); }
void ParticleAnimator_INTERNAL_set_worldRotationAxis(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Animator(self)->worldRotationAxis = value;
}
void ParticleAnimator_INTERNAL_get_localRotationAxis(MonoObject* self, float* out) { WriteVector(Animator(self)->localRotationAxis, out); }
void ParticleAnimator_INTERNAL_set_localRotationAxis(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Animator(self)->localRotationAxis = value;
}
float ParticleAnimator_get_sizeGrow(MonoObject* self) { return Animator(self)->sizeGrow; }
// No clamp here, so a negative growth value is accepted. Damping and the force vectors are also
// stored unchanged.
void ParticleAnimator_set_sizeGrow(MonoObject* self, float value) { Animator(self)->sizeGrow = value; }
void ParticleAnimator_INTERNAL_get_rndForce(MonoObject* self, float* out) { WriteVector(Animator(self)->rndForce, out); }
void ParticleAnimator_INTERNAL_set_rndForce(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Animator(self)->rndForce = value;
}
void ParticleAnimator_INTERNAL_get_force(MonoObject* self, float* out) { WriteVector(Animator(self)->force, out); }
void ParticleAnimator_INTERNAL_set_force(MonoObject* self, const float* in)
{
    Vector3f value;
    ReadVector(in, value);
    Animator(self)->force = value;
}
float ParticleAnimator_get_damping(MonoObject* self) { return Animator(self)->damping; }
void ParticleAnimator_set_damping(MonoObject* self, float value) { Animator(self)->damping = value; }
bool ParticleAnimator_get_autodestruct(MonoObject* self) { return Animator(self)->GetAutodestruct(); }
// Goes through a setter rather than a public field, unlike most of the animator's properties, so a
// change to this flag is handled inside ParticleAnimator.
void ParticleAnimator_set_autodestruct(MonoObject* self, uint8_t value) { Animator(self)->SetAutodestruct(value != 0); }
// Copies the colour keys out through a stack buffer: the animator fills the buffer first, then the
// managed array is created and filled from it in one block.
MonoArray* ParticleAnimator_get_colorAnimation(MonoObject* self)
{
    ColorRGBAf colors[kParticleAnimatorColorKeys];
    // Self is resolved here, ahead of the class lookup and the allocation, so a destroyed animator
    // raises before an array is made.
    Animator(self)->GetColorAnimation(colors);
    MonoClass* color = GetCoreScriptingClasses().color;
    // A missing Color class and a failed allocation both leave the pointer null, and the script
    // then receives null instead of an array.
    void* array = color != nullptr ? NewManagedArray(reinterpret_cast<ScriptingClass*>(color), int(sizeof(ColorRGBAf)), kParticleAnimatorColorKeys) : nullptr;
    if (array != nullptr)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(ColorRGBAf))), colors, sizeof(colors));
    return static_cast<MonoArray*>(array);
}

// Checks run in a fixed order: null array, wrong length, then self. A destroyed animator given an
// array of four colours therefore reports the length error and not the null reference.
void ParticleAnimator_set_colorAnimation(MonoObject* self, MonoArray* values)
{
    // Has to come before the length is read, since a null array has no length to compare.
    RaiseNullReferenceIfNull(values);
    // The exact length also protects the copy below, which moves a fixed number of keys; a shorter
    // array would be read past its end. The number in the message is plain text and must be
    // changed together with kParticleAnimatorColorKeys.
    if (GetManagedArrayLength(values) != kParticleAnimatorColorKeys)
        RaiseKavriException(" Array needs to contain exactly 5 Colors for colorAnimation.");
    ParticleAnimator* animator = Animator(self);
    ColorRGBAf colors[kParticleAnimatorColorKeys];
    // Copies the keys out of the managed array first, so SetColorAnimation works on native stack
    // memory.
    std::memcpy(colors, GetManagedArrayElementAddress(values, 0, int(sizeof(ColorRGBAf))), sizeof(colors));
    animator->SetColorAnimation(colors);
}

// The render mode the script sees is the integer held in m_StretchParticles. The setter stores any
// integer, so code that reads the field cannot assume a known mode.
int32_t ParticleRenderer_get_particleRenderMode(MonoObject* self) { return LegacyRenderer(self)->m_StretchParticles; }
void ParticleRenderer_set_particleRenderMode(MonoObject* self, int32_t value) { LegacyRenderer(self)->m_StretchParticles = value; }
float ParticleRenderer_get_lengthScale(MonoObject* self) { return LegacyRenderer(self)->m_LengthScale; }
void ParticleRenderer_set_lengthScale(MonoObject* self, float value) { LegacyRenderer(self)->m_LengthScale = value; }
float ParticleRenderer_get_velocityScale(MonoObject* self) { return LegacyRenderer(self)->m_VelocityScale; }
void ParticleRenderer_set_velocityScale(MonoObject* self, float value) { LegacyRenderer(self)->m_VelocityScale = value; }
float ParticleRenderer_get_cameraVelocityScale(MonoObject* self) { return LegacyRenderer(self)->m_CameraVelocityScale; }
void ParticleRenderer_set_cameraVelocityScale(MonoObject* self, float value) { LegacyRenderer(self)->m_CameraVelocityScale = value; }
float ParticleRenderer_get_maxParticleSize(MonoObject* self) { return LegacyRenderer(self)->m_MaxParticleSize; }
void ParticleRenderer_set_maxParticleSize(MonoObject* self, float value) { LegacyRenderer(self)->m_MaxParticleSize = value; }
int32_t ParticleRenderer_get_uvAnimationXTile(MonoObject* self) { return LegacyRenderer(self)->GetUVAnimationXTile(); }
// The tile counts and cycles are set through methods, unlike the scales above, which are written
// directly. Limits on them, if wanted, belong in ParticleRenderer.
void ParticleRenderer_set_uvAnimationXTile(MonoObject* self, int32_t value) { LegacyRenderer(self)->SetUVAnimationXTile(value); }
int32_t ParticleRenderer_get_uvAnimationYTile(MonoObject* self) { return LegacyRenderer(self)->GetUVAnimationYTile(); }
void ParticleRenderer_set_uvAnimationYTile(MonoObject* self, int32_t value) { LegacyRenderer(self)->SetUVAnimationYTile(value); }
float ParticleRenderer_get_uvAnimationCycles(MonoObject* self) { return LegacyRenderer(self)->GetUVAnimationCycles(); }
void ParticleRenderer_set_uvAnimationCycles(MonoObject* self, float value) { LegacyRenderer(self)->SetUVAnimationCycles(value); }
// Returns a copy of the renderer's UV frames, so changing an element in the script has no effect
// until the array is assigned again through set_uvTiles.
MonoArray* ParticleRenderer_get_uvTiles(MonoObject* self)
{
    ParticleRenderer* renderer = LegacyRenderer(self);
    // Serves both as the array length and as the number of rectangles copied. With four frames the
    // array has four elements and 4 * sizeof(Rectf) bytes are moved.
    const int count = renderer->GetUVFrameCount();
    MonoClass* rect = GetCoreScriptingClasses().rect;
    void* array = rect != nullptr ? NewManagedArray(reinterpret_cast<ScriptingClass*>(rect), int(sizeof(Rectf)), uint32_t(count)) : nullptr;
    // With a count of zero neither the frame pointer nor element 0 is used, and the script gets an
    // empty array rather than null.
    if (array != nullptr && count > 0)
        std::memcpy(GetManagedArrayElementAddress(array, 0, int(sizeof(Rectf))), renderer->GetUVFrames(), size_t(count) * sizeof(Rectf));
    return static_cast<MonoArray*>(array);
}

// Hands the frames to the renderer as a pointer and a count. The pointer is into the managed
// array, so it is meant for use during the call.
void ParticleRenderer_set_uvTiles(MonoObject* self, MonoArray* values)
{
    // The array is checked before self, so a null array raises first even when the renderer is
    // destroyed too.
    RaiseNullReferenceIfNull(values);
    ParticleRenderer* renderer = LegacyRenderer(self);
    const uint32_t length = GetManagedArrayLength(values);
    // An empty array becomes a null pointer with length 0, so SetUVFrames must accept that pair.
    const Rectf* elements = length != 0 ? static_cast<const Rectf*>(GetManagedArrayElementAddress(values, 0, int(sizeof(Rectf)))) : nullptr;
    // The same cap as in set_particles: a length above the int range is cut to 2,147,483,647
    // instead of wrapping to a negative number.
    renderer->SetUVFrames(elements, length > 0x7FFFFFFFu ? 0x7FFFFFFF : int(length));
}

} // namespace

// Entry i here names the function at entry i of kParticlesLegacyCallFunctions, so a new call has
// to be inserted at the same position in both tables. The strings follow the form
// Namespace.Class::Method and must match the managed declarations exactly. The closing nullptr
// marks the end and is not a call.
const char* const kParticlesLegacyCallNames[] = {
    "KavriEngine.ParticleEmitter::get_emit",
    "KavriEngine.ParticleEmitter::set_emit",
    "KavriEngine.ParticleEmitter::get_minSize",
    "KavriEngine.ParticleEmitter::set_minSize",
    "KavriEngine.ParticleEmitter::get_maxSize",
    "KavriEngine.ParticleEmitter::set_maxSize",
    "KavriEngine.ParticleEmitter::get_minEnergy",
    "KavriEngine.ParticleEmitter::set_minEnergy",
    "KavriEngine.ParticleEmitter::get_maxEnergy",
    "KavriEngine.ParticleEmitter::set_maxEnergy",
    "KavriEngine.ParticleEmitter::get_minEmission",
    "KavriEngine.ParticleEmitter::set_minEmission",
    "KavriEngine.ParticleEmitter::get_maxEmission",
    "KavriEngine.ParticleEmitter::set_maxEmission",
    "KavriEngine.ParticleEmitter::get_emitterVelocityScale",
    "KavriEngine.ParticleEmitter::set_emitterVelocityScale",
    "KavriEngine.ParticleEmitter::INTERNAL_get_worldVelocity",
    "KavriEngine.ParticleEmitter::INTERNAL_set_worldVelocity",
    "KavriEngine.ParticleEmitter::INTERNAL_get_localVelocity",
    "KavriEngine.ParticleEmitter::INTERNAL_set_localVelocity",
    "KavriEngine.ParticleEmitter::INTERNAL_get_rndVelocity",
    "KavriEngine.ParticleEmitter::INTERNAL_set_rndVelocity",
    "KavriEngine.ParticleEmitter::get_useWorldSpace",
    "KavriEngine.ParticleEmitter::set_useWorldSpace",
    "KavriEngine.ParticleEmitter::get_rndRotation",
    "KavriEngine.ParticleEmitter::set_rndRotation",
    "KavriEngine.ParticleEmitter::get_angularVelocity",
    "KavriEngine.ParticleEmitter::set_angularVelocity",
    "KavriEngine.ParticleEmitter::get_rndAngularVelocity",
    "KavriEngine.ParticleEmitter::set_rndAngularVelocity",
    "KavriEngine.ParticleEmitter::get_particles",
    "KavriEngine.ParticleEmitter::set_particles",
    "KavriEngine.ParticleEmitter::get_particleCount",
    "KavriEngine.ParticleEmitter::INTERNAL_CALL_ClearParticles",
    "KavriEngine.ParticleEmitter::Emit2",
    "KavriEngine.ParticleEmitter::Emit3",
    "KavriEngine.ParticleEmitter::Simulate",
    "KavriEngine.ParticleEmitter::get_enabled",
    "KavriEngine.ParticleEmitter::set_enabled",
    "KavriEngine.ParticleAnimator::get_doesAnimateColor",
    "KavriEngine.ParticleAnimator::set_doesAnimateColor",
    "KavriEngine.ParticleAnimator::INTERNAL_get_worldRotationAxis",
    "KavriEngine.ParticleAnimator::INTERNAL_set_worldRotationAxis",
    "KavriEngine.ParticleAnimator::INTERNAL_get_localRotationAxis",
    "KavriEngine.ParticleAnimator::INTERNAL_set_localRotationAxis",
    "KavriEngine.ParticleAnimator::get_sizeGrow",
    "KavriEngine.ParticleAnimator::set_sizeGrow",
    "KavriEngine.ParticleAnimator::INTERNAL_get_rndForce",
    "KavriEngine.ParticleAnimator::INTERNAL_set_rndForce",
    "KavriEngine.ParticleAnimator::INTERNAL_get_force",
    "KavriEngine.ParticleAnimator::INTERNAL_set_force",
    "KavriEngine.ParticleAnimator::get_damping",
    "KavriEngine.ParticleAnimator::set_damping",
    "KavriEngine.ParticleAnimator::get_autodestruct",
    "KavriEngine.ParticleAnimator::set_autodestruct",
    "KavriEngine.ParticleAnimator::get_colorAnimation",
    "KavriEngine.ParticleAnimator::set_colorAnimation",
    "KavriEngine.ParticleRenderer::get_particleRenderMode",
    "KavriEngine.ParticleRenderer::set_particleRenderMode",
    "KavriEngine.ParticleRenderer::get_lengthScale",
    "KavriEngine.ParticleRenderer::set_lengthScale",
    "KavriEngine.ParticleRenderer::get_velocityScale",
    "KavriEngine.ParticleRenderer::set_velocityScale",
    "KavriEngine.ParticleRenderer::get_cameraVelocityScale",
    "KavriEngine.ParticleRenderer::set_cameraVelocityScale",
    "KavriEngine.ParticleRenderer::get_maxParticleSize",
    "KavriEngine.ParticleRenderer::set_maxParticleSize",
    "KavriEngine.ParticleRenderer::get_uvAnimationXTile",
    "KavriEngine.ParticleRenderer::set_uvAnimationXTile",
    "KavriEngine.ParticleRenderer::get_uvAnimationYTile",
    "KavriEngine.ParticleRenderer::set_uvAnimationYTile",
    "KavriEngine.ParticleRenderer::get_uvAnimationCycles",
    "KavriEngine.ParticleRenderer::set_uvAnimationCycles",
    "KavriEngine.ParticleRenderer::get_uvTiles",
    "KavriEngine.ParticleRenderer::set_uvTiles",
    nullptr,
};

namespace
{
// The casts to const void* drop the signatures, so the compiler cannot tell whether a function
// fits its managed declaration. A wrong parameter type or two swapped entries would still build
// and show up only when a script makes the call.
const void* const kParticlesLegacyCallFunctions[] = {
    reinterpret_cast<const void*>(&ParticleEmitter_get_emit),
    reinterpret_cast<const void*>(&ParticleEmitter_set_emit),
    reinterpret_cast<const void*>(&ParticleEmitter_get_minSize),
    reinterpret_cast<const void*>(&ParticleEmitter_set_minSize),
    reinterpret_cast<const void*>(&ParticleEmitter_get_maxSize),
    reinterpret_cast<const void*>(&ParticleEmitter_set_maxSize),
    reinterpret_cast<const void*>(&ParticleEmitter_get_minEnergy),
    reinterpret_cast<const void*>(&ParticleEmitter_set_minEnergy),
    reinterpret_cast<const void*>(&ParticleEmitter_get_maxEnergy),
    reinterpret_cast<const void*>(&ParticleEmitter_set_maxEnergy),
    reinterpret_cast<const void*>(&ParticleEmitter_get_minEmission),
    reinterpret_cast<const void*>(&ParticleEmitter_set_minEmission),
    reinterpret_cast<const void*>(&ParticleEmitter_get_maxEmission),
    reinterpret_cast<const void*>(&ParticleEmitter_set_maxEmission),
    reinterpret_cast<const void*>(&ParticleEmitter_get_emitterVelocityScale),
    reinterpret_cast<const void*>(&ParticleEmitter_set_emitterVelocityScale),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_get_worldVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_set_worldVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_get_localVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_set_localVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_get_rndVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_set_rndVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_get_useWorldSpace),
    reinterpret_cast<const void*>(&ParticleEmitter_set_useWorldSpace),
    reinterpret_cast<const void*>(&ParticleEmitter_get_rndRotation),
    reinterpret_cast<const void*>(&ParticleEmitter_set_rndRotation),
    reinterpret_cast<const void*>(&ParticleEmitter_get_angularVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_set_angularVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_get_rndAngularVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_set_rndAngularVelocity),
    reinterpret_cast<const void*>(&ParticleEmitter_get_particles),
    reinterpret_cast<const void*>(&ParticleEmitter_set_particles),
    reinterpret_cast<const void*>(&ParticleEmitter_get_particleCount),
    reinterpret_cast<const void*>(&ParticleEmitter_INTERNAL_CALL_ClearParticles),
    reinterpret_cast<const void*>(&ParticleEmitter_Emit2),
    reinterpret_cast<const void*>(&ParticleEmitter_Emit3),
    reinterpret_cast<const void*>(&ParticleEmitter_Simulate),
    reinterpret_cast<const void*>(&ParticleEmitter_get_enabled),
    reinterpret_cast<const void*>(&ParticleEmitter_set_enabled),
    reinterpret_cast<const void*>(&ParticleAnimator_get_doesAnimateColor),
    reinterpret_cast<const void*>(&ParticleAnimator_set_doesAnimateColor),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_get_worldRotationAxis),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_set_worldRotationAxis),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_get_localRotationAxis),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_set_localRotationAxis),
    reinterpret_cast<const void*>(&ParticleAnimator_get_sizeGrow),
    reinterpret_cast<const void*>(&ParticleAnimator_set_sizeGrow),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_get_rndForce),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_set_rndForce),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_get_force),
    reinterpret_cast<const void*>(&ParticleAnimator_INTERNAL_set_force),
    reinterpret_cast<const void*>(&ParticleAnimator_get_damping),
    reinterpret_cast<const void*>(&ParticleAnimator_set_damping),
    reinterpret_cast<const void*>(&ParticleAnimator_get_autodestruct),
    reinterpret_cast<const void*>(&ParticleAnimator_set_autodestruct),
    reinterpret_cast<const void*>(&ParticleAnimator_get_colorAnimation),
    reinterpret_cast<const void*>(&ParticleAnimator_set_colorAnimation),
    reinterpret_cast<const void*>(&ParticleRenderer_get_particleRenderMode),
    reinterpret_cast<const void*>(&ParticleRenderer_set_particleRenderMode),
    reinterpret_cast<const void*>(&ParticleRenderer_get_lengthScale),
    reinterpret_cast<const void*>(&ParticleRenderer_set_lengthScale),
    reinterpret_cast<const void*>(&ParticleRenderer_get_velocityScale),
    reinterpret_cast<const void*>(&ParticleRenderer_set_velocityScale),
    reinterpret_cast<const void*>(&ParticleRenderer_get_cameraVelocityScale),
    reinterpret_cast<const void*>(&ParticleRenderer_set_cameraVelocityScale),
    reinterpret_cast<const void*>(&ParticleRenderer_get_maxParticleSize),
    reinterpret_cast<const void*>(&ParticleRenderer_set_maxParticleSize),
    reinterpret_cast<const void*>(&ParticleRenderer_get_uvAnimationXTile),
    reinterpret_cast<const void*>(&ParticleRenderer_set_uvAnimationXTile),
    reinterpret_cast<const void*>(&ParticleRenderer_get_uvAnimationYTile),
    reinterpret_cast<const void*>(&ParticleRenderer_set_uvAnimationYTile),
    reinterpret_cast<const void*>(&ParticleRenderer_get_uvAnimationCycles),
    reinterpret_cast<const void*>(&ParticleRenderer_set_uvAnimationCycles),
    reinterpret_cast<const void*>(&ParticleRenderer_get_uvTiles),
    reinterpret_cast<const void*>(&ParticleRenderer_set_uvTiles),
    nullptr,
};
} // namespace

// Both tables hold pointers of one size, so equal byte sizes mean equal entry counts. This catches
// a forgotten entry but not a wrong order.
static_assert(sizeof(kParticlesLegacyCallNames) == sizeof(kParticlesLegacyCallFunctions), "one function per name");

// One is subtracted for the closing nullptr: 76 entries give 75 calls.
uint32_t GetParticlesLegacyCallCount() { return uint32_t(sizeof(kParticlesLegacyCallNames) / sizeof(kParticlesLegacyCallNames[0]) - 1); }

// Only the two arrays are passed, without a count, so the closing nullptr has to stay in place.
void RegisterParticlesLegacyBindings()
{
    RegisterInternalCallTable(kParticlesLegacyCallNames, kParticlesLegacyCallFunctions);
}

// Drops the old cache and looks the class up again. It doubles as the reload callback, because a
// class pointer found before a reload cannot be relied on afterwards.
void ParticlesLegacyManagedTypes::Rebuild()
{
    // Releasing first keeps repeated rebuilds from leaking the previous block, and leaves the
    // pointer null if the allocation below fails.
    Release();
    void* memory = KAVRI_MALLOC_ALIGNED(kMemScriptManager, sizeof(ParticlesLegacyManagedTypes), 16);
    if (memory == nullptr)
        return;
    // Constructs the struct in the allocated block with the looked-up class as its value. The
    // class pointer may be null, which is why get_particles tests it before making an array.
    s_ManagedTypes = new (memory) ParticlesLegacyManagedTypes{FindManagedClass("KavriEngine.ParticlesLegacyModule.dll", "KavriEngine", "Particle")};
}

// The counterpart of Rebuild, also used as a reload callback. Calling it twice in a row is
// harmless because the second call finds a null pointer.
void ParticlesLegacyManagedTypes::Release()
{
    if (s_ManagedTypes == nullptr)
        return;
    // The label must match the one used for the allocation in Rebuild. No destructor is run, so
    // the struct should hold only plain pointers and nothing that owns memory.
    KavriFree(s_ManagedTypes, kMemScriptManager);
    // Clearing the pointer prevents a second free and makes the next
    // GetParticlesLegacyManagedTypes call look the class up again.
    s_ManagedTypes = nullptr;
}

// Returns a reference into the cache, which a later Release or Rebuild frees. Callers should read
// the member they need at once, as get_particles does, and not keep the reference.
const ParticlesLegacyManagedTypes& GetParticlesLegacyManagedTypes()
{
    // Stands in when the cache could not be allocated, so callers get a valid reference whose
    // particle is null and need only that one test.
    static const ParticlesLegacyManagedTypes kNone = {nullptr};
    if (s_ManagedTypes == nullptr)
    {
        ParticlesLegacyManagedTypes::Rebuild();
        // Ties the cache to assembly reloads from the first use on, with Rebuild and Release
        // passed as a pair in that order.
        RegisterAssemblyReloadCallbacks(ParticlesLegacyManagedTypes::Rebuild, ParticlesLegacyManagedTypes::Release);
    }
    return s_ManagedTypes != nullptr ? *s_ManagedTypes : kNone;
}
