// The property sheet: section insertion, setters with colour conversion, array caps, Lerp,
// hashing and the flat copy.
#include "Runtime/Shaders/PropertySheet.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Math/ColorConversions.h"
#include "Runtime/Math/ColorSpace.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Shaders/FastPropertyName.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/Hash32.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace
{
    bool IsLinearColorSpace() { return GetActiveColorSpace() == kLinearColorSpace; }

    const char* NameOf(int32_t id)
    {
        FastPropertyName name;
        name.index = id;
        return name.GetName();
    }

    // Stamps are never handed out twice, on any thread, so a sheet made where another was freed
    // cannot be taken for it. Each thread takes a run of them at a time: layout changes are
    // frequent, and an atomic add on each would cost more than the change.
    constexpr uint64_t kLayoutStampRun = 4096;
    std::atomic<uint64_t> s_NextLayoutStampRun{1};
    thread_local uint64_t t_NextLayoutStamp = 0;
    thread_local uint64_t t_LayoutStampRunEnd = 0;

    // Both thread counters start at 0 and so are equal, which makes a thread's first call fetch a
    // run. The first run covers 1 to 4096 and the next begins at 4097.
    uint64_t NextLayoutStamp()
    {
        if (t_NextLayoutStamp == t_LayoutStampRunEnd)
        {
            // Relaxed order is enough: the atomic add alone keeps runs apart, and no other data is
            // published through it.
            t_NextLayoutStamp = s_NextLayoutStampRun.fetch_add(kLayoutStampRun, std::memory_order_relaxed);
            t_LayoutStampRunEnd = t_NextLayoutStamp + kLayoutStampRun;
        }
        return t_NextLayoutStamp++;
    }
}

PropertySheet::PropertySheet(MemLabel label)
    : m_Label(label), m_Names(label), m_Descriptions(label), m_Values(label), m_ArrayEntryKeys(label), m_LayoutStamp(NextLayoutStamp())
{
}

