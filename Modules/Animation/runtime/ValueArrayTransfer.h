// The stored form of a ValueArray in every transfer kind: "m_PositionValues" and "m_ScaleValues"
// as "vector" of "float3" (three floats each in a stream, four 16-aligned in memory),
// "m_QuaternionValues" of "float4", "m_FloatValues" of "float", "m_IntValues" of "int" and
// "m_BoolValues" of "bool", aligned after. Every group is allocated anew through the transfer's
// allocator; a group absent from a stored tree keeps what it held.
#pragma once

#include "Modules/Animation/runtime/AnimationTypeTransfers.h"
#include "Modules/Animation/runtime/ValueArray.h"
#include "Runtime/Serialization/BlobTransfer.h"

// A counted array of float4 storage whose stored elements are "float3": the stream read of it.
// The fourth components, which are not stored, become fourth (0 for positions, 1 for scales, as a
// created value array holds them).
template<class TransferFunction>
void ReadFloat3Array(OffsetPtr<float4>& values, uint32_t& count, TransferFunction& transfer, float fourth = 0.0f)
{
    int32_t stored = 0;
    transfer.ReadArraySize(stored, SerializeTraits<float3>::kMinimumStreamSize);
    if (stored < 0)
        stored = 0;
    float4* elements = BlobTransferDetail::AllocateElements<float4>(transfer, uint32_t(stored), "float3");
    if (elements == nullptr || !values.Set(elements))
    {
        values.Reset();
        count = 0;
        BlobTransferDetail::SkipStreamElements<float3>(uint32_t(stored), transfer);
        return;
    }
    count = uint32_t(stored);
    for (uint32_t i = 0; i < count; ++i)
    {
        transfer.TransferBasicData(elements[i].x);
        transfer.TransferBasicData(elements[i].y);
        transfer.TransferBasicData(elements[i].z);
        elements[i].w = fourth;
    }
}

// The "int" vector stream read: the count, a fresh zero-filled array, the values in one block.
template<class TransferFunction>
void ReadIntArray(OffsetPtr<int32_t>& values, uint32_t& count, const char* name, TransferFunction& transfer)
{
    TransferBlobArray(values, count, name, transfer);
}

namespace ValueArrayTransferDetail
{
    template<class TransferFunction>
    void TransferFloat3Group(OffsetPtr<float4>& values, uint32_t& count, const char* name, TransferFunction& transfer, float fourth)
    {
        constexpr BlobTransferKind kKind = GetBlobTransferKind<TransferFunction>();
        if constexpr (kKind == BlobTransferKind::kTypeTreeBuild)
        {
            transfer.AddNode(name, "vector", &values, 0);
            BlobTransferDetail::BuildArrayNode<float3>(transfer);
            transfer.EndNode();
        }
        else if constexpr (kKind == BlobTransferKind::kBlobWrite || kKind == BlobTransferKind::kBlobSize)
            transfer.TransferBlobArray(values, count);
        else if constexpr (kKind == BlobTransferKind::kStreamRead)
            ReadFloat3Array(values, count, transfer, fourth);
        else if constexpr (kKind == BlobTransferKind::kStreamWrite)
        {
            int32_t written = values.IsNull() ? 0 : int32_t(count);
            transfer.TransferBasicData(written);
            for (int32_t i = 0; i < written; ++i)
            {
                float4& element = values[uint32_t(i)];
                transfer.TransferBasicData(element.x);
                transfer.TransferBasicData(element.y);
                transfer.TransferBasicData(element.z);
            }
        }
        else if constexpr (kKind == BlobTransferKind::kTypeTreeRead)
        {
            BlobTransferDetail::ReadTypeTreeArray(values, count, name, transfer, [&](float4* elements, uint32_t read) {
                // Each element is found as "data" of "float3" and its three components copied.
                const int element = read != 0 ? transfer.BeginField("data", "float3", nullptr, false) : TransferFunction::kFieldNotStored;
                if (element != TransferFunction::kFieldNotStored)
                    transfer.EndField();
                transfer.GetCurrentArrayPosition()->currentElementIndex = 0;
                for (uint32_t i = 0; i < read; ++i)
                {
                    float3 value{};
                    transfer.Transfer(value, "data");
                    elements[i].x = value.x;
                    elements[i].y = value.y;
                    elements[i].z = value.z;
                    elements[i].w = fourth;
                }
            });
        }
    }
}

template<>
struct SerializeTraits<ValueArray>
{
    static const char* GetTypeString() { return "ValueArray"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 24;
    template<class TransferFunction>
    static void Transfer(ValueArray& values, TransferFunction& transfer)
    {
        TransferBlobOnly(values.m_PositionCount, "m_PositionCount", transfer);
        ValueArrayTransferDetail::TransferFloat3Group(values.m_PositionValues, values.m_PositionCount, "m_PositionValues", transfer, 0.0f);
        TransferBlobOnly(values.m_QuaternionCount, "m_QuaternionCount", transfer);
        TransferBlobArray(values.m_QuaternionValues, values.m_QuaternionCount, "m_QuaternionValues", transfer);
        TransferBlobOnly(values.m_ScaleCount, "m_ScaleCount", transfer);
        ValueArrayTransferDetail::TransferFloat3Group(values.m_ScaleValues, values.m_ScaleCount, "m_ScaleValues", transfer, 1.0f);
        TransferBlobOnly(values.m_FloatCount, "m_FloatCount", transfer);
        ReadFloatArray(values.m_FloatValues, values.m_FloatCount, "m_FloatValues", transfer);
        TransferBlobOnly(values.m_IntCount, "m_IntCount", transfer);
        ReadIntArray(values.m_IntValues, values.m_IntCount, "m_IntValues", transfer);
        TransferBlobOnly(values.m_BoolCount, "m_BoolCount", transfer);
        TransferBlobArray(values.m_BoolValues, values.m_BoolCount, "m_BoolValues", transfer);
        transfer.Align();
    }
};

// The type-tree read of a value array, by field name.
template<class TransferFunction>
void ReadValueArrayTypeTree(ValueArray& values, TransferFunction& transfer)
{
    SerializeTraits<ValueArray>::Transfer(values, transfer);
}
