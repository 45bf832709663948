// KavriEngine.Graphics on the calling thread's device: render targets from render buffers, meshes
// drawn now or queued with the scene, random write targets, procedural draws and command buffers
// run at once on the global pass state.
#include "Runtime/Bindings/GraphicsCommandBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/CommandBufferBindings.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Graphics/Drawing/ImmediateDraws.h"
#include "Runtime/Graphics/Drawing/ScriptDraws.h"
#include "Runtime/Graphics/IntermediateRendererKinds/MeshIntermediateRenderer.h"
#include "Runtime/Graphics/RenderNode.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Vector3.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneManager.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/Materials/Material.h"
#include "Runtime/Shaders/PropertySheet.h"

#include <algorithm>

namespace
{
// Puts managed Graphics calls into native terms: small helpers turn wrappers and arrays into
// native objects and records, and the entry points pass these to the device, the immediate draws
// or the scene's queue of intermediate renderers. Checks that raise run before the work they
// guard, and the code after a raise counts on it not returning. Queued draws also need a camera id
// and a culling mask, which the camera helpers supply. One macro list near the end yields the name
// and function tables that the registrar hands over. ExecuteNow is the shared path of the two
// command buffer calls.
void ExecuteNow(MonoObject* managed, int32_t queueType)
{
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(managed);
    if (buffer == nullptr)
        RaiseArgumentNullException("buffer");
    ExecuteCommandBufferFromScript(*buffer, queueType);
}

// The scene culling mask of the camera's scene; the default mask without a camera or scene.
uint64_t SceneCullingMaskOf(const Camera* camera)
{
    // Each step passes a null on to the next, so a camera with no game object, transform or scene
    // ends at the default mask instead of a null dereference.
    const GameObject* object = camera != nullptr ? camera->GetGameObjectPtr() : nullptr;
    const Transform* transform = object != nullptr ? object->GetTransform() : nullptr;
    const Scene* scene = transform != nullptr ? transform->GetScene() : nullptr;
    return scene != nullptr ? scene->GetSceneCullingMask() : kDefaultSceneCullingMask;
}

// Null for a null wrapper, for one whose native object is gone and for an object that is not a
// Camera. The queued draws turn that null into camera id 0 and the default culling mask, so such
// an argument acts as if no camera had been passed.
const Camera* CameraOfManaged(MonoObject* camera)
{
    Object* object = camera != nullptr ? GetNativeObjectOfWrapper(camera) : nullptr;
    return object != nullptr && object->Is<Camera>() ? static_cast<const Camera*>(object) : nullptr;
}

// A managed RenderBuffer array as buffer records; a null array has none.
int32_t RenderBuffersOf(MonoArray* array, const CameraRenderBuffer*& buffers)
{
    const int32_t count = array != nullptr ? int32_t(GetManagedArrayLength(array)) : 0;
    // The pointer leads into the managed array itself, with sizeof(CameraRenderBuffer) as the
    // stride, so the native record must keep the managed layout. An empty array gives null, as
    // element 0 would not exist.
    buffers = count > 0 ? static_cast<const CameraRenderBuffer*>(GetManagedArrayElementAddress(array, 0, int(sizeof(CameraRenderBuffer)))) : nullptr;
    return count;
}

// The first colour buffers' actions of a managed enum array, as bytes; the count read.
int32_t ActionsOf(MonoArray* array, uint8_t (&out)[kMaxScriptColorBuffers])
{
    // The cut to kMaxScriptColorBuffers keeps the loop inside the fixed output array. An array of
    // 2 actions returns 2 and leaves the later entries as the caller set them.
    const int32_t count = array != nullptr ? std::min<int32_t>(int32_t(GetManagedArrayLength(array)), kMaxScriptColorBuffers) : 0;
    // Managed enums are 32 bits wide while the output holds bytes, so the elements are read and
    // narrowed one at a time; a block copy would put the wrong bytes in place.
    for (int32_t i = 0; i < count; ++i)
        out[i] = uint8_t(*static_cast<const int32_t*>(GetManagedArrayElementAddress(array, uint32_t(i), int(sizeof(int32_t)))));
    return count;
}

void ValidateOrRaise(int32_t count, const CameraRenderBuffer* colors, const CameraRenderBuffer& depth)
{
    // The validator returns null when the buffers are accepted, else the text of the refusal. The
    // text goes in as an argument of "%s", so a percent sign in it is not read as a format.
    if (const char* message = ValidateScriptRenderBuffers(count, colors, depth))
        RaiseArgumentException("%s", message);
}

// A script may release the arguments buffer of a queued indirect draw before any camera draws it.
const bool s_IndirectArgumentsListenerInstalled = ComputeBuffer::GetReleaseListeners().Register(ForgetIndirectMeshArguments);
} // namespace

