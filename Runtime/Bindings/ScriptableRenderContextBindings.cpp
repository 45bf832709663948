// The render context's internal calls: each records one command on the native context.
#include "Runtime/Bindings/ScriptableRenderContextBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/ScriptableRenderLoop/RenderPassAttachmentObject.h"
#include "Runtime/Graphics/ScriptableRenderLoop/ScriptableRenderContext.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Settings/ModuleStartup.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace
{
// Collapses two null cases into one: no struct pointer, or a struct whose context field is null.
// Callers then need a single test before recording.
ScriptableRenderContext* ContextOf(ScriptableRenderContext* const* self)
{
    return self != nullptr ? *self : nullptr;
}

// Gives callers a reference, so they need no null test of their own. The final dereference relies
// on the raise not returning.
RenderingCommandBuffer& CommandBufferOrRaise(MonoObject* commandBuffer)
{
    // The lookup yields null both for a missing managed object and for one whose native buffer was
    // released, so one test covers the two.
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(commandBuffer);
    if (buffer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *buffer;
}

// A missing managed object, or one whose native object is gone, is a missing attachment.
ScriptRenderPassAttachment* AttachmentOf(MonoObject* managed)
{
    // The managed pointer is tested first so that the wrapper lookup is not made on null.
    Object* object = managed != nullptr ? GetNativeObjectOfWrapper(managed) : nullptr;
    // The type check must come before the static_cast, which checks nothing itself. An object of
    // another type therefore also reads as a missing attachment. The result points into the native
    // object, not at a copy, so it is valid only while that object lives.
    return object != nullptr && object->Is<RenderPassAttachmentObject>() ? &static_cast<RenderPassAttachmentObject*>(object)->attachment : nullptr;
}

// Up to 9 attachments are read (one more than any pass takes, so that the context refuses a
// longer array with its message); the count is the array's.
int32_t AttachmentsOf(MonoArray* array, ScriptRenderPassAttachment* (&out)[kMaxRenderPassColorAttachments + 1])
{
    // A null array counts as length 0: the loop does not run and the returned count is 0.
    const uint32_t length = array != nullptr ? GetManagedArrayLength(array) : 0;
    // Both bounds are needed. With 2 elements, slots 0 and 1 are written and the rest keep what
    // the caller put there; with 12 elements, slots 0 to 8 are written and the returned count is
    // still 12. Callers must therefore zero the array first and must not index it by the count
    // alone.
    for (uint32_t i = 0; i < length && i <= uint32_t(kMaxRenderPassColorAttachments); ++i)
    {
        MonoObject* element = nullptr;
        // Copies the element's object pointer out of the array storage; the element size passed
        // here must be that of a reference, since the array holds object references.
        std::memcpy(&element, GetManagedArrayElementAddress(array, i, int(sizeof(MonoObject*))), sizeof(element));
        out[i] = AttachmentOf(element);
    }
    // Clamps before narrowing, because a length above INT32_MAX would otherwise turn into a
    // negative count and pass for a short array.
    return length > uint32_t(INT32_MAX) ? INT32_MAX : int32_t(length);
}

// The strict counterpart of AttachmentOf, used by the property calls: a missing native object
// raises here instead of yielding null. The reference aliases the native object's record, so
// assigning through it changes the attachment itself.
ScriptRenderPassAttachment& AttachmentOrRaise(MonoObject* self)
{
    return NativeOrRaise<RenderPassAttachmentObject>(self)->attachment;
}

// Unlike a null context, a null cull does not stop the draw calls: it is handed on, and the
// context decides what to do with it.
ScriptableCullResults* CullOf(ScriptableCullResults* const* renderers)
{
    return renderers != nullptr ? *renderers : nullptr;
}

// Shared body of the commands that take nothing but a camera. The member function is a template
// argument, so each instantiation is bound to its command at compile time. A command with a
// further parameter, such as SetupCameraProperties, does not fit this signature and repeats the
// steps itself.
template<void (ScriptableRenderContext::*Record)(Camera*)>
void RecordCameraCommand(ScriptableRenderContext* const* self, MonoObject* camera)
{
    // Resolved before the context is looked at, so a missing camera raises even when the context
    // is null and nothing would be recorded.
    Camera& native = *NativeOrRaise<Camera>(camera);
    if (ScriptableRenderContext* context = ContextOf(self))
        (context->*Record)(&native);
}
}

void ScriptableRenderContext_Submit_Internal(ScriptableRenderContext* const* self)
{
    if (ScriptableRenderContext* context = ContextOf(self))
        context->Submit();
}

void ScriptableRenderContext_DrawSkybox_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::DrawSkybox>(self, camera);
}

