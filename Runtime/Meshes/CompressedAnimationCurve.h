// The compressed form of a rotation curve that animation clips store: key times in hundredths of
// a second, delta-coded; each rotation in 32 bits (three components, the largest left out); the
// slopes quantised to 6 bits over their common range.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Meshes/CompressedMesh.h"

#include <cstdint>

// numItems rotations of 32 bits each.
struct PackedBitVectorQuat
{
    uint32_t numItems = 0;
    dynamic_array<uint8_t> data{kMemDynamicArray};

    static const char* GetTypeString() { return "PackedBitVector"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(numItems, "m_NumItems");
        transfer.Transfer(data, "m_Data");
        transfer.Align();
    }
};

namespace PackedBitVector
{
// Not normalised or sign-flipped first: a rotation that is not of unit length comes back changed.
void EncodeQuaternions(PackedBitVectorQuat& vector, const Quaternionf* quaternions, uint32_t count);
// Decodes min(numItems, whole 32-bit groups in data, maxCount) rotations; returns how many.
uint32_t DecodeQuaternions(const PackedBitVectorQuat& vector, Quaternionf* destination, uint32_t maxCount);
}

class CompressedAnimationCurve
{
public:
    typedef KeyframeTpl<Quaternionf> QuaternionKey;
    typedef dynamic_array<QuaternionKey> QuaternionKeys;

    static const char* GetTypeString() { return "CompressedAnimationCurve"; }

    PackedBitVectorInt times;
    PackedBitVectorQuat values;
    PackedBitVectorFloat slopes;
    int32_t preInfinity = 0;
    int32_t postInfinity = 0;
    EngineString path;

    // The animation clip's rotation curve is its keys with the path of the transform they move.
    static void EncodeRotationCurve(CompressedAnimationCurve& record, const AnimationCurveQuaternionf& curve, const EngineString& curvePath);
    // Keys beyond what the record's arrays hold are not made up: the key count is clamped to the
    // times and values present, missing slopes are zero, with a warning.
    static void DecodeRotationCurve(const CompressedAnimationCurve& record, AnimationCurveQuaternionf& curve, EngineString& curvePath);
    static void EncodeKeyTimes(PackedBitVectorInt& vector, const AnimationCurveQuaternionf& curve);
    // Resizes keys to the items the vector holds (at most maxKeys) and sets their times; returns
    // false when the data bytes hold fewer items than numItems.
    static bool DecodeKeyTimes(const PackedBitVectorInt& vector, QuaternionKeys& keys, uint32_t maxKeys = 0xFFFFFFFFu);

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(path, "m_Path");
        transfer.Transfer(times, "m_Times");
        transfer.Transfer(values, "m_Values");
        transfer.Transfer(slopes, "m_Slopes");
        transfer.Transfer(preInfinity, "m_PreInfinity");
        transfer.Transfer(postInfinity, "m_PostInfinity");
    }
};
