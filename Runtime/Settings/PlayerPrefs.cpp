// The player preferences store, its XML file (written here, read with TinyXML) and the
// process-wide store with its synchronisation.
#include "Runtime/Settings/PlayerPrefs.h"

#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Files/FileSystem.h"
#include "Runtime/Logging/LogOutput.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Base64.h"
#include "Runtime/Utilities/HexUtility.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <tinyxml.h>

#include <cerrno>
#include <climits>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <locale.h>
#include <unistd.h>

namespace
{
// ReadDocumentIntoStore takes strings as Base64 only when both numbers are above zero. A minor
// number of 0, as in 2.0, would make the strings written here come back still encoded.
const int kPrefsVersionMajor = 1;
const int kPrefsVersionMinor = 1;
// Indexed by PlayerPrefValue::kind, so the order must follow the values of that enum. The reader
// compares against the same words.
const char* const kTypeNames[] = {"invalid", "int", "float", "string"};

// Number text in the file must not follow the process locale (a ',' decimal separator would
// make floats unreadable elsewhere).
locale_t GetClassicLocale()
{
    // Created on first use and kept for the life of the process; both the writing and the reading
    // of floats use it.
    static locale_t s_Locale = newlocale(LC_ALL_MASK, "C", (locale_t)0);
    return s_Locale;
}

// Byte order, with the shorter name first when one is the start of the other: "ab" comes before
// "abc". The entries are sorted by this, so the binary search relies on it staying the same.
// Lengths are compared rather than terminators, so a zero byte inside a name counts.
int CompareNames(const EngineString& a, const EngineString& b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    int result = common != 0 ? std::memcmp(a.c_str(), b.c_str(), common) : 0;
    if (result != 0)
        return result;
    if (a.size() == b.size())
        return 0;
    return a.size() < b.size() ? -1 : 1;
}

// Folds the letters A to Z only, independent of the locale: "Int" equals "int".
bool EqualsIgnoringAsciiCase(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        char x = (*a >= 'A' && *a <= 'Z') ? char(*a - 'A' + 'a') : *a;
        char y = (*b >= 'A' && *b <= 'Z') ? char(*b - 'A' + 'a') : *b;
        // Also ends the loop when one text is shorter, since its terminator differs from the
        // other's character; neither is read past its end.
        if (x != y)
            return false;
        if (x == 0)
            return true;
    }
}

// Length of a hexadecimal character reference ("&#x", hex digits, ';') starting at text, or 0.
size_t HexReferenceLength(const char* text, size_t length)
{
    // The shortest reference, such as "&#x9;", has five characters.
    if (length < 5 || text[0] != '&' || text[1] != '#' || text[2] != 'x')
        return 0;
    size_t i = 3;
    while (i < length && IsHexDigit(text[i]))
        ++i;
    // Rejects a reference without digits ("&#x;") and one whose ';' is missing. For "&#x41;" the
    // loop stops at i = 5 and the result is 6.
    if (i == 3 || i >= length || text[i] != ';')
        return 0;
    return i + 1;
}

// TinyXML's entity encoding, so that TinyXML's reading gives the name back. A hexadecimal
// character reference in the name is kept as it stands (it reads back decoded); any other '&'
// is escaped, because a malformed reference would make the reader reject the whole file.
void AppendEscapedName(const EngineString& name, EngineString& out)
{
    const char* text = name.c_str();
    size_t length = name.size();
    size_t i = 0;
    while (i < length)
    {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 text, are not taken for control
        // characters below.
        unsigned char c = static_cast<unsigned char>(text[i]);
        size_t reference = HexReferenceLength(text + i, length - i);
        if (reference != 0)
        {
            out.Append(text + i, reference);
            i += reference;
            continue;
        }
        if (c == '&')
            out.Append("&amp;");
        else if (c == '<')
            out.Append("&lt;");
        else if (c == '>')
            out.Append("&gt;");
        else if (c == '"')
            out.Append("&quot;");
        else if (c == '\'')
            out.Append("&apos;");
        else if (c < 0x20)
        {
            // The longest result, such as "&#x0A;", is six characters and a terminator. It is
            // written as a reference because a raw line break or tab might not survive the XML
            // reader.
            char buffer[8];
            std::snprintf(buffer, sizeof(buffer), "&#x%02X;", static_cast<unsigned>(c));
            out.Append(buffer);
        }
        else
            out.push_back(static_cast<char>(c));
        ++i;
    }
}

