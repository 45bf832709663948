// KavriEngine.RenderTexture and KavriEngine.CustomRenderTexture. The setters go through the
// textures' own setters, which refuse changes to created textures and reschedule custom render
// textures where a change matters; only the null checks raise.
#include "Runtime/Bindings/RenderTextureBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Shaders/ScriptingPropertyName.h"
#include "Runtime/Shaders/ShaderPassContext.h"
#include "Runtime/Textures/CustomRenderTexture.h"
#include "Runtime/Textures/RenderTexture.h"

#include <cstring>

// The update zone calls below treat the elements of a managed array as UpdateZoneInfo, by memcpy
// one way and by a pointer cast the other. With another size every zone after the first would be
// read from the wrong place: zone 2 has to start at byte 72. The check covers the size only, so
// the order of the fields has to be kept by hand.
static_assert(sizeof(UpdateZoneInfo) == 36, "scripts hand zones over as 36-byte records");

namespace
{
// Turns a wrapper into its texture. A null wrapper, a wrapper without a native object and an
// object of another type all end in the same raise. Callers use the result without testing it, so
// they depend on the raise not returning.
RenderTexture* RenderTextureOrRaise(MonoObject* managed)
{
    // A null wrapper is caught here, so the lookup is only made on a real managed object.
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<RenderTexture>())
        RaiseNullObjectException(managed);
    return static_cast<RenderTexture*>(object);
}

// The same steps as RenderTextureOrRaise with a narrower type test: a plain render texture raises
// here, because the calls that follow use members of CustomRenderTexture.
CustomRenderTexture* CustomRenderTextureOrRaise(MonoObject* managed)
{
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    if (object == nullptr || !object->Is<CustomRenderTexture>())
        RaiseNullObjectException(managed);
    return static_cast<CustomRenderTexture*>(object);
}

// The creation both script constructors share; the texture gets its surfaces later, on demand.
void CreateFromScript(MonoObject* self, RenderTexture* texture)
{
    // The ID comes first, so the texture can already be identified by it when the later steps run.
    // Script references and render buffers name textures by this ID.
    Object::AssignInstanceID(texture);
    // Set before Reset and OnLoaded, so both start with the texture already marked as made by a
    // script.
    texture->SetFlagBits(kRTFlagCreatedFromScript, true);
    texture->Reset();
    // The wrapper is tied to the texture before OnLoaded, so whatever runs from there can already
    // get from one to the other.
    BindScriptingWrapper(self, texture);
    texture->OnLoaded();
}
}

// Nothing is returned, because self is the managed object under construction and the new texture
// is bound to it. Size and format arrive afterwards through the setters.
void RenderTexture_Internal_CreateRenderTexture(MonoObject* self)
{
    // The memory label appears twice: once for the allocation itself and once as an argument of
    // the constructor.
    CreateFromScript(self, KAVRI_NEW(RenderTexture, kMemTexture)(kMemTexture, kCreateObjectDefault));
}

// The accessors from here on look the native texture up again on each call. No native pointer is
// kept between calls, so a texture destroyed in between is noticed by the check.
int32_t RenderTexture_Internal_GetWidth(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetWidth();
}

// A refused change is not reported through this call, as it returns nothing. A script that needs
// to know has to read the width back.
void RenderTexture_Internal_SetWidth(MonoObject* self, int32_t width)
{
    RenderTextureOrRaise(self)->SetWidth(width);
}

int32_t RenderTexture_Internal_GetHeight(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetHeight();
}

void RenderTexture_Internal_SetHeight(MonoObject* self, int32_t height)
{
    RenderTextureOrRaise(self)->SetHeight(height);
}

int32_t RenderTexture_get_format(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetColorFormat();
}

void RenderTexture_set_format(MonoObject* self, int32_t format)
{
    RenderTextureOrRaise(self)->SetColorFormat(format);
}

