// TypeTreeReadTransfer: the converting reader. It reads data written by another layout of a
// class, finding every field the code asks for by name in the stored TypeTree, working out
// where its bytes lie from the stored sizes, and converting values stored with another type.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Serialization/CachedStreamReader.h"
#include "Runtime/Serialization/SerializeTraits.h"
#include "Runtime/Serialization/TypeConversionRegistry.h"
#include "Runtime/Serialization/TypeTree.h"
#include "Runtime/Utilities/ByteSwap.h"

#include <cstdint>

class EngineString;
class FieldRenameRegistry;
struct StreamingInfo;
struct TypelessData;

class TypeTreeReadTransfer : public TransferBase<TransferDirection::kReads>
{
public:
    // What BeginField found.
    enum
    {
        kFieldNotStored = 0,
        kFieldStoredSameType = 1,
        // Same type, fixed size and no alignment inside: may be read as a plain block.
        kFieldStoredSameTypeFixedSize = 2,
        kFieldStoredOtherType = -1
    };

    struct FieldEntry
    {
        TypeTreeIterator storedNode;
        const char* expectedTypeName;
        int64_t position;
        int32_t expectedVersion;
        int64_t scanPosition;
        TypeTreeIterator scanNode;
        // The scan node is the child last matched, not the first child of a fresh scan.
        bool scanNodeMatched;
        // Children of a planned node that is not an array: FindNextKnownField may look.
        bool knownFieldsPlanned;
        // Where SkipNode would find the scan node's bytes to end, when that is known already
        // (a container whose count was read); -1 otherwise.
        int64_t scanNodeEnd;
    };

    struct ArrayPositionEntry
    {
        int32_t currentElementIndex;
        int64_t cachedElementPosition;
        int32_t cachedElementIndex;
        // Where the stored elements begin (after the count).
        int64_t elementsPosition;
    };

    TypeTreeReadTransfer();
    // The stacks point into the transfer itself.
    TypeTreeReadTransfer(const TypeTreeReadTransfer&) = delete;
    TypeTreeReadTransfer& operator=(const TypeTreeReadTransfer&) = delete;

    // Returns the embedded reader, which the caller binds with CachedStreamReader::Init at the
    // object's position and size (and may give the file's resource image group).
    CachedStreamReader& SetupReadTransfer(TypeTreeIterator storedRoot, int64_t basePosition, int64_t dataSize, uint32_t flags, MemLabel label);
    // Makes this a reader whose root is the innermost open field of another reader, over the same
    // cache from that field's position to the other reader's end.
    void InitNested(const TypeTreeReadTransfer& other);