void ScriptableRenderContext_SetupCameraProperties_Internal(ScriptableRenderContext* const* self, MonoObject* camera, bool stereoSetup)
{
    // Same order as in RecordCameraCommand: the camera is checked first, whatever the context is.
    Camera& native = *NativeOrRaise<Camera>(camera);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->SetupCameraProperties(&native, stereoSetup);
}

void ScriptableRenderContext_StereoEndRender_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StereoEndRender>(self, camera);
}

void ScriptableRenderContext_StartMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StartMultiEye>(self, camera);
}

void ScriptableRenderContext_StopMultiEye_Internal(ScriptableRenderContext* const* self, MonoObject* camera)
{
    RecordCameraCommand<&ScriptableRenderContext::StopMultiEye>(self, camera);
}

void ScriptableRenderContext_ExecuteCommandBuffer_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer)
{
    // Raises before the context test, so a bad command buffer is reported even on a null context.
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(commandBuffer);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->ExecuteCommandBuffer(buffer);
}

void ScriptableRenderContext_ExecuteCommandBufferAsync_Internal(ScriptableRenderContext* const* self, MonoObject* commandBuffer, int32_t queueType)
{
    // Checked first, as in the synchronous call; the queue type is passed through as the script
    // gave it.
    RenderingCommandBuffer& buffer = CommandBufferOrRaise(commandBuffer);
    if (ScriptableRenderContext* context = ContextOf(self))
        context->ExecuteCommandBufferAsync(buffer, queueType);
}

void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_Internal(ScriptableRenderContext* const* self, ScriptableCullResults* const* renderers,
    const DrawRendererSettings* settings, const FilterSettings* filter)
{
    // Settings and filter are dereferenced for the call, so a null one drops the draw silently,
    // without an exception. The cull is left out of the test because it travels as a pointer.
    if (ScriptableRenderContext* context = ContextOf(self); context != nullptr && settings != nullptr && filter != nullptr)
        context->DrawRenderers(CullOf(renderers), *settings, *filter);
}

void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateBlock_Internal(ScriptableRenderContext* const* self,
    ScriptableCullResults* const* renderers, const DrawRendererSettings* settings, const FilterSettings* filter, const RenderStateBlock* block)
{
    // The state block is taken by reference too, so a null block drops the whole draw; it does not
    // fall back to a draw without overrides.
    if (ScriptableRenderContext* context = ContextOf(self); context != nullptr && settings != nullptr && filter != nullptr && block != nullptr)
        context->DrawRenderersWithStateBlock(CullOf(renderers), *settings, *filter, *block);
}

void ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateMap_Internal(ScriptableRenderContext* const* self,
    ScriptableCullResults* const* renderers, const DrawRendererSettings* settings, const FilterSettings* filter, MonoArray* stateMap,
    int32_t count)
{
    // The three pointers are tested before the array is touched; a missing state map is not among
    // them, since it only means that there are no entries.
    ScriptableRenderContext* context = ContextOf(self);
    if (context == nullptr || settings == nullptr || filter == nullptr)
        return;
    // The script's count is never trusted past the array it came with.
    const uint32_t length = stateMap != nullptr ? GetManagedArrayLength(stateMap) : 0;
    // Zero and negative counts are sorted out first, because a negative value cast to uint64_t
    // would become huge and select the full array length. A count of 5 with 3 elements gives 3, a
    // count of 2 gives 2, and -1 gives 0.
    const int32_t used = count <= 0 ? 0 : int32_t(std::min<uint64_t>(uint64_t(count), length));
    // The address of element 0 is asked for only when at least one entry is used, so a null or
    // empty array is never indexed. The pointer leads straight into the managed array's storage,
    // which makes the layout and size of RenderStateMapEntry part of the contract with the
    // script's struct.
    const RenderStateMapEntry* entries =
        used > 0 ? static_cast<const RenderStateMapEntry*>(GetManagedArrayElementAddress(stateMap, 0, int(sizeof(RenderStateMapEntry)))) : nullptr;
    // Entries and count agree: a null pointer comes only with a count of 0, and the draw is still
    // recorded then.
    context->DrawRenderersWithStateMap(CullOf(renderers), *settings, *filter, entries, used);
}