// Translates the stored format number into bits, the reverse of RenderTexture_set_depth.
int32_t RenderTexture_get_depth(MonoObject* self)
{
    // Indexed by the depth format, so format 1 gives 16 and format 2 gives 24. If the format count
    // grew, the added entries would be zero until filled in; if it shrank below three, the
    // initializer would no longer compile.
    static const int32_t kBitsOfDepthFormat[kRenderTextureDepthFormatCount] = {0, 16, 24};
    const int32_t format = RenderTextureOrRaise(self)->GetDepthFormat();
    // The range test guards the table access; a format number outside the table reads as 0 bits.
    return format >= 0 && format < kRenderTextureDepthFormatCount ? kBitsOfDepthFormat[format] : 0;
}

void RenderTexture_set_depth(MonoObject* self, int32_t bits)
{
    // Rounds a bit count up to the next format, with 24 bits as the ceiling. A request for 8
    // becomes format 1 and reads back as 16, one for 32 becomes format 2 and reads back as 24, and
    // zero or a negative count means no depth.
    RenderTextureOrRaise(self)->SetDepthFormat(bits <= 0 ? 0 : (bits <= 16 ? 1 : 2));
}

// Several on/off properties are bits of one flags word. Each getter tests its own bit, and the
// comparison with zero turns the masked value into a proper bool.
bool RenderTexture_get_sRGB(MonoObject* self)
{
    return (RenderTextureOrRaise(self)->GetFlags() & kRTFlagSRGB) != 0;
}

void RenderTexture_Internal_SetSRGBReadWrite(MonoObject* self, bool sRGB)
{
    RenderTextureOrRaise(self)->SetSRGBReadWrite(sRGB);
}

int32_t RenderTexture_get_antiAliasing(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetAntiAliasing();
}

void RenderTexture_set_antiAliasing(MonoObject* self, int32_t samples)
{
    RenderTextureOrRaise(self)->SetAntiAliasing(samples);
}

int32_t RenderTexture_get_volumeDepth(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetDesc().volumeDepth;
}

void RenderTexture_set_volumeDepth(MonoObject* self, int32_t depth)
{
    RenderTextureOrRaise(self)->SetVolumeDepth(depth);
}

int32_t RenderTexture_get_memorylessMode(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetMemorylessMode();
}

void RenderTexture_set_memorylessMode(MonoObject* self, int32_t mode)
{
    RenderTextureOrRaise(self)->SetMemorylessMode(mode);
}

bool RenderTexture_get_bindTextureMS(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetDesc().mipCount != 0;
}

void RenderTexture_set_bindTextureMS(MonoObject* self, bool bindMS)
{
    RenderTextureOrRaise(self)->SetBindTextureMS(bindMS);
}

bool RenderTexture_get_enableRandomWrite(MonoObject* self)
{
    return (RenderTextureOrRaise(self)->GetFlags() & kRTFlagEnableRandomWrite) != 0;
}

void RenderTexture_set_enableRandomWrite(MonoObject* self, bool enable)
{
    RenderTextureOrRaise(self)->SetEnableRandomWrite(enable);
}

bool RenderTexture_get_useMipMap(MonoObject* self)
{
    return (RenderTextureOrRaise(self)->GetFlags() & kRTFlagMipMap) != 0;
}

void RenderTexture_set_useMipMap(MonoObject* self, bool mipMap)
{
    RenderTextureOrRaise(self)->SetUseMipMap(mipMap);
}

// Reads its own bit alone, without regard to the mipmap bit, so the two properties can differ.
bool RenderTexture_get_autoGenerateMips(MonoObject* self)
{
    return (RenderTextureOrRaise(self)->GetFlags() & kRTFlagAutoGenerateMips) != 0;
}

void RenderTexture_set_autoGenerateMips(MonoObject* self, bool generate)
{
    RenderTextureOrRaise(self)->SetAutoGenerateMips(generate);
}

bool RenderTexture_get_useDynamicScale(MonoObject* self)
{
    // Both the texture's flag and the device's support are needed. On a device without dynamic
    // resolution this reads false even after a script has set it to true.
    return (RenderTextureOrRaise(self)->GetFlags() & kRTFlagUseDynamicScale) != 0 && GetGraphicsCaps().supportsDynamicResolution;
}

