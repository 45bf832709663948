// The JSON read transfer kind: parsing, member lookup, the data version and the conversions
// of JSON values into field types.
#include "Modules/JSONSerialize/JsonReader.h"

#include "Modules/JSONSerialize/JsonFileStreams.h"

#include "Runtime/Assets/PersistentManager.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/AnimationCurve.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Serialization/FieldRenameRegistry.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cmath>
#include <clocale>
#include <cstdlib>
#include <cstdint>
#include <cstring>
#include <locale.h>
#include <new>
#include <rapidjson/filereadstream.h>

namespace
{
// Iterative: nesting depth costs parser stack memory, not call stack. Numbers that are not
// integers are converted again from their text (JsonNumberText), so the parser's quick
// conversion is enough; its precise one wraps on long significands.
const unsigned kJsonParseFlags = rapidjson::kParseIterativeFlag | rapidjson::kParseNanAndInfFlag;
const size_t kJsonFileReadChunk = 65536;
// Room reserved in advance for the version and parent stacks; it is no limit, as deeper nesting
// makes them grow.
const int kReservedStackDepth = 64;

// Indexed by rapidjson's parse error code, so the order must follow that enumeration.
const char* const kParseErrorTexts[] = {
    "No error.",
    "The document is empty.",
    "The document root must not follow by other values.",
    "Invalid value.",
    "Missing a name for object member.",
    "Missing a colon after a name of object member.",
    "Missing a comma or '}' after an object member.",
    "Missing a comma or ']' after an array element.",
    "Incorrect hex digit after \\u escape in string.",
    "The surrogate pair in string is invalid.",
    "Invalid escape character in string.",
    "Missing a closing quotation mark in string.",
    "Invalid encoding in string.",
    "Number too big to be stored in double.",
    "Miss fraction part in number.",
    "Miss exponent in number.",
    "Terminate parsing due to Handler error.",
    "Unspecific syntax error.",
};

// Truncation toward zero into 32 bits: 2^31..2^32-1 keep their bit pattern, 2^32 and above give
// 0, anything below -2^31 and NaN give -2^31.
int32_t TruncateDoubleToInt32(double value)
{
    // The range tests come before the casts because converting a double that does not fit the
    // integer type is undefined. NaN needs its own test, since it compares false with everything.
    if (std::isnan(value) || value < -2147483648.0)
        return INT32_MIN;
    if (value >= 4294967296.0)
        return 0;
    // Going through the unsigned type keeps the bits: 3000000000.0 becomes -1294967296.
    if (value >= 2147483648.0)
        return static_cast<int32_t>(static_cast<uint32_t>(value));
    return static_cast<int32_t>(value);
}

// A string member's text is taken up to its first NUL byte.
const char* StringOf(const JsonValue& value)
{
    return value.GetString();
}
}

const char* GetJsonParseErrorText(int errorCode)
{
    if (errorCode < 0 || errorCode >= static_cast<int>(sizeof(kParseErrorTexts) / sizeof(kParseErrorTexts[0])))
        return "Unknown error.";
    return kParseErrorTexts[errorCode];
}

// Serves both signednesses: an unsigned field gets its bit pattern back as int32_t and the caller
// casts it. An integer outside the field's own range takes the double path, so 4294967295 in a
// signed field gives -1, and -5 in an unsigned one gives 4294967291 after the cast. Booleans,
// null, arrays and objects give 0.
int32_t JsonValueToInt32(const JsonValue& value, bool unsignedField)
{
    if (!unsignedField && value.IsInt())
        return value.GetInt();
    if (unsignedField && value.IsUint())
        return static_cast<int32_t>(value.GetUint());
    if (value.IsNumber())
        return TruncateDoubleToInt32(value.GetDouble());
    if (value.IsString())
        return StringToInt(StringOf(value));
    return 0;
}

// Numeric strings are accepted as well; booleans, null and containers give 0.
float JsonValueToFloat(const JsonValue& value)
{
    if (value.IsNumber())
        return static_cast<float>(value.GetDouble());
    if (value.IsString())
        return SimpleStringToFloat(StringOf(value));
    return 0.0f;
}

bool JsonValueToBool(const JsonValue& value)
{
    if (value.IsBool())
        return value.GetBool();
    // A string is compared with the word alone, so "1" is false although the number 1 is true.
    if (value.IsString())
        return StrICmp(StringOf(value), "true") == 0;
    if (value.IsNumber())
        return value.GetDouble() != 0.0;
    return false;
}

