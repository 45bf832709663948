// String utilities: comparisons, prefix and suffix tests, search, trimming, splitting, replacing.
#include "Runtime/Utilities/StringUtility.h"

#include <cstring>

// Bytes are compared as unsigned, so those above 0x7F sort after ASCII even where char is signed.
// "ab" against "abc" stops at the terminator of a and gives 0 - 'c' = -99.
int StrCmp(const char* a, const char* b)
{
    const unsigned char* x = reinterpret_cast<const unsigned char*>(a);
    const unsigned char* y = reinterpret_cast<const unsigned char*>(b);
    while (*x != 0 && *x == *y)
    {
        ++x;
        ++y;
    }
    return static_cast<int>(*x) - static_cast<int>(*y);
}

// The cast follows the folding so that the callers subtract values from 0 to 255.
static inline int FoldedByte(const char* p)
{
    return static_cast<unsigned char>(ToLowerASCII(*p));
}

int StrICmp(const char* a, const char* b)
{
    for (;; ++a, ++b)
    {
        int x = FoldedByte(a);
        int y = FoldedByte(b);
        // x == 0 at this point means both texts ended together, and the difference is 0.
        if (x != y || x == 0)
            return x - y;
    }
}

// Reads at most n bytes and stops early at a terminator, so n may exceed both lengths. n = 0
// compares as equal.
int StrNCmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        int x = static_cast<unsigned char>(a[i]);
        int y = static_cast<unsigned char>(b[i]);
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

// Folded counterpart of StrNCmp: "ABCx" and "abcy" with n = 3 give 0, because the fourth byte is
// not reached.
int StrNICmp(const char* a, const char* b, size_t n)
{
    for (size_t i = 0; i < n; ++i)
    {
        int x = FoldedByte(a + i);
        int y = FoldedByte(b + i);
        if (x != y || x == 0)
            return x - y;
    }
    return 0;
}

bool BeginsWith(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++prefix, ++text)
    {
        // This also covers a text shorter than the prefix: its terminator differs from any
        // remaining prefix byte, so the loop never runs past the end. An empty prefix matches
        // everything.
        if (*text != *prefix)
            return false;
    }
    return true;
}

bool BeginsWithCaseInsensitive(const char* text, const char* prefix)
{
    for (; *prefix != 0; ++prefix, ++text)
    {
        // Folding leaves the zero byte alone, so the end of text is still caught as a mismatch.
        if (ToLowerASCII(*text) != ToLowerASCII(*prefix))
            return false;
    }
    return true;
}

bool EndsWith(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    // Without this test the unsigned subtraction below would wrap and point outside the text.
    if (suffixLength > length)
        return false;
    return strncmp(text + length - suffixLength, suffix, suffixLength) == 0;
}

bool EndsWithCaseInsensitive(const char* text, size_t length, const char* suffix, size_t suffixLength)
{
    if (suffixLength > length)
        return false;
    const char* tail = text + length - suffixLength;
    for (size_t i = 0; i < suffixLength; ++i)
    {
        char a = ToLowerASCII(tail[i]);
        char b = ToLowerASCII(suffix[i]);
        if (a != b)
            return false;
        // A zero byte found in both ends the comparison as a match, just as strncmp does in the
        // exact form.
        if (a == 0)
            return true;
    }
    return true;
}

bool EndsWith(const char* text, const char* suffix)
{
    return EndsWith(text, strlen(text), suffix, strlen(suffix));
}

bool EndsWithCaseInsensitive(const char* text, const char* suffix)
{
    return EndsWithCaseInsensitive(text, strlen(text), suffix, strlen(suffix));
}

bool EndsWith(const EngineString& text, const char* suffix)
{
    // The length comes from the string object, so only the suffix has to be measured.
    return EndsWith(text.c_str(), text.size(), suffix, strlen(suffix));
}

bool EndsWithCaseInsensitive(const EngineString& text, const char* suffix)
{
    return EndsWithCaseInsensitive(text.c_str(), text.size(), suffix, strlen(suffix));
}

const char* FindSubstring(const char* text, const char* pattern)
{
    return strstr(text, pattern);
}

const char* FindSubstringCaseInsensitive(const char* text, const char* pattern)
{
    if (pattern == nullptr || *pattern == 0)
        return text;
    // Each position is tried afresh, so the cost can reach text length times pattern length.
    // "xaaab" with "AAB" fails at offset 1 after two matching bytes and succeeds at offset 2.
    for (; *text != 0; ++text)
    {
        const char* t = text;
        const char* p = pattern;
        // Only p needs an end test: when t reaches its terminator, the bytes differ and the loop
        // stops.
        while (*p != 0 && ToLowerASCII(*t) == ToLowerASCII(*p))
        {
            ++t;
            ++p;
        }
        if (*p == 0)
            return text;
        if (*t == 0)
            return nullptr; // the rest of the text is shorter than the pattern
    }
    return nullptr;
}

