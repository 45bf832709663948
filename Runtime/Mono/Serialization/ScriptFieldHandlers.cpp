// Primitive and string fields of scripts in every transfer kind, and the per-kind tables of
// command functions. Values move as raw bits of their width: a float never passes through a
// float register, so signalling NaN payloads survive.
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedCall.h"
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
// A PropertyName field holds the name's id: stored as a "string" node of one "id", aligned.
struct StoredPropertyName
{
    int32_t id;
};
} // namespace

template<>
struct SerializeTraits<StoredPropertyName>
{
    static const char* GetTypeString() { return "string"; }
    static constexpr bool kIsBasicType = false;
    // StreamReadValueArray passes this to ReadArraySize as the least room one element can take, so
    // it must not exceed what Transfer reads: one int32 id, 4 bytes.
    static constexpr size_t kMinimumStreamSize = 4;
    template<class TransferFunction>
    static void Transfer(StoredPropertyName& data, TransferFunction& transfer)
    {
        // The bare id is what moves, not the name's text, and the padding follows each id. That is
        // why a property name is left out of the arrays copied as one block.
        transfer.Transfer(data.id, "id");
        transfer.Align();
    }
};

namespace
{

// Fills the table slots of kinds that have nothing to do for a row, so that such a slot holds a
// callable function instead of null.
void NoTransfer(const SerializationCommandData*, SerializationCommandContext*) {}

// --- Scalars: Storage is the unsigned integer of the field's width ---
template<class Storage, const char* kTypeName>
void BuildScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    // The node gets the live field's address, but the field's value is never read: the zero local
    // below only tells TransferBasicData the width.
    transfer.AddNode(command->fieldName, kTypeName, GetCommandFieldAddress(command, context), command->metaFlags);
    Storage size{};
    transfer.TransferBasicData(size);
    transfer.EndNode();
    // The width test is the same one the stream reader and writer use. All three must agree, or
    // the described layout would drift from the bytes after the first bool, byte, char or 16-bit
    // field.
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

// The plain and the swapped stream reader.
template<class Reader, class Storage>
void StreamReadScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Nothing in the stream names the field, so the value is whatever lies at the current
    // position. Commands must therefore run in the order in which StreamWriteScalar and its
    // siblings wrote.
    Reader& transfer = GetCommandTransfer<Reader>(context);
    Storage value = 0;
    transfer.TransferBasicData(value);
    StoreField(GetCommandFieldAddress(command, context), value);
    // Fields of 1 or 2 bytes are followed by padding that has to be consumed here; otherwise the
    // next field would start inside it.
    if constexpr (sizeof(Storage) < 4)
        transfer.Align();
}

template<class Storage>
void StreamWriteScalar(const SerializationCommandData* command, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    // The load is by width alone, so a float of 1.0 is picked up as the integer 0x3F800000 and
    // written as those four bytes.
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
    // The field is looked up by name and type name, unlike in the stream readers. When the read
    // reports failure nothing is stored, and the script keeps the value the field already had.
    if (transfer.ReadPrimitiveField(value, command->fieldName, kTypeName))
        StoreField(GetCommandFieldAddress(command, context), value);
}

// --- Strings ---
void BuildString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    // The node's shape comes from the string type's own transfer, so an empty string is enough and
    // the managed field is not touched.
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
    // The field is a managed reference, so it is set through StoreManagedReference and not as raw
    // bits with StoreField. The old string is replaced even when the stored text is empty.
    StoreManagedReference(GetCommandFieldAddress(command, context), NewManagedStringFromBuffer(text.c_str(), text.size()));
}

void StreamWriteString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    // A null reference converts to the empty string, so null and "" give the same bytes and a
    // reader cannot tell which of them was written.
    EngineString text = ManagedStringToString(LoadField<ScriptingStringPtr>(GetCommandFieldAddress(command, context)));
    transfer.TransferString(text);
}

void TypeTreeReadString(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    EngineString text(kMemString);
    ConversionFunction conversion = nullptr;
    // Three outcomes follow. Not stored returns at once with no field open; a positive result
    // means the text can be read directly; anything else needs the conversion function, if one was
    // found.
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
    // Runs on each path past the early return, including the one where nothing could be read,
    // because BeginField has opened the field and the reader must leave it before the next
    // command.
    transfer.EndField();
    // Both tests must pass before the managed string is created; otherwise the script keeps its
    // present string instead of getting the empty text.
    if (read && transfer.DidReadLastField())
        StoreManagedReference(GetCommandFieldAddress(command, context), NewManagedStringFromBuffer(text.c_str(), text.size()));
}

