// KavriEngine.Rendering.CommandBuffer: every call but InitBuffer finds the native buffer through
// the object's first field and raises the null-reference exception "GetRef" when it was released; a null
// array raises the argument-null exception. Counts from arrays are checked by the recording.
#include "Runtime/Bindings/CommandBufferBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Bindings/ComputeBufferBindings.h"
#include "Runtime/Bindings/GraphicsCommandBindings.h"
#include "Runtime/Bindings/MaterialPropertyBlockBindings.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AABB.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Graphics/CommandBuffers/GPUFence.h"
#include "Runtime/Graphics/CommandBuffers/RenderingCommandBuffer.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/Manager/ScriptingWrappers.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Settings/ModuleStartup.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Shaders/ShaderKeywords.h"
#include "Runtime/Textures/Texture.h"
#include "Runtime/Threads/ThreadHandOff.h"
#include "Runtime/Bindings/FinalizedValueRelease.h"

#include <cstring>

namespace
{
// The field lies kManagedFirstFieldOffset bytes into the managed object, and the result is the
// field's address, not the buffer's. It must not get a null object, so each caller tests for null
// first.
RenderingCommandBuffer** BufferField(MonoObject* self)
{
    // Going through uint8_t* makes the offset count bytes; the result is a pointer to a pointer,
    // so InitBuffer and ReleaseBuffer can write the field as well as read it.
    return reinterpret_cast<RenderingCommandBuffer**>(reinterpret_cast<uint8_t*>(self) + kManagedFirstFieldOffset);
}

// A null object and a released buffer look the same here: CommandBufferOfManaged gives null for
// both, and both raise.
RenderingCommandBuffer& BufferOrRaise(MonoObject* self)
{
    RenderingCommandBuffer* buffer = CommandBufferOfManaged(self);
    // The raise must not return, since the pointer is dereferenced right after it with no other
    // test.
    if (buffer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *buffer;
}

// The array's checks come before the buffer's, so a bad array raises even on a released buffer.
void RecordArray(MonoObject* self, int32_t kind, int32_t nameID, MonoArray* values, int elementSize)
{
    // The null test has to precede the length read; the buffer is looked up last, in the recording
    // line.
    if (values == nullptr)
        RaiseArgumentNullException("values");
    // An empty array has no element 0 whose address could be taken below, so it is refused here.
    const uint32_t count = GetManagedArrayLength(values);
    if (count == 0)
        RaiseArgumentException("Zero-sized array is not allowed.");
    // The count is in elements, not bytes: three vectors go as count 3, covering 48 bytes. The
    // element size is not passed on, so the kind alone tells the recording how wide an element is
    // and must agree with elementSize.
    BufferOrRaise(self).AddSetGlobalArray(kind, nameID, GetManagedArrayElementAddress(values, 0, elementSize), int64_t(count));
}

// The managed side refuses null and empty lists; the count is the list's size, never past its items.
void RecordList(MonoObject* self, int32_t kind, int32_t nameID, MonoObject* list, int elementSize)
{
    // Unlike RecordArray, an empty list that gets this far raises nothing; it is recorded with a
    // null pointer and count 0.
    if (list == nullptr)
        RaiseArgumentNullException("values");
    uint32_t count = 0;
    // The items are the list's backing array, which may be longer than the list: a list of 5 items
    // in an array with room for 8 gives count 5, and the 3 spare slots are not recorded.
    void* items = GetManagedListItems(list, count);
    // The address of element 0 is taken only when there is one, as an empty list may have an empty
    // backing array.
    BufferOrRaise(self).AddSetGlobalArray(kind, nameID, count != 0 ? GetManagedArrayElementAddress(items, 0, elementSize) : nullptr,
        int64_t(count));
}

// The instance id of a managed engine object of the type; raises the null-reference exception with
// the message for null, unbound or another type, before the buffer is looked at.
int32_t InstanceIDOrRaise(MonoObject* managed, const TypeRecord& type, const char* message)
{
    // Id 0 stands for "no such object", so one comparison covers a null object, an unbound one and
    // one of another type.
    const int32_t instanceID = InstanceIDOfManaged(managed, type);
    // The message goes through "%s" so that a percent sign in it would not be read as a format.
    if (instanceID == 0)
        RaiseNullReferenceException("%s", message);
    return instanceID;
}

// The compute calls run this before their other checks, so with a null shader and a released
// command buffer the script hears about the shader.
int32_t ComputeShaderOrRaise(MonoObject* shader)
{
    return InstanceIDOrRaise(shader, kTypeRecordComputeShader, "computeShader is null");
}

// The value is described by an element count and an element size in bytes: a matrix is 1 element
// of 64 bytes, not 16 of 4. The shader is resolved in its own statement so that its exception
// comes before the buffer's.
void RecordComputeValue(MonoObject* self, MonoObject* shader, int32_t nameID, const void* values, int64_t count, int32_t elementSize)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    BufferOrRaise(self).AddSetComputeValueParam(shaderID, nameID, values, count, elementSize);
}

// More lenient than RecordArray: a null or empty array raises nothing here and is recorded as
// count 0 with a null pointer.
void RecordComputeArray(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values, int32_t elementSize)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    const uint32_t count = GetManagedArrayLength(values);
    // Element 0 has an address only in a non-empty array. Three vectors give a pointer to the
    // first, count 3 and element size 16, so 48 bytes in all.
    const void* elements = count != 0 ? GetManagedArrayElementAddress(values, 0, elementSize) : nullptr;
    BufferOrRaise(self).AddSetComputeValueParam(shaderID, nameID, elements, int64_t(count), elementSize);
}