// The copy starts with its own reference count of 1 and its own layout stamp, while hashes, array
// notes and name mask carry over because they describe the same entries.
PropertySheet::PropertySheet(MemLabel label, const PropertySheet& source)
    : m_Label(label), m_Names(label), m_Descriptions(label), m_Values(label), m_ArrayEntryKeys(label), m_LayoutStamp(NextLayoutStamp())
{
    std::memcpy(m_Bounds, source.m_Bounds, sizeof(m_Bounds));
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Descriptions.assign(source.m_Descriptions.begin(), source.m_Descriptions.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_ArrayEntryKeys.assign(source.m_ArrayEntryKeys.begin(), source.m_ArrayEntryKeys.end());
    m_Hash = source.m_Hash;
    m_LayoutHash = source.m_LayoutHash;
    m_NameMask = source.m_NameMask;
}

PropertySheet::~PropertySheet() = default;

// The count starts at 1, so the caller holds the first reference and gives it up with Release. A
// failed allocation gives null.
PropertySheet* PropertySheet::CreateStandalone(MemLabel label)
{
    void* memory = KavriMallocAligned(sizeof(PropertySheet), label, 16, __FILE__, __LINE__);
    if (memory == nullptr)
        return nullptr;
    return new (memory) PropertySheet(label);
}

void PropertySheet::Release()
{
    // The acquire and release order lets the last owner see the writes other owners made before
    // they let go, ahead of the destruction.
    if (m_RefCount.fetch_sub(1, std::memory_order_acq_rel) == 1)
    {
        // The label is a member and dies with the object, so it is copied out before the
        // destructor runs.
        const MemLabel label = m_Label;
        this->~PropertySheet();
        KavriFree(this, label);
    }
}

void PropertySheet::CopyFrom(const PropertySheet& source)
{
    if (&source == this)
        return;
    std::memcpy(m_Bounds, source.m_Bounds, sizeof(m_Bounds));
    // assign reuses the memory when it is large enough and grows to exactly the size otherwise.
    m_Names.assign(source.m_Names.begin(), source.m_Names.end());
    m_Descriptions.assign(source.m_Descriptions.begin(), source.m_Descriptions.end());
    m_Values.assign(source.m_Values.begin(), source.m_Values.end());
    m_ArrayEntryKeys.assign(source.m_ArrayEntryKeys.begin(), source.m_ArrayEntryKeys.end());
    m_Hash = source.m_Hash;
    m_LayoutHash = source.m_LayoutHash;
    m_NameMask = source.m_NameMask;
    // The contents are now the source's, but the stamp must not be: a caller that cached indices
    // on this sheet would take them as still good. Label and reference count stay as they were.
    NoteLayoutChange();
}

void PropertySheet::NoteLayoutChange()
{
    m_LayoutStamp = NextLayoutStamp();
}

void PropertySheet::Clear(bool keepMemory)
{
    NoteLayoutChange();
    // The bounds go to zero together with the arrays; lookups trust them and would otherwise read
    // past the emptied names.
    std::memset(m_Bounds, 0, sizeof(m_Bounds));
    m_Hash = 0;
    m_LayoutHash = 0;
    m_NameMask = 0;
    if (keepMemory)
    {
        m_Names.clear();
        m_Descriptions.clear();
        m_Values.clear();
        m_ArrayEntryKeys.clear();
        return;
    }
    m_Names.clear_dealloc();
    m_Descriptions.clear_dealloc();
    m_Values.clear_dealloc();
    m_ArrayEntryKeys.clear_dealloc();
}

namespace
{
    // The kind fills the high half and the name the low half: vector name 7 gives 0x100000007. The
    // name is made unsigned first, so a negative id cannot spread its sign bits over the kind.
    uint64_t ArrayEntryKey(int32_t name, PropertyKind kind)
    {
        return (uint64_t(uint32_t(kind)) << 32) | uint32_t(name);
    }
}

bool PropertySheet::WasSetAsArray(int32_t name, PropertyKind kind) const
{
    const uint64_t key = ArrayEntryKey(name, kind);
    for (uint64_t entry : m_ArrayEntryKeys)
        if (entry == key)
            return true;
    return false;
}

void PropertySheet::NoteArrayEntry(int32_t name, PropertyKind kind)
{
    if (WasSetAsArray(name, kind))
        return;
    m_ArrayEntryKeys.push_back(ArrayEntryKey(name, kind));
    // Array notes are among the things a layout stamp vouches for, so a first note moves it and a
    // repeated one does not.
    NoteLayoutChange();
}

// Makes room for names and descriptions alone; value bytes depend on the kinds and are reserved
// through ReserveValueBytes.
void PropertySheet::Reserve(size_t entries)
{
    m_Names.reserve(entries);
    m_Descriptions.reserve(entries);
}

void PropertySheet::ReserveValueBytes(size_t bytes)
{
    m_Values.reserve(bytes);
}

int PropertySheet::FindEntryInLongSection(int32_t name, PropertyKind kind) const
{
    // A clear bit proves the name absent. A set bit may come from another name that shares it, so
    // the section is still searched.
    if ((m_NameMask & NameMaskBit(name, kind)) == 0)
        return -1;
    const int32_t* names = m_Names.data();
    const int32_t end = m_Bounds[kind + 1];
    int32_t i = m_Bounds[kind];
#if defined(__SSE2__)
    // Four names a compare: sections hold tens of entries.
    const __m128i wanted = _mm_set1_epi32(name);
    // The condition keeps the four-name load inside the section; up to three names left over go to
    // the plain loop below.
    for (; i + 4 <= end; i += 4)
    {
        const int mask = _mm_movemask_ps(_mm_castsi128_ps(_mm_cmpeq_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(names + i)), wanted)));
        // The mask has one bit per name with the first name lowest, so counting trailing zeros
        // gives the earliest match: mask 1010 in binary answers i + 1. Appending can leave a name
        // twice, and FindEntry promises the first.
        if (mask != 0)
            return i + __builtin_ctz(unsigned(mask));
    }
#endif
    for (; i < end; ++i)
        if (names[i] == name)
            return i;
    return -1;
}

// Rebuilds the mask from the sections, for changes that bypass InsertEntry such as the merge of
// pending entries. A missing bit would make FindEntry overlook a present name in a long section.
void PropertySheet::RecomputeNameMask()
{
    m_NameMask = 0;
    for (int kind = kPropertyKindFloat; kind < kPropertyKindCount; ++kind)
        for (int32_t i = m_Bounds[kind]; i < m_Bounds[kind + 1]; ++i)
            m_NameMask |= NameMaskBit(m_Names[i], PropertyKind(kind));
}

// Looks through all sections, so a name stored under any kind counts.
bool PropertySheet::HasProperty(int32_t name) const
{
    for (int32_t id : m_Names)
        if (id == name)
            return true;
    return false;
}