void RenderTexture_set_useDynamicScale(MonoObject* self, bool dynamicScale)
{
    RenderTextureOrRaise(self)->SetUseDynamicScale(dynamicScale);
}

int32_t RenderTexture_Internal_GetVRUsage(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetVRUsage();
}

void RenderTexture_Internal_SetVRUsage(MonoObject* self, int32_t usage)
{
    RenderTextureOrRaise(self)->SetVRUsage(usage);
}

int32_t RenderTexture_Internal_GetDimension(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetDimension();
}

void RenderTexture_Internal_SetDimension(MonoObject* self, int32_t dimension)
{
    RenderTextureOrRaise(self)->SetDimension(dimension);
}

// Not a state of its own but a view of the dimension, as is isVolume. At most one of the two can
// be true for a texture.
bool RenderTexture_get_isCubemap(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetDimension() == kTexDimCube;
}

void RenderTexture_set_isCubemap(MonoObject* self, bool cube)
{
    // False always asks for a 2D texture, whatever the dimension was before. Setting isCubemap to
    // false on a volume texture therefore asks for 2D as well.
    RenderTextureOrRaise(self)->SetDimension(cube ? kTexDimCube : kTexDim2D);
}

bool RenderTexture_get_isVolume(MonoObject* self)
{
    return RenderTextureOrRaise(self)->GetDimension() == kTexDim3D;
}

void RenderTexture_set_isVolume(MonoObject* self, bool volume)
{
    RenderTextureOrRaise(self)->SetDimension(volume ? kTexDim3D : kTexDim2D);
}

bool RenderTexture_get_isPowerOfTwo(MonoObject* self)
{
    const RenderTexture* texture = RenderTextureOrRaise(self);
    // A power of two has a single bit set, so clearing its lowest bit leaves zero: 64 & 63 is 0,
    // while 96 & 95 is 64. Zero passes too. The sign test runs first and keeps the subtraction
    // from overflowing on the smallest integer.
    auto powerOfTwoOrZero = [](int32_t size) { return size >= 0 && (size & (size - 1)) == 0; };
    // Width and height are tested separately, so 256 by 64 counts as a power of two although it is
    // not square.
    return powerOfTwoOrZero(texture->GetWidth()) && powerOfTwoOrZero(texture->GetHeight());
}

// The getter derives its answer from the size, so there is nothing to store. The function exists
// so that the managed setter has a target, and as self is unused a null one does not raise.
void RenderTexture_set_isPowerOfTwo(MonoObject*, bool) {}

// A constant answer that does not look at self, so it holds for a destroyed texture as well.
bool RenderTexture_get_enabled(MonoObject*)
{
    return true;
}

void RenderTexture_set_enabled(MonoObject*, bool) {}

bool RenderTexture_INTERNAL_CALL_IsCreated(MonoObject* self)
{
    return RenderTextureOrRaise(self)->IsCreated();
}

// The result of the creation goes back to the script as a bool; a failure reported that way is not
// turned into an exception.
bool RenderTexture_INTERNAL_CALL_Create(MonoObject* self)
{
    return RenderTextureOrRaise(self)->Create();
}

void RenderTexture_INTERNAL_CALL_Release(MonoObject* self)
{
    RenderTextureOrRaise(self)->Release();
}

void RenderTexture_INTERNAL_CALL_DiscardContents(MonoObject* self)
{
    RenderTextureOrRaise(self)->DiscardContents();
}

// Lets the script choose color and depth separately, where the call above takes no choice. The two
// need different function names because the binding tables take the address of each by name.
void RenderTexture_DiscardContents(MonoObject* self, bool discardColor, bool discardDepth)
{
    RenderTextureOrRaise(self)->DiscardColorAndDepth(discardColor, discardDepth);
}

void RenderTexture_INTERNAL_CALL_GenerateMips(MonoObject* self)
{
    RenderTextureOrRaise(self)->GenerateMips();
}

void RenderTexture_INTERNAL_CALL_MarkRestoreExpected(MonoObject* self)
{
    RenderTextureOrRaise(self)->MarkRestoreExpected();
}

