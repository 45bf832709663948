// The boot configuration store, its file syntax, the command-line merge and the typed parsers.
#include "Runtime/Settings/BootConfig.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdarg>
#include <cstdio>
#include <cstring>

// Texts live in the same allocation right behind their node.
struct BootConfigData::ValueNode
{
    // Values of one key form a singly linked list in the order they were added; null ends it.
    ValueNode* next;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

struct BootConfigData::KeyNode
{
    KeyNode* next;
    // Null means the key exists without values, which differs from a key with one empty value:
    // "flag" leaves this null, while "flag=" gives it a node holding "".
    ValueNode* firstValue;
    char* Text() { return reinterpret_cast<char*>(this + 1); }
};

namespace
{
    // ASCII only, so the result never depends on the process locale.
    inline bool IsAsciiSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r'; }
    inline bool IsBlank(char c) { return c == ' ' || c == '\t'; }
    // Carriage return, line feed, vertical tab and form feed each end a line. A CRLF pair is
    // therefore two line ends, and the parser skips the second as leading white space of the next
    // line.
    inline bool IsLineEnd(char c) { return IsAsciiSpace(c) && !IsBlank(c); }

    // Returns raw memory with no constructor run, so the caller has to set each field of a new
    // node before linking it. Null on failure is passed up by the callers.
    void* AllocateNode(size_t size)
    {
        return KAVRI_MALLOC(kMemDefault, size);
    }

    void FreeNode(void* node)
    {
        KAVRI_FREE(kMemDefault, node);
    }

    // Decimal digits after optional whitespace and sign, as "%d"-style scanning reads them; the
    // magnitude saturates instead of wrapping.
    bool ScanDecimal(const char* text, bool& negative, uint64_t& magnitude, bool& overflow)
    {
        // A null text, which is how a key without values arrives here, counts as having no digits.
        // On a false return magnitude and overflow are not set, so callers must test the result
        // first.
        if (text == nullptr)
            return false;
        while (IsAsciiSpace(*text))
            ++text;
        negative = false;
        if (*text == '+' || *text == '-')
            negative = *text++ == '-';
        if (*text < '0' || *text > '9')
            return false;
        magnitude = 0;
        overflow = false;
        // Scanning stops at the first character that is not a digit, so "12ms" gives 12 and "0x10"
        // gives 0.
        for (; *text >= '0' && *text <= '9'; ++text)
        {
            uint64_t digit = static_cast<uint64_t>(*text - '0');
            // Tests before multiplying, because the product itself could wrap. With
            // 1844674407370955161 read so far, a further 5 just fits and gives UINT64_MAX, while a
            // 6 lowers the bound to 1844674407370955160 and saturates. Once saturated, each later
            // digit fails the test too, so the magnitude stays at the maximum.
            if (magnitude > (UINT64_MAX - digit) / 10)
            {
                overflow = true;
                magnitude = UINT64_MAX;
            }
            else if (!overflow)
                magnitude = magnitude * 10 + digit;
        }
        return true;
    }

    // Unsigned scans negate a signed value in their own width, so -1 gives the largest value.
    template<typename T>
    T ScanUnsigned(const char* value, T defaultValue)
    {
        bool negative;
        uint64_t magnitude;
        bool overflow;
        if (!ScanDecimal(value, negative, magnitude, overflow))
            return defaultValue;
        // The largest value of T widened to 64 bits, so that the comparison below is made before
        // anything is narrowed.
        constexpr uint64_t kMax = static_cast<T>(~T(0));
        if (overflow || magnitude > kMax)
            return static_cast<T>(kMax);
        T result = static_cast<T>(magnitude);
        // Subtracting from zero in T wraps modulo its width: "-1" read as uint32_t gives
        // 0xFFFFFFFF, not a 64-bit pattern cut down later.
        return negative ? static_cast<T>(T(0) - result) : result;
    }