// Appends the text between the tags, which needs no escaping: numbers and Base64 contain no markup
// characters. A value of any other kind appends nothing.
void AppendValueText(const PlayerPrefValue& value, EngineString& out)
{
    char buffer[64];
    if (value.kind == PlayerPrefValue::kInt)
    {
        std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(value.intValue));
        out.Append(buffer);
    }
    else if (value.kind == PlayerPrefValue::kFloat)
    {
        // uselocale changes the calling thread only, so other threads keep their number format.
        // The previous locale goes back right after the formatting.
        locale_t previous = uselocale(GetClassicLocale());
        std::snprintf(buffer, sizeof(buffer), "%g", static_cast<double>(value.floatValue));
        uselocale(previous);
        out.Append(buffer);
    }
    else if (value.kind == PlayerPrefValue::kString)
    {
        EngineString encoded;
        // Encoded because a string may hold arbitrary bytes. DecodeBase64Value stops at a line
        // break, so the encoded text has to stay on one line.
        Base64EncodeWrapped(reinterpret_cast<const uint8_t*>(value.stringValue.c_str()), value.stringValue.size(),
            &encoded, 0, EngineString());
        out.Append(encoded);
    }
}

bool IsSpace(char c)
{
    return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

bool IsDigit(char c)
{
    return c >= '0' && c <= '9';
}

// Skips leading white space, takes one optional sign and reads digits up to the first other
// character: " -12px" gives -12, and text without digits gives 0. Values out of range end at
// INT_MIN or INT_MAX.
int ParseIntText(const char* text)
{
    while (IsSpace(*text))
        ++text;
    bool negative = false;
    // Steps past either sign, but only '-' sets the flag.
    if (*text == '+' || *text == '-')
        negative = *text++ == '-';
    int64_t value = 0;
    for (; IsDigit(*text); ++text)
    {
        value = value * 10 + (*text - '0');
        // Holding the value at 2147483648 after each digit keeps the 64-bit product from
        // overflowing, however long the text. That limit is one above INT_MAX so that -2147483648
        // can still be reached.
        if (value > int64_t(INT_MAX) + 1)
            value = int64_t(INT_MAX) + 1;
    }
    if (negative)
        value = -value;
    if (value > INT_MAX)
        return INT_MAX;
    if (value < INT_MIN)
        return INT_MIN;
    return static_cast<int>(value);
}

// Copies the part of the text that forms a number and ignores the rest: "1.5abc" gives 1.5.
float ParseFloatText(const char* text)
{
    // Only the plain decimal form is taken (no "inf", "nan" or hexadecimal forms), then converted
    // in the classic locale.
    char buffer[128];
    size_t used = 0;
    const char* p = text;
    // Leaves room for the terminator. Characters that no longer fit are dropped while the scan
    // goes on.
    auto take = [&](char c) { if (used + 1 < sizeof(buffer)) buffer[used++] = c; };
    if (*p == '+' || *p == '-')
        take(*p++);
    // Set by a digit on either side of the point, so "5." and ".5" are numbers while "-" and "."
    // give 0.
    bool digits = false;
    for (; IsDigit(*p); ++p, digits = true)
        take(*p);
    if (*p == '.')
    {
        take(*p++);
        for (; IsDigit(*p); ++p, digits = true)
            take(*p);
    }
    if (!digits)
        return 0.0f;
    if (*p == 'e' || *p == 'E')
    {
        // Looks ahead, because an 'e' counts only when a digit follows it, after a sign or not:
        // "2e+" is read as 2.
        const char* exponent = p + 1;
        if (*exponent == '+' || *exponent == '-')
            ++exponent;
        if (IsDigit(*exponent))
        {
            // Copies the 'e' and the sign that were looked over; the digits follow in the next
            // loop.
            for (; p != exponent; ++p)
                take(*p);
            for (; IsDigit(*p); ++p)
                take(*p);
        }
    }
    buffer[used] = 0;
    // With the classic locale the separator is '.', as AppendValueText writes it.
    return static_cast<float>(strtod_l(buffer, nullptr, GetClassicLocale()));
}

// Gives the six bits of a Base64 character, or -1 for everything else, the padding '=' included.
int Base64Value(char c)
{
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
}

// Stops at the end, the first '=' or the first character outside the alphabet (a line break
// included); a lone trailing character gives nothing.
EngineString DecodeBase64Value(const char* text, size_t length)
{
    EngineString out;
    uint32_t group = 0;
    int count = 0;
    for (size_t i = 0; i < length; ++i)
    {
        int v = Base64Value(text[i]);
        if (v < 0)
            break;
        // Each character adds six bits, so four of them make 24 bits, which are three bytes.
        group = (group << 6) | uint32_t(v);
        if (++count == 4)
        {
            out.push_back(char(group >> 16));
            out.push_back(char(group >> 8));
            out.push_back(char(group));
            group = 0;
            count = 0;
        }
    }
    // What is left when the text is padded or cut short. Two characters hold 12 bits: one byte and
    // four spare bits. Three hold 18 bits: two bytes and two spare bits. For "SGk=" the group is
    // 74148; shifted by 10 it gives 72 ('H'), and by 2, cut to its low byte, 105 ('i').
    if (count == 2)
        out.push_back(char(group >> 4));
    else if (count == 3)
    {
        out.push_back(char(group >> 10));
        out.push_back(char(group >> 2));
    }
    return out;
}

// The returned string belongs to the document, so the pointer is good only while the document
// lives. Null means that there is no such attribute.
const std::string* FindAttribute(const TiXmlElement* element, const char* name)
{
    for (const TiXmlAttribute* attribute = element->FirstAttribute(); attribute != nullptr; attribute = attribute->Next())
    {
        if (std::strcmp(attribute->Name(), name) == 0)
            return &attribute->ValueStr();
    }
    return nullptr;
}

int ReadVersionAttribute(const TiXmlElement* element, const char* name)
{
    int value = 0;
    // A missing or non-numeric version counts as 0, which makes the string values be taken as
    // plain text.
    if (element->QueryIntAttribute(name, &value) != TIXML_SUCCESS)
        return 0;
    return value;
}

// A uniquely named temporary file beside the target, renamed over it once complete, so that a
// crash or a full disk never leaves a half-written file and two writers never share a scratch file.
bool WriteBytesAtomically(const EngineString& path, const char* bytes, size_t size)
{
    EngineString temporaryPath = path;
    temporaryPath.Append(".XXXXXX");
    // mkstemp writes the unique name over the six X characters in place, hence the mutable data.
    // Keeping the file in the target's folder lets the rename stay within one file system.
    int descriptor = mkstemp(temporaryPath.GetMutableData());
    if (descriptor < 0)
        return false;
    bool ok = true;
    size_t written = 0;
    while (ok && written < size)
    {
        // write may take fewer bytes than asked, so the loop continues from the offset reached.
        ssize_t count = write(descriptor, bytes + written, size - written);
        // A signal that interrupts the call is not an error; the same bytes are tried again.
        if (count < 0 && errno == EINTR)
            continue;
        // A count of zero is a failure too, or the loop could turn forever without progress.
        ok = count > 0;
        if (ok)
            written += size_t(count);
    }
    // The call stands before "&& ok" so that it is made even after a failed write; the same order
    // on the next line makes sure the descriptor is closed. Flushing before the rename keeps the
    // new name from pointing at data that has not reached the disk.
    ok = fsync(descriptor) == 0 && ok;
    ok = close(descriptor) == 0 && ok;
    if (ok)
        ok = std::rename(temporaryPath.c_str(), path.c_str()) == 0;
    // The target is untouched in this case; just the scratch file is removed.
    if (!ok)
        unlink(temporaryPath.c_str());
    return ok;
}

// Keeps the bytes of a file that failed to parse beside it before anything can replace it.
void KeepUnreadableFile(FILE* file, const EngineString& path)
{
    // The size is found by seeking to the end, so the caller must still have the file open.
    if (std::fseek(file, 0, SEEK_END) != 0)
        return;
    long size = std::ftell(file);
    // Nothing to keep for an empty file, and ftell reports an error as -1.
    if (size <= 0 || std::fseek(file, 0, SEEK_SET) != 0)
        return;
    char* bytes = static_cast<char*>(KAVRI_MALLOC(kMemDefault, size_t(size)));
    if (bytes == nullptr)
        return;
    // A short read is not saved, so an existing copy is not replaced by a partial one.
    if (std::fread(bytes, 1, size_t(size), file) == size_t(size))
    {
        EngineString copyPath = path;
        copyPath.Append(".corrupt");
        // Replaces the copy of an earlier failure. The result is not used: the caller reports the
        // failed load in either case.
        WriteBytesAtomically(copyPath, bytes, size_t(size));
    }
    KAVRI_FREE(kMemDefault, bytes);
}

// Adds to what the store holds: a name in the file replaces the entry of that name, the others
// stay. Returns true as soon as there is a root element, whose own name is not checked, even when
// it has no usable entries. The setters mark the store dirty, so the callers save and restore that
// flag.
bool ReadDocumentIntoStore(TiXmlDocument& document, PlayerPrefsStore& store)
{
    const TiXmlElement* root = document.FirstChildElement();
    if (root == nullptr)
        return false;
    int versionMajor = ReadVersionAttribute(root, "version_major");
    int versionMinor = ReadVersionAttribute(root, "version_minor");
    // Version 1.1 means Base64 strings; 1.0 or a root without versions means plain ones.
    bool encodedStrings = versionMajor > 0 && versionMinor > 0;

    for (const TiXmlElement* element = root->FirstChildElement("pref"); element != nullptr;
         element = element->NextSiblingElement("pref"))
    {
        const std::string* name = FindAttribute(element, "name");
        const std::string* type = FindAttribute(element, "type");
        const TiXmlNode* child = element->FirstChild();
        // Only a first child that is text counts as the value; an element with another child
        // first, or none, is skipped.
        const TiXmlText* textNode = child != nullptr ? child->ToText() : nullptr;
        if (name == nullptr || type == nullptr || textNode == nullptr)
            continue;
        EngineString key(name->data(), name->size(), kMemDefault);
        const std::string& text = textNode->ValueStr();
        // An entry with an unknown type matches no branch and is left out, while the rest of the
        // file is still read.
        if (EqualsIgnoringAsciiCase(type->c_str(), "int"))
            store.SetInt(key, ParseIntText(text.c_str()));
        else if (EqualsIgnoringAsciiCase(type->c_str(), "float"))
            store.SetFloat(key, ParseFloatText(text.c_str()));
        else if (EqualsIgnoringAsciiCase(type->c_str(), "string"))
        {
            if (encodedStrings)
                store.SetString(key, DecodeBase64Value(text.data(), text.size()));
            else
                store.SetString(key, EngineString(text.data(), text.size()));
        }
    }
    return true;
}
}

