// JsonWriter: the JSON write transfer kind. Field visits build a JSON document in temporary
// memory which is then written as compact or pretty text.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Modules/JSONSerialize/JsonDocument.h"
#include "Runtime/Serialization/TransferBase.h"

#include <cstdint>

template<typename T>
struct KeyframeTpl;
typedef KeyframeTpl<float> Keyframe;

// Receives the text of JsonWriter::WriteToStream one character at a time.
class JsonCharacterOutput
{
public:
    virtual void Put(char c) = 0;

protected:
    ~JsonCharacterOutput() {}
};

class JsonWriter : public TransferBase<TransferDirection::kWrites>
{
public:
    static constexpr int kMaxPendingNodes = 64;

    explicit JsonWriter(uint32_t transferFlags);
    ~JsonWriter();
    JsonWriter(const JsonWriter&) = delete;
    JsonWriter& operator=(const JsonWriter&) = delete;

    // JSON has no byte layout to align.
    void Align() {}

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

    // One object per key: "serializedVersion" "2", then time, value, inSlope, outSlope.
    void TransferKeyframes(const dynamic_array<Keyframe>& keys, const char* name, uint32_t metaFlags = 0);
    // The instance-id form of an object reference: {"instanceID": id}.
    void TransferInstanceID(const int32_t& instanceID, const char* name, uint32_t metaFlags = 0);
    // The file-and-path form: {"m_FileID", "m_PathID"}, the persistent identity of the object
    // under transfer flag 0x1, else the instance id itself and 0.
    void TransferPPtr(const int32_t& instanceID, const char* name, uint32_t metaFlags = 0);

    // The members of a file-and-path reference into the current node (the form PPtr's own
    // Transfer asks for inside its field visit).
    void TransferPPtr(const int32_t& instanceID);

    // The generic field visit of serialized classes: a type with a JsonTransferField overload
    // (the built-in types below, the engine value types in JsonValueTransfers.h) takes that form;
    // any other type with a Transfer(JsonWriter&) function becomes an object of its fields.
    template<class T>
    void Transfer(T& value, const char* name, uint32_t metaFlags = 0)
    {
        if constexpr (requires(JsonWriter& w, T& v) { JsonTransferField(w, v, "", 0u); })
            JsonTransferField(*this, value, name, metaFlags);
        else
            TransferObject(name, metaFlags, [&value](JsonWriter& writer) { value.Transfer(writer); });
    }
    // JSON arrays have no alignment to leave out.
    template<class T>
    void TransferUnaligned(T& value, const char* name, uint32_t metaFlags = 0) { Transfer(value, name, metaFlags); }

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

    // An array of count elements, each written by visitElement(JsonWriter&, index) under "data".
    template<class Visitor>
    void TransferElements(int32_t count, const char* name, uint32_t metaFlags, Visitor visitElement)
    {
        JsonValue value(rapidjson::kArrayType);
        JsonValue* parent = BeginFieldVisit(value, metaFlags);
        if (count > 0)
            m_CurrentNode->Reserve(static_cast<rapidjson::SizeType>(count), GetAllocator());
        for (int32_t i = 0; i < count; ++i)
            visitElement(*this, i);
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

// The generic field visit's forms of the built-in field types.
inline void JsonTransferField(JsonWriter& w, const int32_t& v, const char* name, uint32_t metaFlags) { w.TransferInt(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const uint32_t& v, const char* name, uint32_t metaFlags) { w.TransferUInt32(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const int16_t& v, const char* name, uint32_t metaFlags) { w.TransferSInt16(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const uint16_t& v, const char* name, uint32_t metaFlags) { w.TransferUInt16(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const int8_t& v, const char* name, uint32_t metaFlags) { w.TransferSInt8(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const uint8_t& v, const char* name, uint32_t metaFlags) { w.TransferUInt8(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const bool& v, const char* name, uint32_t metaFlags) { w.TransferBool(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const float& v, const char* name, uint32_t metaFlags) { w.TransferFloat(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const double& v, const char* name, uint32_t metaFlags) { w.TransferDouble(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const int64_t& v, const char* name, uint32_t metaFlags) { w.TransferSInt64(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const uint64_t& v, const char* name, uint32_t metaFlags) { w.TransferUInt64(v, name, metaFlags); }
inline void JsonTransferField(JsonWriter& w, const EngineString& v, const char* name, uint32_t metaFlags) { w.TransferString(v, name, metaFlags); }

template<class T, size_t Alignment>
void JsonTransferField(JsonWriter& w, dynamic_array<T, Alignment>& array, const char* name, uint32_t metaFlags)
{
    w.TransferArray(array, name, metaFlags, [](JsonWriter& writer, const T& element) { writer.Transfer(const_cast<T&>(element), "data"); });
}
