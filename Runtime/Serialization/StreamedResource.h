// The serialized reference {"m_Source", "m_Offset", "m_Size"} by which clips point at bulk data
// in a companion resource file.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"

#include <cstdint>

struct StreamedResource
{
    EngineString m_Source{kMemString};
    uint64_t m_Offset = 0;
    uint64_t m_Size = 0;

    static const char* GetTypeString() { return "StreamedResource"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(m_Source, "m_Source", kHideInEditorMask);
        transfer.Transfer(m_Offset, "m_Offset", kHideInEditorMask);
        transfer.Transfer(m_Size, "m_Size", kHideInEditorMask);
    }
};