// "%f" with '.' as the decimal point whatever locale the process has set.
static EngineString FormatFixedInCLocale(double value)
{
    // Created once and kept for the life of the process, since every call uses it.
    static locale_t s_CLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
    if (s_CLocale == static_cast<locale_t>(0))
        return Format("%f", value);
    // uselocale changes the calling thread only, and the former locale must be put back before
    // returning so that the thread's other formatting is unaffected.
    locale_t previous = uselocale(s_CLocale);
    EngineString text = Format("%f", value);
    uselocale(previous);
    return text;
}

// Integers of any width keep all their digits; a double gets six decimals, so 0.1 reads as
// "0.100000". Null, arrays and objects give an empty text, which means that a null member clears a
// string field while a missing one leaves it alone.
EngineString JsonValueToText(const JsonValue& value)
{
    if (value.IsString())
        return EngineString(StringOf(value));
    if (value.IsBool())
        return EngineString(value.GetBool() ? "true" : "false");
    if (value.IsInt())
        return Format("%i", value.GetInt());
    if (value.IsUint())
        return Format("%u", value.GetUint());
    if (value.IsInt64())
        return Format("%lli", static_cast<long long>(value.GetInt64()));
    if (value.IsUint64())
        return Format("%llu", static_cast<unsigned long long>(value.GetUint64()));
    if (value.IsDouble())
        return FormatFixedInCLocale(value.GetDouble());
    return EngineString();
}

// A value's destructor recurses into its children, so a deeply nested document is taken apart
// level by level: containers are detached into a flat work list before their parent goes.
static void ReleaseJsonTree(JsonValue& root)
{
    // Scalars and strings have no children, so their own destructor is enough.
    if (!root.IsArray() && !root.IsObject())
        return;
    dynamic_array<JsonValue> work(kMemTempAlloc);
    work.emplace_back();
    // Swapping moves the tree into the list and leaves null in root, so the owner's later
    // destructor finds nothing to descend into.
    work.back().Swap(root);
    while (!work.empty())
    {
        JsonValue value;
        // The value is swapped out before the pop, because the loops below append to the list and
        // may move its storage.
        value.Swap(work.back());
        work.pop_back();
        if (value.IsArray())
        {
            // Containers are swapped for nulls, so value has only flat children when it is
            // destroyed at the end of this pass. For [[1],[2]] the first pass queues [1] and [2],
            // and the outer array then goes with two nulls in it.
            for (JsonValue::ValueIterator element = value.Begin(); element != value.End(); ++element)
            {
                if (element->IsArray() || element->IsObject())
                {
                    work.emplace_back();
                    work.back().Swap(*element);
                }
            }
        }
        else
        {
            for (JsonValue::MemberIterator member = value.MemberBegin(); member != value.MemberEnd(); ++member)
            {
                if (member->value.IsArray() || member->value.IsObject())
                {
                    work.emplace_back();
                    work.back().Swap(member->value);
                }
            }
        }
    }
}


// The text of the number the parser has just taken. rapidjson's own decimal conversion gets
// some long numbers wrong (its significand wraps: 18446744073709551615.5 reads as 1), so numbers
// that are not integers are converted from their text by the C library, correctly rounded.
class JsonNumberText
{
public:
    JsonNumberText() : m_Text(kMemTempAlloc), m_InNumber(false) {}

    // Collects the latest run of characters that can occur in a number. Letters such as the 'e' in
    // a key are collected too, but the next run starts with a cleared text: in {"e":2.5} the
    // quotation mark ends the run "e", and the '2' begins a new one.
    void Taken(char c)
    {
        const bool numberCharacter = (c >= '0' && c <= '9') || c == '-' || c == '+' || c == '.' || c == 'e' || c == 'E';
        if (numberCharacter && !m_InNumber)
            m_Text.clear();
        if (numberCharacter)
            m_Text.push_back(c);
        m_InNumber = numberCharacter;
    }

    // The value of the number just taken; the parser's value for the non-finite tokens.
    double Value(double parsed)
    {
        // NaN and Inf end in a letter that is no number character, so the flag is down and the
        // parser's own value stands. In -Inf the '-' starts a run that the 'I' ends.
        if (!m_InNumber || m_Text.empty())
            return parsed;
        // The text gets its terminator next, so the run must be closed; otherwise the following
        // number could be appended after the 0.
        m_InNumber = false;
        m_Text.push_back(0);
        static locale_t s_CLocale = newlocale(LC_NUMERIC_MASK, "C", static_cast<locale_t>(0));
        if (s_CLocale == static_cast<locale_t>(0))
            return parsed;
        char* end = nullptr;
        const double value = strtod_l(m_Text.data(), &end, s_CLocale);
        // The conversion counts only when it used the whole text. For "1.5" the array holds four
        // characters with the terminator, and end must point at the fourth.
        return end == m_Text.data() + m_Text.size() - 1 ? value : parsed;
    }

private:
    dynamic_array<char> m_Text;
    bool m_InNumber;
};

