// KavriEngine.ComputeBuffer: the native buffer is no engine object; its address is the managed
// object's first field, and every call on a buffer whose field is 0 raises the null-reference
// exception "GetRef". The managed array's element range is checked here before any copy, since the
// array's memory is read or written in place.
#include "Runtime/Bindings/ComputeBufferBindings.h"

#include "Runtime/Bindings/BindingRegistration.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Shaders/Compute/ComputeBuffer.h"
#include "Runtime/Threads/ThreadHandOff.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>

namespace
{
// Address of the slot that holds the native pointer: the managed object's start plus the fixed
// offset of its first field. The object is not tested here, so callers rule out null first.
uint8_t* PointerField(MonoObject* managed)
{
    return reinterpret_cast<uint8_t*>(managed) + kManagedFirstFieldOffset;
}

// The element size of the array's own class: the managed side's figure is checked against it.
int32_t ArrayElementSize(MonoArray* data)
{
    // Either runtime function missing from the table gives 0, and CheckComputeBufferDataRange then
    // refuses the copy, since it takes no element size of 0 or less.
    if (g_MonoFunctions.mono_object_get_class == nullptr || g_MonoFunctions.mono_array_element_size == nullptr)
        return 0;
    return g_MonoFunctions.mono_array_element_size(g_MonoFunctions.mono_object_get_class(reinterpret_cast<MonoObject*>(data)));
}

// Named from the native buffer's side: into the buffer reads the managed array, from the buffer
// overwrites it.
enum CopyDirection
{
    kCopyIntoBuffer,
    kCopyFromBuffer,
};

// Shared body of InternalSetData and InternalGetData. The checks run in a fixed order: native
// buffer, array, element range, then the buffer's own size; only after all of them is an address
// inside the array formed.
void CopyData(MonoObject* self, MonoArray* data, int32_t managedStartIndex, int32_t bufferStartIndex, int32_t count, int32_t elementSize,
    CopyDirection direction)
{
    ComputeBuffer& buffer = ComputeBufferOrRaise(self);
    if (data == nullptr)
        RaiseArgumentNullException("data");
    const ComputeBufferDataRange range = {GetManagedArrayLength(data), ArrayElementSize(data), managedStartIndex, bufferStartIndex, count,
        elementSize};
    MonoException* refusal = nullptr;
    {
        // The message string lives only in this block. It is destroyed before the exception is
        // raised below, so a raise that leaves the function without unwinding cannot skip its
        // destructor.
        EngineString message;
        if (!CheckComputeBufferDataRange(range, message))
            refusal = CreateArgumentException("%s", message.c_str());
    }
    if (refusal != nullptr)
        RaiseManagedException(refusal);
    // An empty copy ends here, but only after the range check: count 0 with array start 11 in an
    // array of 10 is still refused.
    if (count == 0)
        return;

    // The byte offset can pass what a size_t holds on a 32-bit build: such an offset is past any
    // buffer, so nothing moves.
    const uint64_t byteOffset = uint64_t(bufferStartIndex) * uint64_t(elementSize);
    // With buffer start 3 and 16-byte elements the offset is 48, so a buffer of 48 bytes or fewer
    // is left alone and no exception is raised.
    if (byteOffset >= buffer.GetTotalSize())
        return;
    // The range check has proved that start and count lie inside the array, so this address and
    // the byte count below stay within its memory. Start 6 and count 4 with 4-byte elements give
    // 24 bytes in and 16 bytes moved.
    uint8_t* memory = static_cast<uint8_t*>(GetManagedArrayElementAddress(data, 0, elementSize)) + size_t(managedStartIndex) * size_t(elementSize);
    const size_t byteCount = size_t(count) * size_t(elementSize);
    if (direction == kCopyIntoBuffer)
        buffer.SetData(memory, byteCount, size_t(byteOffset));
    else
        buffer.GetData(memory, byteCount, size_t(byteOffset));
}
} // namespace

ComputeBuffer* ComputeBufferOfManaged(MonoObject* managed)
{
    ComputeBuffer* buffer = nullptr;
    // The pointer's bytes are copied out rather than read through a cast pointer, so no typed
    // access is made to the managed object's memory.
    if (managed != nullptr)
        std::memcpy(&buffer, PointerField(managed), sizeof(buffer));
    return buffer;
}

ComputeBuffer& ComputeBufferOrRaise(MonoObject* managed)
{
    ComputeBuffer* buffer = ComputeBufferOfManaged(managed);
    // The dereference below relies on this raise not coming back.
    if (buffer == nullptr)
        RaiseNullReferenceException("GetRef");
    return *buffer;
}

// Uses the lookup that does not raise, so a null or released buffer becomes id 0 instead of an
// exception.
uint32_t ComputeBufferHandleOfManaged(MonoObject* managed)
{
    const ComputeBuffer* buffer = ComputeBufferOfManaged(managed);
    return buffer != nullptr ? buffer->GetBufferID() : 0;
}