// --- Engine value types: the field's memory has the native value's layout, so the native
// value's own stored form is used on a copy ---
template<class Native, uint32_t kExtraFlag>
void BuildValueNode(TypeTreeBuildTransfer& transfer, const char* name, const void* address, uint32_t metaFlags, Native& value)
{
    // The extra flag is joined to the field's own flags. MakeKindFunctions gives kCompactValueFlag
    // to the vectors, the quaternion and ColorRGBAf, and 0 to the others, such as Rectf and
    // Matrix4x4f.
    transfer.AddNode(name, SerializeTraits<Native>::GetTypeString(), address, metaFlags | kExtraFlag);
    SerializeTraits<Native>::Transfer(value, transfer);
    transfer.EndNode();
}

template<class Native, uint32_t kExtraFlag>
void BuildValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    uint8_t* address = GetCommandFieldAddress(command, context);
    // Transfer takes its value by non-const reference, so it works on this copy, while the node
    // still records the address of the real field.
    Native value = LoadField<Native>(address);
    BuildValueNode<Native, kExtraFlag>(GetCommandTransfer<TypeTreeBuildTransfer>(context), command->fieldName, address, command->metaFlags, value);
}

// One value from a stream, into a zero-filled temporary.
template<class Reader, class Native>
Native ReadStreamedValue(Reader& transfer)
{
    Native value;
    // Clearing first means that any byte the native Transfer does not set comes out as zero
    // instead of being indeterminate.
    std::memset(&value, 0, sizeof(value));
    // A Color32's four bytes are independent: no byte order to undo.
    if constexpr (__is_same(Native, ColorRGBA32) && Reader::IsSwapping())
        transfer.ReadBytes(&value, sizeof(value));
    else
        SerializeTraits<Native>::Transfer(value, transfer);
    return value;
}

template<class Reader, class Native>
void StreamReadValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // The stored value replaces the whole field and the old contents play no part, in contrast to
    // TypeTreeReadValue, which starts from them.
    StoreField(GetCommandFieldAddress(command, context), ReadStreamedValue<Reader, Native>(GetCommandTransfer<Reader>(context)));
}

template<class Native>
void StreamWriteValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    // Writing also goes through a copy, since the same Transfer serves reading and writing and
    // could not take a const field.
    Native value = LoadField<Native>(GetCommandFieldAddress(command, context));
    SerializeTraits<Native>::Transfer(value, GetCommandTransfer<StreamWriteTransfer>(context));
}

// The children of the open value node by name into value; children it lacks keep their values.
template<class Native>
void ReadValueChildren(TypeTreeReadTransfer& transfer, Native& value)
{
    if constexpr (__is_same(Native, ColorRGBA32))
    {
        // The word holds the bytes in their stored order: big-endian data reverses it once more.
        transfer.SetVersion(2);
        uint32_t rgba = 0;
        if (transfer.ReadPrimitiveField(rgba, "rgba", "unsigned int"))
        {
            // Example: stored bytes 11 22 33 44 in big-endian data arrive in the word reversed, as
            // 44 33 22 11 in memory. Swapping again gives 11 22 33 44, the component order the
            // copy below needs. A missing "rgba" leaves value as it was.
            if (transfer.ConvertEndianess())
                TypeTreeReadTransfer::SwapEndianBytes(rgba);
            std::memcpy(&value, &rgba, sizeof(rgba));
        }
    }
    else
        SerializeTraits<Native>::Transfer(value, transfer);
}

// Accepts the stored field by name whatever its type name.
template<class Native>
void TypeTreeReadValue(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, SerializeTraits<Native>::GetTypeString(), nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    uint8_t* address = GetCommandFieldAddress(command, context);
    // The current field is the starting point, so a component absent from the stored data keeps
    // the script's value. With only "x" stored for a Vector2f, y stays as it is.
    Native value = LoadField<Native>(address);
    ReadValueChildren(transfer, value);
    // The field is closed before the store; from here on only the local copy is needed.
    transfer.EndField();
    StoreField(address, value);
}

// --- Arrays and lists of engine value types ---
// A stream holds these as they lie in memory: 4-byte components in memory order. A matrix
// streams row by row from its column-major memory, and a property name aligns after each id.
template<class Native>
inline constexpr bool kStreamsInMemoryLayout = !__is_same(Native, Matrix4x4f) && !__is_same(Native, StoredPropertyName);