    int BeginField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly);
    void EndField();
    // False when the array is not stored: nothing opened, count untouched. A count that the
    // bytes left cannot hold is reported as corruption and read as 0.
    bool ReadArraySize(const char* name, const char* typeName, int32_t& count);
    void EndArray();
    // Makes element index of the open array the current field, for readers of fixed-size
    // elements that address them directly: the element field that BeginField("data", ...)
    // opened (with kFieldStoredSameTypeFixedSize) moves to the element's stored position, its
    // children are scanned from the first, and the array's element counter passes the element.
    // The index must be below the count ReadArraySize gave.
    void EnterArrayElement(int32_t index)
    {
        if (m_CurrentEntry == nullptr || m_CurrentArrayPosition == nullptr)
            return;
        const int64_t position = m_CurrentArrayPosition->elementsPosition + int64_t(index) * TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_ByteSize;
        m_CurrentEntry->position = position;
        m_CurrentEntry->scanPosition = position;
        m_CurrentEntry->scanNode = TypeTreeFirstChild(m_CurrentEntry->storedNode);
        m_CurrentEntry->scanNodeMatched = false;
        m_CurrentEntry->scanNodeEnd = -1;
        m_CurrentArrayPosition->currentElementIndex = index + 1;
    }

    void SetVersion(int version);
    bool IsStoredVersionCurrent() const;
    bool IsStoredVersion(int version) const;
    bool IsStoredVersionAtMost(int version) const;
    // Replaces the expected type name of the innermost open field.
    void SetCurrentTypeName(const char* typeName);

    // Size 0 when the field is absent; the bytes then follow at the recorded position.
    void TransferTypelessData(uint32_t& size, const char* name);
    void ReadTypelessDataBytes(uint32_t size, void* destination);
    // A string as its "Array" of "char"; unchanged when the array is not stored.
    void ReadString(EngineString& text);

    // Advances position past the bytes of a stored node. Stops as soon as the reader has failed
    // or the position has passed the end of the object.
    static void SkipNode(TypeTreeIterator node, CachedStreamReader& reader, int64_t& position, bool swap);
    static ConversionFunction FindConverter(const char* storedTypeName, const char* expectedTypeName);

    bool DidReadLastField() const { return m_DidReadLastField; }
    const FieldEntry* GetCurrentEntry() const { return m_CurrentEntry; }
    ArrayPositionEntry* GetCurrentArrayPosition() { return m_CurrentArrayPosition; }
    TypeTreeIterator GetStoredRoot() const { return m_StoredRoot; }
    size_t GetFieldDepth() const { return m_FieldStack.size(); }
    size_t GetArrayDepth() const { return m_ArrayPositionStack.size(); }

    // Places the reader at the current field's first byte.
    void SeekToCurrentField()
    {
        if (m_CurrentEntry != nullptr)
            SeekTo(m_CurrentEntry->position);
    }
    // The stored bytes of the current field, as they are (no byte reversal).
    void ReadCurrentFieldBytes(void* destination, size_t size);
    // A value of the current field at its stored width, byte-reversed for big-endian data. A
    // one-byte field has no byte order and is read as a byte: a stored bool byte other than 0 or
    // 1 must not land in a bool as it is.
    template<class T>
    void ReadCurrentFieldValue(T& value)
    {
        SeekToCurrentField();
        ReadValueHere(value);
    }
    // The same at the reader's position.
    template<class T>
    void ReadValueHere(T& value)
    {
        if constexpr (sizeof(T) == 1)
        {
            uint8_t byte = 0;
            m_Reader.ReadValue(byte);
            if constexpr (__is_same(T, bool))
                value = byte != 0;
            else
                __builtin_memcpy(&value, &byte, 1);
        }
        else
        {
            m_Reader.ReadValue(value);
            if (ConvertEndianess())
                SwapEndianBytes(value);
        }
    }
    // One basic field: read at its stored width, converted when stored with another type, left
    // as it is when absent.
    template<class T>
    void TransferBasicField(T& value, const char* name, const char* typeName)
    {
        // A value stored with its own type is read where it lies, without opening a field for
        // it: nothing but the value itself looks at that field.
        int64_t position;
        if (FindNextKnownField(name, typeName, position))
        {
            SeekTo(position);
            ReadValueHere(value);
            m_DidReadLastField = true;
            return;
        }
        TransferSearchedBasicField(value, name, typeName);
    }
    // TransferBasicField past its inline find, out of line so that the common read stays small.
    template<class T>
    [[gnu::noinline]] void TransferSearchedBasicField(T& value, const char* name, const char* typeName)
    {
        ConversionFunction conversion;
        if (m_CurrentEntry != nullptr)
        {
            TypeTreeIterator match;
            int64_t position = 0;
            const int found = LocateField(name, typeName, &conversion, false, match, position);
            if (found == kFieldNotStored)
                return;
            if (found > 0)
            {
                SeekTo(position);
                ReadValueHere(value);
                m_DidReadLastField = true;
                return;
            }
            PushEntry(match, typeName, position);
            if (conversion != nullptr)
                conversion(&value, *this);
            EndField();
            return;
        }
        int result = BeginField(name, typeName, &conversion, false);
        if (result == kFieldNotStored)
            return;
        if (result > 0)
            ReadCurrentFieldValue(value);
        else if (conversion != nullptr)
            conversion(&value, *this);
        EndField();
    }

    // One scalar child by name, read into a zero-filled temporary and stored into destination
    // only when it was read: stored with this type, or with another one through a known
    // conversion. False (destination untouched) when absent or not convertible.
    template<class T>
    bool ReadPrimitiveField(T& destination, const char* name, const char* typeName)
    {
        T value{};
        ConversionFunction conversion = nullptr;
        const int found = BeginField(name, typeName, &conversion, false);
        if (found == kFieldNotStored)
            return false;
        bool read = true;
        if (found > 0)
            ReadCurrentFieldValue(value);
        else if (conversion != nullptr)
            conversion(&value, *this);
        else
            read = false;
        EndField();
        if (read)
            destination = value;
        return read;
    }

    template<class T>
    static void SwapEndianBytes(T& value)
    {
        if constexpr (sizeof(T) > 1)
            value = SwapBytes(value);
    }

    CachedStreamReader& GetReader() { return m_Reader; }
    bool ConvertEndianess() const { return (m_Flags & kSwapEndianOption) != 0; }
    MemLabel GetMemoryLabel() const { return m_MemLabel; }
    int64_t GetBasePosition() const { return m_BasePosition; }
    int64_t GetDataSize() const { return m_DataSize; }
    void SetRenameMap(const FieldRenameRegistry* renameMap) { m_RenameMap = renameMap; }
    const FieldRenameRegistry* GetRenameMap() const { return m_RenameMap; }

    // The transfer-function contract. A field absent from the stored data keeps its value; one
    // stored with another type is converted when a conversion is registered for the pair.
    template<class T>
    void Transfer(T& data, const char* name, uint32_t metaFlags = 0);
    // Positions come from the stored tree, so alignment requests change nothing here.
    template<class T>
    void TransferUnaligned(T& data, const char* name, uint32_t metaFlags = 0) { Transfer(data, name, metaFlags); }
    void Transfer(TypelessData& data, const char* name, uint32_t metaFlags = 0);
    void Transfer(StreamingInfo& data, const char* name, uint32_t metaFlags = 0) { TransferStreamingInfo(name, data); }
    // Opens the object's root (the stored root's field name is "Base"), runs the object's
    // transfer and closes the root.
    template<class T>
    void TransferRoot(T& data, const char* name = "Base");
    void TransferStreamingInfo(const char* name, StreamingInfo& info);
    void Align() {}
    void PushMetaFlags(uint32_t) {}
    void PopMetaFlags() {}
    void AddMetaFlag(uint32_t) {}

    // The primitives the serialize traits call, each inside the open field of its value.
    template<class T>
    void TransferBasicData(T& data) { ReadCurrentFieldValue(data); }
    void TransferString(EngineString& data) { ReadString(data); }
    void TransferPPtr(int32_t& instanceID);
    void TransferTypeless(uint32_t* byteCount, const char* name, uint32_t = 0) { TransferTypelessData(*byteCount, name); }
    void TransferTypelessData(uint32_t byteCount, void* data, uint32_t = 0) { ReadTypelessDataBytes(byteCount, data); }
    // The two-step form under the names the other kinds use.
    void TransferTypelessData(uint32_t* byteCount, const char* name, uint32_t = 0) { TransferTypelessData(*byteCount, name); }
    void TransferTypelessDataBytes(uint32_t byteCount, void* data, uint32_t = 0) { ReadTypelessDataBytes(byteCount, data); }
    template<class Container>
    void TransferSTLStyleArray(Container& data);
    template<class Container>
    void TransferSTLStyleMap(Container& data);
    // count elements of a plain container read as one block at position, byte-reversed for
    // big-endian data.
    template<class Container>
    void ReadPlainElements(Container& data, int32_t count, int64_t position);
    template<class Container>
    void TransferSTLStyleSet(Container& data);