void ScriptableRenderContext_DrawShadows_Internal(ScriptableRenderContext* const* self, const DrawShadowsRecord* settings)
{
    // The record is passed by reference, so null settings drop the command just as a null context
    // does.
    if (ScriptableRenderContext* context = ContextOf(self); context != nullptr && settings != nullptr)
        context->DrawShadows(*settings);
}

// The render pass calls take the context pointer itself, not a pointer to the managed struct, so
// ContextOf has no part here.
void ScriptableRenderContext_BeginRenderPassInternal(ScriptableRenderContext* context, int32_t width, int32_t height, int32_t sampleCount,
    MonoArray* colors, MonoObject* depth)
{
    // The zero initialisation matters: AttachmentsOf writes only the slots that have an array
    // element, and the others must read as missing. The extra slot gives an overlong array room
    // for one attachment past the limit.
    ScriptRenderPassAttachment* attachments[kMaxRenderPassColorAttachments + 1] = {};
    // This can exceed the number of slots, as it is the managed array's own length; the context
    // has to compare it with the limit before walking the slots.
    const int32_t count = AttachmentsOf(colors, attachments);
    if (context != nullptr)
        context->BeginRenderPass(width, height, sampleCount, attachments, count, AttachmentOf(depth));
}

void ScriptableRenderContext_BeginSubPassInternal(ScriptableRenderContext* context, MonoArray* colors, MonoArray* inputs, bool readOnlyDepth)
{
    // Colors and inputs get separate zeroed arrays and separate counts, so one list may be empty
    // or overlong without affecting the other.
    ScriptRenderPassAttachment* colorAttachments[kMaxRenderPassColorAttachments + 1] = {};
    ScriptRenderPassAttachment* inputAttachments[kMaxRenderPassColorAttachments + 1] = {};
    const int32_t colorCount = AttachmentsOf(colors, colorAttachments);
    const int32_t inputCount = AttachmentsOf(inputs, inputAttachments);
    if (context != nullptr)
        context->BeginSubPass(colorAttachments, colorCount, inputAttachments, inputCount, readOnlyDepth);
}

void ScriptableRenderContext_EndRenderPassInternal(ScriptableRenderContext* context)
{
    if (context != nullptr)
        context->EndRenderPass();
}

// Gives a managed attachment its native half. Until this has run, the property calls below find no
// native object for the wrapper and raise.
void RenderPassAttachment_Internal_CreateAttachment(MonoObject* self)
{
    // The first label names the memory the object is allocated from; the second is the
    // constructor's argument.
    RenderPassAttachmentObject* attachment = KAVRI_NEW(RenderPassAttachmentObject, kMemBaseObject)(kMemBaseObject);
    // The instance ID is assigned before the wrapper is bound, so the object already has its
    // identity when managed code can reach it.
    Object::AssignInstanceID(attachment);
    BindScriptingWrapper(self, attachment);
}