using ValueStaging = dynamic_array<uint8_t>;

template<class Reader, class Native>
void StreamReadValueArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    // The downcast is a precondition on the caller: functions in the array column must be run with
    // an ArrayFieldCommandContext, whose value holds the array and its count.
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    int32_t count = 0;
    // The minimum element size lets the reader judge the count against the data that is left,
    // before that count is used to size memory.
    transfer.ReadArraySize(count, SerializeTraits<Native>::kMinimumStreamSize);
    const size_t bytes = size_t(count) * sizeof(Native);
    ValueStaging staging(kMemTempAlloc);
    staging.resize_initialized(bytes);
    // A failed allocation shows as a size other than the one asked for. An empty array asks for 0
    // bytes, passes this test and goes on to be stored as empty.
    if (staging.size() != bytes)
    {
        // No room for the elements: they are passed over and the field keeps its array.
        transfer.GetCachedReader().Skip(bytes);
        transfer.Align();
        return;
    }
    if constexpr (kStreamsInMemoryLayout<Native>)
    {
        if (bytes != 0)
            transfer.ReadBytes(staging.data(), bytes);
        if constexpr (Reader::IsSwapping() && !__is_same(Native, ColorRGBA32))
        {
            // Each 4-byte component is reversed on its own. Two Vector3f make 24 bytes, so six
            // words at offsets 0 to 20 are swapped. A value type with components of another width
            // must not take this path.
            for (size_t offset = 0; offset < bytes; offset += 4)
            {
                uint32_t word = LoadField<uint32_t>(staging.data() + offset);
                StoreField(staging.data() + offset, SwapBytes(word));
            }
        }
    }
    else
    {
        // These elements are decoded one at a time, and the reader undoes the byte order inside
        // ReadStreamedValue, so no swap pass follows.
        for (int32_t i = 0; i < count; ++i)
            StoreField(staging.data() + size_t(i) * sizeof(Native), ReadStreamedValue<Reader, Native>(transfer));
    }
    transfer.Align();
    // The managed array is changed only here, after all elements are in staging and the stream has
    // been moved past them.
    StoreStagedArray(command, value, staging.data(), count, sizeof(Native));
}

template<class Native>
void StreamWriteValueArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    // A null array and a count of zero or less are all written as an empty array. The count comes
    // from the field value and not from the managed array itself.
    int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    // The address is asked for only when there is a first element; with a count of 0 the pointer
    // stays null and is not read through.
    const uint8_t* elements = count != 0 ? static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, 0, int(sizeof(Native)))) : nullptr;
    if constexpr (kStreamsInMemoryLayout<Native>)
        WriteRawElements(transfer, elements, count, sizeof(Native));
    else
    {
        // Count, elements, then one closing alignment: the order in which StreamReadValueArray
        // takes them back. Changing one side alone breaks the format.
        transfer.TransferBasicData(count);
        for (int32_t i = 0; i < count; ++i)
        {
            Native element = LoadField<Native>(elements + size_t(i) * sizeof(Native));
            SerializeTraits<Native>::Transfer(element, transfer);
        }
        transfer.Align();
    }
}

template<class Native>
void TypeTreeReadValueArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    const char* typeName = SerializeTraits<Native>::GetTypeString();
    // Only the absence of the field ends the call here. A stored field continues whatever its type
    // name, and must then reach EndField.
    if (transfer.BeginField(command->fieldName, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    // A stored field without an "Array" gives no elements; an "Array" without its "size" leaves
    // the count at -1, and the field keeps its array.
    int32_t count = -1;
    ValueStaging staging(kMemTempAlloc);
    if (transfer.ReadArraySize("Array", "Array", count))
    {
        if (count >= 0)
        {
            // The elements are read into this buffer by name, and a child missing from an element
            // keeps the bytes this resize put there. The managed array's old elements are not
            // consulted.
            staging.resize_initialized(size_t(count) * sizeof(Native));
            if (staging.size() != size_t(count) * sizeof(Native))
                count = 0;
        }
        if (count > 0)
        {
            // Elements are accepted by name whatever their stored type.
            ReadStoredArrayElements(transfer, typeName, count, [&](int32_t i) {
                uint8_t* element = staging.data() + size_t(i) * sizeof(Native);
                // The item is loaded, filled and put back, because the buffer is plain bytes and
                // ReadValueChildren needs a real Native object to work on.
                Native item = LoadField<Native>(element);
                ReadValueChildren(transfer, item);
                StoreField(element, item);
            });
        }
        // Pairs with a successful ReadArraySize only. When no "Array" was entered there is nothing
        // to close but the field itself.
        transfer.EndArray();
    }
    else
        count = 0;
    transfer.EndField();
    // The count now decides: -1 leaves the field alone, 0 stores an empty array, and 3 for
    // Vector2f stores three elements from 24 staged bytes.
    if (count >= 0)
        StoreStagedArray(command, value, staging.data(), count, sizeof(Native));
}

// "vector" > "Array" > "data" of the value's own node.
template<class Native, uint32_t kExtraFlag>
void BuildValueArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    const uint32_t emptyVector = 0;
    // The node is given the address of a local zero and not that of the managed array, so the
    // description does not depend on what the script holds.
    transfer.AddNode(command->fieldName, "vector", &emptyVector, command->metaFlags);
    transfer.BeginArray("Array", "Array", nullptr, 0);
    Native element;
    // One zeroed element is enough, since the tree describes the layout of an element and not how
    // many there are.
    std::memset(&element, 0, sizeof(element));
    BuildValueNode<Native, kExtraFlag>(transfer, "data", &element, 0, element);
    transfer.EndArray();
    // Placed after the array is closed but before its "vector" node is, matching the single
    // alignment that the stream functions apply after the last element.
    transfer.Align();
    transfer.EndNode();
}

