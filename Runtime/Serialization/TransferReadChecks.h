// What a transfer function tells an object's Transfer about the read in progress: whether the
// streamed read ran past its bytes (the object then keeps what it had), and whether this pass
// stores references back into the object (readers, and the remap's reading walk).
#pragma once

#include "Runtime/Serialization/PPtrRemapTransfer.h"

#include <type_traits>

template<class TransferFunction>
bool ReadFailed(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().HasReadOutOfBounds(); })
        return transfer.GetCachedReader().HasReadOutOfBounds();
    else
        return false;
}

template<class TransferFunction>
constexpr bool StoresReferences(TransferFunction& transfer)
{
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        return transfer.IsReadingReferences();
    else
        return TransferFunction::IsReading();
}
