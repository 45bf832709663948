// How every transfer kind visits a field: the per-type rules for numbers, strings, arrays, maps,
// sets, object references, streaming infos and typeless data, and their stored type names. The
// transfer options and meta flags that all kinds share are in TransferBase.h.
//
// A serialized class or value type visits its fields in a fixed order, base class first:
//
//     struct SpawnPoint
//     {
//         static const char* GetTypeString() { return "SpawnPoint"; }
//
//         template<class TransferFunction>
//         void Transfer(TransferFunction& transfer)
//         {
//             transfer.SetVersion(2);                          // layout changed once
//             transfer.Transfer(m_Position, "m_Position");      // Vector3f has GetTypeString()
//             transfer.Transfer(m_Enabled, "m_Enabled", kHideInEditorMask);
//             transfer.Transfer(m_Locked, "m_Locked");
//             transfer.Align();                                 // after the run of bools
//             transfer.Transfer(m_Name, "m_Name");              // "string", aligns itself
//             transfer.Transfer(m_Weights, "m_Weights");        // "vector", aligned after
//             transfer.TransferUnaligned(m_Bytes, "m_Bytes");   // "vector", no alignment after
//             transfer.Transfer(m_Prefab, "m_Prefab");          // PPtr<GameObject>
//         }
//
//         Vector3f m_Position; bool m_Enabled; bool m_Locked; EngineString m_Name;
//         dynamic_array<float> m_Weights; dynamic_array<uint8_t> m_Bytes; PPtr<GameObject> m_Prefab;
//     };
//
// An Object-derived class writes the same template and implements its virtual transfers with
// DECLARE_OBJECT_SERIALIZE() in the class (BaseObject.h) and IMPLEMENT_OBJECT_SERIALIZE(Class)
// in its .cpp (ObjectSerialize.h); its Transfer starts with `Super::Transfer(transfer);`.
//
// Types you cannot edit get a SerializeTraits<T> specialisation with GetTypeString(),
// Transfer(data, transfer) and kMinimumStreamSize. A map container opts in with
// `template<> struct SerializeTraits<MyMap> : SerializeMapTraits<MyMap, Key, Value> {};` (a
// HashMap is handled already), a set with SerializeSetTraits<MySet, Element>.
//
// Every kind offers: Transfer(data, name, metaFlags = 0), TransferUnaligned(...) for containers,
// Align(), SetVersion(int), GetFlags(), GetUserData(), IsReading()/IsWriting() (constexpr),
// PushMetaFlags(flags)/PopMetaFlags()/AddMetaFlag(flags) (acted on by PPtrRemapTransfer; a
// field's own meta flags count the same way there; the type-tree builder also takes AddMetaFlag,
// adding the flags to the open node without handing them to the children declared before), and
// the primitives the traits below call: TransferBasicData, TransferString, TransferSTLStyleArray,
// TransferSTLStyleMap, TransferSTLStyleSet, TransferPPtr, TransferTypelessData(&byteCount, name, metaFlags) / TransferTypelessDataBytes(byteCount, data).
#pragma once

#include "Runtime/Serialization/TransferBase.h"

#include <cstddef>
#include <cstdint>

class EngineString;
template<typename T, size_t Alignment>
class dynamic_array;
template<typename Key, typename Value, typename Hash, typename Equal>
class HashMap;

