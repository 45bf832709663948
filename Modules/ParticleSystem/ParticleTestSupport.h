// Test support for the particle value types: reading a stored form through either reader in either
// byte order, and curves made from key lists.
#pragma once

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

inline bool Reported(const LogTestCapture& capture, const std::string& text)
{
    for (const std::string& line : capture.ListenedTexts())
        if (line.find(text) != std::string::npos)
            return true;
    return false;
}
} // namespace ParticleTest