// The parser's input stream, showing every character taken to the number text.
template<class Stream>
class JsonNumberTrackingStream
{
public:
    typedef typename Stream::Ch Ch;

    // Keeps references, so the stream and the number text must both outlive this object.
    JsonNumberTrackingStream(Stream& stream, JsonNumberText& numberText) : m_Stream(stream), m_NumberText(numberText) {}

    // Peeked characters are not recorded. The parser only looks at the character after a number,
    // so the run is still open when Double is called.
    Ch Peek() const { return m_Stream.Peek(); }
    Ch Take()
    {
        const Ch c = m_Stream.Take();
        m_NumberText.Taken(c);
        return c;
    }
    size_t Tell() const { return m_Stream.Tell(); }
    // In-place parsing writes decoded strings back through these calls, so they must reach the
    // real stream.
    Ch* PutBegin() { return m_Stream.PutBegin(); }
    void Put(Ch c) { m_Stream.Put(c); }
    void Flush() { m_Stream.Flush(); }
    size_t PutEnd(Ch* begin) { return m_Stream.PutEnd(begin); }

private:
    Stream& m_Stream;
    JsonNumberText& m_NumberText;
};

// Builds the document from the parser's events on a stack of its own, so that a failed parse
// of a deeply nested text can also be taken apart without recursion.
class JsonDocumentBuilder
{
public:
    // Values wait on the stack until the container they belong to ends; a container's own entry
    // lies directly below its children.
    JsonDocumentBuilder(JsonDocumentAllocator& allocator, JsonNumberText& numberText) : m_Allocator(allocator), m_NumberText(numberText), m_Stack(kMemTempAlloc) {}
    // After a failed parse the stack still holds the unfinished containers and their children, and
    // each may be deeply nested.
    ~JsonDocumentBuilder()
    {
        while (!m_Stack.empty())
        {
            ReleaseJsonTree(m_Stack.back());
            m_Stack.pop_back();
        }
    }

    // Each scalar event pushes exactly one entry, a count that EndObject and EndArray depend on.
    // Returning true lets the parse go on.
    bool Null() { m_Stack.emplace_back(); return true; }
    bool Bool(bool b) { m_Stack.emplace_back(b); return true; }
    bool Int(int i) { m_Stack.emplace_back(i); return true; }
    bool Uint(unsigned u) { m_Stack.emplace_back(u); return true; }
    bool Int64(int64_t i) { m_Stack.emplace_back(i); return true; }
    bool Uint64(uint64_t u) { m_Stack.emplace_back(u); return true; }
    // The number's text is still held by the tracking stream's collector, so it is converted here
    // in place of the parser's result.
    bool Double(double d) { m_Stack.emplace_back(m_NumberText.Value(d)); return true; }
    // rapidjson calls this only when asked to deliver numbers as strings, which the parse flags do
    // not do; false would stop the parse.
    bool RawNumber(const char*, rapidjson::SizeType, bool) { return false; }
    bool String(const char* text, rapidjson::SizeType length, bool copy)
    {
        // In-place parsing passes copy as false, and the value then points into the caller's
        // buffer, which must outlive the document.
        if (copy)
            m_Stack.emplace_back(text, length, m_Allocator);
        else
            m_Stack.emplace_back(rapidjson::StringRef(text, length));
        return true;
    }
    // A name takes one entry like any string, so an object's members lie on the stack as name and
    // value pairs.
    bool Key(const char* text, rapidjson::SizeType length, bool copy) { return String(text, length, copy); }
    bool StartObject() { m_Stack.emplace_back(rapidjson::kObjectType); return true; }
    bool StartArray() { m_Stack.emplace_back(rapidjson::kArrayType); return true; }
    bool EndObject(rapidjson::SizeType memberCount)
    {
        // For {"a":1,"b":2} the stack holds the object, "a", 1, "b" and 2: size 5 with two members
        // gives first = 1, and the object sits at index 0.
        size_t first = m_Stack.size() - 2 * memberCount;
        JsonValue& object = m_Stack[first - 1];
        // Nothing is pushed during this loop, so the reference to the object stays valid.
        for (size_t i = first; i < m_Stack.size(); i += 2)
            object.AddMember(m_Stack[i], m_Stack[i + 1], m_Allocator);
        // The moved-from entries are null now.
        while (m_Stack.size() > first)
            m_Stack.pop_back();
        return true;
    }
    bool EndArray(rapidjson::SizeType elementCount)
    {
        // For [7,8,9] the size is 4 and the count 3, so first is 1 and the array sits at index 0.
        size_t first = m_Stack.size() - elementCount;
        JsonValue& array = m_Stack[first - 1];
        // The count is known by now, so one allocation holds every element.
        array.Reserve(elementCount, m_Allocator);
        for (size_t i = first; i < m_Stack.size(); ++i)
            array.PushBack(m_Stack[i], m_Allocator);
        // The moved-from entries are null now.
        while (m_Stack.size() > first)
            m_Stack.pop_back();
        return true;
    }