    // Clamps to the given range instead of wrapping: as int32_t, "5000000000" gives 2147483647.
    // Without digits the default comes back unchanged.
    template<typename T>
    T ScanSigned(const char* value, T defaultValue, int64_t minimum, int64_t maximum)
    {
        bool negative;
        uint64_t magnitude;
        bool overflow;
        if (!ScanDecimal(value, negative, magnitude, overflow))
            return defaultValue;
        if (negative)
        {
            // The magnitude of minimum, computed without negating minimum itself, which would
            // overflow for INT64_MIN. For INT32_MIN it is 2147483647 + 1 = 2147483648. Magnitudes
            // from there on return minimum, so the negation further down only sees values that
            // int64_t can hold.
            uint64_t limit = static_cast<uint64_t>(-(minimum + 1)) + 1;
            if (overflow || magnitude >= limit)
                return static_cast<T>(minimum);
            return static_cast<T>(-static_cast<int64_t>(magnitude));
        }
        if (overflow || magnitude > static_cast<uint64_t>(maximum))
            return static_cast<T>(maximum);
        return static_cast<T>(magnitude);
    }
}

BootConfigData::BootConfigData() : m_FirstKey(nullptr)
{
}

BootConfigData::~BootConfigData()
{
    Clear();
}

// Walks the list from the front, ignoring ASCII case. The key need not be zero-terminated at
// keyLength, since ParseText passes pointers into the middle of the file text. Callers hold
// m_Mutex.
BootConfigData::KeyNode* BootConfigData::FindKey(const char* key, size_t keyLength) const
{
    for (KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
    {
        const char* text = node->Text();
        // The whole stored key must match: a shorter search text never finds a longer key.
        if (StrNICmp(text, key, keyLength) == 0 && strlen(text) == keyLength)
            return node;
    }
    return nullptr;
}

// A key keeps the spelling it was first added with: after "Screen-Width=5", a line
// "screen-width=6" adds a value to "Screen-Width". New keys go to the end, so enumeration and
// WriteFile follow the order of first appearance. Returns null only when the allocation fails.
// Callers hold m_Mutex.
BootConfigData::KeyNode* BootConfigData::FindOrAddKey(const char* key, size_t keyLength)
{
    KeyNode* found = FindKey(key, keyLength);
    if (found != nullptr)
        return found;
    KeyNode* node = static_cast<KeyNode*>(AllocateNode(sizeof(KeyNode) + keyLength + 1));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    node->firstValue = nullptr;
    memcpy(node->Text(), key, keyLength);
    node->Text()[keyLength] = 0;
    // Following the address of each link rather than the nodes lets an empty list and a filled one
    // share the same final assignment.
    KeyNode** link = &m_FirstKey;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;
    return node;
}

// Copies the text into a new node at the end of the key's list, so earlier values keep their
// index. The returned pointer belongs to the store and dies with the node in FreeValues.
const char* BootConfigData::AppendValue(KeyNode* key, const char* value, size_t valueLength)
{
    ValueNode* node = static_cast<ValueNode*>(AllocateNode(sizeof(ValueNode) + valueLength + 1));
    if (node == nullptr)
        return nullptr;
    node->next = nullptr;
    memcpy(node->Text(), value, valueLength);
    node->Text()[valueLength] = 0;
    ValueNode** link = &key->firstValue;
    while (*link != nullptr)
        link = &(*link)->next;
    *link = node;
    return node->Text();
}

void BootConfigData::FreeValues(KeyNode* key)
{
    ValueNode* value = key->firstValue;
    while (value != nullptr)
    {
        // The link has to be read before the node holding it is freed.
        ValueNode* next = value->next;
        FreeNode(value);
        value = next;
    }
    // The key itself stays in the list, so HasKey still finds it, and a following AppendValue
    // starts from an empty list.
    key->firstValue = nullptr;
}

const char* BootConfigData::Append(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (key == nullptr)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = FindOrAddKey(key, keyLength);
    // With a null value the key has still been added by now, so a null result does not mean that
    // the store is unchanged.
    if (node == nullptr || value == nullptr)
        return nullptr;
    return AppendValue(node, value, valueLength);
}

const char* BootConfigData::Append(const char* key, const char* value)
{
    if (key == nullptr)
        return nullptr;
    return Append(key, strlen(key), value, value != nullptr ? strlen(value) : 0);
}

// Replaces under one lock, so other threads see either the old values or the new one, not the gap
// between them.
void BootConfigData::Set(const char* key, size_t keyLength, const char* value, size_t valueLength)
{
    if (key == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = FindOrAddKey(key, keyLength);
    if (node == nullptr)
        return;
    // The old values are freed before the new one is copied, so value must not point into text
    // this key already owns.
    FreeValues(node);
    if (value != nullptr)
        AppendValue(node, value, valueLength);
}

void BootConfigData::Set(const char* key, const char* value)
{
    if (key == nullptr)
        return;
    Set(key, strlen(key), value, value != nullptr ? strlen(value) : 0);
}

bool BootConfigData::HasKey(const char* key) const
{
    if (key == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    return FindKey(key, strlen(key)) != nullptr;
}

// Null stands for a missing key, a key without values and an index past the last value alike;
// HasKey tells the first case from the others.
const char* BootConfigData::GetValue(const char* key, int index) const
{
    if (key == nullptr || index < 0)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = FindKey(key, strlen(key));
    if (node == nullptr)
        return nullptr;
    ValueNode* value = node->firstValue;
    for (int i = 0; value != nullptr && i < index; ++i)
        value = value->next;
    return value != nullptr ? value->Text() : nullptr;
}

// Keeps the lock from the lookup until the copy is finished, so the text cannot be freed in
// between. GetValue locks the same mutex again, which works because it is recursive.
bool BootConfigData::CopyValue(const char* key, int index, EngineString& out) const
{
    Mutex::AutoLock lock(m_Mutex);
    const char* value = GetValue(key, index);
    if (value == nullptr)
        return false;
    out.Assign(value, strlen(value));
    return true;
}

// Fills outValues with pointers into the store, not copies, and returns how many were written.
// Values beyond capacity are left out without notice; GetValueCount gives the full number.
int BootConfigData::GetValues(const char* key, const char** outValues, int capacity) const
{
    if (key == nullptr || outValues == nullptr || capacity <= 0)
        return 0;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = FindKey(key, strlen(key));
    if (node == nullptr)
        return 0;
    int count = 0;
    for (ValueNode* value = node->firstValue; value != nullptr && count < capacity; value = value->next)
        outValues[count++] = value->Text();
    return count;
}

// Gives 0 both for a missing key and for one without values.
int BootConfigData::GetValueCount(const char* key) const
{
    if (key == nullptr)
        return 0;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = FindKey(key, strlen(key));
    if (node == nullptr)
        return 0;
    int count = 0;
    for (ValueNode* value = node->firstValue; value != nullptr; value = value->next)
        ++count;
    return count;
}

int BootConfigData::GetKeyCount() const
{
    Mutex::AutoLock lock(m_Mutex);
    int count = 0;
    for (KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
        ++count;
    return count;
}

// Keys are only ever appended, and Clear alone removes them, so an index and the returned name
// stay good until the store is cleared or destroyed.
const char* BootConfigData::GetKeyName(int index) const
{
    if (index < 0)
        return nullptr;
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = m_FirstKey;
    for (int i = 0; node != nullptr && i < index; ++i)
        node = node->next;
    return node != nullptr ? node->Text() : nullptr;
}

// Adds to what the store already holds, then merges the arguments under the same lock, so no other
// thread sees file values that a switch is about to replace. A null text counts as an empty file,
// and the arguments are still merged.
void BootConfigData::ParseText(const char* const* argv, int argc, const char* text)
{
    Mutex::AutoLock lock(m_Mutex);
    const char* cursor = text != nullptr ? text : "";
    for (;;)
    {
        while (IsAsciiSpace(*cursor))
            ++cursor;
        if (*cursor == 0)
            break;

        // The key runs to the first '=' or line end. Blanks inside it are kept and no character
        // starts a comment: "my key \t= v" gives the key "my key", and "# note=x" the key "#
        // note".
        const char* keyStart = cursor;
        while (*cursor != 0 && *cursor != '=' && !IsLineEnd(*cursor))
            ++cursor;
        const char* keyEnd = cursor;
        while (keyEnd > keyStart && IsBlank(keyEnd[-1]))
            --keyEnd;
        size_t keyLength = static_cast<size_t>(keyEnd - keyStart);

        // A line without '=' only makes sure that the key exists; values it already has are kept,
        // so "a=1" followed by "a" still gives the single value "1".
        if (*cursor != '=')
        {
            FindOrAddKey(keyStart, keyLength);
            // The terminating zero must not be stepped over, or the next round would read past the
            // end of the text.
            if (*cursor != 0)
                ++cursor;
            continue;
        }

        ++cursor;
        // Skips blanks only, not line ends. For "x=" with nothing after it the value must end up
        // empty instead of swallowing the next line.
        while (IsBlank(*cursor))
            ++cursor;
        const char* valueStart = cursor;
        while (*cursor != 0 && !IsLineEnd(*cursor))
            ++cursor;
        const char* valueEnd = cursor;
        while (valueEnd > valueStart && IsBlank(valueEnd[-1]))
            --valueEnd;
        // A repeated key collects its values in file order, and a further '=' belongs to the
        // value: "a=b=c" stores "b=c" under "a".
        KeyNode* node = FindOrAddKey(keyStart, keyLength);
        if (node != nullptr)
            AppendValue(node, valueStart, static_cast<size_t>(valueEnd - valueStart));
        if (*cursor != 0)
            ++cursor;
    }
    AddArguments(argv, argc);
}

// Each switch names a key without its leading dash, and the arguments up to the next switch become
// its values. For a.txt -a 1 2 -b -a 3 the empty key gets "a.txt", "a" first gets "1" and "2" but
// ends with only "3", and "b" stays without values.
void BootConfigData::AddArguments(const char* const* argv, int argc)
{
    if (argv == nullptr)
        return;
    Mutex::AutoLock lock(m_Mutex);
    // Values before the first switch go to the empty key, which is only made when one arrives.
    KeyNode* current = nullptr;
    bool currentIsEmptyKey = true;
    for (int i = 0; i < argc; ++i)
    {
        const char* argument = argv[i];
        if (IsCommandLineSwitch(argument))
        {
            // A switch replaces whatever the file (or an earlier occurrence) gave its key.
            current = FindOrAddKey(argument + 1, strlen(argument + 1));
            // Tells "no switch yet" from "the switch's key could not be allocated". In the second
            // case the values that follow are dropped instead of landing under the empty key.
            currentIsEmptyKey = false;
            if (current != nullptr)
                FreeValues(current);
        }
        else
        {
            // Nothing is freed here, unlike for a switch, so these values are added behind any
            // that a file line such as "=v" gave the empty key.
            if (current == nullptr && currentIsEmptyKey)
                current = FindOrAddKey("", 0);
            if (current == nullptr)
                continue;
            const char* value = argument != nullptr ? argument : "";
            AppendValue(current, value, strlen(value));
        }
    }
}

// False means that nothing was parsed and the arguments were not merged either, which leaves that
// to the caller. A zero byte inside the file ends the parse there.
bool BootConfigData::ReadFile(const char* const* argv, int argc, const char* path)
{
    if (path == nullptr)
        return false;
    FILE* file = fopen(path, "rb");
    if (file == nullptr)
        return false;
    long size = 0;
    if (fseek(file, 0, SEEK_END) == 0)
        size = ftell(file);
    fseek(file, 0, SEEK_SET);
    if (size < 0)
        size = 0;

    // Small files, the usual case, are read on the stack.
    constexpr size_t kStackBufferSize = 2000;
    char stackBuffer[kStackBufferSize];
    // One byte more than the file, for the terminator that ParseText relies on. A file of 1998
    // bytes still uses the stack buffer, one of 1999 goes to the heap.
    size_t bufferSize = static_cast<size_t>(size) + 1;
    char* buffer = stackBuffer;
    if (bufferSize >= kStackBufferSize)
    {
        buffer = static_cast<char*>(KAVRI_MALLOC(kMemTempAlloc, bufferSize));
        if (buffer == nullptr)
        {
            fclose(file);
            return false;
        }
    }
    size_t read = fread(buffer, 1, static_cast<size_t>(size), file);
    // Terminates at the count actually read, so a short read leaves no uninitialised bytes to
    // parse.
    buffer[read] = 0;
    fclose(file);

    ParseText(argv, argc, buffer);

    // The store has copied the texts it keeps, so the buffer can go right after parsing.
    if (buffer != stackBuffer)
        KAVRI_FREE(kMemTempAlloc, buffer);
    return true;
}

// Writes one line per value in list order, so reading the file back gives the same keys and value
// order.
bool BootConfigData::WriteFile(const char* path) const
{
    if (path == nullptr)
        return false;
    FILE* file = fopen(path, "wb");
    if (file == nullptr)
        return false;
    Mutex::AutoLock lock(m_Mutex);
    for (KeyNode* node = m_FirstKey; node != nullptr; node = node->next)
    {
        if (node->firstValue == nullptr)
        {
            // The '=' makes this read back as one empty value rather than none, so a boolean
            // parameter that was true for the bare key then falls back to its default.
            fprintf(file, "%s=\n", node->Text());
            continue;
        }
        for (ValueNode* value = node->firstValue; value != nullptr; value = value->next)
            fprintf(file, "%s=%s\n", node->Text(), value->Text());
    }
    fclose(file);
    return true;
}

void BootConfigData::Clear()
{
    Mutex::AutoLock lock(m_Mutex);
    KeyNode* node = m_FirstKey;
    while (node != nullptr)
    {
        KeyNode* next = node->next;
        FreeValues(node);
        FreeNode(node);
        node = next;
    }
    m_FirstKey = nullptr;
}

// The store is built on the first call, which lets namespace-scope BootConfigParameter objects in
// any source file bind to it during static initialisation.
BootConfigData& GetBootConfig()
{
    // Freed at process exit by its destructor.
    static BootConfigData s_BootConfig;
    return s_BootConfig;
}

void BootConfigAddArguments(const char* const* argv, int argc)
{
    GetBootConfig().AddArguments(argv, argc);
}

void BootConfigParseText(const char* const* argv, int argc, const char* text)
{
    GetBootConfig().ParseText(argv, argc, text);
}

bool BootConfigReadFile(const char* const* argv, int argc, const char* path)
{
    return GetBootConfig().ReadFile(argv, argc, path);
}

// Formats twice: once without a buffer to get the length, then into an allocation of exactly that
// size, so no path is cut short.
bool BootConfigReadFileFormatted(const char* const* argv, int argc, const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    va_list measure;
    // A va_list is used up by vsnprintf, so measuring works on a copy and the original stays fresh
    // for the second call.
    va_copy(measure, arguments);
    int length = vsnprintf(nullptr, 0, format, measure);
    va_end(measure);
    if (length < 0)
    {
        va_end(arguments);
        return false;
    }
    size_t size = static_cast<size_t>(length) + 1;
    char* path = static_cast<char*>(KAVRI_MALLOC(kMemTempAlloc, size));
    if (path == nullptr)
    {
        va_end(arguments);
        return false;
    }
    vsnprintf(path, size, format, arguments);
    va_end(arguments);
    bool result = GetBootConfig().ReadFile(argv, argc, path);
    KAVRI_FREE(kMemTempAlloc, path);
    return result;
}

bool BootConfigHasKey(const char* key)
{
    return GetBootConfig().HasKey(key);
}

const char* BootConfigGetValue(const char* key, int index)
{
    return GetBootConfig().GetValue(key, index);
}

// Compares a private copy, so another thread may change the store meanwhile. A key without values
// equals nothing, not even "".
bool BootConfigValueEquals(const char* key, const char* text)
{
    if (text == nullptr)
        return false;
    EngineString value(kMemString);
    if (!GetBootConfig().CopyValue(key, 0, value))
        return false;
    return StrICmp(value.c_str(), text) == 0;
}

void ReadBootConfigOfDataFolder(const char* const* argv, int argc, const char* dataFolder)
{
    // A successful read has already merged the arguments. Merging them again would store the
    // values before the first switch twice, because those are appended rather than replaced.
    if (BootConfigReadFileFormatted(argv, argc, "%s/%s", dataFolder != nullptr ? dataFolder : "", "boot.config"))
        return;
    ReportLogEntry("no boot config - using default values", 0, "", 0, kLogModeWarning);
    BootConfigAddArguments(argv, argc);
}

bool ParseBootConfigBool(const char* value, bool defaultValue)
{
    // BootConfigParameter::Get returns its default for a missing key before it gets here, so null
    // means a key present without values: a bare "-flag" switches the setting on.
    if (value == nullptr)
        return true;
    static const char* const kTrueTexts[] = { "true", "yes", "1" };
    static const char* const kFalseTexts[] = { "false", "no", "0" };
    for (const char* text : kTrueTexts)
        if (StrICmp(value, text) == 0)
            return true;
    for (const char* text : kFalseTexts)
        if (StrICmp(value, text) == 0)
            return false;
    // An empty text lands here as well, so "flag=" keeps the default whereas "flag" alone gives
    // true.
    return defaultValue;
}

uint32_t ParseBootConfigUInt32(const char* value, uint32_t defaultValue)
{
    return ScanUnsigned<uint32_t>(value, defaultValue);
}

// Null gives the default, unlike in the boolean parser, as a bare switch carries no number.
int32_t ParseBootConfigInt32(const char* value, int32_t defaultValue)
{
    return ScanSigned<int32_t>(value, defaultValue, INT32_MIN, INT32_MAX);
}

uint64_t ParseBootConfigUInt64(const char* value, uint64_t defaultValue)
{
    return ScanUnsigned<uint64_t>(value, defaultValue);
}

int64_t ParseBootConfigInt64(const char* value, int64_t defaultValue)
{
    return ScanSigned<int64_t>(value, defaultValue, INT64_MIN, INT64_MAX);
}

// These hold only a store pointer, key and default, and look the value up on each Get, so they see
// arguments merged long after their construction.
const BootConfigParameter<bool> kBootWaitForNativeDebugger("wait-for-native-debugger", false);
const BootConfigParameter<bool> kBootWaitForManagedDebugger("wait-for-managed-debugger", false);