PlayerPrefsStore::PlayerPrefsStore()
    : m_Entries(kMemDefault)
    , m_Dirty(false)
{
}

// Index of the first entry whose name is not below the given one, or the entry count when all are
// below. It is both the place to look for a name and the place to insert it: with "a", "c" and
// "e", the name "d" narrows 0..3 to 2..3, then to 2.
size_t PlayerPrefsStore::LowerBound(const EngineString& name) const
{
    size_t low = 0;
    size_t high = m_Entries.size();
    while (low < high)
    {
        size_t middle = low + (high - low) / 2;
        if (CompareNames(m_Entries[middle].name, name) < 0)
            low = middle + 1;
        else
            high = middle;
    }
    return low;
}

// The pointer leads into m_Entries, so the next insertion or deletion may leave it dangling. Use
// it at once, as the getters do.
const PlayerPrefValue* PlayerPrefsStore::Find(const EngineString& name) const
{
    size_t index = LowerBound(name);
    if (index < m_Entries.size() && CompareNames(m_Entries[index].name, name) == 0)
        return &m_Entries[index].value;
    return nullptr;
}

// Keeps the entries sorted and each name unique. It leaves m_Dirty alone; that is up to the
// caller.
void PlayerPrefsStore::Put(const EngineString& name, const PlayerPrefValue& value)
{
    size_t index = LowerBound(name);
    if (index < m_Entries.size() && CompareNames(m_Entries[index].name, name) == 0)
    {
        // Replaces the kind along with the value, so a name that held an int can become a string.
        m_Entries[index].value = value;
        return;
    }
    Entry entry;
    entry.name.SetLabel(kMemDefault);
    entry.name.Assign(name.c_str(), name.size());
    entry.value = value;
    // Inserting at the lower bound keeps the order without sorting again.
    m_Entries.insert(m_Entries.begin() + index, entry);
}