private:
    // Fields read in stored order find the reader at their first byte already.
    void SeekTo(int64_t position)
    {
        if (m_Reader.HasReadOutOfBounds() || (uint64_t(position) <= 0xFFFFFFFFu && m_Reader.GetAbsolutePosition() == uint32_t(position)))
            return;
        SeekToSlow(position);
    }
    void SeekToSlow(int64_t position);
    // FindField's result, worked out inline, for the two fields its forward scan finds first: the
    // child at the scan cursor of a fresh scan, or the sibling after the last match when the plan
    // shows that match has another name and an end known without reading (a fixed size, or a
    // container just read). Only for fields stored with the expected type; false, nothing
    // changed, otherwise.
    [[gnu::always_inline]] bool FindNextPlannedField(const char* name, const char* typeName, bool matchByNameOnly, int& result, TypeTreeIterator& match, int64_t& position)
    {
        FieldEntry& enclosing = *m_CurrentEntry;
        if (m_Plan == nullptr || enclosing.scanNode.IsNull() || enclosing.storedNode.tree != m_Plan->tree)
            return false;
        const TypeTreeReadPlanNode* nodes = m_Plan->Nodes();
        uint32_t index = enclosing.scanNode.position;
        int64_t fieldPosition = enclosing.scanPosition;
        if (enclosing.scanNodeMatched)
        {
            const TypeTreeReadPlanNode& last = nodes[index];
            const bool fixedSize = (last.flags & kTypeTreeReadPlanFixedSize) != 0;
            if ((last.flags & kTypeTreeReadPlanNextNameDiffers) == 0 || (!fixedSize && enclosing.scanNodeEnd < 0))
                return false;
            if (m_Reader.HasReadOutOfBounds() || fieldPosition > int64_t(m_Reader.GetEndPosition()))
                return false;
            index = last.nextSibling;
            fieldPosition = fixedSize ? last.FixedSizeEnd(fieldPosition) : enclosing.scanNodeEnd;
        }
        const TypeTreeReadPlanNode& field = nodes[index];
        if (!field.NameMatches(name))
            return false;
        if (!matchByNameOnly && !field.TypeNameMatches(typeName))
            return false;
        enclosing.scanNode.position = index;
        enclosing.scanPosition = fieldPosition;
        enclosing.scanNodeMatched = true;
        enclosing.scanNodeEnd = -1;
        match = enclosing.scanNode;
        // The first child of an array is its count; the others are its element.
        if ((nodes[enclosing.storedNode.position].flags & kTypeTreeReadPlanIsArray) != 0 && index != enclosing.storedNode.position + 1)
            fieldPosition = ElementPosition(match, fieldPosition);
        position = fieldPosition;
        result = (field.flags & kTypeTreeReadPlanPlainBlock) != 0 ? kFieldStoredSameTypeFixedSize : kFieldStoredSameType;
        m_DidReadLastField = false;
        return true;
    }
    // FindNextPlannedField's common case in few steps, for a field of a value that is not an
    // array: the node it finds was found before for these very name and type name texts
    // (constant ones, TypeTreeReadPlanNode::knownName). False, nothing changed, otherwise.
    [[gnu::always_inline]] bool FindNextKnownField(const char* name, const char* typeName, int64_t& position)
    {
        FieldEntry* enclosing = m_CurrentEntry;
        if (enclosing == nullptr || !enclosing->knownFieldsPlanned)
            return false;
        const TypeTreeReadPlanNode* nodes = m_Plan->Nodes();
        uint32_t index = enclosing->scanNode.position;
        int64_t fieldPosition = enclosing->scanPosition;
        if (enclosing->scanNodeMatched)
        {
            const TypeTreeReadPlanNode& last = nodes[index];
            if ((last.flags & kTypeTreeReadPlanNextNameDiffers) == 0 || m_Reader.HasReadOutOfBounds() || fieldPosition > int64_t(m_Reader.GetEndPosition()))
                return false;
            if ((last.flags & kTypeTreeReadPlanFixedSize) != 0)
                fieldPosition = last.FixedSizeEnd(fieldPosition);
            else if (enclosing->scanNodeEnd >= 0)
                fieldPosition = enclosing->scanNodeEnd;
            else
                return false;
            index = last.nextSibling;
        }
        const TypeTreeReadPlanNode& field = nodes[index];
        if (__atomic_load_n(&field.knownName, __ATOMIC_RELAXED) != name || __atomic_load_n(&field.knownTypeName, __ATOMIC_RELAXED) != typeName)
            return false;
        enclosing->scanNode.position = index;
        enclosing->scanPosition = fieldPosition;
        enclosing->scanNodeMatched = true;
        enclosing->scanNodeEnd = -1;
        position = fieldPosition;
        return true;
    }
    // The field's place: inline for the fields the forward scan finds first, else FindField.
    [[gnu::always_inline]] int LocateField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly, TypeTreeIterator& match, int64_t& position)
    {
        int result;
        if (FindNextPlannedField(name, typeName, matchByNameOnly, result, match, position))
            return result;
        return FindField(name, typeName, conversion, matchByNameOnly, match, position);
    }
    // BeginField's search inside the open field (there must be one), without opening the match.
    int FindField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly, TypeTreeIterator& match, int64_t& position);
    // FindField through the stored tree's read plan.
    int FindPlannedField(const char* name, const char* typeName, ConversionFunction* conversion, bool matchByNameOnly, TypeTreeIterator& match, int64_t& position);
    // FindField's search of every child, old names included, when the forward scan finds nothing;
    // the null iterator when none matches.
    TypeTreeIterator FullScan(const FieldEntry& enclosing, const char* name, int64_t& matchPosition);
    bool MatchesRenamed(const char* storedName, const char* name, const char* enclosingTypeName) const;
    void PushEntry(TypeTreeIterator node, const char* typeName, int64_t position)
    {
        const TypeTreeIterator firstChild = TypeTreeFirstChild(node);
        if (m_FieldStack.size() == m_FieldStack.capacity())
            GrowFieldStack();
        const bool knownFieldsPlanned = m_Plan != nullptr && node.tree == m_Plan->tree && !firstChild.IsNull() && (TypeTreeNodeAt(node)->m_TypeFlags & kTypeTreeNodeIsArray) == 0;
        m_CurrentEntry = &m_FieldStack.push_back(FieldEntry{node, typeName, position, 1, position, firstChild, false, knownFieldsPlanned, -1});
    }
    void GrowFieldStack();
    int64_t ElementPosition(TypeTreeIterator element, int64_t firstElementPosition);
    // After the count of the open array was read: where SkipNode would find the bytes of the
    // container around it to end, recorded in the field the container was found in.
    void NoteContainerEnd(TypeTreeIterator array, int64_t arrayPosition, size_t containerDepth, int32_t storedCount, int32_t count, int64_t elementsPosition);
    // ReadArraySize("Array", "Array") with the first element's probe and the closing EndArray, in
    // one step, for a container of plain elements in the written shape; false, nothing changed,
    // for any other. Then the count (bounded) elements lie back to back from elementsPosition.
    bool OpenPlannedPlainArray(const char* elementTypeName, int32_t elementSize, int32_t& count, int64_t& elementsPosition);
    // Reads the "size" child of the open array; false when it is not stored.
    bool ReadCount(int32_t& count, int64_t& elementsPosition);

    MemLabel m_MemLabel;
    CachedStreamReader m_Reader;
    int64_t m_BasePosition;
    int64_t m_DataSize;
    TypeTreeIterator m_StoredRoot;
    FieldEntry* m_CurrentEntry;
    ArrayPositionEntry* m_CurrentArrayPosition;
    dynamic_array<FieldEntry> m_FieldStack;
    dynamic_array<ArrayPositionEntry> m_ArrayPositionStack;
    // The stacks start in these, so that ordinary objects are read without allocating; the
    // transfer lives on the stack, the loading thread's included, so they stay small.
    static constexpr size_t kFieldStorageCapacity = 16;
    static constexpr size_t kArrayPositionStorageCapacity = 8;
    FieldEntry m_FieldStorage[kFieldStorageCapacity];
    ArrayPositionEntry m_ArrayPositionStorage[kArrayPositionStorageCapacity];
    bool m_DidReadLastField;
    const FieldRenameRegistry* m_RenameMap;
    // Where the bytes of the last TypelessData field begin.
    int64_t m_TypelessDataPosition;
    // The stored tree's read plan; null when it could not be built.
    const TypeTreeReadPlan* m_Plan;
};

