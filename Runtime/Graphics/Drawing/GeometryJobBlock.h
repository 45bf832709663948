// The one allocation behind a run of dynamic geometry jobs: a 16-byte header, the requests the
// device hands to the jobs, then the caller's records. The jobs and the release callback see only
// the requests and find the header just before them.
#pragma once

#include "Runtime/GfxDevice/GeometryJobs.h"
#include "Runtime/Memory/Allocation.h"

#include <cstddef>
#include <cstdint>

inline constexpr size_t kGeometryJobBlockHeaderBytes = 16;

inline size_t AlignGeometryJobBlockBytes(size_t value)
{
    return (value + 15) & ~size_t(15);
}

template<class Header>
Header& GeometryJobBlockHeader(void* requests)
{
    static_assert(sizeof(Header) <= kGeometryJobBlockHeaderBytes, "the block header fits before the requests");
    return *reinterpret_cast<Header*>(static_cast<uint8_t*>(requests) - kGeometryJobBlockHeaderBytes);
}

// Without chunk memory the device hands out bare offsets; nothing may be written then.
inline DynamicGeometryJobRequest* WritableGeometryJobRequest(void* requests, unsigned index)
{
    DynamicGeometryJobRequest* all = static_cast<DynamicGeometryJobRequest*>(requests);
    if (all[index].vertexWrite == nullptr || all[index].vertexCount == 0 || all[0].vertexWrite == nullptr)
        return nullptr;
    return &all[index];
}

// The release callback of such a block (label TempJobAlloc).
inline void FreeGeometryJobBlock(void* requests)
{
    KAVRI_FREE(kMemTempJobAlloc, static_cast<uint8_t*>(requests) - kGeometryJobBlockHeaderBytes);
}