// The slots of a colour target list past its count, and a texture argument's identifier type.
constexpr int32_t kTextureArgumentType = 20;

// Wraps an instance id so that a texture object can go where commands expect an identifier. Only
// the id carries the texture; id 0 still gives an identifier of the texture type, which differs
// from the empty one a null managed identifier gives.
TextureIdentifier TextureArgument(int32_t instanceID)
{
    TextureIdentifier identifier;
    identifier.builtinType = kTextureArgumentType;
    identifier.nameID = -1;
    identifier.instanceID = instanceID;
    return identifier;
}

// Valid indices run from 0 to the device's target count less one: with 8 targets, 7 passes and 8
// raises. Both SetRandomWriteTarget calls run this first, before the resource and the command
// buffer are looked at.
void CheckRandomWriteIndex(int32_t index)
{
    if (index < 0)
        RaiseIndexOutOfRangeException("index must be positive");
    const int32_t targets = GetGraphicsCaps().maxRandomWriteTargets;
    if (index >= targets)
        RaiseIndexOutOfRangeException("index (%d) must be less than the number of random write targets (%d)", index, targets);
}

// The buffer is resolved before the keyword, so a released buffer raises without a new keyword
// being created as a side effect.
void RecordKeyword(MonoObject* self, ScriptingStringPtr keyword, bool enable)
{
    RenderingCommandBuffer& buffer = BufferOrRaise(self);
    // The local string owns the characters that c_str() points at in the next line, so it has to
    // live until the lookup is done.
    const EngineString name = ManagedStringToString(keyword);
    // The command holds the keyword's number, not its name. A name not known yet gets a number
    // here, even when the command is to disable it.
    buffer.AddSetShaderKeyword(int32_t(GetOrCreateShaderKeyword(name.c_str())), enable);
}
} // namespace

// The managed struct's own mip level, cube face and depth slice are not read, so commands that
// need them take them as separate arguments.
TextureIdentifier TextureIdentifierOfManaged(const ManagedRenderTargetIdentifier* identifier)
{
    // Left as constructed when the pointer is null, so the commands below can pass optional
    // identifiers without testing them.
    TextureIdentifier result;
    if (identifier != nullptr)
    {
        result.builtinType = identifier->type;
        result.nameID = identifier->nameID;
        result.instanceID = identifier->instanceID;
    }
    return result;
}

// The only place that reads the pointer for use in recording; calls that must not raise use it
// directly, the others go through BufferOrRaise.
RenderingCommandBuffer* CommandBufferOfManaged(MonoObject* managed)
{
    RenderingCommandBuffer* buffer = nullptr;
    // The pointer is copied out as bytes, so the managed object's memory is never accessed as a
    // C++ object of another type. InitBuffer and ReleaseBuffer write and read the field the same
    // way.
    if (managed != nullptr)
        std::memcpy(&buffer, BufferField(managed), sizeof(buffer));
    return buffer;
}

// Gives the managed object its native buffer; until this has run, the field holds no buffer and
// recording calls raise. It stores over whatever the field held, so it expects an object without a
// buffer.
void CommandBuffer_InitBuffer(MonoObject* self)
{
    if (self == nullptr)
        RaiseNullReferenceException("The command buffer object is null");
    // Releases left waiting by finalisers are run before another buffer is made, so dropped
    // buffers do not pile up while a script keeps creating new ones.
    RunPendingFinalizedReleases();
    // The reference made here belongs to the managed object; ReleaseBuffer gives it back through
    // Release().
    RenderingCommandBuffer* buffer = RenderingCommandBuffer::Create(kMemRenderer);
    // The store must come before Publish(): a finaliser that accepts the hand-off then sees the
    // finished field and the buffer behind it.
    std::memcpy(BufferField(self), &buffer, sizeof(buffer));
    // The finaliser reads the field on its own thread (ThreadHandOff.h).
    FinalizerHandOff::Publish();
}

// Detaches the buffer from the managed object first and gives up the reference second. From the
// detaching on, recording calls on the object raise, even if the native buffer still waits for the
// main thread to release it.
void CommandBuffer_ReleaseBuffer(MonoObject* self)
{
    if (self == nullptr)
        return;
    // The finalizer thread reads the field (ThreadHandOff.h); the buffer the main thread made and
    // recorded loses its last reference on the main thread.
    FinalizerHandOff::Accept();
    // The pointer is saved before the field is overwritten, as the field is the object's only hold
    // on the reference.
    RenderingCommandBuffer* buffer = nullptr;
    std::memcpy(&buffer, BufferField(self), sizeof(buffer));
    // With null in the field, CommandBufferOfManaged reports the buffer as released and the same
    // pointer cannot be taken from the field twice.
    RenderingCommandBuffer* const none = nullptr;
    std::memcpy(BufferField(self), &none, sizeof(none));
    // The lambda captures nothing, so it can be passed as a plain function; the buffer travels
    // beside it as void* and is cast back to the type it had.
    ReleaseFinalizedValueOnMainThread([](void* recorded) { static_cast<RenderingCommandBuffer*>(recorded)->Release(); }, buffer);
}

// Works on the native buffer in place: the field keeps its pointer, so the object can record again
// at once, unlike after ReleaseBuffer.
void CommandBuffer_Clear(MonoObject* self)
{
    BufferOrRaise(self).Clear();
}

int32_t CommandBuffer_get_sizeInBytes(MonoObject* self)
{
    return int32_t(BufferOrRaise(self).GetSizeInBytes());
}

// A new managed string is made for each read, so scripts that ask often allocate each time.
ScriptingStringPtr CommandBuffer_get_name(MonoObject* self)
{
    return NewManagedStringFromEngineString(BufferOrRaise(self).GetName());
}

