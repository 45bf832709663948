// Batched deletion of objects under one acquisition of the object mutex.
#include "Runtime/Objects/ObjectDeletionBatch.h"

#include "Runtime/Objects/BaseObject.h"

void ObjectDeletionBatch::Init(ObjectDeletionBatch& batch, uint32_t capacity)
{
    // The clamp keeps Add inside the fixed array. Capacity 0 works: the first Add flushes nothing,
    // switches to 256 and stores at index 0.
    batch.capacity = capacity < kMaxCapacity ? capacity : kMaxCapacity;
    batch.count = 0;
}

void ObjectDeletionBatch::Flush(ObjectDeletionBatch& batch)
{
    if (batch.count == 0)
        return;
    LockObjectMutex();
    for (uint32_t i = 0; i < batch.count; ++i)
        DeleteObjectUnlocked(batch.objects[i]);
    UnlockObjectMutex();
    batch.count = 0;
}

void ObjectDeletionBatch::Add(ObjectDeletionBatch& batch, Object* object)
{
    // Flushing happens only when the next object finds no room, so the last objects wait for an
    // explicit Flush.
    if (batch.count >= batch.capacity)
    {
        Flush(batch);
        Init(batch, kMaxCapacity);
    }
    batch.objects[batch.count++] = object;
}