// Each array is checked by itself, so one that is already owned keeps its memory. Contents, order
// and offsets stay the same, which is why the layout stamp does not move.
void PropertySheet::TakeOwnedCopies()
{
    if (!m_Names.owns_data())
    {
        dynamic_array<int32_t> owned(m_Label);
        owned.assign(m_Names.begin(), m_Names.end());
        m_Names = static_cast<dynamic_array<int32_t>&&>(owned);
    }
    if (!m_Descriptions.owns_data())
    {
        dynamic_array<uint32_t> owned(m_Label);
        owned.assign(m_Descriptions.begin(), m_Descriptions.end());
        m_Descriptions = static_cast<dynamic_array<uint32_t>&&>(owned);
    }
    if (!m_Values.owns_data())
    {
        dynamic_array<uint8_t, 4> owned(m_Label);
        owned.assign(m_Values.begin(), m_Values.end());
        m_Values = static_cast<dynamic_array<uint8_t, 4>&&>(owned);
    }
}

// Puts a new entry at the end of its section and its value bytes at the end of the sheet. With
// bounds {0,1,2,3,3,4} a vector gets index 2 and the bounds become {0,1,3,4,4,5}. The arrays must
// be owned by then; FindOrInsert and AddArrayEntry see to that.
int PropertySheet::InsertEntry(int32_t name, PropertyKind kind, int count)
{
    NoteLayoutChange();
    const int32_t index = m_Bounds[kind + 1];
    for (int k = kind + 1; k <= kPropertyKindCount; ++k)
        ++m_Bounds[k];
    const size_t offset = m_Values.size();
    // Name ids and descriptions move; values never do, so their offsets stay valid. An entry of
    // the last used section is appended without moving anything.
    const uint32_t description = uint32_t(offset) | (uint32_t(count) << kCountShift);
    // Counted before the push below makes the arrays one longer.
    const size_t movedNames = m_Names.size() - size_t(index);
    const size_t movedDescriptions = m_Descriptions.size() - size_t(index);
    // The push grows the array by one, and the move then overwrites the pushed copy at the end.
    // The insertion pointer is taken afterwards because growing may relocate the memory.
    m_Names.push_back(name);
    m_Descriptions.push_back(description);
    if (movedNames != 0)
    {
        int32_t* at = m_Names.data() + index;
        std::memmove(at + 1, at, movedNames * sizeof(int32_t));
        *at = name;
    }
    if (movedDescriptions != 0)
    {
        uint32_t* at = m_Descriptions.data() + index;
        std::memmove(at + 1, at, movedDescriptions * sizeof(uint32_t));
        *at = description;
    }
    m_NameMask |= NameMaskBit(name, kind);
    // The value bytes grow by doubling, as the entry arrays do, not by one entry at a time.
    const size_t needed = offset + kElementSizes[kind] * size_t(count);
    // With 84 bytes used of a capacity of 100, a matrix needs 148, so 200 are reserved. The larger
    // of the two also covers an empty sheet, whose doubled capacity is still 0.
    if (needed > m_Values.capacity())
        m_Values.reserve(std::max(needed, m_Values.capacity() * 2));
    // The new bytes hold no defined value until the caller writes them.
    m_Values.resize_uninitialized(needed);
    return index;
}

// Answers the entry to write, with a single element when it is new. Appending skips the search, so
// the caller must know the name is absent or accept a second entry that FindEntry will not reach.
int PropertySheet::FindOrInsert(int32_t name, PropertyKind kind, uint32_t flags)
{
    MakeOwned();
    int entry = (flags & kFlagAppend) != 0 ? -1 : FindEntry(name, kind);
    if (entry < 0)
        entry = InsertEntry(name, kind, 1);
    // The colour bit is added but not taken away here: once an entry is a colour, later writes
    // without the flag are treated as colours too.
    if ((flags & kFlagColor) != 0 && (m_Descriptions[entry] & kColorBit) == 0)
    {
        m_Descriptions[entry] |= kColorBit;
        NoteLayoutChange();
    }
    return entry;
}

void PropertySheet::SetFloat(int32_t name, float value, uint32_t flags)
{
    const int entry = FindOrInsert(name, kPropertyKindFloat, flags);
    // The entry's own bit decides, not the flags of this call, so a colour entry is stored the
    // same way whoever writes it.
    if ((m_Descriptions[entry] & kColorBit) != 0 && IsLinearColorSpace())
        value = GammaToLinearSpace(value);
    std::memcpy(GetValueAt(entry), &value, sizeof(value));
}