template<class T>
void TypeTreeReadTransfer::Transfer(T& data, const char* name, uint32_t)
{
    if constexpr (SerializeTraits<T>::kIsBasicType)
        TransferBasicField(data, name, SerializeTraits<T>::GetTypeString());
    else
    {
        ConversionFunction conversion;
        int result = BeginField(name, SerializeTraits<T>::GetTypeString(), &conversion, false);
        if (result == kFieldNotStored)
            return;
        if (result > 0)
            SerializeTraits<T>::Transfer(data, *this);
        else if (conversion != nullptr)
            conversion(&data, *this);
        EndField();
    }
}

template<class T>
void TypeTreeReadTransfer::TransferRoot(T& data, const char* name)
{
    if (BeginField(name, SerializeTraits<T>::GetTypeString(), nullptr, true) == kFieldNotStored)
        return;
    SerializeTraits<T>::Transfer(data, *this);
    EndField();
}

template<class Container>
void TypeTreeReadTransfer::TransferSTLStyleArray(Container& data)
{
    typedef typename SerializeTraits<Container>::ElementType Element;
    // Numbers stored back to back with the width they have in memory are read as one block.
    constexpr bool kPlainElements = SerializeTraits<Element>::kIsBasicType && !__is_same(Element, bool);
    int32_t count = int32_t(data.size());
    if constexpr (kPlainElements)
    {
        int64_t elementsPosition = 0;
        if (OpenPlannedPlainArray(SerializeTraits<Element>::GetTypeString(), int32_t(sizeof(Element)), count, elementsPosition))
        {
            if (count == 0)
            {
                data.resize_initialized(0);
                return;
            }
            ReadPlainElements(data, count, elementsPosition);
            return;
        }
    }
    if (!ReadArraySize("Array", "Array", count))
        return;
    if (count > 0)
    {
        int result = BeginField("data", SerializeTraits<Element>::GetTypeString(), nullptr, false);
        // Bools go one by one so that every stored byte is normalised.
        if constexpr (kPlainElements)
        {
            // Numbers stored back to back with the width they have in memory: one block.
            if (result == kFieldStoredSameTypeFixedSize && TypeTreeNodeAt(m_CurrentEntry->storedNode)->m_ByteSize == int32_t(sizeof(Element)))
            {
                ReadPlainElements(data, count, m_CurrentEntry->position);
                EndField();
                EndArray();
                return;
            }
        }
        data.resize_initialized(size_t(count));
        if (result != kFieldNotStored)
            EndField();
        m_CurrentArrayPosition->currentElementIndex = 0;
        for (Element& element : data)
            Transfer(element, "data");
    }
    else
        data.resize_initialized(0);
    EndArray();
}