void RenderTexture_SetGlobalShaderProperty(MonoObject* self, ScriptingStringPtr propertyName)
{
    // The name is resolved before the texture is checked.
    const FastPropertyName name = ManagedStringToPropertyName(propertyName);
    // The texture is an argument of a static function here: the property is set in the default
    // pass context under the name's index.
    RenderTexture::SetGlobalShaderProperty(RenderTextureOrRaise(self), name.index, GetDefaultPassContext());
}

// Has no texture to ask: the answer is the stereo setup mode of the temporary buffers, not a
// property of the active render texture.
int32_t RenderTexture_GetActiveVRUsage()
{
    return GetTempBufferStereoSetupMode();
}

bool RenderTexture_SupportsStencil(MonoObject* texture)
{
    Object* object = texture != nullptr ? GetNativeObjectOfWrapper(texture) : nullptr;
    // Does not raise. A null reference, a wrapper without a native object and an object of another
    // type are all passed on as null, and the texture class decides the answer for that case.
    return RenderTexture::SupportsStencil(object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr);
}

// Copies the whole description into the caller's storage. With an invalid self the raise comes
// before the write, so the storage is left as it was.
void RenderTexture_INTERNAL_CALL_GetDescriptor(MonoObject* self, RenderTextureDesc* desc)
{
    *desc = RenderTextureOrRaise(self)->GetDesc();
}

void RenderTexture_INTERNAL_CALL_SetRenderTextureDescriptor(MonoObject* self, const RenderTextureDesc* desc)
{
    RenderTextureOrRaise(self)->SetRenderTextureDesc(*desc);
}

MonoObject* RenderTexture_INTERNAL_CALL_GetTemporary_Internal(const RenderTextureDesc* desc)
{
    // The buffer comes from the manager's pool, so the script should hand it back through
    // RenderTexture_ReleaseTemporary. If the manager has none to give, the script receives null
    // instead of an exception.
    Object* texture = GetTempBufferManager().GetTempBufferFromDesc(*desc);
    return texture != nullptr ? GetOrCreateScriptingWrapper(texture) : nullptr;
}

void RenderTexture_ReleaseTemporary(MonoObject* temporary)
{
    Object* texture = temporary != nullptr ? GetNativeObjectOfWrapper(temporary) : nullptr;
    // Releasing null, or a wrapper whose native object is gone, does nothing.
    if (texture != nullptr)
        GetTempBufferManager().ReleaseTempBuffer(texture);
}

MonoObject* RenderTexture_get_active()
{
    // Reads index 0; null means that no render texture is active there.
    RenderTexture* active = RenderTexture::GetActive(0);
    return active != nullptr ? GetOrCreateScriptingWrapper(active) : nullptr;
}

void RenderTexture_set_active(MonoObject* texture)
{
    Object* object = texture != nullptr ? GetNativeObjectOfWrapper(texture) : nullptr;
    // Anything that is not a live render texture is passed on as null, so clearing the active
    // texture and passing a destroyed one take the same path, and neither raises.
    RenderTexture::SetActive(object != nullptr && object->Is<RenderTexture>() ? static_cast<RenderTexture*>(object) : nullptr, 0, -1, 0, 0);
}

void RenderTexture_INTERNAL_CALL_GetNativeDepthBufferPtr(MonoObject* self, void** pointer)
{
    *pointer = RenderTextureOrRaise(self)->GetNativeDepthBufferPtr();
}

// The target is optional, but self is not: self is resolved first and raises even when the target
// is valid. A target that is null, destroyed or of another type selects the resolve without a
// destination.
void RenderTexture_Internal_ResolveAntiAliasedSurface(MonoObject* self, MonoObject* target)
{
    RenderTexture* texture = RenderTextureOrRaise(self);
    Object* object = target != nullptr ? GetNativeObjectOfWrapper(target) : nullptr;
    if (object != nullptr && object->Is<RenderTexture>())
        texture->ResolveAntiAliasedSurfaceInto(static_cast<RenderTexture*>(object));
    else
        texture->ResolveAntiAliasedSurface();
}