void PropertySheet::SetVector(int32_t name, const float value[4], uint32_t flags)
{
    float stored[4] = {value[0], value[1], value[2], value[3]};
    const int entry = FindOrInsert(name, kPropertyKindVector, flags);
    if ((m_Descriptions[entry] & kColorBit) != 0 && IsLinearColorSpace())
    {
        // Only the first three components are converted; the fourth is stored as given.
        for (int i = 0; i < 3; ++i)
            stored[i] = GammaToLinearSpace(stored[i]);
    }
    std::memcpy(GetValueAt(entry), stored, sizeof(stored));
}

void PropertySheet::SetVectorComponent(int32_t name, int component, float value, const float defaultValue[4], uint32_t flags)
{
    const bool linear = IsLinearColorSpace();
    float start[4];
    // Looked up before FindOrInsert, because afterwards a new entry could not be told from an old
    // one and its unwritten bytes would be read as the start value.
    const int existing = FindEntry(name, kPropertyKindVector);
    if (existing >= 0)
    {
        // These bytes are already in the stored colour space, so they are kept without conversion.
        std::memcpy(start, GetValueAt(existing), sizeof(start));
    }
    else
    {
        std::memcpy(start, defaultValue, sizeof(start));
        if ((flags & kFlagColor) != 0 && component != 3 && linear)
        {
            for (int i = 0; i < 3; ++i)
                start[i] = GammaToLinearSpace(start[i]);
        }
    }
    const int entry = FindOrInsert(name, kPropertyKindVector, flags);
    if ((m_Descriptions[entry] & kColorBit) != 0 && component != 3 && linear)
        value = GammaToLinearSpace(value);
    // The mask keeps the write inside the four floats: component 5 would land in slot 1.
    start[component & 3] = value;
    std::memcpy(GetValueAt(entry), start, sizeof(start));
}

// The colour flag is dropped, so a matrix is not marked as a colour. The returned pointer leads
// into the value bytes and goes stale when a later insertion makes them grow.
float* PropertySheet::SetMatrix(int32_t name, const float value[16], uint32_t flags)
{
    const int entry = FindOrInsert(name, kPropertyKindMatrix, flags & kFlagAppend);
    float* stored = reinterpret_cast<float*>(GetValueAt(entry));
    std::memcpy(stored, value, 16 * sizeof(float));
    return stored;
}

uint32_t* PropertySheet::SetBuffer(int32_t name, uint32_t buffer, uint32_t flags)
{
    const int entry = FindOrInsert(name, kPropertyKindBuffer, flags & kFlagAppend);
    uint32_t* stored = reinterpret_cast<uint32_t*>(GetValueAt(entry));
    *stored = buffer;
    return stored;
}

// Adds without searching and without limiting the count, which must fit 1 to 1023;
// SetArrayProperty and AddArrayPropertyIfMissing cap it beforehand. The value bytes are left for
// the caller to fill.
int PropertySheet::AddArrayEntry(int32_t name, PropertyKind kind, int count)
{
    MakeOwned();
    NoteArrayEntry(name, kind);
    return InsertEntry(name, kind, count);
}

int PropertySheet::FindOrAddArrayEntry(int32_t name, PropertyKind kind, int count, uint32_t flags)
{
    if ((flags & kFlagAppend) == 0)
    {
        const int entry = FindEntry(name, kind);
        // An entry found here keeps its own element count, which may differ from the one asked
        // for.
        if (entry >= 0)
            return entry;
    }
    return AddArrayEntry(name, kind, count);
}

namespace
{
    // The limit of 1023 is the largest count the ten-bit field of a description can hold; 1500
    // elements become 1023 with a warning.
    int CapArrayCount(int32_t name, int count)
    {
        if (count <= PropertySheet::kMaxArrayElements)
            return count;
        WarningString(Format("Property (%s) exceeds maximum allowed array size (%d). Cap to (%d).", NameOf(name), count,
            PropertySheet::kMaxArrayElements).c_str());
        return PropertySheet::kMaxArrayElements;
    }
}

void PropertySheet::AddArrayPropertyIfMissing(int32_t name, PropertyKind kind, int count)
{
    // The name counts as present under any kind, so a plain float of that name also stops the
    // array from being added.
    if (count <= 0 || HasProperty(name))
        return;
    AddArrayEntry(name, kind, CapArrayCount(name, count));
}