    void TakeRoot(JsonValue& root)
    {
        // A complete document leaves exactly one entry. The swap leaves root's old value on the
        // stack for the destructor.
        if (m_Stack.size() == 1)
            root.Swap(m_Stack[0]);
    }

private:
    JsonDocumentAllocator& m_Allocator;
    JsonNumberText& m_NumberText;
    dynamic_array<JsonValue> m_Stack;
};

// Chains the input through the number tracker into the parser and collects its events in the
// builder. The number text is shared by the tracker, which fills it, and the builder, which reads
// it, so both must get the same object.
template<unsigned parseFlags, class Stream>
void JsonReader::ParseFrom(Stream& stream)
{
    JsonNumberText numberText;
    JsonNumberTrackingStream<Stream> tracked(stream, numberText);
    JsonDocumentBuilder builder(m_Allocator, numberText);
    rapidjson::GenericReader<rapidjson::UTF8<>, rapidjson::UTF8<>, JsonDocumentAllocator> parser(&m_StackAllocator);
    rapidjson::ParseResult result = parser.Parse<parseFlags>(tracked, builder);
    m_ErrorCode = static_cast<int>(result.Code());
    m_ErrorOffset = result.Offset();
    // After an error the document stays null. The current node points at it all the same, so
    // lookups simply find nothing.
    if (m_ErrorCode == 0)
        builder.TakeRoot(m_Document);
    m_CurrentNode = &m_Document;
}

// Must run before ParseFrom, which sets the error code, the error offset and the current node that
// are reset here.
void JsonReader::Initialize(uint32_t transferFlags)
{
    m_Flags = transferFlags;
    m_CurrentTypeName = nullptr;
    m_Found = false;
    m_CurrentNode = nullptr;
    m_ErrorCode = 0;
    m_ErrorOffset = 0;
    m_VersionStack.reserve(kReservedStackDepth);
    // The base entry is never popped by a field visit, so the code that reads the top of the stack
    // always finds one. Version -1 means not looked up yet.
    m_VersionStack.push_back(VersionEntry{-1, 0});
    m_ParentStack.reserve(kReservedStackDepth);
    // The root's cursor; the cursor stack therefore stays one longer than the parent stack.
    m_ArrayCursors.push_back(0);
}

JsonReader::JsonReader(const char* text, uint32_t transferFlags)
    : m_VersionStack(kMemTempAlloc)
    , m_ParentStack(kMemTempAlloc)
    , m_Document(&m_Allocator, 1024, &m_StackAllocator)
    , m_ArrayCursors(kMemTempAlloc)
{
    Initialize(transferFlags);
    // Reads up to the terminating 0 and leaves the text unchanged; strings are copied into the
    // document.
    rapidjson::StringStream stream(text);
    ParseFrom<kJsonParseFlags>(stream);
}

// With parseInPlace the text is overwritten while parsing and the document's strings point into
// it, so the buffer must be writable and outlive the reader. Without it the text is only read.
JsonReader::JsonReader(char* text, uint32_t transferFlags, bool parseInPlace)
    : m_VersionStack(kMemTempAlloc)
    , m_ParentStack(kMemTempAlloc)
    , m_Document(&m_Allocator, 1024, &m_StackAllocator)
    , m_ArrayCursors(kMemTempAlloc)
{
    Initialize(transferFlags);
    if (parseInPlace)
    {
        rapidjson::InsituStringStream stream(text);
        ParseFrom<kJsonParseFlags | rapidjson::kParseInsituFlag>(stream);
    }
    else
    {
        rapidjson::StringStream stream(text);
        ParseFrom<kJsonParseFlags>(stream);
    }
}

