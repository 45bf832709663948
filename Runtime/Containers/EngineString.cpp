// EngineString: layout checks and the state-changing operations (assignment, capacity, appending).
#include "Runtime/Containers/EngineString.h"

#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/BuildInfo.h"

#include <cstddef>
#include <cstring>

// The 28-byte i386 layout is shared with code that reads strings in place.
struct EngineStringLayout
{
#if KAVRI_I386_LAYOUT
    // With four-byte pointers and size_t, 4 for m_Data, 16 for the union and 4 for m_Size leave 4
    // for m_Label.
    static_assert(sizeof(EngineString) == 28, "EngineString must be 28 bytes on i386");
#endif
    static_assert(offsetof(EngineString, m_Data) == 0);
    static_assert(offsetof(EngineString, m_Capacity) == sizeof(char*));
    // The same offset as m_Capacity: the two share a union, so writing the capacity destroys
    // inline text and copying text inline destroys the capacity. Many orderings below depend on
    // this.
    static_assert(offsetof(EngineString, m_Inline) == sizeof(char*));
    static_assert(offsetof(EngineString, m_Size) == sizeof(char*) + 16);
    static_assert(offsetof(EngineString, m_Label) == sizeof(char*) + 16 + sizeof(size_t));
};

// Passed both when a text buffer is allocated and when it is reallocated, so a grown buffer asks
// for the same alignment as the first one.
static constexpr size_t kStringAlignment = 16;

// The range is half open, and a size of 0 contains nothing. Callers pass m_Size to test for text
// only, or m_Size + 1 to count the terminator as inside too.
static inline bool PointsInto(const char* text, const char* start, size_t size)
{
    // Compared as integers: the pointers may belong to unrelated blocks.
    uintptr_t t = reinterpret_cast<uintptr_t>(text);
    uintptr_t s = reinterpret_cast<uintptr_t>(start);
    return t >= s && t < s + size;
}