static inline bool IsASCIILetter(char c)
{
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
}

bool HasUrlScheme(const EngineString& text)
{
    const char* p = text.c_str();
    const char* start = p;
    while (IsASCIILetter(*p))
        ++p;
    return p != start && p[0] == ':' && p[1] == '/' && p[2] == '/';
}

static EngineString ChangeCase(const EngineString& text, char (*change)(char))
{
    // The label is passed on explicitly, so the result keeps that of text.
    EngineString result(text, text.GetLabel());
    // A copy of a reference refers to the same foreign text: make it our own before writing.
    char* bytes = result.GetMutableData();
    for (size_t i = 0, n = result.size(); i < n; ++i)
        bytes[i] = change(bytes[i]);
    return result;
}

EngineString ToLower(const EngineString& text)
{
    return ChangeCase(text, ToLowerASCII);
}

EngineString ToUpper(const EngineString& text)
{
    return ChangeCase(text, ToUpperASCII);
}

// The result starts as a new string, so neither input's label carries over. Reserving the sum
// first leaves room for both parts.
static EngineString ConcatBytes(const char* first, size_t firstLength, const char* second, size_t secondLength)
{
    EngineString result;
    result.Reserve(firstLength + secondLength);
    result.Assign(first, firstLength);
    result.Append(second, secondLength);
    return result;
}

EngineString Concat(const char* first, const char* second)
{
    return ConcatBytes(first, strlen(first), second, strlen(second));
}

EngineString Concat(const char* first, const EngineString& second)
{
    return ConcatBytes(first, strlen(first), second.c_str(), second.size());
}

EngineString Concat(const EngineString& first, const char* second)
{
    return ConcatBytes(first.c_str(), first.size(), second, strlen(second));
}

EngineString Concat3(const EngineString& first, const EngineString& separator, const EngineString& last)
{
    // Starting from a copy of first gives the result its label. With an empty first and "Cube" as
    // last, the separator is skipped and the result is "Cube".
    EngineString result(first);
    if (!first.empty() && !last.empty())
        result.Append(separator);
    result.Append(last);
    return result;
}

// The search is bounded by setLength, so the terminator of the set is not taken as a member, and
// an empty set matches nothing.
static inline bool InSet(char c, const char* set, size_t setLength)
{
    return memchr(set, c, setLength) != nullptr;
}

EngineString Trim(const EngineString& text, const EngineString& characters)
{
    const char* bytes = text.c_str();
    size_t size = text.size();
    const char* set = characters.c_str();
    size_t setLength = characters.size();
    size_t first = 0;
    while (first < size && InSet(bytes[first], set, setLength))
        ++first;
    // Covers empty text too, for which size - 1 below would wrap.
    if (first == size)
        return EngineString();
    size_t last = size - 1;
    // No lower bound is needed: bytes[first] is known to be outside the set and stops the loop.
    // For "xxaxbxx" and "x", first is 2 and last is 4, which leaves the three bytes "axb".
    while (InSet(bytes[last], set, setLength))
        --last;
    return EngineString(bytes + first, last - first + 1, text.GetLabel());
}

EngineString RemoveWhitespace(const EngineString& text)
{
    const char* bytes = text.c_str();
    size_t size = text.size();
    size_t i = 0;
    // Looks for the first white space. If there is none, a plain copy is returned and keeps the
    // label of text; otherwise the result is a new string with the default label.
    while (i < size && !IsWhiteSpace(bytes[i]))
        ++i;
    if (i == size)
        return EngineString(text);

    EngineString result;
    result.Reserve(size);
    size_t pieceStart = 0;
    // Running up to and including size flushes the last piece in the same branch. The i == size
    // test comes first, so bytes[size] is not examined as text.
    for (i = 0; i <= size; ++i)
    {
        if (i == size || IsWhiteSpace(bytes[i]))
        {
            // Skips the empty pieces between neighbouring white space bytes.
            if (i > pieceStart)
                result.Append(bytes + pieceStart, i - pieceStart);
            pieceStart = i + 1;
        }
    }
    return result;
}

