// The stored forms of float3, float4 and xform in every transfer kind: "float3" and "float4"
// nodes with the compact-value flag and "float" members (float3 stores x, y, z; the blob kinds
// carry its fourth component as it is), "xform" of "t", "q", "s" (ten floats in a stream).
#pragma once

#include "Modules/Animation/runtime/AnimationTypes.h"
#include "Runtime/Serialization/BlobTransfer.h"

template<>
struct SerializeTraits<float4>
{
    static const char* GetTypeString() { return "float4"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(float4& value, TransferFunction& transfer)
    {
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        transfer.Transfer(value.w, "w");
        if constexpr (GetBlobTransferKind<TransferFunction>() == BlobTransferKind::kTypeTreeBuild)
            transfer.AddMetaFlag(kCompactValueFlag);
    }
};

template<>
struct SerializeTraits<float3>
{
    static const char* GetTypeString() { return "float3"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 12;
    template<class TransferFunction>
    static void Transfer(float3& value, TransferFunction& transfer)
    {
        constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
        transfer.Transfer(value.x, "x");
        transfer.Transfer(value.y, "y");
        transfer.Transfer(value.z, "z");
        if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
            transfer.Transfer(value.w, "w");
        if constexpr (kKind == BlobTransferKind::kTypeTreeBuild)
            transfer.AddMetaFlag(kCompactValueFlag);
    }
};

template<>
struct SerializeTraits<xform>
{
    static const char* GetTypeString() { return "xform"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 40;
    template<class TransferFunction>
    static void Transfer(xform& value, TransferFunction& transfer)
    {
        transfer.Transfer(value.t, "t");
        transfer.Transfer(value.q, "q");
        transfer.Transfer(value.s, "s");
    }
};

// A counted float array as the clip and avatar transfers store it ("vector" of "float"): the
// count, then the floats in one block of a stream.
template<class TransferFunction>
void ReadFloatArray(OffsetPtr<float>& values, uint32_t& count, const char* name, TransferFunction& transfer)
{
    TransferBlobArray(values, count, name, transfer);
}
