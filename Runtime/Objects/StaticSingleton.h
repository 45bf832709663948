// Global objects created by a runtime initialise/cleanup registration after the main function
// starts, and destroyed at shutdown: the record that names the object and the function pair.
#pragma once

#include "Runtime/Memory/Allocation.h"

#include <cstdint>
#include <new>

struct StaticSingletonRecord
{
    void* instance;
    MemLabel label;
    uint32_t alignment;
    const char* areaName;
    const char* objectName;
};

// Creates the object when the record has none, with the record's label and alignment.
template<typename T>
void StaticSingletonInitialize(void* userData)
{
    StaticSingletonRecord* record = static_cast<StaticSingletonRecord*>(userData);
    if (record->instance != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(T), record->label, record->alignment, __FILE__, __LINE__);
    if (memory != nullptr)
        record->instance = new (memory) T();
}

// Destroys the object, frees it with the record's label and clears the pointer.
template<typename T>
void StaticSingletonCleanup(void* userData)
{
    StaticSingletonRecord* record = static_cast<StaticSingletonRecord*>(userData);
    if (record->instance == nullptr)
        return;
    static_cast<T*>(record->instance)->~T();
    KavriFree(record->instance, record->label);
    record->instance = nullptr;
}

// A plain registration of the pair (the entry stays until the process ends).
uint64_t RegisterStaticSingletonFunctions(StaticSingletonRecord& record, void (*initialize)(void*), void (*cleanup)(void*), int order);

template<typename T>
uint64_t RegisterStaticSingleton(StaticSingletonRecord& record, int order = 0)
{
    return RegisterStaticSingletonFunctions(record, StaticSingletonInitialize<T>, StaticSingletonCleanup<T>, order);
}

template<typename T>
T* GetStaticSingleton(const StaticSingletonRecord& record)
{
    return static_cast<T*>(record.instance);
}
