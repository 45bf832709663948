// Primitive and string fields of scripts in every transfer kind, and the per-kind tables of
// command functions. Values move as raw bits of their width: a float never passes through a
// float register, so signalling NaN payloads survive.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cstring>

using namespace ScriptFieldTypeNames;

namespace
{

template<class T>
T LoadField(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}
template<class T>
void StoreField(uint8_t* address, T value)
{
    std::memcpy(address, &value, sizeof(T));
}

void NoTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

// --- Scalars: Storage is the unsigned integer of the field's width ---
template<class Storage, const char* kTypeName>
void BuildScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    transfer.AddNode(command->fieldName, kTypeName, GetCommandFieldAddress(command, context), command->metaFlags);
    Storage size{};
    transfer.TransferBasicData(size);
    transfer.EndNode();
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

// The plain and the swapped stream reader.
template<class Reader, class Storage>
void StreamReadScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    Storage value = 0;
    transfer.TransferBasicData(value);
    StoreField(GetCommandFieldAddress(command, context), value);
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

template<class Storage>
void StreamWriteScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    Storage value = LoadField<Storage>(GetCommandFieldAddress(command, context));
    transfer.TransferBasicData(value);
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

template<class Storage, const char* kTypeName>
void TypeTreeReadScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    Storage value = 0;
    if (transfer.ReadPrimitiveField(value, command->fieldName, kTypeName))
        StoreField(GetCommandFieldAddress(command, context), value);
}

// --- Strings ---
void BuildString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    EngineString empty(kMemString);
    transfer.Transfer(empty, command->fieldName, command->metaFlags);
}

template<class Reader>
void StreamReadString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    // The length is checked against the bytes left before the text is sized.
    EngineString text(kMemString);
    transfer.ReadString(text);
    transfer.Align();
    StoreManagedReference(GetCommandFieldAddress(command, context), NewManagedStringFromBuffer(text.c_str(), text.size()));
}

void StreamWriteString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    EngineString text = ManagedStringToString(LoadField<ScriptingStringPtr>(GetCommandFieldAddress(command, context)));
    transfer.TransferString(text);
}

void TypeTreeReadString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    EngineString text(kMemString);
    ConversionFunction conversion = nullptr;
    const int found = transfer.BeginField(command->fieldName, "string", &conversion, false);
    if (found == TypeTreeReadTransfer::kFieldNotStored)
        return;
    bool read = true;
    if (found > 0)
        transfer.ReadString(text);
    else if (conversion != nullptr)
        conversion(&text, transfer);
    else
        read = false;
    transfer.EndField();
    if (read && transfer.DidReadLastField())
        StoreManagedReference(GetCommandFieldAddress(command, context), NewManagedStringFromBuffer(text.c_str(), text.size()));
}

// --- Engine value types: the field's memory has the native value's layout, so the native
// value's own stored form is used on a copy ---
template<class Native, uint32_t kExtraFlag>
void BuildValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    uint8_t* address = GetCommandFieldAddress(command, context);
    Native value = LoadField<Native>(address);
    transfer.AddNode(command->fieldName, SerializeTraits<Native>::GetTypeString(), address, command->metaFlags | kExtraFlag);
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndNode();
}

template<class Reader, class Native>
void StreamReadValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value;
    std::memset(&value, 0, sizeof(value));
    // A Color32's four bytes are independent: no byte order to undo.
    if constexpr (__is_same(Native, ColorRGBA32) && Reader::IsSwapping())
        GetCommandTransfer<Reader>(context).ReadBytes(&value, sizeof(value));
    else
        SerializeTraits<Native>::Transfer(value, GetCommandTransfer<Reader>(context));
    StoreField(GetCommandFieldAddress(command, context), value);
}

template<class Native>
void StreamWriteValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Native value = LoadField<Native>(GetCommandFieldAddress(command, context));
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<StreamWriteTransfer>(context));
}