// Adds one byte for the terminator, so capacities never include it. No member is changed, which
// lets callers keep their old text when null comes back.
char* EngineString::AllocateBuffer(size_t capacity)
{
    return static_cast<char*>(KavriMalloc(capacity + 1, kStringAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
}

// Leaves m_Data pointing at the freed block. A caller must overwrite it right away and may do no
// more than compare it with null until then. Inline and reference strings pass through untouched.
void EngineString::FreeBuffer()
{
    if (IsOwned())
        KavriFree(m_Data, m_Label);
}

EngineString::EngineString(const char* text) : EngineString(text, kMemString)
{
}

EngineString::EngineString(const char* text, MemLabel label) : m_Data(nullptr), m_Size(0), m_Label(label)
{
    // Stays as the whole content when text is null. The members must form a valid empty string
    // before Assign, which reads them to decide what to free or reuse.
    m_Inline[0] = 0;
    if (text != nullptr)
        Assign(text, strlen(text));
}

EngineString::EngineString(const char* text, size_t length) : EngineString(text, length, kMemString)
{
}

// The length is taken as given, so text may hold NUL bytes: "a\0b" with length 3 keeps all three
// characters.
EngineString::EngineString(const char* text, size_t length, MemLabel label) : m_Data(nullptr), m_Size(0), m_Label(label)
{
    m_Inline[0] = 0;
    if (text != nullptr)
        Assign(text, length);
}

EngineString::EngineString(const EngineString& other) : m_Data(nullptr), m_Size(0), m_Label(other.m_Label)
{
    m_Inline[0] = 0;
    *this = other;
}

// The label applies to this string's own buffers. If other is a reference, the result refers to
// the same text and just carries the new label.
EngineString::EngineString(const EngineString& other, MemLabel label) : m_Data(nullptr), m_Size(0), m_Label(label)
{
    m_Inline[0] = 0;
    *this = other;
}

EngineString::EngineString(EngineString&& other) : m_Data(other.m_Data), m_Size(other.m_Size), m_Label(other.m_Label)
{
    // Copies the whole union, so it carries either the inline text or the capacity without asking
    // which one is in use.
    memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
    // With a null m_Data the source is inline and empty, so its destructor does not free the
    // buffer that moved here.
    other.m_Data = nullptr;
    other.m_Size = 0;
    other.m_Inline[0] = 0;
}

EngineString EngineString::MakeReference(const char* text, size_t length, MemLabel label)
{
    EngineString result(label);
    result.SetReference(text, length);
    return result;
}

EngineString EngineString::MakeReference(const char* text)
{
    return MakeReference(text, strlen(text));
}

// The text must not lie in this string's own heap buffer, which is freed before the pointer is
// stored.
void EngineString::SetReference(const char* text, size_t length)
{
    FreeBuffer();
    m_Data = const_cast<char*>(text);
    // Zero capacity beside a non-null pointer is what marks a reference. Owned buffers therefore
    // need a nonzero capacity, and they have one because they are made only above 15 characters.
    m_Capacity = 0;
    m_Size = length;
}

void EngineString::Destroy()
{
    FreeBuffer();
    m_Data = nullptr;
    m_Size = 0;
    m_Inline[0] = 0;
}

// Gives 0 for a reference, since no character can be written in place there.
size_t EngineString::capacity() const
{
    if (m_Data == nullptr)
        return kInlineCapacity;
    return m_Capacity;
}

EngineString& EngineString::operator=(const EngineString& other)
{
    if (&other == this)
        return *this;
    // Only the pointer and size are taken over, so the text must outlive this string as well. The
    // label of this string stays.
    if (other.IsReference())
    {
        SetReference(other.m_Data, other.m_Size);
        return *this;
    }
    Assign(other.c_str(), other.m_Size);
    return *this;
}

EngineString& EngineString::operator=(EngineString&& other)
{
    if (&other == this)
        return *this;
    // A heap buffer must be freed with the label it was made with, and this string keeps its
    // own label: only a buffer of the same label can be taken over.
    if (other.IsOwned() && other.m_Label != m_Label)
        return *this = static_cast<const EngineString&>(other);
    // Must come before m_Data and the union are overwritten, because both are needed to tell
    // whether there is a buffer to free.
    FreeBuffer();
    m_Data = other.m_Data;
    memcpy(m_Inline, other.m_Inline, sizeof(m_Inline));
    m_Size = other.m_Size;
    other.m_Data = nullptr;
    other.m_Size = 0;
    other.m_Inline[0] = 0;
    return *this;
}

EngineString& EngineString::operator=(const char* text)
{
    Assign(text);
    return *this;
}

void EngineString::Assign(const char* text)
{
    Assign(text, text != nullptr ? strlen(text) : 0);
}

// Tries three ways in turn: shift text that already lies in this string, reuse an owned buffer
// that is large enough, or drop the old storage and choose new. A reference skips the first two,
// as both would write into text it does not own.
void EngineString::Assign(const char* text, size_t length)
{
    // A null text has no bytes: never hand it to memmove, even for a length of 0.
    if (text == nullptr)
        length = 0;
    static const char kNoText[1] = {0};
    if (length == 0)
        text = kNoText;
    if (!IsReference())
    {
        char* start = m_Data != nullptr ? m_Data : m_Inline;
        // Handled before anything is freed, since the source is this string's own storage. For
        // "hello world" with text at offset 6 and length 5, "world" moves to the front and the
        // size becomes 5.
        if (PointsInto(text, start, m_Size))
        {
            // Only the bytes up to the current end are text: never read past it.
            size_t available = m_Size - static_cast<size_t>(text - start);
            if (length > available)
                length = available;
            if (text != start)
                memmove(start, text, length);
            start[length] = 0;
            m_Size = length;
            return;
        }
        // The buffer is kept even when the new text would fit inline, so a reserved capacity
        // survives shorter assignments.
        if (IsOwned() && m_Capacity >= length)
        {
            memmove(m_Data, text, length);
            m_Data[length] = 0;
            m_Size = length;
            return;
        }
    }

    // Frees nothing for a reference, so text pointing into the referenced characters can still be
    // read by the copy below.
    FreeBuffer();
    char* destination;
    // m_Data may already be freed here; it is only tested for null, to learn whether the string
    // was inline.
    if (m_Data != nullptr || length > kInlineCapacity)
    {
        if (length > kInlineCapacity)
        {
            char* buffer = AllocateBuffer(length);
            if (buffer == nullptr)
            {
                // The allocation call has reported the failure; the string is left empty.
                m_Data = nullptr;
                // The old buffer is already gone, so the fields must be reset or the string would
                // go on using freed memory.
                m_Size = 0;
                m_Inline[0] = 0;
                return;
            }
            m_Data = buffer;
            // Exactly the length, with no spare room: assigning 50 characters gives a capacity of
            // 50. Spare room comes from appending.
            m_Capacity = length;
            destination = buffer;
        }
        else
        {
            m_Data = nullptr;
            destination = m_Inline;
        }
    }
    else
    {
        destination = m_Inline;
    }
    memmove(destination, text, length);
    destination[length] = 0;
    m_Size = length;
}

// Can shrink as well as grow, and moves the text between inline and heap as n demands. A failed
// allocation returns with the fields unchanged, so callers that need the room must check the state
// or capacity afterwards.
void EngineString::Reserve(size_t n)
{
    if (n < m_Size)
        n = m_Size;
    if (m_Data == nullptr)
    {
        if (n <= kInlineCapacity)
            return;
        char* buffer = AllocateBuffer(n);
        if (buffer == nullptr)
            return;
        // The inline text has to be copied out before m_Capacity is set, because that write lands
        // on its first bytes. The extra byte is the terminator.
        memcpy(buffer, m_Inline, m_Size + 1);
        m_Data = buffer;
        m_Capacity = n;
        return;
    }
    if (IsOwned())
    {
        if (n <= kInlineCapacity)
        {
            // Copying into m_Inline overwrites the capacity, and the null m_Data makes the string
            // inline, so FreeBuffer would no longer see a buffer. The old pointer is kept and
            // freed directly.
            char* old = m_Data;
            memcpy(m_Inline, old, m_Size + 1);
            m_Data = nullptr;
            KavriFree(old, m_Label);
            return;
        }
        char* buffer = static_cast<char*>(KavriRealloc(m_Data, n + 1, kStringAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
        if (buffer == nullptr)
            return;
        m_Data = buffer;
        m_Capacity = n;
        return;
    }
    // Reference: the text becomes the string's own.
    const char* text = m_Data;
    if (n <= kInlineCapacity)
    {
        memcpy(m_Inline, text, m_Size);
        // Written separately because only m_Size bytes are copied from the referenced text.
        m_Inline[m_Size] = 0;
        m_Data = nullptr;
        return;
    }
    char* buffer = AllocateBuffer(n);
    if (buffer == nullptr)
        return;
    memcpy(buffer, text, m_Size);
    buffer[m_Size] = 0;
    m_Data = buffer;
    m_Capacity = n;
}

void EngineString::Append(const char* text)
{
    if (text != nullptr)
        Append(text, strlen(text));
}

// The slow path of the inline Append: makes room, then copies. Growth takes the larger of twice
// the room and the exact need, so repeated short appends do not allocate each time.
void EngineString::AppendGrowing(const char* text, size_t length)
{
    if (length == 0)
        return;

    // A reference counts its own size as room, so one more character exceeds it and forces a copy.
    // "abc" plus "de" has room 3 and needs 5; twice the room is 6, which fits inline.
    size_t room = m_Data == nullptr ? kInlineCapacity : (m_Capacity != 0 ? m_Capacity : m_Size);
    if (m_Size + length > room)
    {
        const char* oldText = c_str();
        // Measured before any storage changes. The appended text may be part of this string, and
        // its pointer can go stale when the buffer moves or m_Capacity overwrites inline text; the
        // offset stays valid.
        bool inside = PointsInto(text, oldText, m_Size + 1);
        size_t offset = inside ? static_cast<size_t>(text - oldText) : 0;
        // From inline, 10 characters plus 6 give 30, twice 15. From a capacity of 30, 17
        // characters plus 50 give 67, since 60 is too small.
        size_t newCapacity = 2 * room > m_Size + length ? 2 * room : m_Size + length;

        if (IsOwned())
        {
            if (newCapacity <= kInlineCapacity)
            {
                char* old = m_Data;
                memcpy(m_Inline, old, m_Size + 1);
                m_Data = nullptr;
                // The appended text may live in the old buffer: take it before freeing.
                if (inside)
                {
                    memcpy(m_Inline + m_Size, old + offset, length);
                    m_Size += length;
                    m_Inline[m_Size] = 0;
                    KavriFree(old, m_Label);
                    return;
                }
                KavriFree(old, m_Label);
            }
            else
            {
                char* buffer = static_cast<char*>(KavriRealloc(m_Data, newCapacity + 1, kStringAlignment, m_Label, kAllocateOptionNone, __FILE__, __LINE__));
                if (buffer == nullptr)
                    return;
                m_Data = buffer;
                m_Capacity = newCapacity;
            }
        }
        else if (newCapacity > kInlineCapacity)
        {
            // Reached by inline strings and by references. The old text is copied before
            // m_Capacity is written, as for inline strings oldText lies under it.
            char* buffer = AllocateBuffer(newCapacity);
            if (buffer == nullptr)
                return;
            memcpy(buffer, oldText, m_Size);
            buffer[m_Size] = 0;
            m_Data = buffer;
            m_Capacity = newCapacity;
        }
        else
        {
            // A short reference becomes inline.
            memcpy(m_Inline, oldText, m_Size);
            m_Inline[m_Size] = 0;
            m_Data = nullptr;
        }
        // The characters were copied along with the rest, so the same offset finds them in the new
        // storage.
        if (inside)
            text = c_str() + offset;
    }

    char* destination = m_Data != nullptr ? m_Data : m_Inline;
    memmove(destination + m_Size, text, length);
    m_Size += length;
    destination[m_Size] = 0;
}

// Works through blocks of at most 64 copies of c: a count of 150 is appended as 64, 64 and 22.
void EngineString::Append(size_t count, char c)
{
    char chunk[64];
    memset(chunk, c, sizeof(chunk));
    while (count > 0)
    {
        size_t n = count < sizeof(chunk) ? count : sizeof(chunk);
        Append(chunk, n);
        count -= n;
    }
}

// Growing goes through Append and so may leave spare room. Shrinking an owned or inline string
// just moves the terminator and keeps its storage.
void EngineString::resize(size_t n, char c)
{
    if (n > m_Size)
    {
        Append(n - m_Size, c);
        return;
    }
    if (IsReference())
    {
        // Never write into someone else's text: the shortened text becomes our own.
        Assign(m_Data, n);
        return;
    }
    char* text = m_Data != nullptr ? m_Data : m_Inline;
    text[n] = 0;
    m_Size = n;
}

// An owned string keeps its buffer and capacity for reuse. A reference lets go of its text without
// writing to it and becomes inline.
void EngineString::clear()
{
    if (IsOwned())
    {
        m_Data[0] = 0;
        m_Size = 0;
        return;
    }
    m_Data = nullptr;
    m_Size = 0;
    m_Inline[0] = 0;
}

char* EngineString::GetMutableData()
{
    if (IsReference())
    {
        Reserve(m_Size);
        // Still a reference means the copy could not be allocated. The string is emptied so that
        // the pointer returned is never the foreign text.
        if (IsReference())
            Destroy();
    }
    return m_Data != nullptr ? m_Data : m_Inline;
}

// Without an owned buffer only the field changes. With one, the text moves to a buffer of the same
// capacity under the new label; if that allocation fails, both the text and the old label stay.
void EngineString::SetLabel(MemLabel label)
{
    if (label == m_Label)
        return;
    if (!IsOwned())
    {
        m_Label = label;
        return;
    }
    // AllocateBuffer is not used because it allocates with m_Label, which must remain the old
    // label until the old buffer has been freed.
    char* buffer = static_cast<char*>(KavriMalloc(m_Capacity + 1, kStringAlignment, label, kAllocateOptionNone, __FILE__, __LINE__));
    if (buffer == nullptr)
        return;
    memcpy(buffer, m_Data, m_Size + 1);
    KavriFree(m_Data, m_Label);
    m_Data = buffer;
    m_Label = label;
}

EngineString EngineString::substr(size_t position, size_t count) const
{
    if (position > m_Size)
        position = m_Size;
    // Compared by subtraction, so the default count of npos cannot overflow: from position 13 in
    // 16 characters it becomes 3.
    if (count > m_Size - position)
        count = m_Size - position;
    return EngineString(c_str() + position, count, m_Label);
}

size_t EngineString::find(const char* text, size_t start) const
{
    size_t length = strlen(text);
    // The first test keeps m_Size - start from wrapping below zero. An empty text is found at
    // start itself, even at the very end.
    if (start > m_Size || length > m_Size - start)
        return npos;
    const char* s = c_str();
    for (size_t i = start; i + length <= m_Size; ++i)
    {
        if (memcmp(s + i, text, length) == 0)
            return i;
    }
    return npos;
}

size_t EngineString::find(char c, size_t start) const
{
    if (start >= m_Size)
        return npos;
    // Searches m_Size bytes only, so looking for NUL finds one inside the text but not the
    // terminator.
    const void* hit = memchr(c_str() + start, c, m_Size - start);
    return hit != nullptr ? static_cast<size_t>(static_cast<const char*>(hit) - c_str()) : npos;
}

size_t EngineString::rfind(char c, size_t start) const
{
    if (m_Size == 0)
        return npos;
    // Any start past the end, including the default npos, means the last character.
    size_t i = start >= m_Size ? m_Size - 1 : start;
    const char* s = c_str();
    for (;;)
    {
        if (s[i] == c)
            return i;
        // Tested before the decrement, because an unsigned index would wrap around below 0.
        if (i == 0)
            return npos;
        --i;
    }
}

// The common part decides first and the shorter text sorts before the longer: "ab" against "abc"
// gives -1. Bytes count as unsigned, so UTF-8 lead bytes sort after ASCII.
int EngineString::CompareBytes(const char* text, size_t length) const
{
    size_t common = m_Size < length ? m_Size : length;
    int result = memcmp(c_str(), text, common);
    if (result != 0)
        return result;
    if (m_Size == length)
        return 0;
    return m_Size < length ? -1 : 1;
}

bool EngineString::operator==(const EngineString& other) const
{
    return m_Size == other.m_Size && memcmp(c_str(), other.c_str(), m_Size) == 0;
}

// The length of text ends at its first NUL, so a string with a NUL inside equals no plain C text.
bool EngineString::operator==(const char* text) const
{
    size_t length = strlen(text);
    return m_Size == length && memcmp(c_str(), text, length) == 0;
}

void EngineString::swap(EngineString& other)
{
    // Labels travel with their buffers.
    EngineString temporary(static_cast<EngineString&&>(other));
    other.m_Data = m_Data;
    memcpy(other.m_Inline, m_Inline, sizeof(m_Inline));
    other.m_Size = m_Size;
    other.m_Label = m_Label;
    m_Data = temporary.m_Data;
    memcpy(m_Inline, temporary.m_Inline, sizeof(m_Inline));
    m_Size = temporary.m_Size;
    m_Label = temporary.m_Label;
    // Without this the destructor of the temporary would free the buffer that this string has just
    // taken.
    temporary.m_Data = nullptr;
    temporary.m_Size = 0;
}

EngineString operator+(const EngineString& left, const EngineString& right)
{
    EngineString result(left.GetLabel());
    // Reserving the full sum first lets both appends copy in place, with one allocation at most
    // and none when the sum is 15 or less.
    result.Reserve(left.size() + right.size());
    result.Append(left.c_str(), left.size());
    result.Append(right.c_str(), right.size());
    return result;
}

EngineString operator+(const EngineString& left, const char* right)
{
    EngineString result(left.GetLabel());
    size_t length = strlen(right);
    result.Reserve(left.size() + length);
    result.Append(left.c_str(), left.size());
    result.Append(right, length);
    return result;
}

EngineString operator+(const char* left, const EngineString& right)
{
    // The label comes from right, the only operand that has one.
    EngineString result(right.GetLabel());
    size_t length = strlen(left);
    result.Reserve(length + right.size());
    result.Append(left, length);
    result.Append(right.c_str(), right.size());
    return result;
}

int EngineString::Compare(size_t position, size_t count, const char* text) const
{
    const unsigned char* s = reinterpret_cast<const unsigned char*>(c_str());
    const unsigned char* t = reinterpret_cast<const unsigned char*>(text);
    // A position at or past the end leaves nothing to compare, so the result depends only on the
    // first byte of text.
    size_t available = position < m_Size ? m_Size - position : 0;
    if (count > available)
        count = available;
    size_t i = 0;
    for (; i < count; ++i)
    {
        // Text ending inside the compared part leaves the string longer: positive even for a NUL byte.
        if (t[i] == 0)
            return s[position + i] != 0 ? int(s[position + i]) : 1;
        if (s[position + i] != t[i])
            return int(s[position + i]) - int(t[i]);
    }
    // No NUL was met in the first count bytes, so t[i] is still within text or its terminator. "e"
    // against "en" compares one byte and returns minus 'n', which is -110.
    return -int(t[i]);
}

size_t EngineString::Find(const char* text, size_t position) const
{
    size_t length = strlen(text);
    if (position > m_Size || length > m_Size - position)
        return npos;
    if (length == 0)
        return position;
    return find(text, position);
}

// Fixes the range, sets aside a replacement that lies in this string, moves the tail to its final
// place, then writes the replacement into the gap. A failed allocation leaves the characters as
// they were.
void EngineString::Replace(size_t position, size_t count, const char* replacement, size_t replacementLength)
{
    if (IsReference())
    {
        // A replacement taken from the referenced text stays readable, since that text is neither
        // freed nor changed.
        Reserve(m_Size);
        if (IsReference())
            return;
    }
    if (position > m_Size)
        position = m_Size;
    if (count > m_Size - position)
        count = m_Size - position;

    // Text taken from this string is copied aside first: the moves below would change it.
    char stackCopy[2000];
    char* heapCopy = nullptr;
    if (replacementLength != 0 && PointsInto(replacement, c_str(), m_Size + 1))
    {
        char* copy;
        // Up to 1999 bytes are copied on the stack; from 2000 on the copy needs a temporary heap
        // block, which each later exit must free.
        if (replacementLength < sizeof(stackCopy))
            copy = stackCopy;
        else
        {
            heapCopy = static_cast<char*>(KavriMalloc(replacementLength, 1, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
            if (heapCopy == nullptr)
                return;
            copy = heapCopy;
        }
        memcpy(copy, replacement, replacementLength);
        replacement = copy;
    }

    // In "abcdef", replacing 2 characters from 1 with "XYZ" gives 6 - 2 + 3 = 7, and the tail
    // "def" moves from 3 to 4.
    size_t newSize = m_Size - count + replacementLength;
    size_t tailStart = position + count;
    size_t tailLength = m_Size - tailStart;
    if (newSize < m_Size)
    {
        char* text = m_Data != nullptr ? m_Data : m_Inline;
        // The tail goes first, or a replacement longer than the removed part would overwrite it;
        // memmove is needed because the ranges can overlap.
        memmove(text + position + replacementLength, text + tailStart, tailLength);
    }
    else
    {
        size_t room = capacity();
        if (newSize > room)
        {
            size_t grown = 2 * room > newSize ? 2 * room : newSize;
            Reserve(grown);
            // Reserve returns nothing, so a failed allocation shows only in the capacity.
            if (capacity() < newSize)
            {
                if (heapCopy != nullptr)
                    KavriFree(heapCopy, kMemTempAlloc);
                return;
            }
        }
        // Fetched after Reserve, which may have moved the text from inline to the heap or to
        // another buffer.
        char* text = m_Data != nullptr ? m_Data : m_Inline;
        memmove(text + position + replacementLength, text + tailStart, tailLength);
    }
    char* text = m_Data != nullptr ? m_Data : m_Inline;
    memcpy(text + position, replacement, replacementLength);
    // The moves cover the tail's characters but not its terminator, so it is written anew.
    text[newSize] = 0;
    m_Size = newSize;
    if (heapCopy != nullptr)
        KavriFree(heapCopy, kMemTempAlloc);
}
