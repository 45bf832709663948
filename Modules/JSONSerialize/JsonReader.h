// JsonReader: the JSON read transfer kind. Parses JSON text into a document in temporary memory
// and hands its members to the fields that ask for them by name, converting kinds.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Modules/JSONSerialize/JsonDocument.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>
#include <cstdio>

class JsonFileReadStream;
template<typename T>
struct KeyframeTpl;
typedef KeyframeTpl<float> Keyframe;

class JsonReader : public TransferBase<TransferDirection::kReads>
{
public:
    // Parses a copy of every string of text.
    JsonReader(const char* text, uint32_t transferFlags);
    // With parseInPlace the strings are decoded inside text, which must stay alive and writable
    // until the reader is destroyed.
    JsonReader(char* text, uint32_t transferFlags, bool parseInPlace);
    // Parses from an open file read in pieces of 64 KiB.
    JsonReader(FILE* file, uint32_t transferFlags);
    // Parses from an engine file stream (a closed stream reads as an empty document).
    JsonReader(JsonFileReadStream& stream, uint32_t transferFlags);
    ~JsonReader();
    JsonReader(const JsonReader&) = delete;
    JsonReader& operator=(const JsonReader&) = delete;

    // JSON has no byte layout to align.
    void Align() {}

    int GetErrorCode() const { return m_ErrorCode; }
    size_t GetErrorOffset() const { return m_ErrorOffset; }
    bool WasFound() const { return m_Found; }
    const char* GetCurrentTypeName() const { return m_CurrentTypeName; }
    const JsonValue* GetCurrentNode() const { return m_CurrentNode; }
    const JsonValue& GetRoot() const { return m_Document; }
    uint32_t GetMetaFlags() const { return m_VersionStack.back().metaFlags; }

    const JsonValue* FindChild(const JsonValue* node, const char* name);
    // The value for a field name in the current node (or in node): an object's first member of
    // that exact name; in an array the element under the level's cursor, which moves on, and
    // none once the cursor passes the last element; none for any other node.
    const JsonValue* FindValue(const char* name) { return FindValueIn(m_CurrentNode, name); }
    const JsonValue* FindValueIn(const JsonValue* node, const char* name) { return node != nullptr ? FindChildByName(node, name) : nullptr; }
    // Element count of the current node when it is an array, else 0.
    int32_t GetArraySize() const { return m_CurrentNode != nullptr && m_CurrentNode->IsArray() ? static_cast<int32_t>(m_CurrentNode->Size()) : 0; }