// Treats the single colour buffer as an array of one, which lets it share the validation and
// binding of the multiple target form. The depth record is dereferenced unconditionally, so its
// pointer must not be null.
void Graphics_Internal_SetRTSimple(const CameraRenderBuffer* color, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace,
    int32_t depthSlice)
{
    ValidateOrRaise(1, color, *depth);
    SetScriptRenderTargetsSimple(1, color, *depth, mipLevel, cubeFace, depthSlice);
}

// A null or empty array reaches the validator as count 0 with a null pointer; whether that is
// acceptable is decided there, not here.
void Graphics_Internal_SetMRTSimple(MonoArray* colors, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    const CameraRenderBuffer* buffers = nullptr;
    const int32_t count = RenderBuffersOf(colors, buffers);
    ValidateOrRaise(count, buffers, *depth);
    SetScriptRenderTargetsSimple(count, buffers, *depth, mipLevel, cubeFace, depthSlice);
}

void Graphics_Internal_SetMRTFullSetup(MonoArray* colors, const CameraRenderBuffer* depth, int32_t mipLevel, int32_t cubeFace, int32_t depthSlice,
    MonoArray* colorLoadActions, MonoArray* colorStoreActions, int32_t depthLoadAction, int32_t depthStoreAction)
{
    const CameraRenderBuffer* buffers = nullptr;
    const int32_t count = RenderBuffersOf(colors, buffers);
    ValidateOrRaise(count, buffers, *depth);
    // Zeroed first, because ActionsOf writes only the entries it finds. Both arrays live in this
    // stack frame, so the record built from them below is good only for the duration of that call.
    uint8_t loads[kMaxScriptColorBuffers] = {};
    uint8_t stores[kMaxScriptColorBuffers] = {};
    const int32_t loadCount = ActionsOf(colorLoadActions, loads);
    const int32_t storeCount = ActionsOf(colorStoreActions, stores);
    // The action counts travel beside the colour count because the arrays may differ in length: 4
    // colour buffers with 2 load actions give a count of 4 and a loadCount of 2.
    SetScriptRenderTargets(ScriptRenderTargets{count, buffers, *depth, mipLevel, cubeFace, depthSlice, loads, loadCount, stores, storeCount,
        uint8_t(depthLoadAction), uint8_t(depthStoreAction)});
}

// Builds the matrix from translation and rotation alone, so this form cannot scale the mesh. The
// mesh is resolved first, and a missing one raises before any matrix is made.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow1(MonoObject* mesh, int32_t subMeshIndex, const Vector3f* position, const Quaternionf* rotation)
{
    Mesh* nativeMesh = NativeOrRaise<Mesh>(mesh);
    Matrix4x4f matrix;
    matrix.SetTranslationRotation(*position, *rotation);
    DrawMeshNowFromScript(*nativeMesh, subMeshIndex, matrix, 0);
}

// Uses the caller's matrix as it stands, scale included. The closing argument is 1 here and 0 in
// the position and rotation form; keep the two apart when changing either call.
void Graphics_INTERNAL_CALL_Internal_DrawMeshNow2(MonoObject* mesh, int32_t subMeshIndex, const Matrix4x4f* matrix)
{
    DrawMeshNowFromScript(*NativeOrRaise<Mesh>(mesh), subMeshIndex, *matrix, 1);
}

// Unlike the instanced calls, this one returns silently when the mesh or material cannot be
// resolved. What it queues is drawn later, so the optional settings are applied to the renderer
// right after it is made.
void Graphics_Internal_DrawMeshMatrix(const ScriptDrawMeshArguments* arguments, MonoObject* properties, MonoObject* material, MonoObject* mesh,
    MonoObject* camera)
{
    Object* materialObject = material != nullptr ? GetNativeObjectOfWrapper(material) : nullptr;
    Object* meshObject = mesh != nullptr ? GetNativeObjectOfWrapper(mesh) : nullptr;
    // The type tests must come before the static_cast of the mesh below, which checks nothing
    // itself.
    if (materialObject == nullptr || !materialObject->Is<Material>() || meshObject == nullptr || !meshObject->Is<Mesh>())
        return;
    const Camera* nativeCamera = CameraOfManaged(camera);
    MeshIntermediateRenderer* renderer = AddMeshIntermediateRenderer(arguments->matrix, static_cast<Mesh*>(meshObject),
        materialObject->GetInstanceID(), arguments->layer, uint8_t(arguments->castShadows), arguments->receiveShadows != 0, arguments->subMeshIndex,
        SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0);
    // The queue may give back no renderer; the settings below would then have nothing to act on.
    if (renderer == nullptr)
        return;
    if (arguments->probeAnchorID != 0)
        renderer->SetProbeAnchor(arguments->probeAnchorID);
    if (arguments->useLightProbes != 0)
        renderer->SetUseLightProbes(true);
    if (PropertySheet* block = GetMaterialPropertyBlockSheet(properties))
    {
        // The hash is brought up to date before the renderer takes its copy, so that the copy
        // carries the hash of the block's present values.
        block->UpdateHash();
        renderer->SetPropertyBlock(*block);
    }
}