void CommandBuffer_set_name(MonoObject* self, ScriptingStringPtr name)
{
    RenderingCommandBuffer& buffer = BufferOrRaise(self);
    // The converted string is a temporary that lives to the end of this statement, so the
    // characters are valid during SetName and not after it.
    buffer.SetName(ManagedStringToString(name).c_str());
}

void CommandBuffer_SetGlobalFloat(MonoObject* self, int32_t nameID, float value)
{
    BufferOrRaise(self).AddSetGlobalFloat(nameID, value);
}

// The script's struct arrives by address in the INTERNAL_CALL_ forms; here it is four floats, as
// wide as one element of the vector array calls.
void CommandBuffer_INTERNAL_CALL_SetGlobalVector(MonoObject* self, int32_t nameID, const float* value)
{
    BufferOrRaise(self).AddSetGlobalVector(nameID, value);
}

// Sixteen floats, in the order the script's matrix holds them; nothing is transposed here.
void CommandBuffer_INTERNAL_CALL_SetGlobalMatrix(MonoObject* self, int32_t nameID, const float* value)
{
    BufferOrRaise(self).AddSetGlobalMatrix(nameID, value);
}

// The four components are passed on unchanged, with no colour space conversion, and the recorded
// command does not show that they came from a colour.
void CommandBuffer_INTERNAL_CALL_SetGlobalColor(MonoObject* self, int32_t nameID, const float* value)
{
    BufferOrRaise(self).AddSetGlobalVector(nameID, value);
}

// The kind and the element size have to change together in these six calls: 4 bytes for a float,
// 16 for a vector of four floats, 64 for a matrix of sixteen.
void CommandBuffer_SetGlobalFloatArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    RecordList(self, kRenderCommandSetGlobalFloatArray, nameID, values, 4);
}

void CommandBuffer_SetGlobalVectorArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    RecordList(self, kRenderCommandSetGlobalVectorArray, nameID, values, 16);
}

void CommandBuffer_SetGlobalMatrixArrayListImpl(MonoObject* self, int32_t nameID, MonoObject* values)
{
    RecordList(self, kRenderCommandSetGlobalMatrixArray, nameID, values, 64);
}

// Records the same kind of command as the list form, so replay cannot tell the two apart; they
// differ only in how the values are reached and in that an empty array raises.
void CommandBuffer_SetGlobalFloatArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    RecordArray(self, kRenderCommandSetGlobalFloatArray, nameID, values, 4);
}

void CommandBuffer_SetGlobalVectorArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    RecordArray(self, kRenderCommandSetGlobalVectorArray, nameID, values, 16);
}

void CommandBuffer_SetGlobalMatrixArray(MonoObject* self, int32_t nameID, MonoArray* values)
{
    RecordArray(self, kRenderCommandSetGlobalMatrixArray, nameID, values, 64);
}

void CommandBuffer_INTERNAL_CALL_SetViewport(MonoObject* self, const float* rect)
{
    // Whole pixels, rounded as every other pixel rectangle from scripts.
    const RectInt pixels = RectfToRectIntRounded(Rectf(rect[0], rect[1], rect[2], rect[3]));
    // The command takes floats, so the whole numbers are converted back: a left edge of 10.4 is
    // recorded as 10.0.
    BufferOrRaise(self).AddSetViewport(float(pixels.x), float(pixels.y), float(pixels.width), float(pixels.height));
}

// Colour is bit 0 and depth with stencil is bits 1 and 2. Both together give 7, depth alone 6,
// colour alone 1. With neither the flags are 0 and the command is still recorded.
void CommandBuffer_INTERNAL_CALL_ClearRenderTarget(MonoObject* self, bool clearDepth, bool clearColor, const float* color, float depth)
{
    // Clearing depth clears stencil with it.
    const uint32_t flags = (clearColor ? 1u : 0u) | (clearDepth ? 6u : 0u);
    BufferOrRaise(self).AddClearRenderTarget(flags, color, depth, 0);
}

void CommandBuffer_SetGlobalDepthBias(MonoObject* self, float bias, float slopeBias)
{
    BufferOrRaise(self).AddSetGlobalDepthBias(bias, slopeBias);
}

namespace
{
// Depth bits become the depth class: none, up to 16 bits, more.
int32_t DepthClassOfBits(int32_t depthBits)
{
    // Examples: 0 or a negative number gives class 0, 16 gives 1, 24 and 32 give 2. Any positive
    // number up to 16 counts as class 1.
    return depthBits <= 0 ? 0 : depthBits <= 16 ? 1 : 2;
}
}

// Only the depth argument is translated, from bits to class; the size, format and sampling
// arguments are recorded as the script gave them.
void CommandBuffer_GetTemporaryRT(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t depthBuffer, int32_t filter,
    int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, int32_t memoryless, bool useDynamicScale)
{
    BufferOrRaise(self).AddGetTemporaryRT(nameID, width, height, DepthClassOfBits(depthBuffer), filter, format, readWrite, antiAliasing,
        enableRandomWrite, memoryless, useDynamicScale);
}

// Takes a slice count, but no memoryless argument, unlike the plain form.
void CommandBuffer_GetTemporaryRTArray(MonoObject* self, int32_t nameID, int32_t width, int32_t height, int32_t slices, int32_t depthBuffer,
    int32_t filter, int32_t format, int32_t readWrite, int32_t antiAliasing, bool enableRandomWrite, bool useDynamicScale)
{
    BufferOrRaise(self).AddGetTemporaryRTArray(nameID, width, height, slices, DepthClassOfBits(depthBuffer), filter, format, readWrite,
        antiAliasing, enableRandomWrite, useDynamicScale);
}

