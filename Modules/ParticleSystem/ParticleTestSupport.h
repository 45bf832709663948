// Test support for the particle value types: reading a stored form through either reader in either
// byte order, and curves made from key lists.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemMainState.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Testing/TransferBytes.h"
#include "Tools/DataWriter/ParticleStoredForms.h"

#include <string>
#include <vector>

namespace ParticleTest
{
// The reader a fixture goes through.
enum class Reader
{
    kStream,
    kTypeTree,
};

inline const char* ReaderName(Reader reader)
{
    return reader == Reader::kStream ? "stream" : "type tree";
}

// Reads the form's bytes into value through the reader, in the byte order they were written in.
template<class T>
void ReadForm(T& value, const ParticleStoredForm& form, Reader reader, bool bigEndian)
{
    if (reader == Reader::kTypeTree)
        ReadThroughTypeTree(value, form.tree, "Base", form.bytes, bigEndian ? kSwapEndianOption : 0u);
    else if (bigEndian)
        ReadThroughTransfer<StreamReadTransferSwapped>(value, form.bytes);
    else
        ReadThroughTransfer(value, form.bytes);
}

inline void SetKeys(AnimationCurve& curve, const std::vector<Keyframe>& keys)
{
    curve.Assign(keys.data(), keys.data() + keys.size());
    curve.InvalidateCache();
}

// The keys on the curves the curve's mode uses: the max curve, and for RandomBetweenCurves the
// min curve with every value moved by minShift; the polynomial forms rebuilt.
inline void SetCurveKeysForMode(MinMaxCurve& curve, std::vector<Keyframe> keys, float minShift)
{
    if (curve.UsesMaxCurve())
        SetKeys(curve.GetOrCreateMaxCurve()->curve, keys);
    if (curve.UsesMinCurve())
    {
        for (Keyframe& key : keys)
            key.value += minShift;
        SetKeys(curve.GetOrCreateMinCurve()->curve, keys);
    }
    curve.RefreshPolynomialForms();
}

// The main settings under the component's root, as the component stores them.
struct MainStateHolder
{
    MainStateHolder() : state(kMemParticles) {}
    ParticleSystemMainState state;

    static const char* GetTypeString() { return "ParticleSystem"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.SetVersion(5);
        state.Transfer(transfer);
    }
};

// Reads data (the bytes after a fuzz seed's first byte) into value as the seed's flags say: through
// the tree blob at its start or straight from the stream, in the flags' byte order. False when the
// tree does not read.
template<class T>
bool ReadSeedData(T& value, uint8_t flags, const uint8_t* data, const uint8_t* end)
{
    const bool bigEndian = (flags & kParticleSeedBigEndian) != 0;
    TypeTree tree(kMemTypeTree);
    const bool typeTree = (flags & kParticleSeedTypeTree) != 0;
    if (typeTree && !tree.ReadBlob(data, end, bigEndian))
        return false;
    // An empty object leaves the reader's block null, and its inline fast path would do
    // arithmetic on that null pointer.
    if (data == end)
        return true;
    const std::vector<uint8_t> bytes(data, end);
    if (typeTree)
        ReadThroughTypeTree(value, tree, "Base", bytes, bigEndian ? kSwapEndianOption : 0u);
    else if (bigEndian)
        ReadThroughTransfer<StreamReadTransferSwapped>(value, bytes);
    else
        ReadThroughTransfer(value, bytes);
    return true;
}

inline bool Reported(const LogTestCapture& capture, const std::string& text)
{
    for (const std::string& line : capture.ListenedTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace ParticleTest