// Split over any separator matcher: the rules are shared by Split and SplitAny.
template<typename IsSeparator>
static void SplitWith(const EngineString& text, IsSeparator isSeparator, dynamic_array<EngineString>* out, int maxParts)
{
    const char* bytes = text.c_str();
    size_t size = text.size();
    MemLabel label = text.GetLabel();
    // A limit of one gives back the whole text with its separators, or nothing when it is empty.
    if (maxParts == 1)
    {
        if (size != 0)
            out->emplace_back(bytes, size, label);
        return;
    }
    size_t start = 0;
    for (;;)
    {
        size_t position = start;
        while (position < size && !isSeparator(bytes[position]))
            ++position;
        if (position == size)
        {
            if (start < size)
                out->emplace_back(bytes + start, size - start, label);
            return;
        }
        // Only non-empty pieces use up the limit. Zero or a negative maxParts counts downwards
        // away from 1, so it means no limit.
        if (position > start)
        {
            out->emplace_back(bytes + start, position - start, label);
            --maxParts;
        }
        start = position + 1;
        // The remainder is kept as it stands. "a,,b," with a limit of 2 gives "a" and then ",b,",
        // whose leading separator is not skipped.
        if (maxParts == 1)
        {
            if (start < size)
                out->emplace_back(bytes + start, size - start, label);
            return;
        }
    }
}

void Split(const EngineString& text, char separator, dynamic_array<EngineString>* out, int maxParts)
{
    SplitWith(text, [separator](char c) { return c == separator; }, out, maxParts);
}

void SplitAny(const EngineString& text, const char* separators, dynamic_array<EngineString>* out, int maxParts)
{
    size_t count = strlen(separators);
    // count leaves out the terminator, so a zero byte in text is no separator. An empty set yields
    // the text as one piece.
    SplitWith(text, [separators, count](char c) { return count != 0 && memchr(separators, c, count) != nullptr; }, out, maxParts);
}

void SplitCommandLine(const EngineString& line, dynamic_array<EngineString>* out)
{
    const EngineString quote = EngineString::MakeReference("\"", 1);
    const EngineString nothing = EngineString::MakeReference("", 0);
    const char* bytes = line.c_str();
    size_t size = line.size();
    size_t i = 0;
    for (;;)
    {
        while (i < size && IsWhiteSpace(bytes[i]))
            ++i;
        if (i == size)
            return;
        size_t start = i;
        bool quoted = false;
        // Quotes may open and close in mid-token: a"b c"d stays one token. An unclosed quote runs
        // to the end of the line, and a backslash has no special meaning.
        while (i < size && (quoted || !IsWhiteSpace(bytes[i])))
        {
            if (bytes[i] == '"')
                quoted = !quoted;
            ++i;
        }
        EngineString token(bytes + start, i - start);
        // Quotes are removed only after the token's end is known, since they decide where it ends.
        // A bare pair of quotes leaves an empty argument, which is still appended.
        ReplaceAll(token, quote, nothing, 0);
        out->push_back(token);
    }
}

void ReplaceAll(EngineString& text, const EngineString& search, const EngineString& replacement, size_t startPosition)
{
    ReplaceAll(text, search, replacement, startPosition, kMemString);
}

void ReplaceAll(EngineString& text, const EngineString& search, const EngineString& replacement, size_t startPosition, MemLabel workingLabel)
{
    size_t searchLength = search.size();
    // An empty search text would match at every position without advancing, so it changes nothing.
    if (searchLength == 0)
        return;
    size_t size = text.size();
    // Clamping keeps size - startPosition from wrapping; a start beyond the end finds no match.
    if (startPosition > size)
        startPosition = size;

    if (searchLength == 1 && replacement.size() == 1)
    {
        char from = search[0];
        char to = replacement[0];
        // Looking first avoids asking for writable data when nothing will change.
        if (memchr(text.c_str() + startPosition, from, size - startPosition) == nullptr)
            return;
        // The length stays the same, so the bytes are overwritten in place without a working copy.
        char* bytes = text.GetMutableData();
        for (size_t i = startPosition; i < size; ++i)
        {
            if (bytes[i] == from)
                bytes[i] = to;
        }
        return;
    }

    const char* bytes = text.c_str();
    const char* pattern = search.c_str();
    EngineString working(workingLabel);
    working.Reserve(size);
    // Text before startPosition is carried over unsearched. For "abcabc", "abc" to "x" from 1,
    // this copies "a"; the match at 3 then adds "bc" and "x", giving "abcx".
    working.Append(bytes, startPosition);
    size_t copied = startPosition;
    size_t i = startPosition;
    // i + searchLength is compared with size because size - searchLength would wrap for a pattern
    // longer than the text.
    while (i + searchLength <= size)
    {
        if (bytes[i] == pattern[0] && memcmp(bytes + i, pattern, searchLength) == 0)
        {
            working.Append(bytes + copied, i - copied);
            working.Append(replacement);
            // Jumping past the match prevents overlaps: "aaaa" with "aa" to "b" matches at 0 and 2
            // and gives "bb".
            i += searchLength;
            copied = i;
        }
        else
            ++i;
    }
    // Adds what follows the last match, or everything after startPosition if there was none.
    working.Append(bytes + copied, size - copied);
    text = working;
}