// The generic rule: a class or struct with its own Transfer and GetTypeString.
template<class T>
struct SerializeTraits
{
    static const char* GetTypeString() { return T::GetTypeString(); }
    static constexpr bool kIsBasicType = false;
    // The fewest bytes one value can take in a stream; bounds element counts read from data.
    // A class whose every field may be absent (zero bytes) must say 0 in its own traits.
    static constexpr size_t kMinimumStreamSize = 1;
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

template<class T>
struct SerializeTraitsForBasicType
{
    static constexpr bool kIsBasicType = true;
    static constexpr size_t kMinimumStreamSize = sizeof(T);
    template<class TransferFunction>
    static void Transfer(T& data, TransferFunction& transfer)
    {
        transfer.TransferBasicData(data);
    }
};

#define KAVRI_SERIALIZE_BASIC_TYPE(Type, Name)                              \
    template<>                                                               \
    struct SerializeTraits<Type> : SerializeTraitsForBasicType<Type>         \
    {                                                                        \
        static const char* GetTypeString() { return Name; }                 \
    };

KAVRI_SERIALIZE_BASIC_TYPE(bool, "bool")
KAVRI_SERIALIZE_BASIC_TYPE(char, "char")
KAVRI_SERIALIZE_BASIC_TYPE(int8_t, "SInt8")
KAVRI_SERIALIZE_BASIC_TYPE(uint8_t, "UInt8")
KAVRI_SERIALIZE_BASIC_TYPE(int16_t, "SInt16")
KAVRI_SERIALIZE_BASIC_TYPE(uint16_t, "UInt16")
KAVRI_SERIALIZE_BASIC_TYPE(int32_t, "int")
KAVRI_SERIALIZE_BASIC_TYPE(uint32_t, "unsigned int")
KAVRI_SERIALIZE_BASIC_TYPE(int64_t, "SInt64")
KAVRI_SERIALIZE_BASIC_TYPE(uint64_t, "UInt64")
KAVRI_SERIALIZE_BASIC_TYPE(float, "float")
KAVRI_SERIALIZE_BASIC_TYPE(double, "double")
#undef KAVRI_SERIALIZE_BASIC_TYPE

// "string": length, characters, then alignment (the kind's TransferString aligns).
template<>
struct SerializeTraits<EngineString>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(EngineString& data, TransferFunction& transfer)
    {
        transfer.TransferString(data);
    }
};

// "vector": count, elements, then alignment; TransferUnaligned leaves the alignment out.
template<typename T, size_t Alignment>
struct SerializeTraits<dynamic_array<T, Alignment>>
{
    typedef dynamic_array<T, Alignment> Container;
    typedef T ElementType;
    static const char* GetTypeString() { return "vector"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
        transfer.Align();
    }
    template<class TransferFunction>
    static void TransferUnaligned(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleArray(data);
    }
};

// "map" of "pair" {"first", "second"}; never aligned after. The container offers size(),
// clear(), iteration over elements with `key` and `value` (HashMap slots) and operator[].
template<class Container, class Key, class Value>
struct SerializeMapTraits
{
    typedef Key KeyType;
    typedef Value ValueType;
    static const char* GetTypeString() { return "map"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
    template<class TransferFunction>
    static void TransferUnaligned(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleMap(data);
    }
};

template<typename Key, typename Value, typename Hash, typename Equal>
struct SerializeTraits<HashMap<Key, Value, Hash, Equal>> : SerializeMapTraits<HashMap<Key, Value, Hash, Equal>, Key, Value>
{
};

// "set" of "data" elements; never aligned after. The container offers size(), clear(),
// iteration over elements and insert(const Element&).
template<class Container, class Element>
struct SerializeSetTraits
{
    typedef Element ElementType;
    static const char* GetTypeString() { return "set"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleSet(data);
    }
    template<class TransferFunction>
    static void TransferUnaligned(Container& data, TransferFunction& transfer)
    {
        transfer.TransferSTLStyleSet(data);
    }
};

// The first and second members of a map element, as a pair node of the type tree.
template<class Key, class Value>
struct SerializePair
{
    Key& first;
    Value& second;
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(first, "first");
        transfer.Transfer(second, "second");
    }
};

// Beside the pair itself, so that every kind that visits a map element sees the same traits.
template<class Key, class Value>
struct SerializeTraits<SerializePair<Key, Value>>
{
    static const char* GetTypeString() { return "pair"; }
    static constexpr bool kIsBasicType = false;
    static constexpr size_t kMinimumStreamSize = 0;
    template<class TransferFunction>
    static void Transfer(SerializePair<Key, Value>& data, TransferFunction& transfer)
    {
        data.Transfer(transfer);
    }
};

// StreamingInfo (StreamingInfo.h) is a value type with its own Transfer: "offset", "size" and
// "path". TypelessData (TypelessData.h) is a field kind of its own: every kind has an overload
// Transfer(TypelessData&, name, metaFlags), since its alignment follows the closed node.
