// A field whose type-tree node is written in flow style (meta flag 0x200000 on the node itself),
// as the grid and tilemap stored forms mark their small vectors and colours.
#pragma once

#include "Runtime/Serialization/SerializeTraits.h"

#include <cstddef>
#include <cstdint>

template<class T>
struct GridFlowField
{
    T& value;
    static const char* GetTypeString() { return SerializeTraits<T>::GetTypeString(); }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.AddMetaFlag(0x200000);
        SerializeTraits<T>::Transfer(value, transfer);
    }
};

template<class T>
struct SerializeTraits<GridFlowField<T>>
{
    static const char* GetTypeString() { return SerializeTraits<T>::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = SerializeTraits<T>::kMinimumStreamSize;
    template<class TransferFunction>
    static void Transfer(GridFlowField<T>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// Visits value as a flow-style field of the given name.
template<class T, class TransferFunction>
inline void TransferFlowField(TransferFunction& transfer, T& value, const char* name, uint32_t metaFlags = 0)
{
    GridFlowField<T> field{value};
    transfer.Transfer(field, name, metaFlags);
}