template<class Container>
void TypeTreeReadTransfer::ReadPlainElements(Container& data, int32_t count, int64_t position)
{
    typedef typename SerializeTraits<Container>::ElementType Element;
    // The block read fills every element (with zeros past the end of the data).
    if constexpr (requires { data.resize_uninitialized(size_t(count)); })
        data.resize_uninitialized(size_t(count));
    else
        data.resize_initialized(size_t(count));
    // A container that could not grow reads nothing into memory it does not have.
    if (data.size() == size_t(count))
    {
        SeekTo(position);
        m_Reader.ReadBytes(data.data(), size_t(count) * sizeof(Element));
    }
    if (ConvertEndianess())
    {
        for (Element& element : data)
            SwapEndianBytes(element);
    }
}

template<class Container>
void TypeTreeReadTransfer::TransferSTLStyleMap(Container& data)
{
    typedef typename SerializeTraits<Container>::KeyType Key;
    typedef typename SerializeTraits<Container>::ValueType Value;
    int32_t count = 0;
    if (!ReadArraySize("Array", "Array", count))
        return;
    data.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        Key key{};
        Value value{};
        SerializePair<Key, Value> pair{key, value};
        Transfer(pair, "data");
        data[key] = static_cast<Value&&>(value);
    }
    EndArray();
}

template<class Container>
void TypeTreeReadTransfer::TransferSTLStyleSet(Container& data)
{
    typedef typename SerializeTraits<Container>::ElementType Element;
    int32_t count = 0;
    if (!ReadArraySize("Array", "Array", count))
        return;
    data.clear();
    for (int32_t i = 0; i < count; ++i)
    {
        Element element{};
        Transfer(element, "data");
        data.insert(element);
    }
    EndArray();
}

// The descendant reached by following the dot-separated field names of path from node, or the
// null iterator.
TypeTreeIterator FindTypeTreeNodeByPath(TypeTreeIterator node, const char* path);
