// The serialized reference {"m_Source", "m_Offset", "m_Size"} by which clips point at bulk data
// in a companion resource file, with its transfer functions.
#pragma once

#include "Runtime/Containers/EngineString.h"

#include <cstdint>

class StreamWriteTransfer;
class StreamReadTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
class PPtrRemapTransfer;

struct StreamedResource
{
    EngineString m_Source{kMemString};
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    void Transfer(StreamWriteTransfer& transfer) const;
    // False when the stream ended before the record did.
    bool Transfer(StreamReadTransfer& transfer);
    void Transfer(TypeTreeBuildTransfer& transfer) const;
    void Transfer(TypeTreeReadTransfer& transfer);
    void Transfer(PPtrRemapTransfer&) {}
};