JsonReader::JsonReader(FILE* file, uint32_t transferFlags)
    : m_VersionStack(kMemTempAlloc)
    , m_ParentStack(kMemTempAlloc)
    , m_Document(&m_Allocator, 1024, &m_StackAllocator)
    , m_ArrayCursors(kMemTempAlloc)
{
    Initialize(transferFlags);
    char* buffer = static_cast<char*>(KavriMalloc(kJsonFileReadChunk, kDefaultMemoryAlignment, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // Reported as an empty document, so callers see an ordinary parse error and a valid, null
    // current node.
    if (buffer == nullptr || file == nullptr)
    {
        KavriFree(buffer, kMemTempAlloc);
        m_ErrorCode = rapidjson::kParseErrorDocumentEmpty;
        m_CurrentNode = &m_Document;
        return;
    }
    rapidjson::FileReadStream stream(file, buffer, kJsonFileReadChunk);
    ParseFrom<kJsonParseFlags>(stream);
    // The strings were copied during the parse, so nothing refers to the buffer any more.
    KavriFree(buffer, kMemTempAlloc);
}

JsonReader::JsonReader(JsonFileReadStream& stream, uint32_t transferFlags)
    : m_VersionStack(kMemTempAlloc)
    , m_ParentStack(kMemTempAlloc)
    , m_Document(&m_Allocator, 1024, &m_StackAllocator)
    , m_ArrayCursors(kMemTempAlloc)
{
    Initialize(transferFlags);
    ParseFrom<kJsonParseFlags>(stream);
}

JsonReader::~JsonReader()
{
    // Leaves a null document for the member destructors, which would otherwise recurse once per
    // nesting level.
    ReleaseJsonTree(m_Document);
}

void JsonReader::ReportUnexpectedNodeType()
{
    ReportLogEntry("Unexpected node type.", 0, "", 0, kLogModeError);
}

const JsonValue* JsonReader::FindMember(const JsonValue& node, const char* name)
{
    // Comparing lengths first keeps "spee" from matching "speed". When a name occurs twice, the
    // first member wins.
    size_t length = std::strlen(name);
    for (JsonValue::ConstMemberIterator member = node.MemberBegin(); member != node.MemberEnd(); ++member)
    {
        if (member->name.GetStringLength() == length && std::memcmp(member->name.GetString(), name, length) == 0)
            return &member->value;
    }
    return nullptr;
}

// The renames every class registers at start-up (RegisterFieldRename).
static const char* RegisteredRenamedField(const char* typeName, const char* fieldName, int index)
{
    // Gives the old name at the index, or null past the last one; that null is what ends the
    // search loop in FindChild.
    const FieldRenameRegistry::OldNameSet* oldNames = FindRenamedFields(&GetFieldRenameRegistry(), typeName, fieldName);
    if (oldNames == nullptr || index < 0 || static_cast<size_t>(index) >= oldNames->size())
        return nullptr;
    return (*oldNames)[index];
}

static JsonRenamedFieldProvider s_RenamedFieldProvider = RegisteredRenamedField;

void SetJsonRenamedFieldProvider(JsonRenamedFieldProvider provider)
{
    // Passing null restores the built-in lookup instead of turning renames off.
    s_RenamedFieldProvider = provider != nullptr ? provider : RegisteredRenamedField;
}

const JsonValue* JsonReader::FindChildByName(const JsonValue* node, const char* name)
{
    // An object needs a name; without one there is nothing to look up.
    if (node->IsObject())
        return name != nullptr ? FindMember(*node, name) : nullptr;
    if (node->IsArray())
    {
        // Array elements come in order whatever the name. Each successful lookup moves the cursor
        // of the innermost entered node, so asking twice gives two different elements.
        int32_t& cursor = m_ArrayCursors.back();
        if (cursor < 0 || static_cast<rapidjson::SizeType>(cursor) >= node->Size())
            return nullptr;
        return &(*node)[static_cast<rapidjson::SizeType>(cursor++)];
    }
    return nullptr;
}

// Renames are registered per enclosing type: the current type name is still the enclosing
// value's while its fields are looked up.
const JsonValue* JsonReader::FindChild(const JsonValue* node, const char* name)
{
    if (node == nullptr)
        return nullptr;
    const JsonValue* child = FindChildByName(node, name);
    // The current name has priority, and old names are tried only when it is absent. With no
    // enclosing type or no field name there is nothing to look renames up by.
    if (child != nullptr || m_CurrentTypeName == nullptr || name == nullptr || s_RenamedFieldProvider == nullptr)
        return child;
    for (int i = 0;; ++i)
    {
        const char* oldName = s_RenamedFieldProvider(m_CurrentTypeName, name, i);
        if (oldName == nullptr)
            return nullptr;
        child = FindChildByName(node, oldName);
        if (child != nullptr)
            return child;
    }
}

// Opens one field: saves the reader's state in visit, finds the child and makes it the current
// node. A caller must pass visit to EndFieldVisit whatever the result, because the node and type
// name may have changed even when false is returned.
bool JsonReader::BeginFieldVisit(FieldVisit& visit, const char* name, const char* typeName, uint32_t metaFlags)
{
    m_Found = false;
    visit.savedNode = m_CurrentNode;
    visit.savedTypeName = m_CurrentTypeName;
    visit.pushed = false;
    // A named field can only be read from an object. Without this test an array would hand out its
    // next element for any name and move its cursor.
    if (name != nullptr && (m_CurrentNode == nullptr || !m_CurrentNode->IsObject()))
        return false;
    // The lookup must come before the type name changes, since renames belong to the enclosing
    // type.
    const JsonValue* child = FindChild(m_CurrentNode, name);
    m_CurrentTypeName = typeName;
    m_CurrentNode = child;
    if (child == nullptr)
        return false;
    // A field inherits the meta flags of everything around it, so a flag such as
    // kTransferInt64AsHex set on an outer field also holds for the fields inside it.
    m_VersionStack.push_back(VersionEntry{-1, metaFlags | m_VersionStack.back().metaFlags});
    visit.pushed = true;
    return true;
}

void JsonReader::EndFieldVisit(FieldVisit& visit)
{
    // Pops only what BeginFieldVisit pushed. m_Found is set here, after any inner visits, so that
    // a missing inner field does not make the outer one look missing.
    if (visit.pushed)
    {
        m_VersionStack.pop_back();
        m_Found = true;
    }
    m_CurrentNode = visit.savedNode;
    m_CurrentTypeName = visit.savedTypeName;
}

void JsonReader::TransferInt(int32_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    // When the field is missing the value is not touched, so it keeps the default the caller put
    // there; the other transfers work the same way.
    if (BeginFieldVisit(visit, name, "int", metaFlags))
        value = JsonValueToInt32(*m_CurrentNode, false);
    EndFieldVisit(visit);
}

void JsonReader::TransferUInt32(uint32_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "unsigned int", metaFlags))
        value = static_cast<uint32_t>(JsonValueToInt32(*m_CurrentNode, true));
    EndFieldVisit(visit);
}