// Sets both columns of one row for one kind, so a new value type needs a single call in
// MakeKindFunctions. The single and array functions of a row thus share the same Native and flag.
template<class Native, uint32_t kExtraFlag>
void FillValue(uint8_t kind, ScriptFieldKindFunctions& functions, int row)
{
    SerializationCommandFunction& single = functions.single[row];
    SerializationCommandFunction& array = functions.array[row];
    switch (kind)
    {
    case kTransferKindStreamRead:
        single = StreamReadValue<StreamReadTransfer, Native>;
        array = StreamReadValueArray<StreamReadTransfer, Native>;
        break;
    case kTransferKindStreamReadSwapped:
        single = StreamReadValue<StreamReadTransferSwapped, Native>;
        array = StreamReadValueArray<StreamReadTransferSwapped, Native>;
        break;
    case kTransferKindStreamWrite:
        single = StreamWriteValue<Native>;
        array = StreamWriteValueArray<Native>;
        break;
    case kTransferKindTypeTreeRead:
        single = TypeTreeReadValue<Native>;
        array = TypeTreeReadValueArray<Native>;
        break;
    case kTransferKindTypeTreeBuild:
        single = BuildValue<Native, kExtraFlag>;
        array = BuildValueArray<Native, kExtraFlag>;
        break;
    default:
        // Values hold no object references.
        single = NoTransfer;
        array = NoTransfer;
        break;
    }
}

// One kind's functions for every scalar row of one storage width and type name.
template<class Storage, const char* kTypeName>
struct ScalarFunctions
{
    static constexpr SerializationCommandFunction kBuild = BuildScalar<Storage, kTypeName>;
    // The stream functions depend on the width alone, so int, float and unsigned int share one
    // instance for uint32_t. Only the two type tree functions also need the type name.
    static constexpr SerializationCommandFunction kRead = StreamReadScalar<StreamReadTransfer, Storage>;
    static constexpr SerializationCommandFunction kReadSwapped = StreamReadScalar<StreamReadTransferSwapped, Storage>;
    static constexpr SerializationCommandFunction kWrite = StreamWriteScalar<Storage>;
    static constexpr SerializationCommandFunction kTypeTreeRead = TypeTreeReadScalar<Storage, kTypeName>;
};

// Picks one member of a ScalarFunctions by transfer kind. Kinds other than the five listed get
// NoTransfer, as a scalar has nothing for them to visit.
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

// The string counterpart of ScalarOf. Strings have a single type name, so no table of functions
// per type is needed.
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

} // namespace

// --- Arrays and lists of strings ---
void StoreStagedStrings(const SerializationCommandData* command, ArrayFieldValue& value, const dynamic_array<EngineString>& texts)
{
    const int32_t count = int32_t(texts.size());
    // If the array cannot be brought to the new count, no element is written, so the loop below
    // can rely on every index being present.
    if (!ResizeArrayFieldValue(value, command->valueClass, count))
        return;
    for (int32_t i = 0; i < count; ++i)
    {
        // String elements are references, so the element size is that of a pointer, whatever the
        // length of the text.
        uint8_t* slot = static_cast<uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*))));
        StoreManagedReference(slot, NewManagedStringFromBuffer(texts[size_t(i)].c_str(), texts[size_t(i)].size()));
    }
}