// The descriptor is dereferenced here, so it must not be null. Its depth setting does not pass
// through DepthClassOfBits.
void CommandBuffer_INTERNAL_CALL_GetTemporaryRT(MonoObject* self, int32_t nameID, const RenderTextureDesc* desc, int32_t filter)
{
    BufferOrRaise(self).AddGetTemporaryRTFromDesc(nameID, *desc, filter);
}

// The name id is all that is recorded, so it has to be the one the texture was requested under.
void CommandBuffer_ReleaseTemporaryRT(MonoObject* self, int32_t nameID)
{
    BufferOrRaise(self).AddReleaseTemporaryRT(nameID);
}

// A null matrix stands for "not given", which lets the view, the projection and the combined call
// share one command. Passing an identity matrix instead would overwrite the projection.
void CommandBuffer_INTERNAL_CALL_SetViewMatrix(MonoObject* self, const float* view)
{
    BufferOrRaise(self).AddSetViewProjectionMatrices(view, nullptr);
}

void CommandBuffer_INTERNAL_CALL_SetProjectionMatrix(MonoObject* self, const float* projection)
{
    BufferOrRaise(self).AddSetViewProjectionMatrices(nullptr, projection);
}

// Both matrices go into a single command, where the two separate calls would record two.
void CommandBuffer_INTERNAL_CALL_SetViewProjectionMatrices(MonoObject* self, const float* view, const float* projection)
{
    BufferOrRaise(self).AddSetViewProjectionMatrices(view, projection);
}

void CommandBuffer_EnableShaderKeyword(MonoObject* self, ScriptingStringPtr keyword)
{
    RecordKeyword(self, keyword, true);
}

void CommandBuffer_DisableShaderKeyword(MonoObject* self, ScriptingStringPtr keyword)
{
    RecordKeyword(self, keyword, false);
}

void CommandBuffer_ClearRandomWriteTargets(MonoObject* self)
{
    BufferOrRaise(self).AddClearRandomWriteTargets();
}

// Mesh and material are recorded as instance ids, not pointers, so an object destroyed before the
// buffer is executed leaves no dangling pointer in it. The mesh is required; a material without an
// id is recorded as 0.
void CommandBuffer_INTERNAL_CALL_Internal_DrawMesh(MonoObject* self, MonoObject* mesh, const float* matrix, MonoObject* material, int32_t submesh,
    int32_t pass, MonoObject* properties)
{
    const int32_t meshID = InstanceIDOrRaise(mesh, kTypeRecordMesh, "mesh is null");
    BufferOrRaise(self).AddDrawMesh(meshID, matrix, InstanceIDOfManaged(material, kTypeRecordMaterial), submesh, pass,
        GetMaterialPropertyBlockSheet(properties));
}

// The renderer is required and is resolved before the buffer; the material may be missing and then
// goes as 0.
void CommandBuffer_Internal_DrawRenderer(MonoObject* self, MonoObject* renderer, MonoObject* material, int32_t submesh, int32_t pass)
{
    const int32_t rendererID = InstanceIDOrRaise(renderer, kTypeRecordRenderer, "renderer is null");
    BufferOrRaise(self).AddDrawRenderer(rendererID, InstanceIDOfManaged(material, kTypeRecordMaterial), submesh, pass);
}

// There is no mesh to check, so a missing material is recorded as 0 and the vertex and instance
// counts go on as given.
void CommandBuffer_INTERNAL_CALL_Internal_DrawProcedural(MonoObject* self, const float* matrix, MonoObject* material, int32_t pass,
    int32_t topology, int32_t vertexCount, int32_t instanceCount, MonoObject* properties)
{
    BufferOrRaise(self).AddDrawProcedural(matrix, InstanceIDOfManaged(material, kTypeRecordMaterial), pass, topology, vertexCount, instanceCount,
        GetMaterialPropertyBlockSheet(properties));
}

// Checks run in the order mesh, matrix array, count, command buffer, and the first that fails
// decides which exception the script sees.
void CommandBuffer_Internal_DrawMeshInstanced(MonoObject* self, MonoObject* mesh, int32_t submesh, MonoObject* material, int32_t pass,
    MonoArray* matrices, int32_t count, MonoObject* properties)
{
    const int32_t meshID = InstanceIDOrRaise(mesh, kTypeRecordMesh, "mesh is null");
    if (matrices == nullptr)
        RaiseArgumentNullException("matrices");
    // The count comes from the script: never more matrices than the array holds.
    const uint32_t length = GetManagedArrayLength(matrices);
    // The sign is tested first, so the cast to unsigned is compared only for counts of 0 or more.
    // With 10 matrices, counts 0 to 10 pass and 11 raises.
    if (count < 0 || uint32_t(count) > length)
        RaiseArgumentException("Count %d is outside the %u matrices given", count, length);
    // A matrix is 16 floats, 64 bytes. Count 0 is allowed and the array may then be empty, so no
    // element address is taken and null is passed.
    const float* first = count > 0 ? static_cast<const float*>(GetManagedArrayElementAddress(matrices, 0, 64)) : nullptr;
    BufferOrRaise(self).AddDrawMeshInstanced(meshID, submesh, InstanceIDOfManaged(material, kTypeRecordMaterial), pass, first, count,
        GetMaterialPropertyBlockSheet(properties));
}

// A texture that is not a render texture has no id of the requested type, so it is recorded as 0,
// like a null one, and raises nothing.
void CommandBuffer_Internal_GenerateMips(MonoObject* self, MonoObject* texture)
{
    BufferOrRaise(self).AddGenerateMips(InstanceIDOfManaged(texture, kTypeRecordRenderTexture));
}