void PlayerPrefsStore::SetInt(const EngineString& name, int value)
{
    PlayerPrefValue stored;
    stored.kind = PlayerPrefValue::kInt;
    stored.intValue = value;
    Put(name, stored);
    // Set even when the new value equals the old one.
    m_Dirty = true;
}

void PlayerPrefsStore::SetFloat(const EngineString& name, float value)
{
    PlayerPrefValue stored;
    stored.kind = PlayerPrefValue::kFloat;
    stored.floatValue = value;
    Put(name, stored);
    m_Dirty = true;
}

void PlayerPrefsStore::SetString(const EngineString& name, const EngineString& value)
{
    PlayerPrefValue stored;
    stored.kind = PlayerPrefValue::kString;
    stored.stringValue.SetLabel(kMemDefault);
    stored.stringValue.Assign(value.c_str(), value.size());
    Put(name, stored);
    m_Dirty = true;
}

// An entry of another kind counts as absent and is not converted: asking for the int of a name
// stored as float 2 gives the default.
int PlayerPrefsStore::GetInt(const EngineString& name, int defaultValue) const
{
    const PlayerPrefValue* value = Find(name);
    return value != nullptr && value->kind == PlayerPrefValue::kInt ? value->intValue : defaultValue;
}

float PlayerPrefsStore::GetFloat(const EngineString& name, float defaultValue) const
{
    const PlayerPrefValue* value = Find(name);
    return value != nullptr && value->kind == PlayerPrefValue::kFloat ? value->floatValue : defaultValue;
}

