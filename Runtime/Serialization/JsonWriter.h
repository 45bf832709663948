// JsonWriter: the JSON write transfer kind. Field visits build a JSON document in temporary
// memory which is then written as compact or pretty text.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Serialization/JsonDocument.h"

#include <cstdint>

// Receives the text of JsonWriter::WriteToStream one character at a time.
class JsonCharacterOutput
{
public:
    virtual void Put(char c) = 0;

protected:
    ~JsonCharacterOutput() {}
};

class JsonWriter
{
public:
    static constexpr uint32_t kMetaFlagUInt8AsBool = 0x100;
    static constexpr uint32_t kMetaFlagInt64AsHex = 0x1000000;
    static constexpr int kMaxPendingNodes = 64;

    explicit JsonWriter(uint32_t transferFlags);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    uint32_t GetFlags() const { return m_Flags; }
    uint32_t GetMetaFlags() const { return m_MetaFlags.back(); }
    JsonValue* GetCurrentNode() { return m_CurrentNode; }
    JsonDocumentAllocator& GetAllocator() { return m_Document.GetAllocator(); }

    void TransferInt(const int32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt32(const uint32_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt16(const int16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt16(const uint16_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt8(const int8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt8(const uint8_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferBool(const bool& value, const char* name, uint32_t metaFlags = 0);
    void TransferFloat(const float& value, const char* name, uint32_t metaFlags = 0);
    void TransferDouble(const double& value, const char* name, uint32_t metaFlags = 0);
    void TransferSInt64(const int64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferUInt64(const uint64_t& value, const char* name, uint32_t metaFlags = 0);
    void TransferString(const EngineString& value, const char* name, uint32_t metaFlags = 0);

    // A structured value: an object whose members are what visitFields writes into it
    // (visitFields(JsonWriter&)).
    template<class Visitor>
    void TransferObject(const char* name, uint32_t metaFlags, Visitor visitFields)
    {
        JsonValue value(rapidjson::kObjectType);
        JsonValue* parent = BeginFieldVisit(value, metaFlags);
        visitFields(*this);
        EndFieldVisit(parent, name);
    }

    // An array whose elements are written by visitElement(JsonWriter&, const T&), each under "data".
    template<class T, class Visitor>
    void TransferArray(const dynamic_array<T>& array, const char* name, uint32_t metaFlags, Visitor visitElement)
    {
        JsonValue value(rapidjson::kArrayType);
        JsonValue* parent = BeginFieldVisit(value, metaFlags);
        m_CurrentNode->Reserve(static_cast<rapidjson::SizeType>(array.size()), GetAllocator());
        for (size_t i = 0; i < array.size(); ++i)
            visitElement(*this, array[i]);
        EndFieldVisit(parent, name);
    }

    void SetCurrentString(const char* text);
    void SetVersion(int version);

    void ToString(EngineString& out, bool pretty) const;
    void WriteToStream(JsonCharacterOutput& stream, bool pretty) const;

    // False (and nothing pushed) when kMaxPendingNodes nodes are pending already, because the
    // current node may point into the stack.
    bool BeginObject(const char* name);
    void BeginArray(int capacity);
    // False when no node is pending.
    bool EndNode();

    void SelectRootMember(const char* name);

private:
    struct PendingNode
    {
        JsonValue value;
        EngineString name;
    };

    JsonValue* BeginFieldVisit(JsonValue& freshValue, uint32_t metaFlags);
    void TransferScalar(JsonValue& value, const char* name, uint32_t metaFlags);
    void EndFieldVisit(JsonValue* parent, const char* name);

    uint32_t m_Flags;
    dynamic_array<PendingNode> m_NodeStack;
    dynamic_array<uint32_t> m_MetaFlags;
    JsonValue* m_CurrentNode;
    JsonDocumentAllocator m_Allocator;
    JsonDocumentAllocator m_StackAllocator;
    JsonDocument m_Document;
};

// Appends value to an object (as member name) or an array; reports "Unexpected node type." for
// any other target. The value is moved: it is null afterwards.
void JsonValueAddMember(JsonWriter& writer, JsonValue& target, const char* name, JsonValue& value);
