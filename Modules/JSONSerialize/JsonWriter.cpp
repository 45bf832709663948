// The JSON write transfer kind and the text form of its documents.
#include "Modules/JSONSerialize/JsonWriter.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"

#include <cmath>
#include <cstring>
#include <rapidjson/prettywriter.h>
#include <rapidjson/writer.h>

namespace
{
// Both zeros are written as 0.0 (rapidjson would keep the sign), and the non-finite values as
// the bare tokens the reader accepts back.
template<class Base>
class JsonTextWriter : public Base
{
public:
    template<class Stream>
    JsonTextWriter(Stream& stream, JsonDocumentAllocator* allocator) : Base(stream, allocator) {}

    // This hides the base class's Double and does not override a virtual one. It takes effect
    // because Accept is a template that is handed a JsonTextWriter, so passing the writer on as
    // its base type would bypass it.
    bool Double(double value)
    {
        if (std::isnan(value))
            return Base::RawValue("NaN", 3, rapidjson::kNumberType);
        if (std::isinf(value))
            return value > 0 ? Base::RawValue("Infinity", 8, rapidjson::kNumberType) : Base::RawValue("-Infinity", 9, rapidjson::kNumberType);
        // Negative zero compares equal to 0.0, so this assignment does change something: it
        // replaces -0.0 by 0.0.
        if (value == 0.0)
            value = 0.0;
        return Base::Double(value);
    }
};

// Temporary text buffer whose capacity doubles from 1.
class TempCharacterBuffer
{
public:
    typedef char Ch;

    TempCharacterBuffer() : m_Data(nullptr), m_Size(0), m_Capacity(0) {}
    ~TempCharacterBuffer() { KavriFree(m_Data, kMemTempAlloc); }