// Resolves the material before the mesh, so when both are missing the exception is the material's.
// Both are checked even when there turn out to be no instances to draw.
void Graphics_Internal_DrawMeshInstanced(MonoObject* mesh, int32_t subMeshIndex, MonoObject* material, MonoArray* matrices, int32_t count,
    MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer, MonoObject* camera)
{
    Material* nativeMaterial = NativeOrRaise<Material>(material);
    Mesh* nativeMesh = NativeOrRaise<Mesh>(mesh);
    // The managed side cuts the count to the array; a count past it is never read here either.
    const int32_t length = matrices != nullptr ? int32_t(GetManagedArrayLength(matrices)) : 0;
    // A count of 500 with 100 matrices draws 100, and a count of -3 draws none. A null array has
    // length 0, so it also ends at the return below.
    const int32_t instances = std::clamp(count, 0, length);
    if (instances == 0)
        return;
    // Taken only once at least one instance is known to exist, since element 0 of an empty array
    // has no address to give.
    const Matrix4x4f* elements = static_cast<const Matrix4x4f*>(GetManagedArrayElementAddress(matrices, 0, int(sizeof(Matrix4x4f))));
    const Camera* nativeCamera = CameraOfManaged(camera);
    AddInstancedMeshIntermediateRenderer(nativeMesh, subMeshIndex, nativeMaterial->GetInstanceID(), uint8_t(castShadows), receiveShadows, layer,
        SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0, elements, instances,
        GetMaterialPropertyBlockSheet(properties));
}

void Graphics_ClearRandomWriteTargets()
{
    if (GfxDevice* device = GetGfxDevice())
        device->ClearRandomWriteTargets();
}

// The buffer is resolved only after both index checks, so a refused index leaves its counter
// untouched.
void Graphics_Internal_SetRandomWriteTargetBuffer(int32_t index, MonoObject* buffer, bool preserveCounterValue)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    // The limit comes from the device's capabilities and is exclusive: with 8 targets, index 7
    // passes and index 8 raises.
    const int32_t targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, targets);
    ComputeBuffer& native = ComputeBufferOrRaise(buffer);
    // The reset comes before the binding and does not depend on a device being present.
    if (!preserveCounterValue)
        native.SetCounterValue(0);
    if (GfxDevice* device = GetGfxDevice())
        device->SetRandomWriteTargetBuffer(index, native.GetBufferHandle());
}

// The topology number is cast without translation, so the managed enum must keep the same values
// as GfxPrimitiveType.
void Graphics_DrawProcedural(int32_t topology, int32_t vertexCount, int32_t instanceCount)
{
    DrawProcedural(GfxPrimitiveType(topology), vertexCount, instanceCount);
}

void Graphics_DrawProceduralIndirect(int32_t topology, MonoObject* arguments, int32_t argumentOffset)
{
    // The missing buffer is reported in the log rather than raised, so the calling script carries
    // on after this call.
    const ComputeBuffer* buffer = ComputeBufferOfManaged(arguments);
    if (buffer == nullptr)
    {
        KAVRI_REPORT("Graphics.DrawProceduralIndirect with null buffer", kLogModeError);
        return;
    }
    DrawProceduralIndirect(GfxPrimitiveType(topology), buffer->GetBufferHandle(), uint32_t(argumentOffset));
}

void Graphics_INTERNAL_CALL_Internal_DrawMeshInstancedIndirect(MonoObject* mesh, int32_t submesh, MonoObject* material, const AABB* bounds,
    MonoObject* arguments, int32_t argumentOffset, MonoObject* properties, int32_t castShadows, bool receiveShadows, int32_t layer,
    MonoObject* camera)
{
    (void)s_IndirectArgumentsListenerInstalled;
    // The handle goes into a draw that is carried out later, which is why the release listener
    // above has to be in place.
    GfxBuffer* buffer = ComputeBufferOrRaise(arguments).GetBufferHandle();
    Material* nativeMaterial = NativeOrRaise<Material>(material);
    Mesh* nativeMesh = NativeOrRaise<Mesh>(mesh);
    const Camera* nativeCamera = CameraOfManaged(camera);
    // The bounds come from the caller because no instance matrices pass through this call from
    // which they could be worked out. The material is handed over by instance id, the mesh by
    // pointer.
    AddIndirectMeshIntermediateRenderer(nativeMesh, submesh, nativeMaterial->GetInstanceID(), *bounds, GetMaterialPropertyBlockSheet(properties),
        uint8_t(castShadows), receiveShadows, layer, SceneCullingMaskOf(nativeCamera), nativeCamera != nullptr ? nativeCamera->GetInstanceID() : 0,
        buffer, uint32_t(argumentOffset));
}

