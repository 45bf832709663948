// The internal calls of KavriEngine.ComputeBuffer: the native buffer behind the managed object's
// first field (made by InitBuffer, destroyed by DestroyBuffer), its shape, the ranged data copies,
// the hidden counter and the native pointer; and the lookups the other bindings use to pass a
// managed compute buffer on (its native buffer or the handle property sheets store).
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

typedef struct _MonoObject MonoObject;
typedef struct _MonoArray MonoArray;
class ComputeBuffer;

// Run by the ComputeShader group's registrar (ComputeShaderBindings.h).
void RegisterComputeBufferBindings();

// The native buffer behind a managed compute buffer: null for a null object or a released one.
ComputeBuffer* ComputeBufferOfManaged(MonoObject* managed);
// As above, but a null object or a released buffer raises NullReferenceException "GetRef".
ComputeBuffer& ComputeBufferOrRaise(MonoObject* managed);
// The buffer id a property sheet stores for the buffer: 0 for null, released or no device buffer.
uint32_t ComputeBufferHandleOfManaged(MonoObject* managed);

// An element range of a managed array handed to InternalSetData or InternalGetData.
struct ComputeBufferDataRange
{
    uint32_t arrayLength;       // elements in the managed array
    int32_t arrayElementSize;   // the array's own element size in bytes
    int32_t managedStartIndex;  // first element of the array copied
    int32_t bufferStartIndex;   // first element of the buffer, counted in the array's elements
    int32_t count;              // elements copied
    int32_t elementSize;        // the element size the managed side computed
};

// Whether the range lies inside the managed array (sums and products taken in 64 bits); when not,
// the message of the ArgumentException the call raises. The buffer's side is not checked here:
// the buffer itself moves only whole elements inside its own end.
bool CheckComputeBufferDataRange(const ComputeBufferDataRange& range, EngineString& message);

void ComputeBuffer_InitBuffer(MonoObject* managed, int32_t count, int32_t stride, int32_t type);
void ComputeBuffer_DestroyBuffer(MonoObject* managed);
int32_t ComputeBuffer_get_count(MonoObject* self);
int32_t ComputeBuffer_get_stride(MonoObject* self);
void ComputeBuffer_InternalSetData(MonoObject* self, MonoArray* data, int32_t managedStartIndex, int32_t bufferStartIndex, int32_t count,
    int32_t elementSize);
void ComputeBuffer_InternalGetData(MonoObject* self, MonoArray* data, int32_t managedStartIndex, int32_t bufferStartIndex, int32_t count,
    int32_t elementSize);
void ComputeBuffer_SetCounterValue(MonoObject* self, uint32_t value);
void ComputeBuffer_CopyCount(MonoObject* source, MonoObject* destination, int32_t destinationOffsetBytes);
void ComputeBuffer_INTERNAL_CALL_GetNativeBufferPtr(MonoObject* self, void** pointer);
