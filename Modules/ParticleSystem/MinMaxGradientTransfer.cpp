// The stored form of MinMaxGradient in every transfer kind: both gradients always present, the used
// ones made on demand, and the 8-bit colours of version 1.
#include "Modules/ParticleSystem/MinMaxGradient.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
const int kMinMaxGradientVersion = 2;

// A version-1 colour: one "rgba" word whose stored bytes are r, g, b, a. Missing, it is white.
struct StoredColorRGBA32
{
    uint32_t rgba = 0xFFFFFFFFu;

    static const char* GetTypeString() { return "ColorRGBA"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(rgba, "rgba");
    }
};

ColorRGBAf ReadVersion1Color(TypeTreeReadTransfer& transfer, const char* name)
{
    StoredColorRGBA32 stored;
    transfer.Transfer(stored, name);
    // The reader reversed the word of big-endian data; the bytes count in their stored order.
    const uint32_t bytes = transfer.ConvertEndianess() ? SwapBytes(stored.rgba) : stored.rgba;
    const float scale = 1.0f / 255.0f;
    return ColorRGBAf(float(bytes & 0xFFu) * scale, float((bytes >> 8) & 0xFFu) * scale, float((bytes >> 16) & 0xFFu) * scale,
        float(bytes >> 24) * scale);
}
} // namespace

template<class TransferFunction>
void MinMaxGradient::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kMinMaxGradientVersion);
    if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        // No references inside; after any transfer the used gradients exist.
        SetMode(MinMaxGradientMode(minMaxState));
        return;
    }
    else
    {
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        bool colorsRead = false;
        if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
        {
            if (transfer.IsStoredVersionAtMost(1))
            {
                minColor = ReadVersion1Color(transfer, "minColor");
                maxColor = ReadVersion1Color(transfer, "maxColor");
                colorsRead = true;
            }
        }
        if (!colorsRead)
        {
            transfer.Transfer(minColor, "minColor");
            transfer.Transfer(maxColor, "maxColor");
        }

        // A slot the mode does not use goes through a default gradient: written as one, read
        // into one and dropped.
        Gradient unusedMax;
        Gradient unusedMin;
        Gradient* max = UsesMaxGradient() ? GetOrCreateMaxGradient() : nullptr;
        Gradient* min = UsesMinGradient() ? GetOrCreateMinGradient() : nullptr;
        transfer.Transfer(max != nullptr ? *max : unusedMax, "maxGradient");
        transfer.Transfer(min != nullptr ? *min : unusedMin, "minGradient");
    }
}

template void MinMaxGradient::Transfer(TypeTreeBuildTransfer& transfer);
template void MinMaxGradient::Transfer(TypeTreeReadTransfer& transfer);
template void MinMaxGradient::Transfer(StreamReadTransfer& transfer);
template void MinMaxGradient::Transfer(StreamReadTransferSwapped& transfer);
template void MinMaxGradient::Transfer(StreamWriteTransfer& transfer);
template void MinMaxGradient::Transfer(StreamWriteTransferSwapped& transfer);
template void MinMaxGradient::Transfer(PPtrRemapTransfer& transfer);
