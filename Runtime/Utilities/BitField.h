// BitField: a 32-bit set of flags stored as its bits, the form of layer masks in serialized data.
#pragma once

#include <cstdint>

struct BitField
{
    uint32_t m_Bits;

    static const char* GetTypeString() { return "BitField"; }
};