namespace
{

template<class Reader>
void StreamReadStringArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    Reader& transfer = GetCommandTransfer<Reader>(context);
    dynamic_array<EngineString> texts(kMemTempAlloc);
    // The count and every length are bounded by the bytes left before anything is sized.
    SerializeTraits<dynamic_array<EngineString>>::Transfer(texts, transfer);
    // The whole array is decoded into native strings first; managed strings are made only once the
    // stream has been read to the end of the array.
    StoreStagedStrings(command, *static_cast<ArrayFieldCommandContext*>(context)->value, texts);
}

void StreamWriteStringArray(const SerializationCommandData*, SerializationCommandContext* context)
{
    StreamWriteTransfer& transfer = GetCommandTransfer<StreamWriteTransfer>(context);
    const ArrayFieldValue& value = *static_cast<ArrayFieldCommandContext*>(context)->value;
    // The same rule as for value arrays: null, empty and negative counts all write an empty array.
    const int32_t count = value.array != nullptr && value.count > 0 ? value.count : 0;
    // Converted first, then written: a null element is the empty string.
    dynamic_array<EngineString> texts(kMemTempAlloc);
    // The final size is known, so one reservation avoids regrowing and moving the strings while
    // they are added.
    texts.reserve(size_t(count));
    for (int32_t i = 0; i < count; ++i)
        texts.push_back(ManagedStringToString(LoadField<ScriptingStringPtr>(static_cast<const uint8_t*>(GetManagedArrayElementAddress(value.array, uint32_t(i), int(sizeof(void*)))))));
    SerializeTraits<dynamic_array<EngineString>>::Transfer(texts, transfer);
}

void TypeTreeReadStringArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeReadTransfer& transfer = GetCommandTransfer<TypeTreeReadTransfer>(context);
    if (transfer.BeginField(command->fieldName, "vector", nullptr, true) == TypeTreeReadTransfer::kFieldNotStored)
        return;
    dynamic_array<EngineString> texts(kMemTempAlloc);
    // Elements stored under another type name go through the conversion when one is known.
    transfer.TransferSTLStyleArray(texts);
    // The field is left before the managed side is touched. The texts are stored whenever the
    // field was present, so a stored array with no elements empties the script's array.
    transfer.EndField();
    StoreStagedStrings(command, *static_cast<ArrayFieldCommandContext*>(context)->value, texts);
}

void BuildStringArray(const SerializationCommandData* command, SerializationCommandContext* context)
{
    TypeTreeBuildTransfer& transfer = GetCommandTransfer<TypeTreeBuildTransfer>(context);
    // An empty container is enough to describe the nodes, as with BuildString; the script's own
    // array is not looked at.
    dynamic_array<EngineString> empty(kMemTempAlloc);
    transfer.Transfer(empty, command->fieldName, command->metaFlags);
}

// Fills the array column for strings, the only row among the primitives and strings that
// MakeKindFunctions itself gives an array function.
SerializationCommandFunction StringArrayOf(uint8_t kind)
{
    switch (kind)
    {
    case kTransferKindStreamRead: return StreamReadStringArray<StreamReadTransfer>;
    case kTransferKindStreamReadSwapped: return StreamReadStringArray<StreamReadTransferSwapped>;
    case kTransferKindStreamWrite: return StreamWriteStringArray;
    case kTransferKindTypeTreeRead: return TypeTreeReadStringArray;
    case kTransferKindTypeTreeBuild: return BuildStringArray;
    default: return NoTransfer;
    }
}