namespace
{
// A surface as scripts hold it: the texture's instance id and the surface.
void FillRenderBuffer(MonoObject* self, ScriptRenderBuffer* buffer, bool depth)
{
    Object* object = self != nullptr ? GetNativeObjectOfWrapper(self) : nullptr;
    // Reading a buffer of an invalid texture does not raise, unlike most calls here. The script
    // gets an empty record, with ID 0 and no surface.
    if (object == nullptr || !object->Is<RenderTexture>())
    {
        *buffer = ScriptRenderBuffer{0, nullptr};
        return;
    }
    RenderTexture* texture = static_cast<RenderTexture*>(object);
    // Surfaces are made on demand, so they are requested before either is read. Merely reading a
    // buffer property can therefore create the texture, and after that the setters refuse changes
    // that need an uncreated one.
    texture->Create();
    *buffer = ScriptRenderBuffer{texture->GetInstanceID(), depth ? texture->GetDepthSurface() : texture->GetColorSurface()};
}
}

void RenderTexture_GetColorBuffer(MonoObject* self, ScriptRenderBuffer* buffer)
{
    FillRenderBuffer(self, buffer, false);
}

// Differs from the color buffer only in the surface; both records carry the same instance ID,
// since they belong to one texture.
void RenderTexture_GetDepthBuffer(MonoObject* self, ScriptRenderBuffer* buffer)
{
    FillRenderBuffer(self, buffer, true);
}

void CustomRenderTexture_Internal_CreateCustomRenderTexture(MonoObject* self, int32_t readWrite)
{
    CustomRenderTexture* texture = KAVRI_NEW(CustomRenderTexture, kMemTexture)(kMemTexture, kCreateObjectDefault);
    CreateFromScript(self, texture);
    // Mode 0 follows the project, giving sRGB only in linear color space; mode 2 turns it on, and
    // mode 1 or any other value turns it off. This runs after CreateFromScript so that its Reset
    // cannot undo the choice, and while the texture has no surfaces yet.
    texture->SetSRGBReadWrite(readWrite == 0 ? GetActiveColorSpace() == kLinearColorSpace : readWrite == 2);
}

MonoObject* CustomRenderTexture_get_material(MonoObject* self)
{
    // The wrapper is found through the ID held in the reference; this function does not load or
    // touch the material itself.
    return WrapperOfInstanceID(CustomRenderTextureOrRaise(self)->GetMaterialReference().GetInstanceID());
}

void CustomRenderTexture_set_material(MonoObject* self, MonoObject* material)
{
    // The managed argument is reduced to an ID before self is checked. There is no null test here,
    // so a null material is left to InstanceIDOfManaged, and the texture stores a reference by ID
    // instead of a pointer.
    const int32_t id = InstanceIDOfManaged(material);
    CustomRenderTextureOrRaise(self)->SetMaterial(PPtr<Material>(id));
}

MonoObject* CustomRenderTexture_get_initializationMaterial(MonoObject* self)
{
    return WrapperOfInstanceID(CustomRenderTextureOrRaise(self)->GetInitializationMaterialReference().GetInstanceID());
}

void CustomRenderTexture_set_initializationMaterial(MonoObject* self, MonoObject* material)
{
    const int32_t id = InstanceIDOfManaged(material);
    CustomRenderTextureOrRaise(self)->SetInitializationMaterial(PPtr<Material>(id));
}

MonoObject* CustomRenderTexture_get_initializationTexture(MonoObject* self)
{
    return WrapperOfInstanceID(CustomRenderTextureOrRaise(self)->GetInitializationTextureReference().GetInstanceID());
}

void CustomRenderTexture_set_initializationTexture(MonoObject* self, MonoObject* texture)
{
    const int32_t id = InstanceIDOfManaged(texture);
    // The reference is typed as Texture, so the source need not be a render texture.
    CustomRenderTextureOrRaise(self)->SetInitializationTexture(PPtr<Texture>(id));
}

int32_t CustomRenderTexture_get_initializationSource(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetInitializationSource();
}

void CustomRenderTexture_set_initializationSource(MonoObject* self, int32_t source)
{
    CustomRenderTextureOrRaise(self)->SetInitializationSource(source);
}