EngineString PlayerPrefsStore::GetString(const EngineString& name, const EngineString& defaultValue) const
{
    const PlayerPrefValue* value = Find(name);
    if (value != nullptr && value->kind == PlayerPrefValue::kString)
        return EngineString(value->stringValue.c_str(), value->stringValue.size());
    return EngineString(defaultValue.c_str(), defaultValue.size());
}

bool PlayerPrefsStore::HasKey(const EngineString& name) const
{
    return Find(name) != nullptr;
}

void PlayerPrefsStore::DeleteKey(const EngineString& name)
{
    size_t index = LowerBound(name);
    if (index < m_Entries.size() && CompareNames(m_Entries[index].name, name) == 0)
    {
        m_Entries.erase(m_Entries.begin() + index);
        // Deleting a name that is not there leaves the store clean, so it causes no write.
        m_Dirty = true;
    }
}

void PlayerPrefsStore::DeleteAll()
{
    // An empty store stays as it was, for the same reason.
    if (m_Entries.empty())
        return;
    m_Entries.clear_dealloc();
    m_Dirty = true;
}

// An entry already here wins over the other store's entry of the same name. The dirty flag is not
// touched.
void PlayerPrefsStore::AddMissingEntriesFrom(const PlayerPrefsStore& other)
{
    for (const Entry& entry : other.m_Entries)
    {
        if (Find(entry.name) == nullptr)
            Put(entry.name, entry.value);
    }
}