// The scalar properties below share one pattern: resolve the wrapper or raise, then read or write
// the field in place. Values are stored as the script gave them, without conversion.
int32_t RenderPassAttachment_get_loadAction(MonoObject* self) { return AttachmentOrRaise(self).loadAction; }
void RenderPassAttachment_set_loadAction(MonoObject* self, int32_t value) { AttachmentOrRaise(self).loadAction = value; }
int32_t RenderPassAttachment_get_storeAction(MonoObject* self) { return AttachmentOrRaise(self).storeAction; }
void RenderPassAttachment_set_storeAction(MonoObject* self, int32_t value) { AttachmentOrRaise(self).storeAction = value; }
int32_t RenderPassAttachment_get_format(MonoObject* self) { return AttachmentOrRaise(self).format; }
void RenderPassAttachment_set_format(MonoObject* self, int32_t value) { AttachmentOrRaise(self).format = value; }
// The color crosses as four consecutive floats, so the caller's buffer must hold 16 bytes.
void RenderPassAttachment_INTERNAL_get_clearColor(MonoObject* self, float* value)
{
    std::memcpy(value, AttachmentOrRaise(self).clearColor, sizeof(float) * 4);
}
// Copies the same 16 bytes the other way, into the attachment's own array.
void RenderPassAttachment_INTERNAL_set_clearColor(MonoObject* self, const float* value)
{
    std::memcpy(AttachmentOrRaise(self).clearColor, value, sizeof(float) * 4);
}
float RenderPassAttachment_get_clearDepth(MonoObject* self) { return AttachmentOrRaise(self).clearDepth; }
void RenderPassAttachment_set_clearDepth(MonoObject* self, float value) { AttachmentOrRaise(self).clearDepth = value; }
uint32_t RenderPassAttachment_get_clearStencil(MonoObject* self) { return AttachmentOrRaise(self).clearStencil; }
void RenderPassAttachment_set_clearStencil(MonoObject* self, uint32_t value) { AttachmentOrRaise(self).clearStencil = value; }

namespace
{
// Fields are matched by position, so the order here must follow the declaration of
// ManagedRenderTargetIdentifier; swapping two integer fields would compile and go unnoticed. A
// null destination is left alone.
void ToManagedIdentifier(const RenderTargetIdentifier& identifier, ManagedRenderTargetIdentifier* out)
{
    if (out == nullptr)
        return;
    *out = ManagedRenderTargetIdentifier{identifier.type, identifier.nameID, identifier.instanceID, identifier.buffer, identifier.mipLevel,
        identifier.cubeFace, identifier.depthSlice};
}

// The inverse of ToManagedIdentifier, with the same positional matching against
// RenderTargetIdentifier.
void FromManagedIdentifier(const ManagedRenderTargetIdentifier* identifier, RenderTargetIdentifier& out)
{
    // Reset first, so that a null source leaves a default identifier behind and not the previous
    // target.
    out = RenderTargetIdentifier{};
    if (identifier == nullptr)
        return;
    // The managed side holds the buffer as an untyped pointer, so its type is restored by the
    // cast, with no check that it really is a render surface.
    out = RenderTargetIdentifier{identifier->type, identifier->nameID, identifier->instanceID,
        static_cast<RenderSurfaceBase*>(identifier->bufferPointer), identifier->mipLevel, identifier->cubeFace, identifier->depthSlice};
}
}

void RenderPassAttachment_INTERNAL_get_loadStoreTarget(MonoObject* self, ManagedRenderTargetIdentifier* value)
{
    // The attachment is resolved while the arguments are evaluated, so a missing native object
    // raises even if the destination is null.
    ToManagedIdentifier(AttachmentOrRaise(self).loadStoreTarget, value);
}
void RenderPassAttachment_INTERNAL_set_loadStoreTarget(MonoObject* self, const ManagedRenderTargetIdentifier* value)
{
    // Passing the field by reference lets the helper overwrite it in place; a null value thus
    // resets the load and store target to its default.
    FromManagedIdentifier(value, AttachmentOrRaise(self).loadStoreTarget);
}
void RenderPassAttachment_INTERNAL_get_resolveTarget(MonoObject* self, ManagedRenderTargetIdentifier* value)
{
    ToManagedIdentifier(AttachmentOrRaise(self).resolveTarget, value);
}
void RenderPassAttachment_INTERNAL_set_resolveTarget(MonoObject* self, const ManagedRenderTargetIdentifier* value)
{
    // Null resets the resolve target in the same way.
    FromManagedIdentifier(value, AttachmentOrRaise(self).resolveTarget);
}

