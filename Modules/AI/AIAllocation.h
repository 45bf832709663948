// Objects the navigation module owns, placed in "AI" memory with the module's 16-byte alignment.
#pragma once

#include "Modules/AI/NavMesh/NavMeshQuery.h"
#include "Runtime/Memory/Allocation.h"

#include <new>

template<class T, class... Arguments>
T* NewAIObject(Arguments&&... arguments)
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemAI, sizeof(T), 16);
    return memory != nullptr ? new (memory) T(static_cast<Arguments&&>(arguments)...) : nullptr;
}

template<class T>
void DeleteAIObject(T*& object)
{
    if (object == nullptr)
        return;
    object->~T();
    KAVRI_FREE(kMemAI, object);
    object = nullptr;
}

// A query of maxNodes search nodes on the mesh, or null when it cannot be made.
inline NavMeshQuery* NewAIQuery(const NavMesh* navMesh, int maxNodes)
{
    NavMeshQuery* query = NewAIObject<NavMeshQuery>();
    if (query != nullptr && !query->Init(navMesh, maxNodes))
        DeleteAIObject(query);
    return query;
}
