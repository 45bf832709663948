// A stack batch of up to 256 objects deleted together under one acquisition of the object mutex.
#pragma once

#include <cstdint>

class Object;

struct ObjectDeletionBatch
{
    static constexpr uint32_t kMaxCapacity = 256;

    uint32_t capacity;
    uint32_t count;
    Object* objects[kMaxCapacity];

    // capacity := min(capacity, 256); count := 0.
    static void Init(ObjectDeletionBatch& batch, uint32_t capacity);
    // Under the object mutex, in order: each object leaves the instance-id map (its destroy event
    // and clean-up run, without telling the persistent store), then is destructed and freed with
    // its own memory label. The batch is empty afterwards.
    static void Flush(ObjectDeletionBatch& batch);
    // A full batch is flushed and re-initialised with capacity 256 first.
    static void Add(ObjectDeletionBatch& batch, Object* object);
};
