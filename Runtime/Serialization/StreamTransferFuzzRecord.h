// Test-only header: the record that the stream-read fuzz entry reads from arbitrary bytes and
// that the seed writer writes, with one field of every stream kind.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Containers/HashMap.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Serialization/StreamingInfo.h"
#include "Runtime/Serialization/TypelessData.h"

// Puts a struct with its own padding and its own array of strings inside the record's array, so
// one element already brings a nested count and lengths that vary. The same Transfer serves
// reading and writing.
struct StreamFuzzInner
{
    int16_t a = 0;
    bool b = false;
    dynamic_array<EngineString> names{kMemSerialization};
    static const char* GetTypeString() { return "StreamFuzzInner"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(a, "a");
        transfer.Transfer(b, "b");
        // a and b take 2 + 1 bytes, so from an aligned start this adds one byte and the count of
        // names begins at offset 4.
        transfer.Align();
        transfer.Transfer(names, "names");
    }
};

struct StreamFuzzRecord
{
    bool flag = false;
    int64_t big = 0;
    double real = 0;
    EngineString text{kMemSerialization};
    dynamic_array<float> samples{kMemSerialization};
    dynamic_array<bool> switches{kMemSerialization};
    dynamic_array<StreamFuzzInner> inners{kMemSerialization};
    HashMap<int32_t, EngineString> table{kMemSerialization};
    PPtr<Object> reference;
    TypelessData typeless;
    StreamingInfo streaming;

    // The order of these calls is the byte layout, since the names are not stored. Seeds written
    // earlier no longer match once it changes.
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(flag, "flag");
        // Follows the one-byte flag without alignment, so it occupies bytes 1 to 8.
        transfer.Transfer(big, "big");
        transfer.Transfer(real, "real");
        transfer.Transfer(text, "text");
        transfer.Transfer(samples, "samples");
        transfer.Transfer(switches, "switches");
        transfer.Transfer(inners, "inners");
        transfer.Transfer(table, "table");
        transfer.Transfer(reference, "reference");
        transfer.Transfer(typeless, "typeless");
        transfer.Transfer(streaming, "streaming");
    }
};
