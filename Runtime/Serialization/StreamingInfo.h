// The reference to bulk data in a companion resource file: byte offset, byte size and the
// file's path, stored as "StreamingInfo" {"offset", "size", "path"}.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/SerializeTraits.h"

struct StreamingInfo
{
    uint32_t offset = 0;
    uint32_t size = 0;
    EngineString path{kMemSerialization};

    static const char* GetTypeString() { return "StreamingInfo"; }

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(offset, "offset");
        transfer.Transfer(size, "size");
        transfer.Transfer(path, "path");
    }
};

template<>
struct SerializeTraits<StreamingInfo>
{
    static const char* GetTypeString() { return "StreamingInfo"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(StreamingInfo& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};