// The text is parsed completely before the store is changed, so text that does not parse leaves
// the entries as they were.
bool PlayerPrefsStore::LoadFromText(const EngineString& text)
{
    TiXmlDocument document;
    document.Parse(text.c_str(), nullptr, TIXML_ENCODING_UTF8);
    if (document.Error())
        return false;
    // The setters used for reading mark the store dirty, although what was read is no change to
    // save. The flag goes back to its former state, so that changes made before the load still
    // count.
    bool dirty = m_Dirty;
    bool result = ReadDocumentIntoStore(document, *this);
    m_Dirty = dirty;
    return result;
}

// A missing file and one that cannot be parsed both give false; the second also leaves a
// ".corrupt" copy beside it.
bool PlayerPrefsStore::LoadFromFile(const EngineString& path)
{
    FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr)
        return false;
    TiXmlDocument document;
    bool parsed = document.LoadFile(file, TIXML_DEFAULT_ENCODING);
    if (!parsed || document.Error())
    {
        // Has to happen before fclose, because the bytes are read again through the same handle.
        KeepUnreadableFile(file, path);
        std::fclose(file);
        return false;
    }
    std::fclose(file);
    bool dirty = m_Dirty;
    bool result = ReadDocumentIntoStore(document, *this);
    m_Dirty = dirty;
    return result;
}

// Entries come out in name order, so stores with equal contents give the same text whatever order
// they were set in.
EngineString PlayerPrefsStore::ToXmlText() const
{
    EngineString text(kMemDefault);
    char header[96];
    std::snprintf(header, sizeof(header), "<kavri_prefs version_major=\"%d\" version_minor=\"%d\">\n",
        kPrefsVersionMajor, kPrefsVersionMinor);
    text.Append(header);
    for (const Entry& entry : m_Entries)
    {
        int kind = entry.value.kind;
        // Guards the index into kTypeNames; an entry without a valid kind is left out of the file.
        if (kind < PlayerPrefValue::kInt || kind > PlayerPrefValue::kString)
            continue;
        text.Append("\t<pref name=\"");
        AppendEscapedName(entry.name, text);
        text.Append("\" type=\"");
        text.Append(kTypeNames[kind]);
        text.Append("\">");
        AppendValueText(entry.value, text);
        text.Append("</pref>\n");
    }
    text.Append("</kavri_prefs>");
    return text;
}

bool PlayerPrefsStore::WriteToFile(const EngineString& path) const
{
    EngineString text = ToXmlText();
    return WriteBytesAtomically(path, text.c_str(), text.size());
}

