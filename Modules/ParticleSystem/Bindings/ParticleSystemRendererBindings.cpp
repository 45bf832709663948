// The internal calls of "KavriEngine.ParticleSystemRenderer": plain settings, the pivot, the mask
// interaction, the custom vertex streams, the four mesh slots and the trail material. None waits
// for the system's jobs or touches its culling; a null or destroyed renderer raises the empty
// null-reference exception before anything is written.
#include "Modules/ParticleSystem/Bindings/ParticleBindingSupport.h"

#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleVertexStreams.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/PPtr.h"

#include <cstring>

namespace
{
// Turns the managed wrapper into the native renderer. The type test is what makes the static_cast
// below valid, and the raise must not return, since the object is dereferenced right after it.
ParticleSystemRenderer& Self(MonoObject* self)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    if (object == nullptr || !object->IsDerivedFrom(&kTypeRecordParticleSystemRenderer))
        RaiseNullObjectException(self);
    return *static_cast<ParticleSystemRenderer*>(object);
}
// Getters and setters both fetch the settings through the writable accessor, and self is checked
// on each call because Self runs first.
ParticleRenderSettings& Settings(MonoObject* self) { return Self(self).GetWritableSettings(); }

// A null reference and a wrapper without a native object both become ID 0, which the code below
// treats as "nothing assigned". The object's type is not looked at here.
int32_t InstanceIDOf(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    return object != nullptr ? object->GetInstanceID() : 0;
}
// The reverse of InstanceIDOf. ID 0 skips the lookup; any other ID may cause its object to be
// loaded, and an ID with no object behind it gives the script null.
MonoObject* WrapperOfID(int32_t id)
{
    Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
    return object != nullptr ? GetOrCreateScriptingWrapper(object) : nullptr;
}
// Returns null for an empty slot, for an ID whose object cannot be found and for an object that is
// not a mesh, so a caller needs only one test.
Mesh* LiveMesh(int32_t id)
{
    Object* object = id != 0 ? FindOrLoadPPtrTarget(id) : nullptr;
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordMesh) ? static_cast<Mesh*>(object) : nullptr;
}

// Writes a getter and setter pair: FLOAT_PROPERTY(lengthScale, m_LengthScale) yields
// get_lengthScale and set_lengthScale on that field. The value is stored as given, with no
// clamping. Both generated names still need their own entries in the call list at the end.
#define FLOAT_PROPERTY(name, field) \
    KAVRI_PARTICLE_BINDING float ParticleSystemRenderer_get_##name(MonoObject* self) { return Settings(self).field; } \
    KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_##name(MonoObject* self, float value) { Settings(self).field = value; }

// Stored in 16 bits, read back zero-extended.
KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_get_renderMode(MonoObject* self) { return Settings(self).m_RenderMode; }
// Only the low 16 bits survive: 65537 is stored as 1, and -1 reads back as 65535.
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_renderMode(MonoObject* self, int32_t value) { Settings(self).m_RenderMode = uint16_t(value); }
KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_get_sortMode(MonoObject* self) { return Settings(self).m_SortMode; }
// Narrowed the same way as the render mode.
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_sortMode(MonoObject* self, int32_t value) { Settings(self).m_SortMode = uint16_t(value); }
FLOAT_PROPERTY(minParticleSize, m_MinParticleSize)
FLOAT_PROPERTY(maxParticleSize, m_MaxParticleSize)
FLOAT_PROPERTY(cameraVelocityScale, m_CameraVelocityScale)
FLOAT_PROPERTY(velocityScale, m_VelocityScale)
FLOAT_PROPERTY(lengthScale, m_LengthScale)
FLOAT_PROPERTY(sortingFudge, m_SortingFudge)
FLOAT_PROPERTY(normalDirection, m_NormalDirection)
KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_get_alignment(MonoObject* self) { return Settings(self).m_RenderAlignment; }
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_alignment(MonoObject* self, int32_t value) { Settings(self).m_RenderAlignment = value; }
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_INTERNAL_get_pivot(MonoObject* self, Vector3f* out)
{
    // Copied to a local first, then out by bytes, so the script's pointer need not be aligned for
    // a Vector3f.
    const Vector3f value = Settings(self).m_Pivot;
    std::memcpy(out, &value, sizeof(value));
}
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_INTERNAL_set_pivot(MonoObject* self, const Vector3f* in)
{
    // Self is checked before the input is read; the bytes then go straight into the settings
    // field.
    ParticleRenderSettings& settings = Settings(self);
    std::memcpy(&settings.m_Pivot, in, sizeof(Vector3f));
}
KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_get_maskInteraction(MonoObject* self) { return Self(self).GetMaskInteraction(); }
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_maskInteraction(MonoObject* self, int32_t value) { Self(self).SetMaskInteraction(value); }

KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_get_activeVertexStreamsCount(MonoObject* self) { return Self(self).GetActiveVertexStreamsCount(); }
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_GetActiveVertexStreamsInternal(MonoObject* self, void* list)
{
    ParticleSystemRenderer& renderer = Self(self);
    const int32_t count = renderer.GetActiveVertexStreamsCount();
    void* elements = nullptr;
    // The 4 is the size of one list item, an int32 stream value, and has to agree with the
    // sizeof(int32_t) used in the copy below.
    if (!ResizeManagedList(list, GetParticleSystemManagedTypes().particleSystemVertexStream, 4, uint32_t(count), elements) || elements == nullptr)
        return;
    // Through a local: the list's items need not be aligned for int32 stores by the renderer.
    int32_t streams[kParticleStreamKindCount];
    // The local array has room for kParticleStreamKindCount values, so the active count must not
    // exceed that number.
    renderer.GetActiveVertexStreams(streams, count);
    std::memcpy(elements, streams, size_t(count) * sizeof(int32_t));
}
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_SetActiveVertexStreamsInternal(MonoObject* self, void* list)
{
    ParticleSystemRenderer& renderer = Self(self);
    uint32_t count = 0;
    const void* elements = GetManagedListElements(list, 4, count);
    int32_t streams[kParticleStreamKindCount];
    // A list longer than the number of stream kinds is cut to it, because the local array holds no
    // more; the surplus entries are ignored.
    const uint32_t kept = count < uint32_t(kParticleStreamKindCount) ? count : uint32_t(kParticleStreamKindCount);
    // An empty list may come with a null pointer, and memcpy requires valid pointers even for zero
    // bytes. The renderer is still called with a count of 0.
    if (kept != 0)
        std::memcpy(streams, elements, kept * sizeof(int32_t));
    renderer.SetActiveVertexStreams(streams, int32_t(kept));
}

KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_Internal_GetMeshCount(MonoObject* self) { return Self(self).GetMeshCount(); }
KAVRI_PARTICLE_BINDING int32_t ParticleSystemRenderer_GetMeshes(MonoObject* self, void* meshes)
{
    ParticleSystemRenderer& renderer = Self(self);
    const uint32_t length = GetManagedArrayLength(meshes);
    const int32_t live = renderer.GetMeshCount();
    // Limits the result to the smaller of the array's length and the renderer's mesh count, so a
    // short array is never written past its end.
    const uint32_t n = length < uint32_t(live) ? length : uint32_t(live);
    uint32_t written = 0;
    for (int slot = 0; slot < 4 && written < n; ++slot)
    {
        // Slots without a live mesh are skipped and the rest move up: with meshes in slots 0 and
        // 2, the array gets them at indexes 0 and 1. An index in the result is therefore not
        // always a slot number.
        if (LiveMesh(renderer.GetMeshID(slot)) == nullptr)
            continue;
        MonoObject* wrapper = WrapperOfID(renderer.GetMeshID(slot));
        // The reference is stored through the helper, not by plain assignment, because a garbage
        // collector may need to be told of references written into managed memory.
        StoreManagedReference(static_cast<uint8_t*>(GetManagedArrayElementAddress(meshes, written, int(sizeof(void*)))), wrapper);
        ++written;
    }
    // Elements from this index on keep what the script had in them.
    return int32_t(written);
}
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_SetMeshes(MonoObject* self, void* meshes, int32_t size)
{
    ParticleSystemRenderer& renderer = Self(self);
    const uint32_t length = GetManagedArrayLength(meshes);
    // A negative or too large size means the whole array, as in the particle setter.
    const uint32_t count = size >= 0 && uint32_t(size) <= length ? uint32_t(size) : length;
    for (int slot = 0; slot < 4; ++slot)
    {
        // All four slots are rewritten on every call. With 2 meshes passed, slots 2 and 3 get ID 0
        // and are emptied; elements after the fourth are not read.
        int32_t id = 0;
        if (uint32_t(slot) < count)
        {
            MonoObject* element = nullptr;
            std::memcpy(&element, GetManagedArrayElementAddress(meshes, uint32_t(slot), int(sizeof(void*))), sizeof(element));
            // A null element empties its own slot and does not shift the later ones.
            id = InstanceIDOf(element);
        }
        renderer.SetMesh(slot, id);
    }
    // Cleared after the slots have changed, so a hash kept from the earlier meshes does not
    // outlive them. Any new code that changes a mesh slot here needs the same reset.
    renderer.GetWritableSettings().streamListHash = 0;
}
// Reads slot 0 only, so it gives null when that slot is empty even if others hold meshes.
KAVRI_PARTICLE_BINDING MonoObject* ParticleSystemRenderer_get_mesh(MonoObject* self) { return WrapperOfID(Self(self).GetMeshID(0)); }
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_mesh(MonoObject* self, MonoObject* mesh)
{
    ParticleSystemRenderer& renderer = Self(self);
    // Replaces slot 0 and leaves slots 1 to 3 alone, unlike SetMeshes.
    renderer.SetMesh(0, InstanceIDOf(mesh));
    renderer.GetWritableSettings().streamListHash = 0;
}
KAVRI_PARTICLE_BINDING MonoObject* ParticleSystemRenderer_get_trailMaterial(MonoObject* self)
{
    ParticleSystemRenderer& renderer = Self(self);
    // The trail material is material 1, the second one. With fewer than two materials that index
    // does not exist, so the count is tested before it is read.
    return renderer.GetMaterialCount() < 2 ? nullptr : WrapperOfID(renderer.GetMaterial(1));
}
KAVRI_PARTICLE_BINDING void ParticleSystemRenderer_set_trailMaterial(MonoObject* self, MonoObject* material)
{
    ParticleSystemRenderer& renderer = Self(self);
    // The list only grows: a count of 0 or 1 becomes 2, and a renderer with 3 materials keeps them
    // all. Without this, index 1 might not exist for the store below.
    if (renderer.GetMaterialCount() < 2)
        renderer.SetMaterialCount(2);
    // Assigning null stores ID 0 and keeps the slot, so the count stays at 2 or more while the
    // getter returns null.
    renderer.SetMaterial(1, InstanceIDOf(material));
}

// The macro-generated float properties are listed like the handwritten bindings; a getter and its
// setter are two separate entries.
#define CALLS(X) \
    X(get_renderMode) X(set_renderMode) X(get_sortMode) X(set_sortMode) X(get_minParticleSize) X(set_minParticleSize) X(get_maxParticleSize) \
    X(set_maxParticleSize) X(get_cameraVelocityScale) X(set_cameraVelocityScale) X(get_velocityScale) X(set_velocityScale) X(get_lengthScale) \
    X(set_lengthScale) X(get_sortingFudge) X(set_sortingFudge) X(get_normalDirection) X(set_normalDirection) X(get_alignment) X(set_alignment) \
    X(INTERNAL_get_pivot) X(INTERNAL_set_pivot) X(get_maskInteraction) X(set_maskInteraction) X(get_activeVertexStreamsCount) \
    X(GetActiveVertexStreamsInternal) X(SetActiveVertexStreamsInternal) X(Internal_GetMeshCount) X(GetMeshes) X(SetMeshes) X(get_mesh) \
    X(set_mesh) X(get_trailMaterial) X(set_trailMaterial)
#define NAME(Method) "KavriEngine.ParticleSystemRenderer::" #Method,
// Token pasting builds the function's name from the entry, so the part after
// ParticleSystemRenderer_ must match the managed method name exactly.
#define FUNCTION(Method) reinterpret_cast<const void*>(&ParticleSystemRenderer_##Method),
const char* const kNames[] = {CALLS(NAME) nullptr};
const void* const kFunctions[] = {CALLS(FUNCTION) nullptr};
#undef NAME
#undef FUNCTION
#undef CALLS
// Compares the row counts, including the closing nullptr in each table.
static_assert(sizeof(kNames) == sizeof(kFunctions), "one function per name");
} // namespace

// The group hands out pointers to the two tables, whose length is found through the final nullptr,
// as no count is stored with them.
extern const ParticleBindingGroup kParticleBindingsParticleSystemRenderer = {"ParticleSystemRenderer", kNames, kFunctions};