void JsonReader::TransferUInt16(uint16_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    // Only the low 16 bits are kept, so 70000 is read as 4464.
    if (BeginFieldVisit(visit, name, "UInt16", metaFlags))
        value = static_cast<uint16_t>(JsonValueToInt32(*m_CurrentNode, true));
    EndFieldVisit(visit);
}

void JsonReader::TransferUInt8(uint8_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "UInt8", metaFlags))
    {
        // Without the flag a JSON true goes through the integer conversion, which gives 0 for
        // booleans.
        if ((GetMetaFlags() & kTreatIntegerValueAsBoolean) != 0 && m_CurrentNode->IsBool())
            value = m_CurrentNode->GetBool() ? 1 : 0;
        else
            value = static_cast<uint8_t>(JsonValueToInt32(*m_CurrentNode, true));
    }
    EndFieldVisit(visit);
}

void JsonReader::TransferFloat(float& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "float", metaFlags))
        value = JsonValueToFloat(*m_CurrentNode);
    EndFieldVisit(visit);
}

void JsonReader::TransferBool(bool& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "bool", metaFlags))
        value = JsonValueToBool(*m_CurrentNode);
    EndFieldVisit(visit);
}

void JsonReader::TransferString(EngineString& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "string", metaFlags))
        value = JsonValueToText(*m_CurrentNode);
    EndFieldVisit(visit);
}

// The hexadecimal form holds the 8 bytes in memory order.
static bool ReadHexInt64(const JsonValue& json, void* bytes)
{
    // Cleared first, so a value that is not a string of at least 16 characters reads as 0 instead
    // of keeping the field's old contents; the callers ignore the result.
    std::memset(bytes, 0, 8);
    if (!json.IsString() || json.GetStringLength() < 16)
        return false;
    HexStringToBytes(json.GetString(), 8, bytes);
    return true;
}

// A fraction or an exponent form given to a 64-bit field: the number's value, truncated and
// held to the field's range (NaN gives 0), never the bytes of the double.
static int64_t DoubleToInt64(double value)
{
    // NaN is the only value that differs from itself.
    if (!(value == value))
        return 0;
    // As a double this constant rounds to 2^63, the first value too large for the type, so the
    // cast below stays in range.
    if (value >= 9223372036854775807.0)
        return INT64_MAX;
    if (value <= -9223372036854775808.0)
        return INT64_MIN;
    return static_cast<int64_t>(value);
}