void CustomRenderTexture_INTERNAL_get_initializationColor(MonoObject* self, ColorRGBAf* color)
{
    *color = CustomRenderTextureOrRaise(self)->GetInitializationColor();
}

void CustomRenderTexture_INTERNAL_set_initializationColor(MonoObject* self, const ColorRGBAf* color)
{
    CustomRenderTextureOrRaise(self)->SetInitializationColor(*color);
}

int32_t CustomRenderTexture_get_updateMode(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetUpdateMode();
}

void CustomRenderTexture_set_updateMode(MonoObject* self, int32_t mode)
{
    CustomRenderTextureOrRaise(self)->SetUpdateMode(mode);
}

int32_t CustomRenderTexture_get_initializationMode(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetInitializationMode();
}

void CustomRenderTexture_set_initializationMode(MonoObject* self, int32_t mode)
{
    CustomRenderTextureOrRaise(self)->SetInitializationMode(mode);
}

int32_t CustomRenderTexture_get_updateZoneSpace(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetUpdateZoneSpace();
}

void CustomRenderTexture_set_updateZoneSpace(MonoObject* self, int32_t space)
{
    CustomRenderTextureOrRaise(self)->SetUpdateZoneSpace(space);
}

int32_t CustomRenderTexture_get_shaderPass(MonoObject* self)
{
    // The pass is unsigned in the texture and signed in scripts. The two casts undo each other: -1
    // goes in as 4294967295 and comes back as -1.
    return int32_t(CustomRenderTextureOrRaise(self)->GetShaderPass());
}

void CustomRenderTexture_set_shaderPass(MonoObject* self, int32_t pass)
{
    CustomRenderTextureOrRaise(self)->SetShaderPass(uint32_t(pass));
}

uint32_t CustomRenderTexture_get_cubemapFaceMask(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetCubemapFaceMask();
}

void CustomRenderTexture_set_cubemapFaceMask(MonoObject* self, uint32_t mask)
{
    // The mask is handed over whole; no bits are dropped at this point.
    CustomRenderTextureOrRaise(self)->SetCubemapFaceMask(mask);
}

bool CustomRenderTexture_get_doubleBuffered(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->IsDoubleBuffered();
}

void CustomRenderTexture_set_doubleBuffered(MonoObject* self, bool doubleBuffered)
{
    CustomRenderTextureOrRaise(self)->SetDoubleBuffered(doubleBuffered);
}

bool CustomRenderTexture_get_wrapUpdateZones(MonoObject* self)
{
    return CustomRenderTextureOrRaise(self)->GetWrapUpdateZones();
}

void CustomRenderTexture_set_wrapUpdateZones(MonoObject* self, bool wrap)
{
    CustomRenderTextureOrRaise(self)->SetWrapUpdateZones(wrap);
}

void CustomRenderTexture_Initialize(MonoObject* self)
{
    CustomRenderTextureOrRaise(self)->Initialize();
}

void CustomRenderTexture_Update(MonoObject* self, int32_t count)
{
    // The count is not checked here, so zero and negative counts reach the texture's Update as
    // they are.
    CustomRenderTextureOrRaise(self)->Update(count);
}

void CustomRenderTexture_ClearUpdateZones(MonoObject* self)
{
    CustomRenderTextureOrRaise(self)->ClearUpdateZones();
}

void CustomRenderTexture_GetUpdateZonesInternal(MonoObject* self, MonoObject* updateZones)
{
    // The list is checked before the texture, so with both invalid the script sees the exception
    // about the list.
    if (updateZones == nullptr)
        RaiseNullReferenceException("updateZones is null");
    // A reference to the texture's own array, not a copy. Nothing between here and the memcpy may
    // change the zones, or the count and the data would no longer match.
    const dynamic_array<UpdateZoneInfo>& zones = CustomRenderTextureOrRaise(self)->GetUpdateZones();
    const uint32_t count = uint32_t(zones.size());
    // Readies the managed list for count elements of the zone class and returns the array behind
    // it, which is then filled directly. It is called for zero zones as well, so that the list is
    // given the new count.
    void* items = PrepareManagedListItems(
        updateZones, reinterpret_cast<ScriptingClass*>(GetCoreScriptingClasses().customRenderTextureUpdateZone), int(sizeof(UpdateZoneInfo)), count);
    // With no zones there is no element 0 whose address could be taken, so the copy is skipped.
    // Two zones copy 72 bytes in one block.
    if (items != nullptr && count != 0)
        std::memcpy(GetManagedArrayElementAddress(items, 0, int(sizeof(UpdateZoneInfo))), zones.data(), size_t(count) * sizeof(UpdateZoneInfo));
}