namespace PlayerPrefs
{
namespace
{
// Null before CreateStore and after DestroyStore. The functions below check for it: setters then
// do nothing, and getters give the default.
PlayerPrefsStore* s_Store = nullptr;
bool s_Synchronized = false;
// Changes made before the first synchronisation: they must not make it drop what the file holds.
bool s_ClearedBeforeFirstSync = false;
// Created by the first deletion that has to be remembered; null means none.
dynamic_array<EngineString>* s_DeletedBeforeFirstSync = nullptr;
PreferencesFolderProvider s_FolderFunction = nullptr;
EngineString* s_CompanyName = nullptr;
EngineString* s_ProductName = nullptr;

void ClearPendingDeletions()
{
    if (s_DeletedBeforeFirstSync != nullptr)
    {
        KAVRI_DELETE(s_DeletedBeforeFirstSync, kMemDefault);
        s_DeletedBeforeFirstSync = nullptr;
    }
    s_ClearedBeforeFirstSync = false;
}

void CreateStore(void*)
{
    // The new store is empty; the file is not read until Sync.
    s_Store = KAVRI_NEW(PlayerPrefsStore, kMemDefault)();
    s_Synchronized = false;
}

void DestroyStore(void*)
{
    if (s_Store != nullptr)
        KAVRI_DELETE(s_Store, kMemDefault);
    // The pointers are set to null so that calls made after the cleanup find no store instead of a
    // deleted one.
    s_Store = nullptr;
    ClearPendingDeletions();
    if (s_CompanyName != nullptr)
        KAVRI_DELETE(s_CompanyName, kMemDefault);
    if (s_ProductName != nullptr)
        KAVRI_DELETE(s_ProductName, kMemDefault);
    s_CompanyName = nullptr;
    s_ProductName = nullptr;
}

// Hands over the two functions before main; the store itself is created when the runtime
// initialisation calls CreateStore.
RegisterRuntimeInitializeAndCleanup s_Registration(CreateStore, DestroyStore, 0);

EngineString DefaultPreferencesFolder()
{
    EngineString folder = GetUserConfigFolder();
    // Stays empty instead of becoming a relative path made of the two names; Sync takes an empty
    // folder as a failure.
    if (folder.empty())
        return folder;
    if (s_CompanyName != nullptr)
        folder = JoinPath(folder, *s_CompanyName);
    if (s_ProductName != nullptr)
        folder = JoinPath(folder, *s_ProductName);
    return folder;
}

void RememberDeletionBeforeFirstSync(const EngineString& key)
{
    // Once synchronised, no merge with the file follows, so there is nothing to remember.
    if (s_Synchronized)
        return;
    if (s_DeletedBeforeFirstSync == nullptr)
        s_DeletedBeforeFirstSync = KAVRI_NEW(dynamic_array<EngineString>, kMemDefault)(kMemDefault);
    if (s_DeletedBeforeFirstSync != nullptr)
        s_DeletedBeforeFirstSync->push_back(key);
}

// A store changed before its first synchronisation takes in the file's entries it does not
// hold yet (leaving out those deleted meanwhile), so the write that follows keeps them.
void MergeFileBeforeFirstWrite(const EngineString& path)
{
    // After a DeleteAll the old entries must not come back from the file.
    if (s_ClearedBeforeFirstSync)
        return;
    // The file goes into a store of its own, because loading it into s_Store would overwrite the
    // values set meanwhile.
    PlayerPrefsStore fromFile;
    if (!fromFile.LoadFromFile(path))
        return;
    if (s_DeletedBeforeFirstSync != nullptr)
    {
        // Acts on the file's entries alone, so a key that was deleted and then set again keeps its
        // new value.
        for (const EngineString& name : *s_DeletedBeforeFirstSync)
            fromFile.DeleteKey(name);
    }
    s_Store->AddMissingEntriesFrom(fromFile);
}
}

PlayerPrefsStore* GetStore() { return s_Store; }
bool HasSynchronized() { return s_Synchronized; }

bool SetInt(const EngineString& key, int value)
{
    if (s_Store != nullptr)
        s_Store->SetInt(key, value);
    // The result is true even without a store, when the value is dropped; the same holds for the
    // other two setters.
    return true;
}

bool SetFloat(const EngineString& key, float value)
{
    if (s_Store != nullptr)
        s_Store->SetFloat(key, value);
    return true;
}

bool SetString(const EngineString& key, const EngineString& value)
{
    if (s_Store != nullptr)
        s_Store->SetString(key, value);
    return true;
}

int GetInt(const EngineString& key, int defaultValue)
{
    return s_Store != nullptr ? s_Store->GetInt(key, defaultValue) : defaultValue;
}

float GetFloat(const EngineString& key, float defaultValue)
{
    return s_Store != nullptr ? s_Store->GetFloat(key, defaultValue) : defaultValue;
}

EngineString GetString(const EngineString& key, const EngineString& defaultValue)
{
    EngineString result(kMemString);
    if (s_Store != nullptr)
        result = s_Store->GetString(key, defaultValue);
    else
        result.Assign(defaultValue.c_str(), defaultValue.size());
    // Set again after the assignment, so the result carries this label whichever branch filled it.
    result.SetLabel(kMemString);
    return result;
}

bool HasKey(const EngineString& key)
{
    return s_Store != nullptr && s_Store->HasKey(key);
}

void DeleteKey(const EngineString& key)
{
    if (s_Store == nullptr)
        return;
    // Has to be asked before the deletion below, after which the key is gone.
    if (s_Store->HasKey(key))
        RememberDeletionBeforeFirstSync(key);
    s_Store->DeleteKey(key);
}

void DeleteAll()
{
    if (s_Store == nullptr)
        return;
    // The count is read before DeleteAll empties the store.
    if (!s_Synchronized && s_Store->GetEntryCount() != 0)
        s_ClearedBeforeFirstSync = true;
    s_Store->DeleteAll();
}

// The dirty flag decides the direction: a store with changes is written to the file, one without
// is filled from it. Leaving early for want of a store or a folder keeps s_Synchronized and the
// remembered deletions for the next call.
void Sync()
{
    if (s_Store == nullptr)
        return;
    EngineString folder = GetPreferencesFolder();
    if (folder.empty())
    {
        PrintConsole("Unable to synchronize player prefs\n");
        return;
    }
    EngineString path = JoinPath(folder, EngineString("prefs"));
    if (s_Store->IsDirty())
    {
        // Needed for the first write only. At later ones the store has already taken in the file,
        // and merging again would bring back keys deleted since.
        if (!s_Synchronized)
            MergeFileBeforeFirstWrite(path);
        // The company and product folders may not exist yet on a first run.
        if (HasFileSystem())
            CreateDirectoryRecursive(folder);
        // Comes after the folder is created, since the temporary file is made in that same folder.
        s_Store->WriteToFile(path);
    }
    else
        s_Store->LoadFromFile(path);
    s_Synchronized = true;
    // The remembered deletions matter only to the merge above, so they are dropped once it can no
    // longer run.
    ClearPendingDeletions();
}

// Passing null goes back to the default folder.
void SetPreferencesFolderProvider(PreferencesFolderProvider function)
{
    s_FolderFunction = function;
}

// The texts are copied into strings that DestroyStore frees. They affect the default folder alone,
// from the next GetPreferencesFolder call on.
void SetCompanyAndProductName(const EngineString& company, const EngineString& product)
{
    if (s_CompanyName == nullptr)
        s_CompanyName = KAVRI_NEW(EngineString, kMemDefault)(kMemDefault);
    if (s_ProductName == nullptr)
        s_ProductName = KAVRI_NEW(EngineString, kMemDefault)(kMemDefault);
    if (s_CompanyName != nullptr)
        s_CompanyName->Assign(company.c_str(), company.size());
    if (s_ProductName != nullptr)
        s_ProductName->Assign(product.c_str(), product.size());
}

EngineString GetPreferencesFolder()
{
    // Worked out anew on each call, so a changed provider or name takes effect at the next Sync.
    return s_FolderFunction != nullptr ? s_FolderFunction() : DefaultPreferencesFolder();
}

// Gives an empty, unsynchronised store without remembered deletions. The folder provider and the
// two names stay as they were set.
void ResetStoreForTests()
{
    if (s_Store != nullptr)
        KAVRI_DELETE(s_Store, kMemDefault);
    s_Store = KAVRI_NEW(PlayerPrefsStore, kMemDefault)();
    s_Synchronized = false;
    ClearPendingDeletions();
}
}