static uint64_t DoubleToUInt64(double value)
{
    // Negative values keep their two's complement bits, like negative integers in TransferUInt64:
    // -1.5 becomes -1 and then 18446744073709551615.
    if (value < 0.0)
        return static_cast<uint64_t>(DoubleToInt64(value));
    if (!(value == value))
        return 0;
    if (value >= 18446744073709551615.0)
        return UINT64_MAX;
    return static_cast<uint64_t>(value);
}

void JsonReader::TransferSInt64(int64_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "SInt64", metaFlags))
    {
        const JsonValue& json = *m_CurrentNode;
        // The flag decides alone: with it set, a plain JSON number is not read as a number and
        // gives 0. Without it integers are taken exactly, and 18446744073709551615 becomes -1 by
        // its bits. Strings give 0 here, unlike in the 32-bit transfers.
        if ((GetMetaFlags() & kTransferInt64AsHex) != 0)
            ReadHexInt64(json, &value);
        else if (json.IsInt64())
            value = json.GetInt64();
        else if (json.IsUint64())
            value = static_cast<int64_t>(json.GetUint64());
        else if (json.IsNumber())
            value = DoubleToInt64(json.GetDouble());
        else
            value = 0;
    }
    EndFieldVisit(visit);
}

void JsonReader::TransferUInt64(uint64_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "UInt64", metaFlags))
    {
        const JsonValue& json = *m_CurrentNode;
        // Mirrors the signed transfer; -1 is read as 18446744073709551615.
        if ((GetMetaFlags() & kTransferInt64AsHex) != 0)
            ReadHexInt64(json, &value);
        else if (json.IsUint64())
            value = json.GetUint64();
        else if (json.IsInt64())
            value = static_cast<uint64_t>(json.GetInt64());
        else if (json.IsNumber())
            value = DoubleToUInt64(json.GetDouble());
        else
            value = 0;
    }
    EndFieldVisit(visit);
}

void JsonReader::TransferSInt16(int16_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    // Keeps the low 16 bits as a signed number, so 40000 becomes -25536.
    if (BeginFieldVisit(visit, name, "SInt16", metaFlags))
        value = static_cast<int16_t>(JsonValueToInt32(*m_CurrentNode, false));
    EndFieldVisit(visit);
}

void JsonReader::TransferSInt8(int8_t& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    // Keeps the low 8 bits as a signed number, so 200 becomes -56.
    if (BeginFieldVisit(visit, name, "SInt8", metaFlags))
        value = static_cast<int8_t>(JsonValueToInt32(*m_CurrentNode, false));
    EndFieldVisit(visit);
}

// The float rule without the rounding to float.
void JsonReader::TransferDouble(double& value, const char* name, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, "double", metaFlags))
    {
        const JsonValue& json = *m_CurrentNode;
        if (json.IsNumber())
            value = json.GetDouble();
        else if (json.IsString())
            value = SimpleStringToFloat(StringOf(json));
        else
            value = 0.0;
    }
    EndFieldVisit(visit);
}

void JsonReader::TransferKeyframes(dynamic_array<Keyframe>& keys, const char* name, uint32_t metaFlags)
{
    // Elements have no names, so each is visited with a null name and its four members are then
    // read by name.
    TransferArray(keys, name, "Keyframe", metaFlags, [](JsonReader& reader, Keyframe& key) {
        reader.TransferObject(nullptr, "Keyframe", 0, [&key](JsonReader& r) {
            r.TransferFloat(key.time, "time");
            r.TransferFloat(key.value, "value");
            r.TransferFloat(key.inSlope, "inSlope");
            r.TransferFloat(key.outSlope, "outSlope");
        });
    });
}

void JsonReader::TransferInstanceID(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, typeName, metaFlags))
    {
        // A field that is present but lacks "instanceID" gives 0, while a missing field leaves the
        // caller's value.
        int32_t id = 0;
        TransferInt(id, "instanceID");
        instanceID = id;
    }
    EndFieldVisit(visit);
}

// Reads the reference from the members of the current node. With remapping the file and path ids
// together determine the instance id; without it "m_FileID" holds the instance id itself and
// "m_PathID" is not read. Missing members count as 0.
void JsonReader::TransferPPtr(int32_t& instanceID)
{
    int32_t fileID = 0;
    int64_t pathID = 0;
    TransferInt(fileID, "m_FileID", kReferenceMemberMetaFlags);
    if (NeedsInstanceIDRemapping())
    {
        TransferSInt64(pathID, "m_PathID", kReferenceMemberMetaFlags);
        instanceID = InstanceIDFromFileAndPathID(fileID, pathID);
    }
    else
        instanceID = fileID;
}

