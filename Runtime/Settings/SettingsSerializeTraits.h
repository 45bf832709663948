// Stored forms of the value types the settings managers hold but whose headers are not theirs:
// GUID, Hash128 and the persistent type id stored as "Type*" (the math types are in
// Serialization/MathSerializeTraits.h).
#pragma once

#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

template<>
struct SerializeTraits<GUID>
{
    static const char* GetTypeString() { return "GUID"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(GUID& data, TransferFunction& transfer)
    {
        transfer.Transfer(data.data[0], "data[0]");
        transfer.Transfer(data.data[1], "data[1]");
        transfer.Transfer(data.data[2], "data[2]");
        transfer.Transfer(data.data[3], "data[3]");
    }
};

template<>
struct SerializeTraits<Hash128>
{
    static const char* GetTypeString() { return "Hash128"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(Hash128& data, TransferFunction& transfer)
    {
        static const char* const kNames[16] = {"bytes[0]", "bytes[1]", "bytes[2]", "bytes[3]", "bytes[4]", "bytes[5]",
            "bytes[6]", "bytes[7]", "bytes[8]", "bytes[9]", "bytes[10]", "bytes[11]", "bytes[12]", "bytes[13]",
            "bytes[14]", "bytes[15]"};
        for (int i = 0; i < 16; ++i)
            transfer.Transfer(data.hashData.bytes[i], kNames[i]);
    }
};

// A class reference stored as its persistent type id (-1 for none), named "Type*" in type trees.
struct StoredTypeID
{
    int32_t persistentTypeID;
};
static_assert(sizeof(StoredTypeID) == 4, "stored as a 4-byte integer");

template<>
struct SerializeTraits<StoredTypeID> : SerializeTraitsForBasicType<StoredTypeID>
{
    static const char* GetTypeString() { return "Type*"; }
};