    void TransferInt(int32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt32(uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt16(uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt8(uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferFloat(float& value, const char* name, uint32_t metaFlags = 0);
    void TransferBool(bool& value, const char* name, uint32_t metaFlags = 0);
    void TransferString(EngineString& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt64(int64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt64(uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt16(int16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt8(int8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferDouble(double& value, const char* name, uint32_t metaFlags = 0);

    // JSON null empties the keys, a JSON array sizes them (new keys zero) and key i is read from
    // element i under the type name "Keyframe"; any other value reports "Unexpected node type."
    // and keeps the keys.
    void TransferKeyframes(dynamic_array<Keyframe>& keys, const char* name, uint32_t metaFlags = 0);
    // The instance-id form: an object with "instanceID" gives that id, any other value found
    // gives 0 (no object); a missing member leaves the reference as it was.
    void TransferInstanceID(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags = 0);
    // The file-and-path form written by JsonWriter::TransferPPtr: under transfer flag 0x1 the
    // persistent identity is looked up, else "m_FileID" is the instance id ("m_PathID" unused).
    void TransferPPtr(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags = 0);

    // The members of a file-and-path reference from the current node (the form PPtr's own
    // Transfer asks for inside its field visit); a node that is not an object gives 0.
    void TransferPPtr(int32_t& instanceID);

    // The generic field visit of serialized classes, as JsonWriter::Transfer: a JsonTransferField
    // overload when the type has one, else the fields of the type's Transfer(JsonReader&) read
    // from an object found under name (type name from its GetTypeString when it has one).
    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (requires(JsonReader& r, T& v) { JsonTransferField(r, v, "", 0u); })
            JsonTransferField(*this, value, name, metaFlags);
        else
            TransferObject(name, TypeStringOf<T>(), metaFlags, [&value](JsonReader& reader) { value.Transfer(reader); });
    }
    template<class T>
    void TransferUnaligned(T& value, const char* name, uint32_t metaFlags = 0) { Transfer(value, name, metaFlags); }

    template<class T>
    static const char* TypeStringOf()
    {
        if constexpr (requires { T::GetTypeString(); })
            return T::GetTypeString();
        else
            return nullptr;
    }

    // A structured value: visitFields(JsonReader&) reads its fields from the member's value.
    template<class Visitor>
    void TransferObject(const char* name, const char* typeName, uint32_t metaFlags, Visitor visitFields)
    {
        FieldVisit visit;
        if (BeginFieldVisit(visit, name, typeName, metaFlags))
            visitFields(*this);
        EndFieldVisit(visit);
    }

    // JSON null empties the array; a JSON array sizes it (new elements zero-filled) and
    // visitElement(JsonReader&, T&) reads element i from JSON element i with a null name.
    template<class T, class Visitor>
    void TransferArray(dynamic_array<T>& array, const char* name, const char* elementTypeName, uint32_t metaFlags, Visitor visitElement)
    {
        FieldVisit visit;
        if (BeginFieldVisit(visit, name, "vector", metaFlags))
        {
            if (m_CurrentNode->IsNull())
                array.clear();
            else if (!m_CurrentNode->IsArray())
                ReportUnexpectedNodeType();
            else
            {
                rapidjson::SizeType count = m_CurrentNode->Size();
                array.resize_initialized(count, T());
                // Unnamed element visits take the array's elements in order through the cursor.
                m_ArrayCursors.push_back(0);
                for (rapidjson::SizeType i = 0; i < count; ++i)
                {
                    m_CurrentTypeName = elementTypeName;
                    visitElement(*this, array[i]);
                }
                m_ArrayCursors.pop_back();
            }
        }
        EndFieldVisit(visit);
    }

    // How an array member was found by TransferArrayMember.
    enum class ArrayMember
    {
        kMissing,
        kNull,
        kArray,
        // Reported as "Unexpected node type.".
        kOtherKind,
    };
    // The member name under typeName: for a JSON array visitElements(JsonReader&, count) runs
    // with the element cursor set, so that unnamed visits (a null name) take the elements in
    // order; the found flag is set for any member that exists.
    template<class Visitor>
    ArrayMember TransferArrayMember(const char* name, const char* typeName, uint32_t metaFlags, Visitor visitElements)
    {
        FieldVisit visit;
        ArrayMember kind = ArrayMember::kMissing;
        if (BeginFieldVisit(visit, name, typeName, metaFlags))
        {
            if (m_CurrentNode->IsNull())
                kind = ArrayMember::kNull;
            else if (!m_CurrentNode->IsArray())
            {
                ReportUnexpectedNodeType();
                kind = ArrayMember::kOtherKind;
            }
            else
            {
                kind = ArrayMember::kArray;
                m_ArrayCursors.push_back(0);
                visitElements(*this, static_cast<int32_t>(m_CurrentNode->Size()));
                m_ArrayCursors.pop_back();
            }
        }
        EndFieldVisit(visit);
        return kind;
    }

    int GetDataVersion();
    void SetVersion(int) {}

    // Descends into the member name (null current node when missing) with a fresh array cursor;
    // LeaveNode goes back up.
    void EnterNode(const char* name);
    void LeaveNode();
    void PopNode() { LeaveNode(); }

private:
    struct VersionEntry
    {
        int32_t version;
        uint32_t metaFlags;
    };
    struct FieldVisit
    {
        const JsonValue* savedNode;
        const char* savedTypeName;
        bool pushed;
    };

    void Initialize(uint32_t transferFlags);
    template<unsigned parseFlags, class Stream>
    void ParseFrom(Stream& stream);
    bool BeginFieldVisit(FieldVisit& visit, const char* name, const char* typeName, uint32_t metaFlags);
    void EndFieldVisit(FieldVisit& visit);
    const JsonValue* FindChildByName(const JsonValue* node, const char* name);
    static const JsonValue* FindMember(const JsonValue& node, const char* name);
    static void ReportUnexpectedNodeType();

    const char* m_CurrentTypeName;
    bool m_Found;
    const JsonValue* m_CurrentNode;
    dynamic_array<VersionEntry> m_VersionStack;
    dynamic_array<const JsonValue*> m_ParentStack;
    JsonDocumentAllocator m_Allocator;
    JsonDocumentAllocator m_StackAllocator;
    JsonDocument m_Document;
    int m_ErrorCode;
    size_t m_ErrorOffset;
    dynamic_array<int32_t> m_ArrayCursors;
};

// The generic field visit's forms of the built-in field types.
inline void JsonTransferField(JsonReader& r, int32_t& v, const char* name, uint32_t metaFlags) { r.TransferInt(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, uint32_t& v, const char* name, uint32_t metaFlags) { r.TransferUInt32(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, int16_t& v, const char* name, uint32_t metaFlags) { r.TransferSInt16(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, uint16_t& v, const char* name, uint32_t metaFlags) { r.TransferUInt16(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, int8_t& v, const char* name, uint32_t metaFlags) { r.TransferSInt8(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, uint8_t& v, const char* name, uint32_t metaFlags) { r.TransferUInt8(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, bool& v, const char* name, uint32_t metaFlags) { r.TransferBool(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, float& v, const char* name, uint32_t metaFlags) { r.TransferFloat(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, double& v, const char* name, uint32_t metaFlags) { r.TransferDouble(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, int64_t& v, const char* name, uint32_t metaFlags) { r.TransferSInt64(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, uint64_t& v, const char* name, uint32_t metaFlags) { r.TransferUInt64(v, name, metaFlags); }
inline void JsonTransferField(JsonReader& r, EngineString& v, const char* name, uint32_t metaFlags) { r.TransferString(v, name, metaFlags); }

template<class T, size_t Alignment>
void JsonTransferField(JsonReader& r, dynamic_array<T, Alignment>& array, const char* name, uint32_t metaFlags)
{
    r.TransferArray(array, name, JsonReader::TypeStringOf<T>(), metaFlags, [](JsonReader& reader, T& element) { reader.Transfer(element, nullptr); });
}

// The old names registered for a field of an enclosing type, in the registry's order: returns the
// old name at index, or null past the last one. By default the field rename registry
// (RegisterFieldRename) answers; null restores that default.
typedef const char* (*JsonRenamedFieldProvider)(const char* typeName, const char* fieldName, int index);
void SetJsonRenamedFieldProvider(JsonRenamedFieldProvider provider);

// Parses text in place into a reader made for the call and, when the root is an object, lets
// readFields(reader, userData) read from it. On failure errorText receives
// "JSON parse error: <text of the code>" or "JSON must represent an object type.".
bool ReadJsonTextIntoObject(char* text, uint32_t transferFlags, EngineString& errorText, void (*readFields)(JsonReader& reader, void* userData), void* userData);

// The text of a parse error code ("No error.", "The document is empty.", ...).
const char* GetJsonParseErrorText(int errorCode);

// Conversions of a found JSON value into a field's type.
int32_t JsonValueToInt32(const JsonValue& value, bool unsignedField);
float JsonValueToFloat(const JsonValue& value);
bool JsonValueToBool(const JsonValue& value);
EngineString JsonValueToText(const JsonValue& value);