namespace
{
// Entry i names the function at index i of the next table, so a new call must be inserted at the
// same place in both. The closing null marks the end of the names and has no partner among the
// functions.
const char* const kScriptableRenderContextNames[] = {
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::Submit_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::DrawSkybox_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::SetupCameraProperties_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StereoEndRender_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StartMultiEye_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::StopMultiEye_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBuffer_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::ExecuteCommandBufferAsync_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::BeginRenderPassInternal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::BeginSubPassInternal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::EndRenderPassInternal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::INTERNAL_CALL_DrawRenderers_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::INTERNAL_CALL_DrawRenderers_StateBlock_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::INTERNAL_CALL_DrawRenderers_StateMap_Internal",
    "KavriEngine.Experimental.Rendering.ScriptableRenderContext::DrawShadows_Internal",
    nullptr,
};
// The casts erase the signatures, so the compiler cannot compare a function with its managed
// declaration; parameter order and types have to be kept in step by hand.
const void* const kScriptableRenderContextFunctions[] = {
    reinterpret_cast<const void*>(&ScriptableRenderContext_Submit_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_DrawSkybox_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_SetupCameraProperties_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StereoEndRender_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StartMultiEye_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_StopMultiEye_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_ExecuteCommandBuffer_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_ExecuteCommandBufferAsync_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_BeginRenderPassInternal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_BeginSubPassInternal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_EndRenderPassInternal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateBlock_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_INTERNAL_CALL_DrawRenderers_StateMap_Internal),
    reinterpret_cast<const void*>(&ScriptableRenderContext_DrawShadows_Internal),
};
// Holds for 15 functions and 16 names, the null included. It catches an entry added to one table
// only, but not two entries in a different order.
static_assert(sizeof(kScriptableRenderContextNames) / sizeof(kScriptableRenderContextNames[0])
    == sizeof(kScriptableRenderContextFunctions) / sizeof(kScriptableRenderContextFunctions[0]) + 1);

// One list produces both attachment tables, so names and functions cannot drift apart and no size
// check is needed. A new property call is added here once, and its function must carry the
// RenderPassAttachment_ prefix.
#define KAVRI_ATTACHMENT_CALLS(X) \
    X(Internal_CreateAttachment) X(get_loadAction) X(set_loadAction) X(get_storeAction) X(set_storeAction) X(get_format) X(set_format) \
    X(INTERNAL_get_clearColor) X(INTERNAL_set_clearColor) X(get_clearDepth) X(set_clearDepth) X(get_clearStencil) X(set_clearStencil) \
    X(INTERNAL_get_loadStoreTarget) X(INTERNAL_set_loadStoreTarget) X(INTERNAL_get_resolveTarget) X(INTERNAL_set_resolveTarget)
// The # operator turns the entry into text, which joins the literal before it: get_format becomes
// the full managed name ending in "::get_format". The trailing comma separates the entries.
#define KAVRI_ATTACHMENT_NAME(call) "KavriEngine.Experimental.Rendering.RenderPassAttachment::" #call,
// The ## operator pastes the entry onto the prefix, so get_format yields the address of
// RenderPassAttachment_get_format.
#define KAVRI_ATTACHMENT_FUNCTION(call) reinterpret_cast<const void*>(&RenderPassAttachment_##call),
// Each entry brings its own comma, so the closing null can follow the expansion directly.
const char* const kRenderPassAttachmentNames[] = {KAVRI_ATTACHMENT_CALLS(KAVRI_ATTACHMENT_NAME) nullptr};
const void* const kRenderPassAttachmentFunctions[] = {KAVRI_ATTACHMENT_CALLS(KAVRI_ATTACHMENT_FUNCTION)};
#undef KAVRI_ATTACHMENT_NAME
#undef KAVRI_ATTACHMENT_FUNCTION
#undef KAVRI_ATTACHMENT_CALLS

// Runs during static initialisation and hands the registrar to the core table; the bindings
// themselves are registered only when that registrar is called. The comma expression discards the
// call's result and gives the constant its value, true.
const bool s_RenderPassAttachmentBindingsInstalled =
    (SetCoreInternalCallGroup(kCoreInternalCallsRenderPassAttachment, RegisterRenderPassAttachmentBindings), true);
}

// Reading the flag as void only marks it as used; registration does not depend on its value.
void RegisterRenderPassAttachmentBindings()
{
    (void)s_RenderPassAttachmentBindingsInstalled;
    RegisterBindingTable(kRenderPassAttachmentNames, kRenderPassAttachmentFunctions);
}

// Not installed from here, unlike the attachment group: another registrar has to call it.
void RegisterScriptableRenderContextBindings()
{
    RegisterBindingTable(kScriptableRenderContextNames, kScriptableRenderContextFunctions);
}
