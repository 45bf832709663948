// Stored forms of animation curves and gradients, shared by every area that stores them.
// "AnimationCurve" (version 2): "m_Curve", a "vector" of "Keyframe" (version 2: "time", "value",
// "inSlope", "outSlope", 16 bytes a key), aligned, then "m_PreInfinity", "m_PostInfinity" and
// "m_RotationOrder". "Gradient": "key0".."key7" ("ColorRGBA"), "ctime0".."ctime7" and
// "atime0".."atime7" ("UInt16"), "m_Mode", "m_NumColorKeys", "m_NumAlphaKeys", aligned: 168
// stream bytes. A read curve drops its evaluation caches; a read gradient holds at most eight and
// at least two keys of each kind.
#pragma once

#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Math/Gradient.h"
#include "Runtime/Serialization/MathSerializeTraits.h"

template<>
struct SerializeTraits<Keyframe>
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(Keyframe& key, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value");
        transfer.Transfer(key.inSlope, "inSlope");
        transfer.Transfer(key.outSlope, "outSlope");
    }
};

template<>
struct SerializeTraits<AnimationCurve>
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    // The key count and the three modes.
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(AnimationCurve& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(curve.m_Curve, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
        if constexpr (TransferFunction::IsReading())
            curve.InvalidateCache();
    }
};

// Older records stored a colour as one "ColorRGBA" (read as version 2) holding an "rgba"
// "unsigned int" whose four bytes, in stored order, are red, green, blue and alpha: big-endian data
// keeps that order too, so the bytes are taken as they lie. False, bytes untouched, when the field
// is not stored in that form.
template<class TypeTreeReader>
bool TransferPackedColorRGBA32(TypeTreeReader& transfer, const char* name, uint8_t bytes[4])
{
    if (transfer.BeginField(name, "ColorRGBA", nullptr, false) == TypeTreeReader::kFieldNotStored)
        return false;
    transfer.SetVersion(2);
    const int found = transfer.BeginField("rgba", "unsigned int", nullptr, false);
    if (found > 0)
        transfer.ReadCurrentFieldBytes(bytes, 4);
    if (found != TypeTreeReader::kFieldNotStored)
        transfer.EndField();
    transfer.EndField();
    return found > 0;
}

template<>
struct SerializeTraits<Gradient>
{

    static const char* GetTypeString() { return "Gradient"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 168;
    template<class TransferFunction>
    static void Transfer(Gradient& gradient, TransferFunction& transfer)
    {
        static const char* const kKeyNames[Gradient::kMaxKeys] = {"key0", "key1", "key2", "key3", "key4", "key5", "key6", "key7"};
        static const char* const kColorTimeNames[Gradient::kMaxKeys] = {"ctime0", "ctime1", "ctime2", "ctime3", "ctime4", "ctime5", "ctime6", "ctime7"};
        static const char* const kAlphaTimeNames[Gradient::kMaxKeys] = {"atime0", "atime1", "atime2", "atime3", "atime4", "atime5", "atime6", "atime7"};
        transfer.SetVersion(2);
        bool packedKeys = false;
        if constexpr (requires { transfer.IsStoredVersionAtMost(1); transfer.ReadCurrentFieldBytes(nullptr, 0); })
            packedKeys = transfer.IsStoredVersionAtMost(1);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
        {
            if constexpr (requires { transfer.ReadCurrentFieldBytes(nullptr, 0); })
            {
                uint8_t bytes[4];
                if (packedKeys && TransferPackedColorRGBA32(transfer, kKeyNames[i], bytes))
                {
                    gradient.m_Keys[i] = ColorRGBAf(bytes[0] / 255.0f, bytes[1] / 255.0f, bytes[2] / 255.0f, bytes[3] / 255.0f);
                    continue;
                }
            }
            transfer.Transfer(gradient.m_Keys[i], kKeyNames[i]);
        }
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(gradient.m_ColorTimes[i], kColorTimeNames[i]);
        for (int i = 0; i < Gradient::kMaxKeys; ++i)
            transfer.Transfer(gradient.m_AlphaTimes[i], kAlphaTimeNames[i]);
        transfer.Transfer(gradient.m_Mode, "m_Mode");
        transfer.Transfer(gradient.m_NumColorKeys, "m_NumColorKeys");
        transfer.Transfer(gradient.m_NumAlphaKeys, "m_NumAlphaKeys");
        transfer.Align();
        if constexpr (TransferFunction::IsReading())
        {
            // Stored counts past the eight slots would index past them.
            if (gradient.m_NumColorKeys > Gradient::kMaxKeys)
                gradient.m_NumColorKeys = Gradient::kMaxKeys;
            if (gradient.m_NumAlphaKeys > Gradient::kMaxKeys)
                gradient.m_NumAlphaKeys = Gradient::kMaxKeys;
            gradient.ValidateColorKeys();
            gradient.ValidateAlphaKeys();
        }
    }
};