// Sample markers: this player has no profiler to mark, and a released buffer is no fault here.
void CommandBuffer_BeginSample(MonoObject*, ScriptingStringPtr) {}
// The empty body has to exist because the binding table below lists the call by name.
void CommandBuffer_EndSample(MonoObject*, ScriptingStringPtr) {}

// More lenient than SetComputeBufferParam, which raises for a null or released compute buffer.
void CommandBuffer_SetGlobalBuffer(MonoObject* self, int32_t nameID, MonoObject* buffer)
{
    BufferOrRaise(self).AddSetGlobalBuffer(nameID, ComputeBufferHandleOfManaged(buffer));
}

// Passes the ComputeBuffer objects themselves, where the indirect draws and SetComputeBufferParam
// pass the device buffer inside.
void CommandBuffer_CopyCounterValue(MonoObject* self, MonoObject* source, MonoObject* destination, int32_t destinationOffset)
{
    BufferOrRaise(self).AddCopyCounterValue(ComputeBufferOfManaged(source), ComputeBufferOfManaged(destination), uint32_t(destinationOffset));
}

void CommandBuffer_INTERNAL_CALL_Internal_DrawProceduralIndirect(MonoObject* self, const float* matrix, MonoObject* material, int32_t pass,
    int32_t topology, MonoObject* arguments, int32_t argumentOffset, MonoObject* properties)
{
    // Resolved in its own statement, so a bad argument buffer raises before the command buffer is
    // checked.
    GfxBuffer* buffer = ComputeBufferOrRaise(arguments).GetBufferHandle();
    BufferOrRaise(self).AddDrawProceduralIndirect(matrix, InstanceIDOfManaged(material, kTypeRecordMaterial), pass, topology, buffer,
        uint32_t(argumentOffset), GetMaterialPropertyBlockSheet(properties));
}

void CommandBuffer_Internal_DrawMeshInstancedIndirect(MonoObject* self, MonoObject* mesh, int32_t submesh, MonoObject* material, int32_t pass,
    MonoObject* arguments, int32_t argumentOffset, MonoObject* properties)
{
    GfxBuffer* buffer = ComputeBufferOrRaise(arguments).GetBufferHandle();
    // The mesh is looked up without a raise here: a null one is recorded as id 0, unlike in
    // DrawMesh and DrawMeshInstanced.
    BufferOrRaise(self).AddDrawMeshInstancedIndirect(InstanceIDOfManaged(mesh, kTypeRecordMesh), submesh,
        InstanceIDOfManaged(material, kTypeRecordMaterial), pass, buffer, uint32_t(argumentOffset), GetMaterialPropertyBlockSheet(properties));
}

// The address passed on is that of this call's own parameter, which is valid only until the call
// returns.
void CommandBuffer_SetComputeFloatParam(MonoObject* self, MonoObject* shader, int32_t nameID, float value)
{
    RecordComputeValue(self, shader, nameID, &value, 1, 4);
}

// Shares the float form's path: the recording gets four raw bytes and no type, so the integer is
// not converted. 1 is recorded as the bits 0x00000001, not as 1.0f, which is 0x3F800000.
void CommandBuffer_SetComputeIntParam(MonoObject* self, MonoObject* shader, int32_t nameID, int32_t value)
{
    RecordComputeValue(self, shader, nameID, &value, 1, 4);
}

// One element of 16 bytes: the vector counts as a single value, not as four floats.
void CommandBuffer_INTERNAL_CALL_SetComputeVectorParam(MonoObject* self, MonoObject* shader, int32_t nameID, const float* value)
{
    RecordComputeValue(self, shader, nameID, value, 1, 16);
}

void CommandBuffer_INTERNAL_CALL_SetComputeMatrixParam(MonoObject* self, MonoObject* shader, int32_t nameID, const float* value)
{
    RecordComputeValue(self, shader, nameID, value, 1, 64);
}

void CommandBuffer_SetComputeVectorArrayParam(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values)
{
    RecordComputeArray(self, shader, nameID, values, 16);
}

void CommandBuffer_SetComputeMatrixArrayParam(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values)
{
    RecordComputeArray(self, shader, nameID, values, 64);
}

// Each float is an element of its own: an array of 6 is recorded as count 6 with size 4, 24 bytes,
// and is not packed into vectors here.
void CommandBuffer_Internal_SetComputeFloats(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values)
{
    RecordComputeArray(self, shader, nameID, values, 4);
}

// Same width and path as the float array; the integers' bits go through unchanged.
void CommandBuffer_Internal_SetComputeInts(MonoObject* self, MonoObject* shader, int32_t nameID, MonoArray* values)
{
    RecordComputeArray(self, shader, nameID, values, 4);
}

// Resolves the shader, then the compute buffer, then the command buffer, each in its own statement
// so that the order of the exceptions is fixed.
void CommandBuffer_SetComputeBufferParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameID, MonoObject* buffer)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    GfxBuffer* handle = ComputeBufferOrRaise(buffer).GetBufferHandle();
    BufferOrRaise(self).AddSetComputeBufferParam(shaderID, kernel, nameID, handle);
}

// The shader is checked first, then the kernel, then the command buffer.
void CommandBuffer_Internal_DispatchCompute(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t x, int32_t y, int32_t z)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    // Only the sign is tested: the code has the shader's id at hand, not its kernels, so no upper
    // limit is compared here.
    if (kernel < 0)
        RaiseArgumentException("kernelIndex is negative");
    BufferOrRaise(self).AddDispatchCompute(shaderID, kernel, uint32_t(x), uint32_t(y), uint32_t(z));
}

