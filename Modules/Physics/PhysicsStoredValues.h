// Keeps a physics object's stored values through a read that runs past the stored data: the
// reader reports the overrun and fills zeros, and the fields go back to what they held.
#pragma once

#include <tuple>
#include <type_traits>

template<class TransferFunction>
bool TransferRanPastEnd(TransferFunction& transfer)
{
    if constexpr (requires { transfer.GetCachedReader().HasReadOutOfBounds(); })
        return transfer.GetCachedReader().HasReadOutOfBounds();
    else if constexpr (requires { transfer.GetReader().HasReadOutOfBounds(); })
        return transfer.GetReader().HasReadOutOfBounds();
    else
        return false;
}

template<class TransferFunction, class... Fields>
class StoredValueKeeper
{
public:
    StoredValueKeeper(TransferFunction& transfer, Fields&... fields)
        : m_Saved(fields...), m_Active(TransferFunction::IsReading() && !TransferRanPastEnd(transfer))
    {
    }
    // True when the values were put back.
    bool RestoreIfTruncated(TransferFunction& transfer, Fields&... fields) const
    {
        if (!m_Active || !TransferRanPastEnd(transfer))
            return false;
        std::tie(fields...) = m_Saved;
        return true;
    }

private:
    std::tuple<Fields...> m_Saved;
    bool m_Active;
};

template<class TransferFunction, class... Fields>
StoredValueKeeper<TransferFunction, Fields...> KeepStoredValues(TransferFunction& transfer, Fields&... fields)
{
    return StoredValueKeeper<TransferFunction, Fields...>(transfer, fields...);
}
