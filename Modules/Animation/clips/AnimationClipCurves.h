// The five kinds of curve record an animation clip keeps and stores: rotation ("QuaternionCurve"),
// Euler, position and scale ("Vector3Curve"), float property ("FloatCurve") and object-reference
// ("PPtrCurve") curves, with the stored forms of their vector and quaternion keys. A record a list
// gains while it is read starts with empty strings and keys, no class, no script, pre- and
// post-infinity 2 and rotation order 4 (the curve's own defaults).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Objects/TypeRecord.h"
#include "Runtime/Objects/TypeRegistry.h"
#include "Runtime/Serialization/CurveSerializeTraits.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"

// Vector and quaternion keys: "time", then "value", "inSlope" and "outSlope" as compact values.
template<typename T>
struct ClipVectorKeyTraits
{
    static const char* GetTypeString() { return "Keyframe"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = sizeof(KeyframeTpl<T>);
    template<class TransferFunction>
    static void Transfer(KeyframeTpl<T>& key, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(key.time, "time");
        transfer.Transfer(key.value, "value", kCompactValueFlag);
        transfer.Transfer(key.inSlope, "inSlope", kCompactValueFlag);
        transfer.Transfer(key.outSlope, "outSlope", kCompactValueFlag);
    }
};
static_assert(sizeof(KeyframeTpl<Vector3f>) == 40, "a vector key is 10 floats, as stored");
static_assert(sizeof(KeyframeTpl<Quaternionf>) == 52, "a rotation key is 13 floats, as stored");

template<>
struct SerializeTraits<KeyframeTpl<Vector3f>> : ClipVectorKeyTraits<Vector3f> {};
template<>
struct SerializeTraits<KeyframeTpl<Quaternionf>> : ClipVectorKeyTraits<Quaternionf> {};

template<typename T>
struct ClipVectorCurveTraits
{
    static const char* GetTypeString() { return "AnimationCurve"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 16;
    template<class TransferFunction>
    static void Transfer(AnimationCurveTpl<T>& curve, TransferFunction& transfer)
    {
        transfer.SetVersion(2);
        transfer.Transfer(curve.m_Curve, "m_Curve");
        transfer.Transfer(curve.m_PreInfinity, "m_PreInfinity");
        transfer.Transfer(curve.m_PostInfinity, "m_PostInfinity");
        transfer.Transfer(curve.m_RotationOrder, "m_RotationOrder");
        // No cache built for the old keys may survive the new ones.
        if constexpr (TransferFunction::IsReading())
            curve.InvalidateCache();
    }
};

template<>
struct SerializeTraits<AnimationCurveVector3f> : ClipVectorCurveTraits<Vector3f> {};
template<>
struct SerializeTraits<AnimationCurveQuaternionf> : ClipVectorCurveTraits<Quaternionf> {};

namespace ClipCurveDetail
{
    // "classID" ("Type*"): the persistent type id, -1 for none. An id no registered class has
    // reads as the registry's placeholder for it, not as no class.
    template<class TransferFunction>
    void TransferClassID(const TypeRecord*& type, TransferFunction& transfer)
    {
        StoredTypeID stored{type != nullptr ? type->persistentTypeID : -1};
        transfer.Transfer(stored, "classID");
        if constexpr (TransferFunction::IsReading())
        {
            if (stored.persistentTypeID == -1)
                type = nullptr;
            else
            {
                const TypeRecord* found = FindTypeByPersistentID(stored.persistentTypeID);
                type = found != nullptr ? found : GetOrCreateTypeForPersistentID(stored.persistentTypeID);
            }
        }
    }
}

// The transform curves: a keyed curve and the path of the transform it moves.
template<typename CurveType>
struct TransformCurveRecord
{
    EngineString path{kMemAnimation};
    CurveType curve{kMemAnimation};

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        transfer.Transfer(path, "path");
    }
};

struct QuaternionCurve : TransformCurveRecord<AnimationCurveQuaternionf>
{
    static const char* GetTypeString() { return "QuaternionCurve"; }
};

struct Vector3Curve : TransformCurveRecord<AnimationCurveVector3f>
{
    static const char* GetTypeString() { return "Vector3Curve"; }
};

namespace ClipCurveDetail
{
    // What a float and an object-reference curve store after their keys.
    template<class Record, class TransferFunction>
    void TransferPropertyFields(Record& record, TransferFunction& transfer)
    {
        transfer.Transfer(record.attribute, "attribute");
        transfer.Transfer(record.path, "path");
        TransferClassID(record.classID, transfer);
        transfer.Transfer(record.script, "script");
    }
}

struct FloatCurve
{
    EngineString path{kMemAnimation};
    EngineString attribute{kMemAnimation};
    const TypeRecord* classID = nullptr;
    PPtr<MonoScript> script;
    AnimationCurve curve{kMemAnimation};

    static const char* GetTypeString() { return "FloatCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        ClipCurveDetail::TransferPropertyFields(*this, transfer);
    }
};

struct PPtrKeyframe
{
    float time = 0.0f;
    PPtr<Object> value;

    static const char* GetTypeString() { return "PPtrKeyframe"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(time, "time");
        transfer.Transfer(value, "value");
    }
};

struct PPtrCurve
{
    EngineString path{kMemAnimation};
    EngineString attribute{kMemAnimation};
    const TypeRecord* classID = nullptr;
    PPtr<MonoScript> script;
    dynamic_array<PPtrKeyframe> curve{kMemDynamicArray};

    static const char* GetTypeString() { return "PPtrCurve"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(curve, "curve");
        ClipCurveDetail::TransferPropertyFields(*this, transfer);
    }
};