// As DispatchCompute, but the group counts come from a compute buffer, read from the given offset;
// that buffer is resolved after the kernel check and before the command buffer.
void CommandBuffer_Internal_DispatchComputeIndirect(MonoObject* self, MonoObject* shader, int32_t kernel, MonoObject* arguments,
    int32_t argumentOffset)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    if (kernel < 0)
        RaiseArgumentException("kernelIndex is negative");
    GfxBuffer* handle = ComputeBufferOrRaise(arguments).GetBufferHandle();
    BufferOrRaise(self).AddDispatchComputeIndirect(shaderID, kernel, handle, uint32_t(argumentOffset));
}

void CommandBuffer_SetRandomWriteTarget_Buffer(MonoObject* self, int32_t index, MonoObject* buffer, bool preserveCounterValue)
{
    CheckRandomWriteIndex(index);
    // A null or released compute buffer gives null here and raises the argument-null exception.
    // ComputeBufferOrRaise is not used because it would raise the null-reference one.
    ComputeBuffer* native = ComputeBufferOfManaged(buffer);
    if (native == nullptr)
        RaiseArgumentNullException("uav");
    BufferOrRaise(self).AddSetRandomWriteTargetBuffer(index, native, preserveCounterValue);
}

// The index is the only argument that can raise: a null target is recorded as the empty
// identifier, where the buffer form refuses null.
void CommandBuffer_SetRandomWriteTarget_Texture(MonoObject* self, int32_t index, const ManagedRenderTargetIdentifier* target)
{
    CheckRandomWriteIndex(index);
    BufferOrRaise(self).AddSetRandomWriteTargetTexture(index, TextureIdentifierOfManaged(target));
}

// The mip level, face and slice are those of the call; the same fields inside the managed
// identifier are ignored.
void CommandBuffer_SetRenderTarget_Single(MonoObject* self, const ManagedRenderTargetIdentifier* target, int32_t mipLevel, int32_t cubeFace,
    int32_t depthSlice)
{
    BufferOrRaise(self).AddSetRenderTarget(TextureIdentifierOfManaged(target), mipLevel, cubeFace, depthSlice);
}

void CommandBuffer_SetRenderTarget_ColDepth(MonoObject* self, const ManagedRenderTargetIdentifier* color, const ManagedRenderTargetIdentifier* depth,
    int32_t mipLevel, int32_t cubeFace, int32_t depthSlice)
{
    // A single colour target is put in an array of one, so this call shares its command with the
    // form for several targets.
    const TextureIdentifier colors[1] = {TextureIdentifierOfManaged(color)};
    BufferOrRaise(self).AddSetRenderTargetMulti(colors, 1, TextureIdentifierOfManaged(depth), mipLevel, cubeFace, depthSlice);
}

void CommandBuffer_SetRenderTarget_Multiple(MonoObject* self, MonoArray* colors, const ManagedRenderTargetIdentifier* depth)
{
    // A null array counts as length 0 and so ends in the logged error below, not in an exception.
    const uint32_t count = GetManagedArrayLength(colors);
    // The upper limit also protects the fixed array below, which has exactly that many slots. The
    // buffer is not looked up until this has passed.
    if (count < 1 || count > uint32_t(kCommandBufferMaxColorTargets))
    {
        // Logging does not leave the function, so the return after it is what stops the recording.
        ErrorString("Invalid color buffer count for SetRenderTarget");
        return;
    }
    TextureIdentifier identifiers[kCommandBufferMaxColorTargets];
    // Every slot is filled first, so those past the count hold an identifier of the texture type
    // with id 0. With 2 colours, slots 0 and 1 are overwritten by the loop below and the rest keep
    // this value.
    for (TextureIdentifier& identifier : identifiers)
        identifier = TextureArgument(0);
    // Elements are stepped by the size of the whole managed struct, although only its first three
    // words are copied; a smaller stride would read the second identifier from inside the first.
    for (uint32_t i = 0; i < count; ++i)
        identifiers[i] = TextureIdentifierOfManaged(static_cast<const ManagedRenderTargetIdentifier*>(
            GetManagedArrayElementAddress(colors, i, int(sizeof(ManagedRenderTargetIdentifier)))));
    // The script gives no mip level, cube face or slice in this form, so they are fixed at 0, -1
    // and 0.
    BufferOrRaise(self).AddSetRenderTargetMulti(identifiers, int32_t(count), TextureIdentifierOfManaged(depth), 0, -1, 0);
}

// A null texture raises nothing; the empty identifier is recorded in its place.
void CommandBuffer_SetGlobalTexture_Impl(MonoObject* self, int32_t nameID, const ManagedRenderTargetIdentifier* texture)
{
    BufferOrRaise(self).AddSetGlobalTexture(nameID, TextureIdentifierOfManaged(texture));
}

void CommandBuffer_SetShadowSamplingMode_Impl(MonoObject* self, const ManagedRenderTargetIdentifier* shadowmap, int32_t mode)
{
    BufferOrRaise(self).AddSetShadowSamplingMode(TextureIdentifierOfManaged(shadowmap), mode);
}

// Only the shader and the command buffer can raise, in that order; the texture may be null and is
// then the empty identifier.
void CommandBuffer_Internal_SetComputeTextureParam(MonoObject* self, MonoObject* shader, int32_t kernel, int32_t nameID,
    const ManagedRenderTargetIdentifier* texture)
{
    const int32_t shaderID = ComputeShaderOrRaise(shader);
    BufferOrRaise(self).AddSetComputeTextureParam(shaderID, kernel, nameID, TextureIdentifierOfManaged(texture));
}