// The order of the tests matters: signs are checked before the sum, because array start -1 with
// count 2 adds up to 1 and would pass the end test.
bool CheckComputeBufferDataRange(const ComputeBufferDataRange& range, EngineString& message)
{
    // The test for 0 or less is needed beside the comparison: when the array's size could not be
    // found both figures may be 0, and they would match.
    if (range.elementSize <= 0 || range.elementSize != range.arrayElementSize)
    {
        message = Format("ComputeBuffer data element size %d does not match the array's element size %d (the array must hold plain values)",
            range.elementSize, range.arrayElementSize);
        return false;
    }
    if (range.managedStartIndex < 0 || range.bufferStartIndex < 0 || range.count < 0)
    {
        message = Format("ComputeBuffer data range refused: start indices and count must not be negative (array start %d, buffer start %d, count %d)",
            range.managedStartIndex, range.bufferStartIndex, range.count);
        return false;
    }
    // Reaching the end exactly is allowed, so start 10 with count 0 passes for 10 elements. Two
    // starts of INT_MAX size would add up to -2 in 32 bits; in 64 bits the sum is 4294967294 and
    // is refused.
    if (int64_t(range.managedStartIndex) + int64_t(range.count) > int64_t(range.arrayLength))
    {
        message = Format("ComputeBuffer data range refused: array start %d and count %d pass the end of the array of %u elements",
            range.managedStartIndex, range.count, range.arrayLength);
        return false;
    }
    return true;
}

void ComputeBuffer_InitBuffer(MonoObject* managed, int32_t count, int32_t stride, int32_t type)
{
    // Checked before Create, so no native buffer is made without a field to hold it.
    if (managed == nullptr)
        RaiseNullReferenceException("GetRef");
    ComputeBuffer* buffer = ComputeBuffer::Create(count, stride, uint32_t(type));
    // The field is overwritten without being read, so the object must not already hold a buffer.
    // From here the field is the way DestroyBuffer finds it.
    std::memcpy(PointerField(managed), &buffer, sizeof(buffer));
    // The finaliser reads the field on its own thread (ThreadHandOff.h).
    FinalizerHandOff::Publish();
}

void ComputeBuffer_DestroyBuffer(MonoObject* managed)
{
    // The managed side clears its own field after this call. A finalizer's call only queues the
    // buffer for the main thread; the field it reads was written on the thread that made the
    // buffer (ThreadHandOff.h).
    FinalizerHandOff::Accept();
    ComputeBuffer* buffer = ComputeBufferOfManaged(managed);
    // A null object or a field already cleared is no error here, so a repeated release does
    // nothing.
    if (buffer != nullptr)
        ComputeBuffer::Destroy(buffer);
}

int32_t ComputeBuffer_get_count(MonoObject* self)
{
    return ComputeBufferOrRaise(self).GetCount();
}

int32_t ComputeBuffer_get_stride(MonoObject* self)
{
    return ComputeBufferOrRaise(self).GetStride();
}

void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t managedStartIndex, int32_t bufferStartIndex, int32_t count,
    int32_t elementSize)
{
    CopyData(self, data, managedStartIndex, bufferStartIndex, count, elementSize, kCopyIntoBuffer);
}

void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t managedStartIndex, int32_t bufferStartIndex, int32_t count,
    int32_t elementSize)
{
    CopyData(self, data, managedStartIndex, bufferStartIndex, count, elementSize, kCopyFromBuffer);
}

void ComputeBuffer_SetCounterValue(MonoObject* self, uint32_t value)
{
    ComputeBufferOrRaise(self).SetCounterValue(value);
}

// Unlike the other calls on a buffer, this one does not raise for a null or released object: the
// null pointer is handed on to ComputeBuffer::CopyCount.
void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t destinationOffsetBytes)
{
    ComputeBuffer::CopyCount(ComputeBufferOfManaged(source), ComputeBufferOfManaged(destination), uint32_t(destinationOffsetBytes));
}

void ComputeBuffer_INTERNAL_CALL_GetNativeBufferPtr(MonoObject* self, void** pointer)
{
    *pointer = ComputeBufferOrRaise(self).GetNativeBufferPointer();
}

namespace
{
// The one list both tables are built from, so a name and its function share an index. An entry
// needs a function called ComputeBuffer_ plus that entry.
#define KAVRI_COMPUTE_BUFFER_CALLS(X) \
    X(InitBuffer)                     \
    X(DestroyBuffer)                  \
    X(get_count)                      \
    X(get_stride)                     \
    X(InternalSetData)                \
    X(InternalGetData)                \
    X(SetCounterValue)                \
    X(CopyCount)                      \
    X(INTERNAL_CALL_GetNativeBufferPtr)

#define KAVRI_COMPUTE_BUFFER_NAME(method) "KavriEngine.ComputeBuffer::" #method,
#define KAVRI_COMPUTE_BUFFER_FUNCTION(method) reinterpret_cast<const void*>(&ComputeBuffer_##method),
// The closing null marks the end of the names, as no count is passed at registration; the function
// table has no such entry.
const char* const kComputeBufferNames[] = {KAVRI_COMPUTE_BUFFER_CALLS(KAVRI_COMPUTE_BUFFER_NAME) nullptr};
const void* const kComputeBufferFunctions[] = {KAVRI_COMPUTE_BUFFER_CALLS(KAVRI_COMPUTE_BUFFER_FUNCTION)};
#undef KAVRI_COMPUTE_BUFFER_NAME
#undef KAVRI_COMPUTE_BUFFER_FUNCTION
#undef KAVRI_COMPUTE_BUFFER_CALLS
// The extra one is the closing null: nine calls make ten names and nine functions.
static_assert(sizeof(kComputeBufferNames) / sizeof(kComputeBufferNames[0]) == sizeof(kComputeBufferFunctions) / sizeof(kComputeBufferFunctions[0]) + 1);
} // namespace

void RegisterComputeBufferBindings()
{
    RegisterBindingTable(kComputeBufferNames, kComputeBufferFunctions);
}