// Writes the values as they are, without colour conversion, and answers the entry index, or -1
// when the count is not positive.
int PropertySheet::SetArrayProperty(int32_t name, PropertyKind kind, const void* values, int count)
{
    if (count <= 0)
        return -1;
    count = CapArrayCount(name, count);
    MakeOwned();
    int entry = FindEntry(name, kind);
    if (entry < 0)
    {
        entry = AddArrayEntry(name, kind, count);
    }
    else
    {
        NoteArrayEntry(name, kind);
        const int existing = GetElementCount(m_Descriptions[entry]);
        // An entry cannot grow in place, since the bytes of the next value may follow directly.
        // Setting 6 elements on an entry of 4 writes the first 4; setting 2 leaves the last two as
        // they were.
        if (existing < count)
        {
            WarningString(Format("Property (%s) exceeds previous array size (%d vs %d). Cap to previous size.", NameOf(name),
                count, existing).c_str());
            count = existing;
        }
    }
    const size_t bytes = kElementSizes[kind] * size_t(count);
    // Null values clear the elements, so a new entry does not keep undefined bytes.
    if (values != nullptr)
        std::memcpy(GetValueAt(entry), values, bytes);
    else
        std::memset(GetValueAt(entry), 0, bytes);
    return entry;
}

void PropertySheet::CopyVectorFrom(const PropertySheet& source, int sourceEntry)
{
    float value[4];
    // The raw bytes are taken, not GetVectorAt, so the value stays in the form it is stored in.
    std::memcpy(value, source.GetValueAt(sourceEntry), sizeof(value));
    const int32_t name = source.m_Names[sourceEntry];
    SetVector(name, value, 0);
    MakeOwned();
    const int entry = FindEntry(name, kPropertyKindVector);
    // The bits follow after the write: a new entry is not yet a colour when SetVector runs, so its
    // already converted value is not converted again.
    const uint32_t bits = source.m_Descriptions[sourceEntry] & (kColorBit | kAuxiliaryBit);
    if ((m_Descriptions[entry] & bits) != bits)
    {
        m_Descriptions[entry] |= bits;
        NoteLayoutChange();
    }
}

// Undoes the conversion SetFloat made, so a caller reads back about the value it set, in gamma
// space. Code that needs the stored number reads GetValueAt.
float PropertySheet::GetFloatAt(int entry) const
{
    float value;
    std::memcpy(&value, GetValueAt(entry), sizeof(value));
    if ((m_Descriptions[entry] & kColorBit) != 0 && IsLinearColorSpace())
        value = LinearToGammaSpace(value);
    return value;
}

void PropertySheet::GetVectorAt(int entry, float out[4]) const
{
    std::memcpy(out, GetValueAt(entry), 4 * sizeof(float));
    if ((m_Descriptions[entry] & kColorBit) != 0 && IsLinearColorSpace())
    {
        for (int i = 0; i < 3; ++i)
            out[i] = LinearToGammaSpace(out[i]);
    }
}

// Walks the floats and vectors of the first sheet and writes the blend into this one. Names found
// only in the second sheet are passed over, and matrices, textures and buffers are left alone.
void PropertySheet::Lerp(const PropertySheet& from, const PropertySheet& to, float t)
{
    const bool linear = IsLinearColorSpace();
    for (int32_t i = from.m_Bounds[kPropertyKindFloat]; i < from.m_Bounds[kPropertyKindFloat + 1]; ++i)
    {
        const int32_t name = from.m_Names[i];
        float a, b = 0.0f;
        std::memcpy(&a, from.GetValueAt(i), sizeof(a));
        // Matched by name because the index may differ between the sheets. A missing partner
        // counts as 0: a = 2 and t = 0.25 give 1.5, while a partner of 10 gives 4.
        const int other = to.FindEntry(name, kPropertyKindFloat);
        if (other >= 0)
            std::memcpy(&b, to.GetValueAt(other), sizeof(b));
        float r = b * t + a * (1.0f - t);
        const bool color = (from.m_Descriptions[i] & kColorBit) != 0;
        // The blend is made on stored, linear values, but SetFloat expects a gamma value for a
        // colour and converts it again, so the result goes back to gamma first.
        if (color && linear)
            r = LinearToGammaSpace(r);
        SetFloat(name, r, color ? kFlagColor : 0);
    }
    for (int32_t i = from.m_Bounds[kPropertyKindVector]; i < from.m_Bounds[kPropertyKindVector + 1]; ++i)
    {
        const int32_t name = from.m_Names[i];
        float a[4], b[4] = {0.0f, 0.0f, 0.0f, 0.0f}, r[4];
        std::memcpy(a, from.GetValueAt(i), sizeof(a));
        const int other = to.FindEntry(name, kPropertyKindVector);
        if (other >= 0)
            std::memcpy(b, to.GetValueAt(other), sizeof(b));
        for (int c = 0; c < 4; ++c)
            r[c] = b[c] * t + a[c] * (1.0f - t);
        const bool color = (from.m_Descriptions[i] & kColorBit) != 0;
        if (color && linear)
        {
            // The fourth component was stored without conversion, so it is left out here as well.
            for (int c = 0; c < 3; ++c)
                r[c] = LinearToGammaSpace(r[c]);
        }
        SetVector(name, r, color ? kFlagColor : 0);
    }
}