// The region and the mode are recorded together without being looked at: which of the numbers
// matter for a given mode is not decided here.
void CommandBuffer_CopyTexture_Internal(MonoObject* self, const ManagedRenderTargetIdentifier* source, int32_t sourceElement, int32_t sourceMip,
    int32_t sourceX, int32_t sourceY, int32_t sourceWidth, int32_t sourceHeight, const ManagedRenderTargetIdentifier* destination,
    int32_t destinationElement, int32_t destinationMip, int32_t destinationX, int32_t destinationY, int32_t mode)
{
    BufferOrRaise(self).AddCopyTexture(TextureIdentifierOfManaged(source), sourceElement, sourceMip, sourceX, sourceY, sourceWidth, sourceHeight,
        TextureIdentifierOfManaged(destination), destinationElement, destinationMip, destinationX, destinationY, mode);
}

void CommandBuffer_INTERNAL_CALL_Blit_Identifier(MonoObject* self, const ManagedRenderTargetIdentifier* source,
    const ManagedRenderTargetIdentifier* destination, MonoObject* material, int32_t pass, const float* scale, const float* offset)
{
    BufferOrRaise(self).AddBlit(TextureIdentifierOfManaged(source), TextureIdentifierOfManaged(destination),
        InstanceIDOfManaged(material, kTypeRecordMaterial), pass, scale, offset);
}

// The source is a texture object, so its id is wrapped by TextureArgument before it joins the same
// command as the identifier form. A null source keeps the texture type with id 0.
void CommandBuffer_INTERNAL_CALL_Blit_Texture(MonoObject* self, MonoObject* source, const ManagedRenderTargetIdentifier* destination,
    MonoObject* material, int32_t pass, const float* scale, const float* offset)
{
    BufferOrRaise(self).AddBlit(TextureArgument(InstanceIDOfManaged(source, kTypeRecordTexture)), TextureIdentifierOfManaged(destination),
        InstanceIDOfManaged(material, kTypeRecordMaterial), pass, scale, offset);
}

// The callback arrives as a bare address, and the cast cannot check it: the plug-in's function
// must have the signature of GfxPluginEventCallback.
void CommandBuffer_IssuePluginEventInternal(MonoObject* self, void* callback, int32_t eventID)
{
    BufferOrRaise(self).AddIssuePluginEvent(reinterpret_cast<GfxPluginEventCallback>(callback), eventID);
}

// No size comes with the data, so only the pointer can be recorded. The memory behind it has to
// stay valid until the event has run.
void CommandBuffer_IssuePluginEventAndDataInternal(MonoObject* self, void* callback, int32_t eventID, void* data)
{
    BufferOrRaise(self).AddIssuePluginEventAndData(reinterpret_cast<GfxPluginEventWithDataCallback>(callback), eventID, data);
}

// The four plug-in calls differ in the callback type they cast to, so a function meant for one
// cannot be passed to another.
void CommandBuffer_IssuePluginCustomBlitInternal(MonoObject* self, void* callback, uint32_t command, const ManagedRenderTargetIdentifier* source,
    const ManagedRenderTargetIdentifier* destination, uint32_t commandParam, uint32_t commandFlags)
{
    BufferOrRaise(self).AddIssuePluginCustomBlit(reinterpret_cast<GfxPluginCustomBlitCallback>(callback), command,
        TextureIdentifierOfManaged(source), TextureIdentifierOfManaged(destination), commandParam, commandFlags);
}

void CommandBuffer_IssuePluginCustomTextureUpdateInternal(MonoObject* self, void* callback, MonoObject* texture, uint32_t userData)
{
    // The texture's device id, 0 for a null or destroyed one: the update then finds no texture.
    Object* object = FindOrLoadObject(InstanceIDOfManaged(texture, kTypeRecordTexture));
    // The type test guards the static_cast. The device id is read now, at recording, so the
    // command keeps this number even if the texture gets another one before the buffer is
    // executed.
    const uint32_t textureID = object != nullptr && object->Is<Texture>() ? uint32_t(static_cast<Texture*>(object)->GetTextureID()) : 0u;
    BufferOrRaise(self).AddIssuePluginCustomTextureUpdate(reinterpret_cast<GfxPluginTextureUpdateCallback>(callback), textureID, userData);
}

void CommandBuffer_INTERNAL_CALL_CreateGPUFence_Internal(MonoObject* self, int32_t stage, GpuFence** outFence)
{
    // Without a pool there is no fence, and the script then receives null through outFence.
    GpuFencePool* pool = GetGPUFencePool();
    GpuFence* fence = pool != nullptr ? pool->Allocate() : nullptr;
    // A released buffer records nothing and raises nothing: the script still gets its fence.
    RenderingCommandBuffer* buffer = self != nullptr ? CommandBufferOfManaged(self) : nullptr;
    // Both are needed to record. A fence handed out without a buffer has no command here that
    // would signal it.
    if (buffer != nullptr && fence != nullptr)
        buffer->AddCreateGPUFence(fence, stage);
    *outFence = fence;
}

// Accepts a null fence because CreateGPUFence_Internal can hand one out; the wait is then simply
// not recorded.
void CommandBuffer_WaitOnGPUFence_Internal(MonoObject* self, GpuFence* fence, int32_t stage)
{
    RenderingCommandBuffer* buffer = self != nullptr ? CommandBufferOfManaged(self) : nullptr;
    if (buffer != nullptr && fence != nullptr)
        buffer->AddWaitOnGPUFence(fence, stage);
}