void Graphics_ExecuteCommandBuffer(MonoObject* buffer)
{
    ExecuteNow(buffer, kComputeQueueGraphics);
}

// The caller chooses the queue here, whereas the plain form fixes it to the graphics queue; the
// rest of the path is the same.
void Graphics_ExecuteCommandBufferAsync(MonoObject* buffer, int32_t queueType)
{
    ExecuteNow(buffer, queueType);
}

void Graphics_INTERNAL_CALL_Internal_CreateGPUFence(int32_t stage, GpuFence** outFence)
{
    GpuFencePool* pool = GetGPUFencePool();
    // A fence from the pool is returned even when the thread has no device; it is then simply not
    // inserted into any device work. The out parameter is written on every path.
    GpuFence* fence = pool != nullptr ? pool->Allocate() : nullptr;
    if (fence != nullptr)
        if (GfxDevice* device = GetGfxDevice())
            device->CreateGPUFence(fence->GetDeviceFence(), stage);
    *outFence = fence;
}

void Graphics_WaitOnGPUFence_Internal(GpuFence* fence, int32_t stage)
{
    if (fence != nullptr)
        if (GfxDevice* device = GetGfxDevice())
            device->WaitOnGPUFence(fence->GetDeviceFence(), stage);
}

namespace
{
// The single list behind both tables. To add a call, write its function with the Graphics_ prefix
// and add the name here without it; names and functions then stay in the same order by
// construction.
#define KAVRI_GRAPHICS_COMMAND_CALLS(X) \
    X(Internal_SetRTSimple)              \
    X(Internal_SetMRTSimple)             \
    X(Internal_SetMRTFullSetup)          \
    X(INTERNAL_CALL_Internal_DrawMeshNow1) \
    X(INTERNAL_CALL_Internal_DrawMeshNow2) \
    X(Internal_DrawMeshMatrix)           \
    X(Internal_DrawMeshInstanced)        \
    X(ClearRandomWriteTargets)           \
    X(Internal_SetRandomWriteTargetBuffer) \
    X(DrawProcedural)                    \
    X(DrawProceduralIndirect)            \
    X(INTERNAL_CALL_Internal_DrawMeshInstancedIndirect) \
    X(ExecuteCommandBuffer)              \
    X(ExecuteCommandBufferAsync)         \
    X(INTERNAL_CALL_Internal_CreateGPUFence) \
    X(WaitOnGPUFence_Internal)

// For ClearRandomWriteTargets this gives "KavriEngine.Graphics::ClearRandomWriteTargets", and the
// macro below gives the address of Graphics_ClearRandomWriteTargets. Each expansion brings its own
// comma.
#define KAVRI_GRAPHICS_COMMAND_NAME(method) "KavriEngine.Graphics::" #method,
#define KAVRI_GRAPHICS_COMMAND_FUNCTION(method) reinterpret_cast<const void*>(&Graphics_##method),
// Only the name table is closed by a null; the function table has no end mark and relies on the
// names for its length.
const char* const kGraphicsCommandNames[] = {KAVRI_GRAPHICS_COMMAND_CALLS(KAVRI_GRAPHICS_COMMAND_NAME) nullptr};
const void* const kGraphicsCommandFunctions[] = {KAVRI_GRAPHICS_COMMAND_CALLS(KAVRI_GRAPHICS_COMMAND_FUNCTION)};
#undef KAVRI_GRAPHICS_COMMAND_NAME
#undef KAVRI_GRAPHICS_COMMAND_FUNCTION
#undef KAVRI_GRAPHICS_COMMAND_CALLS
// The extra 1 is the closing null: 16 calls make 17 names and 16 functions.
static_assert(sizeof(kGraphicsCommandNames) / sizeof(kGraphicsCommandNames[0]) == sizeof(kGraphicsCommandFunctions) / sizeof(kGraphicsCommandFunctions[0]) + 1);
} // namespace

void RegisterGraphicsCommandBindings()
{
    RegisterBindingTable(kGraphicsCommandNames, kGraphicsCommandFunctions);
}