void CustomRenderTexture_SetUpdateZonesInternal(MonoObject* self, MonoArray* zones)
{
    CustomRenderTexture* texture = CustomRenderTextureOrRaise(self);
    const uint32_t count = GetManagedArrayLength(zones);
    // The address of element 0 exists only in an array that has one, so an empty array is passed
    // as a null pointer with count 0. Otherwise the pointer leads straight into the managed array,
    // without a copy in between.
    const UpdateZoneInfo* elements =
        count != 0 ? static_cast<const UpdateZoneInfo*>(GetManagedArrayElementAddress(zones, 0, int(sizeof(UpdateZoneInfo)))) : nullptr;
    texture->SetUpdateZones(elements, int32_t(count));
}

namespace
{
// The single list from which both the names and the functions are generated, which keeps the two
// tables in the same order. A new call needs one entry here and a function called RenderTexture_
// plus that entry.
#define KAVRI_RENDER_TEXTURE_CALLS(X) \
    X(Internal_CreateRenderTexture) \
    X(Internal_GetWidth) \
    X(Internal_SetWidth) \
    X(Internal_GetHeight) \
    X(Internal_SetHeight) \
    X(get_format) \
    X(set_format) \
    X(get_depth) \
    X(set_depth) \
    X(get_sRGB) \
    X(Internal_SetSRGBReadWrite) \
    X(get_antiAliasing) \
    X(set_antiAliasing) \
    X(get_volumeDepth) \
    X(set_volumeDepth) \
    X(get_memorylessMode) \
    X(set_memorylessMode) \
    X(get_bindTextureMS) \
    X(set_bindTextureMS) \
    X(get_enableRandomWrite) \
    X(set_enableRandomWrite) \
    X(get_useMipMap) \
    X(set_useMipMap) \
    X(get_autoGenerateMips) \
    X(set_autoGenerateMips) \
    X(get_useDynamicScale) \
    X(set_useDynamicScale) \
    X(Internal_GetVRUsage) \
    X(Internal_SetVRUsage) \
    X(Internal_GetDimension) \
    X(Internal_SetDimension) \
    X(get_isCubemap) \
    X(set_isCubemap) \
    X(get_isVolume) \
    X(set_isVolume) \
    X(get_isPowerOfTwo) \
    X(set_isPowerOfTwo) \
    X(get_enabled) \
    X(set_enabled) \
    X(INTERNAL_CALL_IsCreated) \
    X(INTERNAL_CALL_Create) \
    X(INTERNAL_CALL_Release) \
    X(INTERNAL_CALL_DiscardContents) \
    X(DiscardContents) \
    X(INTERNAL_CALL_GenerateMips) \
    X(INTERNAL_CALL_MarkRestoreExpected) \
    X(SetGlobalShaderProperty) \
    X(GetActiveVRUsage) \
    X(SupportsStencil) \
    X(INTERNAL_CALL_GetDescriptor) \
    X(INTERNAL_CALL_SetRenderTextureDescriptor) \
    X(INTERNAL_CALL_GetTemporary_Internal) \
    X(ReleaseTemporary) \
    X(get_active) \
    X(set_active) \
    X(INTERNAL_CALL_GetNativeDepthBufferPtr) \
    X(Internal_ResolveAntiAliasedSurface) \
    X(GetColorBuffer) \
    X(GetDepthBuffer)

// The same scheme for the second class, with functions that start with CustomRenderTexture_. These
// entries follow those of RenderTexture in both tables.
#define KAVRI_CUSTOM_RENDER_TEXTURE_CALLS(X) \
    X(Internal_CreateCustomRenderTexture) \
    X(get_material) \
    X(set_material) \
    X(get_initializationMaterial) \
    X(set_initializationMaterial) \
    X(get_initializationTexture) \
    X(set_initializationTexture) \
    X(get_initializationSource) \
    X(set_initializationSource) \
    X(INTERNAL_get_initializationColor) \
    X(INTERNAL_set_initializationColor) \
    X(get_updateMode) \
    X(set_updateMode) \
    X(get_initializationMode) \
    X(set_initializationMode) \
    X(get_updateZoneSpace) \
    X(set_updateZoneSpace) \
    X(get_shaderPass) \
    X(set_shaderPass) \
    X(get_cubemapFaceMask) \
    X(set_cubemapFaceMask) \
    X(get_doubleBuffered) \
    X(set_doubleBuffered) \
    X(get_wrapUpdateZones) \
    X(set_wrapUpdateZones) \
    X(Initialize) \
    X(Update) \
    X(ClearUpdateZones) \
    X(GetUpdateZonesInternal) \
    X(SetUpdateZonesInternal)

// Turns the entry into text, so get_depth becomes "KavriEngine.RenderTexture::get_depth". The
// managed method has to carry exactly this name, so renaming an entry breaks the link without a
// compile error.
#define KAVRI_RENDER_TEXTURE_CALL_NAME(call) "KavriEngine.RenderTexture::" #call,
// Pastes the entry onto the prefix, so an entry without a function fails to compile. The cast
// drops the signature, which leaves agreement with the managed declaration to the maintainer.
#define KAVRI_RENDER_TEXTURE_CALL_FUNCTION(call) reinterpret_cast<const void*>(&RenderTexture_##call),
#define KAVRI_CUSTOM_RENDER_TEXTURE_CALL_NAME(call) "KavriEngine.CustomRenderTexture::" #call,
#define KAVRI_CUSTOM_RENDER_TEXTURE_CALL_FUNCTION(call) reinterpret_cast<const void*>(&CustomRenderTexture_##call),
// Each generated name ends in a comma, so the two lists join up and the closing nullptr follows as
// the end mark.
const char* const kRenderTextureNames[] = {KAVRI_RENDER_TEXTURE_CALLS(KAVRI_RENDER_TEXTURE_CALL_NAME)
        KAVRI_CUSTOM_RENDER_TEXTURE_CALLS(KAVRI_CUSTOM_RENDER_TEXTURE_CALL_NAME) nullptr};
// Entry i belongs to name i. This table has no end mark, so it is one shorter than the names.
const void* const kRenderTextureFunctions[] = {KAVRI_RENDER_TEXTURE_CALLS(KAVRI_RENDER_TEXTURE_CALL_FUNCTION)
        KAVRI_CUSTOM_RENDER_TEXTURE_CALLS(KAVRI_CUSTOM_RENDER_TEXTURE_CALL_FUNCTION)};
#undef KAVRI_RENDER_TEXTURE_CALL_NAME
#undef KAVRI_RENDER_TEXTURE_CALL_FUNCTION
#undef KAVRI_CUSTOM_RENDER_TEXTURE_CALL_NAME
#undef KAVRI_CUSTOM_RENDER_TEXTURE_CALL_FUNCTION
#undef KAVRI_RENDER_TEXTURE_CALLS
#undef KAVRI_CUSTOM_RENDER_TEXTURE_CALLS
// The extra one is the closing nullptr of the names. The check compares lengths only; the matching
// order comes from the shared lists.
static_assert(sizeof(kRenderTextureNames) / sizeof(kRenderTextureNames[0]) ==
    sizeof(kRenderTextureFunctions) / sizeof(kRenderTextureFunctions[0]) + 1);
}

void RegisterRenderTextureBindings()
{
    // No count is passed along, so the nullptr after the last name is what shows where the table
    // ends.
    RegisterBindingTable(kRenderTextureNames, kRenderTextureFunctions);
}