namespace
{
// The single list behind both tables below. A new call needs a CommandBuffer_ function and one
// line here, whose text must be the script method's name exactly, as it becomes part of the
// registered string.
#define KAVRI_COMMAND_BUFFER_CALLS(X) \
    X(InitBuffer)                      \
    X(ReleaseBuffer)                   \
    X(Clear)                           \
    X(get_sizeInBytes)                 \
    X(get_name)                        \
    X(set_name)                        \
    X(SetGlobalFloat)                  \
    X(INTERNAL_CALL_SetGlobalVector)   \
    X(INTERNAL_CALL_SetGlobalMatrix)   \
    X(INTERNAL_CALL_SetGlobalColor)    \
    X(SetGlobalFloatArrayListImpl)     \
    X(SetGlobalVectorArrayListImpl)    \
    X(SetGlobalMatrixArrayListImpl)    \
    X(SetGlobalFloatArray)             \
    X(SetGlobalVectorArray)            \
    X(SetGlobalMatrixArray)            \
    X(INTERNAL_CALL_SetViewport)       \
    X(INTERNAL_CALL_ClearRenderTarget) \
    X(SetGlobalDepthBias)              \
    X(GetTemporaryRT)                  \
    X(GetTemporaryRTArray)             \
    X(INTERNAL_CALL_GetTemporaryRT)    \
    X(ReleaseTemporaryRT)              \
    X(INTERNAL_CALL_SetViewMatrix)     \
    X(INTERNAL_CALL_SetProjectionMatrix) \
    X(INTERNAL_CALL_SetViewProjectionMatrices) \
    X(EnableShaderKeyword)             \
    X(DisableShaderKeyword)            \
    X(ClearRandomWriteTargets)         \
    X(SetGlobalBuffer)                 \
    X(CopyCounterValue)                \
    X(SetRandomWriteTarget_Buffer)     \
    X(SetComputeFloatParam)            \
    X(SetComputeIntParam)              \
    X(INTERNAL_CALL_SetComputeVectorParam) \
    X(INTERNAL_CALL_SetComputeMatrixParam) \
    X(SetComputeVectorArrayParam)      \
    X(SetComputeMatrixArrayParam)      \
    X(Internal_SetComputeFloats)       \
    X(Internal_SetComputeInts)         \
    X(SetComputeBufferParam)           \
    X(Internal_DispatchCompute)        \
    X(Internal_DispatchComputeIndirect) \
    X(INTERNAL_CALL_Internal_DrawProceduralIndirect) \
    X(Internal_DrawMeshInstancedIndirect) \
    X(IssuePluginEventInternal)        \
    X(IssuePluginEventAndDataInternal) \
    X(IssuePluginCustomBlitInternal)   \
    X(IssuePluginCustomTextureUpdateInternal) \
    X(INTERNAL_CALL_CreateGPUFence_Internal) \
    X(WaitOnGPUFence_Internal)         \
    X(INTERNAL_CALL_Internal_DrawMesh) \
    X(Internal_DrawRenderer)           \
    X(INTERNAL_CALL_Internal_DrawProcedural) \
    X(Internal_DrawMeshInstanced)      \
    X(Internal_GenerateMips)           \
    X(BeginSample)                     \
    X(EndSample)                       \
    X(SetRenderTarget_Single)          \
    X(SetRenderTarget_ColDepth)        \
    X(SetRenderTarget_Multiple)        \
    X(SetRandomWriteTarget_Texture)    \
    X(SetGlobalTexture_Impl)           \
    X(SetShadowSamplingMode_Impl)      \
    X(Internal_SetComputeTextureParam) \
    X(CopyTexture_Internal)            \
    X(INTERNAL_CALL_Blit_Identifier)   \
    X(INTERNAL_CALL_Blit_Texture)

// The method's text is joined to the class prefix: X(Clear) becomes
// "KavriEngine.Rendering.CommandBuffer::Clear". The trailing comma separates the entries.
#define KAVRI_COMMAND_BUFFER_NAME(method) "KavriEngine.Rendering.CommandBuffer::" #method,
// Pastes the method onto the function prefix, so X(Clear) gives the address of
// CommandBuffer_Clear. The functions must not be overloaded, or the address would be ambiguous.
#define KAVRI_COMMAND_BUFFER_FUNCTION(method) reinterpret_cast<const void*>(&CommandBuffer_##method),
// The null entry ends the list of names; the function table has no such end mark. Both expand the
// same list, so a name and its function share an index.
const char* const kCommandBufferNames[] = {KAVRI_COMMAND_BUFFER_CALLS(KAVRI_COMMAND_BUFFER_NAME) nullptr};
const void* const kCommandBufferFunctions[] = {KAVRI_COMMAND_BUFFER_CALLS(KAVRI_COMMAND_BUFFER_FUNCTION)};
#undef KAVRI_COMMAND_BUFFER_NAME
#undef KAVRI_COMMAND_BUFFER_FUNCTION
// The extra one is the null at the end of the names.
static_assert(sizeof(kCommandBufferNames) / sizeof(kCommandBufferNames[0]) == sizeof(kCommandBufferFunctions) / sizeof(kCommandBufferFunctions[0]) + 1);

// The comma expression makes the registration a side effect of initialising this flag, before
// main; only the registrar's address is stored then, and the bindings are registered when it is
// called.
const bool s_CommandBufferBindingsInstalled = (SetCoreInternalCallGroup(kCoreInternalCallsCommandBuffer, RegisterCommandBufferBindings), true);
} // namespace

void RegisterCommandBufferBindings()
{
    (void)s_CommandBufferBindingsInstalled;
    // Names and functions are paired by index, so the order of the tables matters only in being
    // the same for both.
    RegisterBindingTable(kCommandBufferNames, kCommandBufferFunctions);
    RegisterGraphicsCommandBindings();
}