    void Put(char c)
    {
        if (m_Size == m_Capacity)
        {
            // Capacities run 1, 2, 4, 8 and so on, so a text of five characters ends up in a block
            // of eight.
            size_t capacity = m_Capacity == 0 ? 1 : m_Capacity * 2;
            char* data = static_cast<char*>(KavriRealloc(m_Data, capacity, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            if (data == nullptr)
                return;
            m_Data = data;
            m_Capacity = capacity;
        }
        m_Data[m_Size++] = c;
    }
    // Part of the stream shape that rapidjson's writers expect; the characters are already in
    // memory.
    void Flush() {}

    // The characters have no terminating zero, so the pointer must be used together with GetSize.
    // An unused buffer gives an empty string and not null.
    const char* GetData() const { return m_Data != nullptr ? m_Data : ""; }
    size_t GetSize() const { return m_Size; }

private:
    char* m_Data;
    size_t m_Size;
    size_t m_Capacity;
};

// Gives a JsonCharacterOutput the members rapidjson expects of a stream. It holds a reference, so
// the output must outlive the adapter.
class CharacterOutputAdapter
{
public:
    typedef char Ch;
    explicit CharacterOutputAdapter(JsonCharacterOutput& output) : m_Output(output) {}
    void Put(char c) { m_Output.Put(c); }
    void Flush() {}

private:
    JsonCharacterOutput& m_Output;
};

template<class Stream>
void WriteDocumentText(const JsonValue& root, Stream& stream, bool pretty)
{
    // Serves the writer's own nesting stack, not the document. It is declared ahead of the writers
    // so that it is destroyed after them.
    JsonDocumentAllocator allocator;
    // The indented and compact writers are separate types, so each branch builds its own and walks
    // the same tree with it.
    if (pretty)
    {
        typedef rapidjson::PrettyWriter<Stream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonDocumentAllocator> Pretty;
        JsonTextWriter<Pretty> writer(stream, &allocator);
        writer.SetIndent(' ', 4);
        root.Accept(writer);
    }
    else
    {
        typedef rapidjson::Writer<Stream, rapidjson::UTF8<>, rapidjson::UTF8<>, JsonDocumentAllocator> Compact;
        JsonTextWriter<Compact> writer(stream, &allocator);
        root.Accept(writer);
    }
}

void ReportUnexpectedNodeType()
{
    ReportLogEntry("Unexpected node type.", 0, "", 0, kLogModeError);
}
}

// Moves value into target: rapidjson's AddMember and PushBack take over the content and leave the
// source null. The last branch sets null by hand, so value ends up null on each path. Arrays
// ignore the name.
void JsonValueAddMember(JsonWriter& writer, JsonValue& target, const char* name, JsonValue& value)
{
    if (target.IsObject())
    {
        // The key is copied into the document's memory, so name may disappear afterwards, as it
        // does when EndNode pops its node.
        JsonValue key(name, static_cast<rapidjson::SizeType>(std::strlen(name)), writer.GetAllocator());
        // rapidjson does not look for an existing member here, so adding the same name twice gives
        // two members.
        target.AddMember(key, value, writer.GetAllocator());
    }
    else if (target.IsArray())
    {
        target.PushBack(value, writer.GetAllocator());
    }
    else
    {
        ReportUnexpectedNodeType();
        value.SetNull();
    }
}

JsonWriter::JsonWriter(uint32_t transferFlags)
    : TransferBase(transferFlags)
    , m_NodeStack(kMemTempAlloc)
    , m_MetaFlags(kMemTempAlloc)
    , m_CurrentNode(nullptr)
    , m_Document(rapidjson::kObjectType, &m_Allocator, 1024, &m_StackAllocator)
{
    // m_CurrentNode points into this stack while objects are pending. Room for the maximum is
    // reserved up front, and BeginObject refuses to go beyond it, so the elements are not moved by
    // growth.
    m_NodeStack.reserve(kMaxPendingNodes);
    m_MetaFlags.reserve(64);
    // A bottom entry without flags, so that back() is valid before the first visit.
    m_MetaFlags.push_back(0);
    m_CurrentNode = &m_Document;
}

JsonWriter::~JsonWriter()
{
    // Pending nodes are destroyed by their stack.
}

// The fresh value lives in the visit's frame; EndFieldVisit moves it into the parent.
JsonValue* JsonWriter::BeginFieldVisit(JsonValue& freshValue, uint32_t metaFlags)
{
    // A visit inherits the flags of those around it: a flag given for an array also holds for its
    // elements.
    m_MetaFlags.push_back(metaFlags | m_MetaFlags.back());
    JsonValue* parent = m_CurrentNode;
    m_CurrentNode = &freshValue;
    return parent;
}

// Closes the visit opened last, with the parent that BeginFieldVisit returned. The current node
// must be that visit's value again, so nested visits have to be closed first.
void JsonWriter::EndFieldVisit(JsonValue* parent, const char* name)
{
    JsonValueAddMember(*this, *parent, name, *m_CurrentNode);
    m_MetaFlags.pop_back();
    m_CurrentNode = parent;
}

// Scalars know their JSON value before the visit; only the meta flags of the visit matter.
void JsonWriter::TransferScalar(JsonValue& value, const char* name, uint32_t metaFlags)
{
    // The value is complete already, so it is opened and closed at once.
    JsonValue* parent = BeginFieldVisit(value, metaFlags);
    EndFieldVisit(parent, name);
}

void JsonWriter::TransferInt(const int32_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(value);
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferUInt32(const uint32_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<unsigned>(value));
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferSInt16(const int16_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<int>(value));
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferUInt16(const uint16_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<unsigned>(value));
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferSInt8(const int8_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<int>(value));
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferUInt8(const uint8_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<unsigned>(value));
    // The visit has not been opened yet, so its own flags are combined here with the inherited
    // ones. Under the flag 0 becomes false and any other value, such as 7, becomes true.
    if (((metaFlags | m_MetaFlags.back()) & kTreatIntegerValueAsBoolean) != 0)
        json.SetBool(value != 0);
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferBool(const bool& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(value);
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferFloat(const float& value, const char* name, uint32_t metaFlags)
{
    // Widening is exact but shows the float's real value: 0.1f is written as 0.10000000149011612.
    JsonValue json(static_cast<double>(value));
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferDouble(const double& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(value);
    TransferScalar(json, name, metaFlags);
}

// Two hexadecimal digits per byte in memory order.
static void SetHexString(JsonValue& json, const void* bytes, JsonDocumentAllocator& allocator)
{
    // Eight bytes give sixteen digits without a terminator, so the length is passed along, and the
    // allocator makes SetString copy this local array. On a little-endian machine the value 1
    // becomes 0100000000000000.
    char hex[16];
    BytesToHex(bytes, 8, hex);
    json.SetString(hex, 16, allocator);
}

void JsonWriter::TransferSInt64(const int64_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<int64_t>(value));
    // Without the flag, given here or inherited, the value stays a JSON number.
    if (((metaFlags | m_MetaFlags.back()) & kTransferInt64AsHex) != 0)
        SetHexString(json, &value, GetAllocator());
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferUInt64(const uint64_t& value, const char* name, uint32_t metaFlags)
{
    JsonValue json(static_cast<uint64_t>(value));
    if (((metaFlags | m_MetaFlags.back()) & kTransferInt64AsHex) != 0)
        SetHexString(json, &value, GetAllocator());
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferString(const EngineString& value, const char* name, uint32_t metaFlags)
{
    // The length comes from strlen, so the text is written up to its first zero byte.
    JsonValue json(value.c_str(), static_cast<rapidjson::SizeType>(std::strlen(value.c_str())), GetAllocator());
    TransferScalar(json, name, metaFlags);
}

void JsonWriter::TransferKeyframes(const dynamic_array<Keyframe>& keys, const char* name, uint32_t metaFlags)
{
    TransferArray(keys, name, metaFlags, [](JsonWriter& writer, const Keyframe& key) {
        // The elements are added to an array, where JsonValueAddMember drops the name, so "data"
        // does not appear in the text.
        writer.TransferObject("data", 0, [&key](JsonWriter& w) {
            w.SetVersion(2);
            w.TransferFloat(key.time, "time");
            w.TransferFloat(key.value, "value");
            w.TransferFloat(key.inSlope, "inSlope");
            w.TransferFloat(key.outSlope, "outSlope");
        });
    });
}

void JsonWriter::TransferInstanceID(const int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    TransferObject(name, metaFlags, [&instanceID](JsonWriter& w) { w.TransferInt(instanceID, "instanceID"); });
}

// The reference members carry kReferenceMemberMetaFlags; they do not change the JSON form.

void JsonWriter::TransferPPtr(const int32_t& instanceID)
{
    // Writes the two members into the current node, without an object of their own. Unless
    // remapping is needed, the instance id goes out as the file id, with path 0.
    int32_t fileID = instanceID;
    int64_t pathID = 0;
    if (NeedsInstanceIDRemapping())
    {
        FileAndPathID persistent = FileAndPathIDFromInstanceID(instanceID);
        fileID = persistent.fileIndex;
        pathID = persistent.pathID;
    }
    TransferInt(fileID, "m_FileID", kReferenceMemberMetaFlags);
    TransferSInt64(pathID, "m_PathID", kReferenceMemberMetaFlags);
}

void JsonWriter::TransferPPtr(const int32_t& instanceID, const char* name, uint32_t metaFlags)
{
    TransferObject(name, metaFlags, [&instanceID](JsonWriter& w) { w.TransferPPtr(instanceID); });
}

void JsonWriter::SetCurrentString(const char* text)
{
    // Turns the current node itself into a string instead of adding a member to it.
    m_CurrentNode->SetString(text, static_cast<rapidjson::SizeType>(std::strlen(text)), GetAllocator());
}

void JsonWriter::SetVersion(int version)
{
    // The version is stored as text, "2" and not 2. Members keep the order in which they are
    // added, so this has to be called before the fields for the version to come first.
    EngineString text = Format("%d", version);
    JsonValue json(text.c_str(), static_cast<rapidjson::SizeType>(text.size()), GetAllocator());
    JsonValueAddMember(*this, *m_CurrentNode, "serializedVersion", json);
}

void JsonWriter::ToString(EngineString& out, bool pretty) const
{
    TempCharacterBuffer buffer;
    WriteDocumentText(m_Document, buffer, pretty);
    // The buffer is not terminated, so the size has to be passed.
    out.Assign(buffer.GetData(), buffer.GetSize());
}

void JsonWriter::WriteToStream(JsonCharacterOutput& stream, bool pretty) const
{
    CharacterOutputAdapter adapter(stream);
    WriteDocumentText(m_Document, adapter, pretty);
}

bool JsonWriter::BeginObject(const char* name)
{
    // On refusal nothing is pushed and the current node stays, so the caller must skip the
    // matching EndNode; otherwise it would close the enclosing object.
    if (static_cast<int>(m_NodeStack.size()) >= kMaxPendingNodes)
    {
        ReportLogEntry("Too many pending JSON nodes.", 0, "", 0, kLogModeError);
        return false;
    }
    PendingNode* node = &m_NodeStack.emplace_back();
    node->value.SetObject();
    node->name.SetLabel(kMemTempAlloc);
    node->name.Assign(name);
    m_CurrentNode = &node->value;
    return true;
}

void JsonWriter::BeginArray(int capacity)
{
    // Converts the current node in place and pushes nothing, so after BeginObject and BeginArray a
    // single EndNode adds the array under the object's name. The capacity is a reservation, not a
    // limit, and a negative one counts as 0.
    m_CurrentNode->SetArray();
    m_CurrentNode->Reserve(static_cast<rapidjson::SizeType>(capacity < 0 ? 0 : capacity), GetAllocator());
}

bool JsonWriter::EndNode()
{
    if (m_NodeStack.empty())
        return false;
    PendingNode& node = m_NodeStack.back();
    // The parent is the node below the top one, or the document when this is the last pending
    // node.
    JsonValue* target = m_NodeStack.size() > 1 ? &m_NodeStack[m_NodeStack.size() - 2].value : static_cast<JsonValue*>(&m_Document);
    // Must come before the pop, which destroys the node's name and value.
    JsonValueAddMember(*this, *target, node.name.c_str(), node.value);
    m_NodeStack.pop_back();
    m_CurrentNode = target;
    return true;
}

void JsonWriter::SelectRootMember(const char* name)
{
    JsonValue& root = m_Document;
    if (!root.IsObject() || root.MemberCount() == 0)
        return;
    // A null name selects the first member.
    JsonValue::MemberIterator member = root.MemberBegin();
    if (name != nullptr)
    {
        size_t length = std::strlen(name);
        for (; member != root.MemberEnd(); ++member)
        {
            if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), name, length) == 0)
                break;
        }
        if (member == root.MemberEnd())
            return;
    }
    // The value is lifted out of the tree first, because assigning to the root discards its
    // members, including the selected one. With {"a":1,"b":2} and the name "b", the root becomes
    // 2.
    JsonValue selected;
    selected.Swap(member->value);
    root = selected;
    // The root may now be something other than an object; adding a named member to a plain number
    // is then reported as an unexpected node type.
    m_CurrentNode = &root;
}