// Accepts the stored field by name whatever its type name; children it lacks keep their values.
template<class Native>
void TypeTreeReadValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ConversionFunction conversion = nullptr;
    if (transfer.BeginField(command->fieldName, SerializeTraits<Native>::GetTypeString(), &conversion, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    uint8_t* address = GetCommandFieldAddress(command, context);
    Native value = LoadField<Native>(address);
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndField();
    StoreField(address, value);
}

template<class Native, uint32_t kExtraFlag>
SerializationCommandFunction ValueOf(uint8_t kind)
{
    switch (kind)
    {
    case kTransferKindStreamRead: return StreamReadValue<StreamReadTransfer, Native>;
    case kTransferKindStreamReadSwapped: return StreamReadValue<StreamReadTransferSwapped, Native>;
    case kTransferKindStreamWrite: return StreamWriteValue<Native>;
    case kTransferKindTypeTreeRead: return TypeTreeReadValue<Native>;
    case kTransferKindTypeTreeBuild: return BuildValue<Native, kExtraFlag>;
    default: return NoTransfer;
    }
}

// One kind's functions for every scalar row of one storage width and type name.
template<class Storage, const char* kTypeName>
struct ScalarFunctions
{
    static constexpr SerializationCommandFunction kBuild = BuildScalar<Storage, kTypeName>;
    static constexpr SerializationCommandFunction kRead = StreamReadScalar<StreamReadTransfer, Storage>;
    static constexpr SerializationCommandFunction kReadSwapped = StreamReadScalar<StreamReadTransferSwapped, Storage>;
    static constexpr SerializationCommandFunction kWrite = StreamWriteScalar<Storage>;
    static constexpr SerializationCommandFunction kTypeTreeRead = TypeTreeReadScalar<Storage, kTypeName>;
};

template<class Functions>
SerializationCommandFunction ScalarOf(uint8_t kind)
{
    switch (kind)
    {
    case kTransferKindStreamRead: return Functions::kRead;
    case kTransferKindStreamReadSwapped: return Functions::kReadSwapped;
    case kTransferKindStreamWrite: return Functions::kWrite;
    case kTransferKindTypeTreeRead: return Functions::kTypeTreeRead;
    case kTransferKindTypeTreeBuild: return Functions::kBuild;
    default: return NoTransfer;
    }
}

SerializationCommandFunction StringOf(uint8_t kind)
{
    switch (kind)
    {
    case kTransferKindStreamRead: return StreamReadString<StreamReadTransfer>;
    case kTransferKindStreamReadSwapped: return StreamReadString<StreamReadTransferSwapped>;
    case kTransferKindStreamWrite: return StreamWriteString;
    case kTransferKindTypeTreeRead: return TypeTreeReadString;
    case kTransferKindTypeTreeBuild: return BuildString;
    default: return NoTransfer;
    }
}

ScriptFieldKindFunctions MakeKindFunctions(uint8_t kind)
{
    ScriptFieldKindFunctions functions = {};
    SerializationCommandFunction* single = functions.single;
    // Boolean shares the byte functions and Char the UInt16 ones; their rows differ in flags.
    single[kScriptFieldRowInt32] = ScalarOf<ScalarFunctions<uint32_t, kInt>>(kind);
    single[kScriptFieldRowBoolean] = ScalarOf<ScalarFunctions<uint8_t, kUInt8>>(kind);
    single[kScriptFieldRowSingle] = ScalarOf<ScalarFunctions<uint32_t, kFloat>>(kind);
    single[kScriptFieldRowString] = StringOf(kind);
    single[kScriptFieldRowByte] = ScalarOf<ScalarFunctions<uint8_t, kUInt8>>(kind);
    single[kScriptFieldRowInt16] = ScalarOf<ScalarFunctions<uint16_t, kSInt16>>(kind);
    single[kScriptFieldRowInt64] = ScalarOf<ScalarFunctions<uint64_t, kSInt64>>(kind);
    single[kScriptFieldRowChar] = ScalarOf<ScalarFunctions<uint16_t, kUInt16>>(kind);
    single[kScriptFieldRowSByte] = ScalarOf<ScalarFunctions<uint8_t, kSInt8>>(kind);
    single[kScriptFieldRowUInt16] = ScalarOf<ScalarFunctions<uint16_t, kUInt16>>(kind);
    single[kScriptFieldRowUInt32] = ScalarOf<ScalarFunctions<uint32_t, kUnsignedInt>>(kind);
    single[kScriptFieldRowUInt64] = ScalarOf<ScalarFunctions<uint64_t, kUInt64>>(kind);
    single[kScriptFieldRowDouble] = ScalarOf<ScalarFunctions<uint64_t, kDouble>>(kind);
    single[kScriptFieldRowVector2] = ValueOf<Vector2f, kCompactValueFlag>(kind);
    single[kScriptFieldRowVector3] = ValueOf<Vector3f, kCompactValueFlag>(kind);
    single[kScriptFieldRowVector4] = ValueOf<Vector4f, kCompactValueFlag>(kind);
    single[kScriptFieldRowQuaternion] = ValueOf<Quaternionf, kCompactValueFlag>(kind);
    single[kScriptFieldRowColor] = ValueOf<ColorRGBAf, kCompactValueFlag>(kind);
    single[kScriptFieldRowColor32] = ValueOf<ColorRGBA32, 0>(kind);
    single[kScriptFieldRowRect] = ValueOf<Rectf, 0>(kind);
    single[kScriptFieldRowBounds] = ValueOf<AABB, 0>(kind);
    single[kScriptFieldRowMatrix4x4] = ValueOf<Matrix4x4f, 0>(kind);
    AddComposedFieldFunctions(kind, functions);
    return functions;
}
} // namespace

const ScriptFieldKindFunctions& GetScriptFieldKindFunctions(uint8_t kind)
{
    static const ScriptFieldKindFunctions tables[] = {
        ScriptFieldKindFunctions{}, MakeKindFunctions(1), MakeKindFunctions(2), MakeKindFunctions(3),
        ScriptFieldKindFunctions{}, MakeKindFunctions(5), MakeKindFunctions(6), MakeKindFunctions(7)};
    return kind < sizeof(tables) / sizeof(tables[0]) ? tables[kind] : tables[0];
}