void JsonReader::TransferPPtr(int32_t& instanceID, const char* name, const char* typeName, uint32_t metaFlags)
{
    FieldVisit visit;
    if (BeginFieldVisit(visit, name, typeName, metaFlags))
        TransferPPtr(instanceID);
    EndFieldVisit(visit);
}

// The version member of a node: "serializedVersion" of an object, the element at the cursor of
// an array (looked at, not handed out).
static const JsonValue* FindVersionMember(const JsonValue* node, int32_t cursor)
{
    if (node == nullptr)
        return nullptr;
    if (node->IsObject())
    {
        static const char kVersionName[] = "serializedVersion";
        for (JsonValue::ConstMemberIterator member = node->MemberBegin(); member != node->MemberEnd(); ++member)
        {
            if (member->name.GetStringLength() == sizeof(kVersionName) - 1 && std::memcmp(member->name.GetString(), kVersionName, sizeof(kVersionName) - 1) == 0)
                return &member->value;
        }
        return nullptr;
    }
    if (node->IsArray() && cursor >= 0 && static_cast<rapidjson::SizeType>(cursor) < node->Size())
        return &(*node)[static_cast<rapidjson::SizeType>(cursor)];
    return nullptr;
}

// Looks for the version in the current node, then outward through the entered parents, and takes
// the nearest. The result is kept in the top entry, so the search runs once per field visit.
int JsonReader::GetDataVersion()
{
    VersionEntry& top = m_VersionStack.back();
    if (top.version != -1)
        return top.version;
    const JsonValue* member = FindVersionMember(m_CurrentNode, m_ArrayCursors.back());
    // Parent i - 1 pairs with cursor i - 1 because EnterNode pushes to both stacks and the cursors
    // start with the root's. After one EnterNode the parents are [root] and the cursors [root's,
    // child's].
    for (size_t i = m_ParentStack.size(); member == nullptr && i > 0; --i)
        member = FindVersionMember(m_ParentStack[i - 1], i - 1 < m_ArrayCursors.size() ? m_ArrayCursors[i - 1] : 0);
    // Data without any version counts as version 1; a version that is a boolean, null or a
    // container counts as 0.
    int version = 1;
    if (member != nullptr)
    {
        if (member->IsInt())
            version = member->GetInt();
        else if (member->IsNumber())
            version = TruncateDoubleToInt32(member->GetDouble());
        else if (member->IsString())
            version = StringToInt(member->GetString());
        else
            version = 0;
    }
    top.version = version;
    return version;
}

// Pushes even when the child is not found and the node becomes null, so every call needs its
// LeaveNode.
void JsonReader::EnterNode(const char* name)
{
    m_ParentStack.push_back(m_CurrentNode);
    m_CurrentNode = FindChild(m_CurrentNode, name);
    // Pushed after the lookup, which must use and advance the parent's cursor. The new cursor
    // starts at 0, so an array entered again is read from its first element.
    m_ArrayCursors.push_back(0);
}

void JsonReader::LeaveNode()
{
    // A call without a matching EnterNode changes nothing.
    if (m_ParentStack.empty())
        return;
    m_CurrentNode = m_ParentStack.back();
    m_ParentStack.pop_back();
    // The root's cursor must remain, since lookups read the last entry without checking.
    if (m_ArrayCursors.size() > 1)
        m_ArrayCursors.pop_back();
}

// Parses text in place, so the buffer is overwritten, and calls readFields only when the root is
// an object. On false errorText says why, except when the reader's memory cannot be had. True
// means that the text was usable, not that every field was found.
bool ReadJsonTextIntoObject(char* text, uint32_t transferFlags, EngineString& errorText, void (*readFields)(JsonReader& reader, void* userData), void* userData)
{
    void* memory = KavriMallocAligned(sizeof(JsonReader), kMemTempAlloc, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return false;
    JsonReader* reader = new (memory) JsonReader(text, transferFlags, true);
    bool success = false;
    if (reader->GetErrorCode() != 0)
        errorText = Format("JSON parse error: %s", GetJsonParseErrorText(reader->GetErrorCode()));
    else if (!reader->GetRoot().IsObject())
        errorText = "JSON must represent an object type.";
    else
    {
        readFields(*reader, userData);
        success = true;
    }
    // The reader was built by placement new, so its destructor has to be called by hand before its
    // memory is freed.
    reader->~JsonReader();
    KavriFree(memory, kMemTempAlloc);
    return success;
}
