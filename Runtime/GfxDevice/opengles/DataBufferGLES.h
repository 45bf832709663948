// GL buffer objects of the OpenGL device and their pool. A buffer the GPU may still read is never
// written: released while in flight it waits in the pending list until the GPU has passed its last
// use, then goes back to the pool of its usage kind, keyed by size. One manager per process counts
// frames and, where the driver has fence sync objects, learns GPU progress from fences. Used only
// on the thread that runs the device's GL commands; nothing is locked.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/GfxDevice/opengles/GLDefinitions.h"

#include <cstdint>

class BufferManagerGLES;

// Where a buffer's data comes from; picks its GL usage and the target it is bound to.
enum BufferUsageGLES : int32_t
{
    kGLBufferUsageVertexStatic = 0,
    kGLBufferUsageVertexDynamic = 1,
    kGLBufferUsageVertexStream = 2,
    kGLBufferUsageVertexStaticCopy = 3,
    kGLBufferUsageIndexStatic = 4,
    kGLBufferUsageIndexDynamic = 5,
    kGLBufferUsageIndexStream = 6,
    kGLBufferUsageStatic = 7,
    kGLBufferUsageGPUWritten = 8,
    kGLBufferUsageCompute = 9,
    kGLBufferUsageInternal = 10,
    kGLBufferUsageCount = 11
};

// The GL usage of a kind; a kind out of range is reported and treated as dynamic.
GLenum GetGLBufferUsage(int32_t usage);

struct DataBufferGLES
{
    BufferManagerGLES* manager;
    GLuint buffer;
    uint32_t size;
    int32_t usage;
    GLenum glUsage;
    bool allocated;
    uint32_t lastUseFrame;
    // The manager's generation when made: a lost context makes every older GL name meaningless.
    uint32_t generation;

    // Storage of at least size bytes; contents are lost when it has to be specified anew.
    void EnsureSize(uint32_t newSize);
    void Upload(uint32_t newSize, const void* data);
    // Writes a range; storage is specified first when there is none. Null data only specifies.
    void Update(uint32_t offset, uint32_t length, const void* data);
    void* Map(uint32_t offset, uint32_t length, GLbitfield access);
    void FlushMappedRange(uint32_t offset, uint32_t length);
    void Unmap();
    void CopyFrom(const DataBufferGLES& source, uint32_t sourceOffset, uint32_t destinationOffset, uint32_t length);
    // Every draw or dispatch that reads the buffer calls this.
    void RecordUse();
    bool IsInFlight() const;
    // The binding-target index the buffer's GL calls name.
    int32_t GetTarget() const;

private:
    void Specify(uint32_t newSize, const void* data);
};

class BufferManagerGLES
{
public:
    BufferManagerGLES();
    ~BufferManagerGLES();
    BufferManagerGLES(const BufferManagerGLES&) = delete;
    BufferManagerGLES& operator=(const BufferManagerGLES&) = delete;

    // A buffer of at least size bytes from the kind's pool, or a new one (no GL object until its
    // storage is first specified). With clearToZero its first size bytes are zero.
    DataBufferGLES* Acquire(uint32_t size, int32_t usage, bool clearToZero);
    void Release(DataBufferGLES* buffer);
    // Once per presented frame, right after the swap.
    void NewFrame();
    // Deletes every pooled and pending buffer with its GL object.
    void DeleteAll();
    // The same without GL calls: the objects died with their context. Buffers handed out before
    // are stale from then on: released, they are freed without touching GL.
    void ForgetAll();
    bool IsStale(const DataBufferGLES& buffer) const { return buffer.generation != m_Generation; }

    uint32_t GetFrame() const { return m_Frame; }
    uint32_t GetCompletedFrame() const { return m_CompletedFrame; }
    size_t GetPendingCount() const { return m_Pending.size(); }
    size_t GetPooledCount(int32_t usage) const;
    size_t GetFenceCount() const { return m_Fences.size(); }

private:
    struct PoolEntry
    {
        uint32_t size;
        DataBufferGLES* buffer;
    };
    struct Fence
    {
        GLsync sync;
        uint32_t frame;
    };
    void InsertIntoPool(DataBufferGLES* buffer);
    void Destroy(DataBufferGLES* buffer, bool deleteGLObject);
    void Prune();
    void DropAll(bool deleteGLObjects);

    uint32_t m_Frame;
    uint32_t m_CompletedFrame;
    uint32_t m_Generation;
    dynamic_array<DataBufferGLES*> m_Pending;
    // Sorted by size, equal sizes in insertion order.
    dynamic_array<PoolEntry> m_Pools[kGLBufferUsageCount];
    dynamic_array<Fence> m_Fences;
};

BufferManagerGLES& GetBufferManagerGLES();
// Null while none has been made.
BufferManagerGLES* GetBufferManagerGLESIfAny();
void DestroyBufferManagerGLES();

DataBufferGLES* AcquireDataBuffer(BufferManagerGLES& manager, uint32_t size, int32_t usage, bool clearToZero);
void ReleaseDataBuffer(DataBufferGLES* buffer);
