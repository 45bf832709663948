// Raw bytes stored as "TypelessData": a byte count, the bytes, then alignment to 4. Transfer
// kinds take it through their own overload Transfer(TypelessData&, name, metaFlags); owners of
// their own buffers use the kinds' two-step TransferTypeless / TransferTypelessData instead.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

struct TypelessData
{
    dynamic_array<uint8_t> bytes{kMemSerialization};

    static const char* GetTypeString() { return "TypelessData"; }
};