// The setters do not call this, so the hashes are current only after a call that follows the last
// write.
void PropertySheet::UpdateHash()
{
    const size_t entries = size_t(GetEntryCount());
    if (entries == 0)
    {
        m_Hash = 0;
        m_LayoutHash = 0;
        return;
    }
    uint32_t h = ComputeHash32(m_Names.data(), entries * 4, kEngineHash32Seed);
    h = ComputeHash32(m_Descriptions.data(), entries * 4, h);
    // Kept after names and descriptions and before the values, so sheets of one layout share it
    // whatever they hold. The full hash continues from it and covers both.
    m_LayoutHash = h;
    m_Hash = ComputeHash32(m_Values.data(), m_Values.size(), h);
}

// Eight bytes an entry for name and description, and 32 for the six bounds (24) and two hashes
// (8). Four entries with 88 value bytes take 152.
size_t PropertySheet::GetFlattenedSize() const
{
    return m_Values.size() + 8 * size_t(GetEntryCount()) + 32;
}

// Writes bounds, names, descriptions, values and the two hashes, in the order AttachFlattened
// reads them. The buffer must hold GetFlattenedSize bytes. Array notes are not written.
void PropertySheet::FlattenTo(void* buffer) const
{
    uint8_t* out = static_cast<uint8_t*>(buffer);
    const size_t entries = size_t(GetEntryCount());
    std::memcpy(out, m_Bounds, sizeof(m_Bounds));
    out += sizeof(m_Bounds);
    if (entries != 0)
    {
        std::memcpy(out, m_Names.data(), 4 * entries);
        out += 4 * entries;
        std::memcpy(out, m_Descriptions.data(), 4 * entries);
        out += 4 * entries;
    }
    if (!m_Values.empty())
        std::memcpy(out, m_Values.data(), m_Values.size());
    out += m_Values.size();
    // The hashes go out as last computed, so UpdateHash has to run first if they are to match the
    // contents.
    std::memcpy(out, &m_Hash, 4);
    std::memcpy(out + 4, &m_LayoutHash, 4);
}

void PropertySheet::AttachFlattened(const void* buffer, size_t size)
{
    // The views are read-only in practice: the first growth copies into owned memory.
    uint8_t* bytes = static_cast<uint8_t*>(const_cast<void*>(buffer));
    NoteLayoutChange();
    std::memcpy(m_Bounds, bytes, sizeof(m_Bounds));
    // The last bound is the entry count, and the place of every later part follows from it, so the
    // bounds are read first.
    const size_t entries = size_t(m_Bounds[kPropertyKindCount]);
    // Names and descriptions are used in place as 32-bit words, so the buffer has to be aligned to
    // four bytes.
    int32_t* names = reinterpret_cast<int32_t*>(bytes + sizeof(m_Bounds));
    uint32_t* descriptions = reinterpret_cast<uint32_t*>(bytes + sizeof(m_Bounds) + 4 * entries);
    uint8_t* values = bytes + sizeof(m_Bounds) + 8 * entries;
    // The reverse of GetFlattenedSize: 152 bytes with four entries leave 88 for values. The size
    // must be exactly that of the flat copy, as the hashes are found behind the values.
    const size_t valueBytes = size - 8 * entries - 32;
    m_Names.assign_external(names, entries, entries);
    m_Descriptions.assign_external(descriptions, entries, entries);
    m_Values.assign_external(values, valueBytes, valueBytes);
    // Notes from earlier contents would make WasSetAsArray answer for entries that are gone.
    m_ArrayEntryKeys.clear();
    // The names are the buffer's: searched in full.
    m_NameMask = ~uint64_t(0);
    std::memcpy(&m_Hash, values + valueBytes, 4);
    std::memcpy(&m_LayoutHash, values + valueBytes + 4, 4);
}