ScriptFieldKindFunctions MakeKindFunctions(uint8_t kind)
{
    // Zero-initialised, so a slot that is not set below stays null and can be told apart from one
    // holding NoTransfer.
    ScriptFieldKindFunctions functions = {};
    functions.kind = kind;
    SerializationCommandFunction* single = functions.single;
    // Boolean shares the byte functions and Char the UInt16 ones; their rows differ in flags.
    single[kScriptFieldRowInt32] = ScalarOf<ScalarFunctions<uint32_t, kInt>>(kind);
    single[kScriptFieldRowBoolean] = ScalarOf<ScalarFunctions<uint8_t, kUInt8>>(kind);
    // Same storage as Int32 but another type name: streams treat both alike, while the type tree
    // functions keep them distinct.
    single[kScriptFieldRowSingle] = ScalarOf<ScalarFunctions<uint32_t, kFloat>>(kind);
    single[kScriptFieldRowString] = StringOf(kind);
    single[kScriptFieldRowByte] = ScalarOf<ScalarFunctions<uint8_t, kUInt8>>(kind);
    // Signed fields also use unsigned storage, because only bits are copied: -1 travels as 0xFFFF
    // and is -1 again in the field. The sign lives in the type name.
    single[kScriptFieldRowInt16] = ScalarOf<ScalarFunctions<uint16_t, kSInt16>>(kind);
    single[kScriptFieldRowInt64] = ScalarOf<ScalarFunctions<uint64_t, kSInt64>>(kind);
    single[kScriptFieldRowChar] = ScalarOf<ScalarFunctions<uint16_t, kUInt16>>(kind);
    single[kScriptFieldRowSByte] = ScalarOf<ScalarFunctions<uint8_t, kSInt8>>(kind);
    single[kScriptFieldRowUInt16] = ScalarOf<ScalarFunctions<uint16_t, kUInt16>>(kind);
    single[kScriptFieldRowUInt32] = ScalarOf<ScalarFunctions<uint32_t, kUnsignedInt>>(kind);
    single[kScriptFieldRowUInt64] = ScalarOf<ScalarFunctions<uint64_t, kUInt64>>(kind);
    single[kScriptFieldRowDouble] = ScalarOf<ScalarFunctions<uint64_t, kDouble>>(kind);
    functions.array[kScriptFieldRowString] = StringArrayOf(kind);
    FillValue<Vector2f, kCompactValueFlag>(kind, functions, kScriptFieldRowVector2);
    FillValue<Vector3f, kCompactValueFlag>(kind, functions, kScriptFieldRowVector3);
    FillValue<Vector4f, kCompactValueFlag>(kind, functions, kScriptFieldRowVector4);
    FillValue<Quaternionf, kCompactValueFlag>(kind, functions, kScriptFieldRowQuaternion);
    FillValue<int2_storage, kCompactValueFlag>(kind, functions, kScriptFieldRowVector2Int);
    FillValue<int3_storage, kCompactValueFlag>(kind, functions, kScriptFieldRowVector3Int);
    FillValue<ColorRGBAf, kCompactValueFlag>(kind, functions, kScriptFieldRowColor);
    FillValue<ColorRGBA32, 0>(kind, functions, kScriptFieldRowColor32);
    FillValue<Rectf, 0>(kind, functions, kScriptFieldRowRect);
    FillValue<RectInt, 0>(kind, functions, kScriptFieldRowRectInt);
    FillValue<AABB, 0>(kind, functions, kScriptFieldRowBounds);
    FillValue<BoundsInt, 0>(kind, functions, kScriptFieldRowBoundsInt);
    FillValue<Matrix4x4f, 0>(kind, functions, kScriptFieldRowMatrix4x4);
    FillValue<BitField, 0>(kind, functions, kScriptFieldRowLayerMask);
    FillValue<StoredPropertyName, 0>(kind, functions, kScriptFieldRowPropertyName);
    // These three come last and receive the table with its kind and the rows above already set, so
    // a slot they also assign would replace the one chosen here.
    AddComposedFieldFunctions(kind, functions);
    AddObjectReferenceFunctions(kind, functions);
    AddNativeValueFunctions(kind, functions);
    return functions;
}
} // namespace

// The returned reference stays valid for the rest of the program, since the tables are static.
// They are built together on the first call, and C++ guarantees that this happens once even with
// several threads.
const ScriptFieldKindFunctions& GetScriptFieldKindFunctions(uint8_t kind)
{
    // The position is the kind, so each number passed to MakeKindFunctions must equal its index.
    // Entries 0, 4, 8 and 9 are empty tables that hold the places, and entry 10 is made by
    // MakeReferenceCollectFunctions.
    static const ScriptFieldKindFunctions tables[] = {
        ScriptFieldKindFunctions{}, MakeKindFunctions(1), MakeKindFunctions(2), MakeKindFunctions(3),
        ScriptFieldKindFunctions{}, MakeKindFunctions(5), MakeKindFunctions(6), MakeKindFunctions(7),
        ScriptFieldKindFunctions{}, ScriptFieldKindFunctions{}, MakeReferenceCollectFunctions()};
    // There are 11 entries, so kind 10 is the last one looked up; 11 and above, such as 200, give
    // the empty table at index 0 instead of reading past the end.
    return kind < sizeof(tables) / sizeof(tables[0]) ? tables[kind] : tables[0];
}
