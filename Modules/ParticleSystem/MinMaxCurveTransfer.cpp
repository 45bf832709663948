// The stored form of MinMaxCurve in every transfer kind: both curves always present, records made
// only for the slots the mode uses, the version-1 constants stored as curves, and the rebuild of the
// polynomial forms after every read.
#include "Modules/ParticleSystem/MinMaxCurve.h"

#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

namespace
{
const int kMinMaxCurveVersion = 2;

// The keys of a curve in one block, the way the stream writer stores a "vector" of plain keys.
template<class Reader>
void ReadCurveFromStream(Reader& reader, AnimationCurve& curve)
{
    int32_t count = 0;
    reader.ReadArraySize(count, sizeof(Keyframe));
    AnimationCurve::KeyframeContainer& keys = curve.GetKeys();
    keys.resize_uninitialized(size_t(count));
    const size_t byteCount = size_t(count) * sizeof(Keyframe);
    if (keys.size() == size_t(count))
    {
        if (count != 0)
            reader.ReadBytes(keys.data(), byteCount);
        if constexpr (Reader::IsSwapping())
        {
            for (Keyframe& key : keys)
            {
                key.time = SwapBytes(key.time);
                key.value = SwapBytes(key.value);
                key.inSlope = SwapBytes(key.inSlope);
                key.outSlope = SwapBytes(key.outSlope);
            }
        }
    }
    else
    {
        // The keys could not be had: what the stream holds for them is passed over.
        keys.clear();
        reader.GetCachedReader().Skip(byteCount);
    }
    reader.Align();
    reader.TransferBasicData(curve.m_PreInfinity);
    reader.TransferBasicData(curve.m_PostInfinity);
    reader.TransferBasicData(curve.m_RotationOrder);
    curve.InvalidateCache();
}

float FirstKeyValue(const AnimationCurve& curve)
{
    return curve.GetKeyCount() > 0 ? curve.GetKey(0).value : 0.0f;
}
} // namespace

bool MinMaxCurve::TransferCurveField(TypeTreeReadTransfer& reader, AnimationCurve& curve, const char* name)
{
    ConversionFunction conversion = nullptr;
    const int found = reader.BeginField(name, SerializeTraits<AnimationCurve>::GetTypeString(), &conversion, false);
    if (found == TypeTreeReadTransfer::kFieldNotStored)
        return false;
    if (found > 0)
        SerializeTraits<AnimationCurve>::Transfer(curve, reader);
    else if (conversion != nullptr)
        conversion(&curve, reader);
    reader.EndField();
    curve.InvalidateCache();
    return true;
}

template<class TransferFunction>
void MinMaxCurve::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kMinMaxCurveVersion);
    if constexpr (__is_same(TransferFunction, PPtrRemapTransfer))
    {
        // No references inside; after any transfer the used records exist.
        if (UsesMaxCurve())
            GetOrCreateMaxCurve();
        if (UsesMinCurve())
            GetOrCreateMinCurve();
        return;
    }
    else
    {
        transfer.Transfer(minMaxState, "minMaxState");
        transfer.Align();
        transfer.Transfer(scalar, "scalar");
        transfer.Transfer(minScalar, "minScalar");

        if constexpr (!TransferFunction::IsReading())
        {
            // The writers and the type-tree builder: the used slots from their records (made when
            // missing), the others as a new curve: no keys, clamped, rotation order 4.
            AnimationCurve unused(label);
            CurveWithPolynomial* max = UsesMaxCurve() ? GetOrCreateMaxCurve() : nullptr;
            CurveWithPolynomial* min = UsesMinCurve() ? GetOrCreateMinCurve() : nullptr;
            transfer.Transfer(max != nullptr ? max->curve : unused, "maxCurve");
            transfer.Transfer(min != nullptr ? min->curve : unused, "minCurve");
        }
        else if constexpr (__is_same(TransferFunction, TypeTreeReadTransfer))
        {
            if (transfer.IsStoredVersionAtMost(1) && minMaxState == kMinMaxCurveRandomBetweenScalars)
            {
                // The two constants were stored as curves: their first keys times the multiplier.
                const float multiplier = scalar;
                AnimationCurve stored(label);
                if (TransferCurveField(transfer, stored, "minCurve"))
                    minScalar = FirstKeyValue(stored) * multiplier;
                stored.GetKeys().clear();
                if (TransferCurveField(transfer, stored, "maxCurve"))
                    scalar = FirstKeyValue(stored) * multiplier;
            }
            else
            {
                AnimationCurve unused(label);
                CurveWithPolynomial* max = UsesMaxCurve() ? GetOrCreateMaxCurve() : nullptr;
                TransferCurveField(transfer, max != nullptr ? max->curve : unused, "maxCurve");
                AnimationCurve unusedMin(label);
                CurveWithPolynomial* min = UsesMinCurve() ? GetOrCreateMinCurve() : nullptr;
                TransferCurveField(transfer, min != nullptr ? min->curve : unusedMin, "minCurve");
            }
            RefreshPolynomialForms();
        }
        else
        {
            AnimationCurve unused(label);
            CurveWithPolynomial* max = UsesMaxCurve() ? GetOrCreateMaxCurve() : nullptr;
            ReadCurveFromStream(transfer, max != nullptr ? max->curve : unused);
            unused.GetKeys().clear();
            CurveWithPolynomial* min = UsesMinCurve() ? GetOrCreateMinCurve() : nullptr;
            ReadCurveFromStream(transfer, min != nullptr ? min->curve : unused);
            RefreshPolynomialForms();
        }
    }
}

template void MinMaxCurve::Transfer(TypeTreeBuildTransfer& transfer);
template void MinMaxCurve::Transfer(TypeTreeReadTransfer& transfer);
template void MinMaxCurve::Transfer(StreamReadTransfer& transfer);
template void MinMaxCurve::Transfer(StreamReadTransferSwapped& transfer);
template void MinMaxCurve::Transfer(StreamWriteTransfer& transfer);
template void MinMaxCurve::Transfer(StreamWriteTransferSwapped& transfer);
template void MinMaxCurve::Transfer(PPtrRemapTransfer& transfer);
