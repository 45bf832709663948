// Writing and reading the profiler frame statistics as 32-bit words.
#include "Runtime/Profiler/ProfilerFrameStats.h"

#include "Runtime/Objects/TypeRegistry.h"

#include <cstring>

// Flattens a frame record into 32-bit words and reads it back. WriteFrameStats and ReadFrameStats
// walk one sequence: 33 counters, the class table closed by this end mark, 16 counters, group B
// with its flag, then ten plain runs. Both take units and field order from the same tables and
// helpers, so a change there moves both sides together. The words do not describe their own
// layout, so writer and reader must agree on it.
static constexpr uint32_t kClassTableEnd = 0xFFFFFFFF;

// The counters are plain arrays and would start with random contents, so each one is cleared here;
// an array added to the record needs its own line. The groups that are not sent rely on this as
// well, since reading does not touch them.
ProfilerFrameStats::ProfilerFrameStats(MemLabel classTableLabel)
    : objectCountsByType(classTableLabel)
    , groupBFlag(false)
    , unsentText(kMemMemoryProfilerString)
{
    memset(groupA, 0, sizeof(groupA));
    memset(groupATail, 0, sizeof(groupATail));
    memset(groupBHead, 0, sizeof(groupBHead));
    memset(groupBMiddle, 0, sizeof(groupBMiddle));
    memset(groupBPaired, 0, sizeof(groupBPaired));
    memset(groupBTail, 0, sizeof(groupBTail));
    memset(groupC, 0, sizeof(groupC));
    memset(groupD, 0, sizeof(groupD));
    memset(groupE, 0, sizeof(groupE));
    memset(groupF, 0, sizeof(groupF));
    memset(groupG, 0, sizeof(groupG));
    memset(groupGUnsent, 0, sizeof(groupGUnsent));
    memset(groupH, 0, sizeof(groupH));
    memset(groupI, 0, sizeof(groupI));
    memset(groupJ, 0, sizeof(groupJ));
    memset(groupK, 0, sizeof(groupK));
    memset(groupKUnsent, 0, sizeof(groupKUnsent));
    memset(groupL, 0, sizeof(groupL));
}

namespace
{
enum WordUnit : uint8_t
{
    kCounter,
    // Kept in bytes in the record and sent divided by 1024, rounded down.
    kKiB,
};

// Group A's first 33 words: K marks a byte count in KiB.
const WordUnit kGroupAUnits[33] = {
    kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, kKiB, // A1-A15
    kCounter, kKiB, kCounter, kKiB, kCounter, kKiB, kCounter, kKiB, kCounter, kKiB,          // A16-A25
    kCounter, kCounter, kCounter, kCounter, kKiB, kCounter, kCounter, kKiB,                  // A26-A33
};

// Group B in word order, as {field, unit}; the flag B14 is handled on its own.
struct GroupBWord
{
    // Points into the record the layout was built from, so a layout is valid only while that
    // record lives.
    uint32_t* field;
    WordUnit unit;
};

struct GroupBLayout
{
    // 13 + 12 + 8 + 17 = 50 words; the flag is a bool and has no entry. Add does not check the
    // size, so the array has to grow with the group.
    GroupBWord words[50];
    uint32_t count = 0;
    void Add(uint32_t* field, WordUnit unit) { words[count++] = GroupBWord{field, unit}; }
};

// Lists the group's fields in the order their words are sent. The writer reads through the
// pointers and the reader stores through them, which is why the record is not const.
void BuildGroupB(ProfilerFrameStats& record, GroupBLayout& layout)
{
    // Entry i belongs to B(i + 1) here and to B(i + 15) in the middle table, so entry 3 makes B4 a
    // KiB word.
    static const WordUnit kHeadUnits[13] = {kCounter, kCounter, kCounter, kKiB, kKiB, kCounter, kCounter, kKiB, kKiB,
        kCounter, kCounter, kKiB, kKiB};
    static const WordUnit kMiddleUnits[12] = {kCounter, kCounter, kKiB, kKiB, kCounter, kCounter, kKiB, kCounter, kKiB,
        kCounter, kCounter, kCounter};
    for (int i = 0; i < 13; ++i)
        layout.Add((&record.groupBHead[i]), kHeadUnits[i]);
    for (int i = 0; i < 12; ++i)
        layout.Add((&record.groupBMiddle[i]), kMiddleUnits[i]);
    // B27 to B34 interleave the four KiB words kept first with the four counters kept after them.
    for (int i = 0; i < 4; ++i)
    {
        // For i = 0 this adds B27 from slot 0 and B28 from slot 4, for i = 1 B29 from slot 1 and
        // B30 from slot 5.
        layout.Add((&record.groupBPaired[i]), kKiB);
        layout.Add((&record.groupBPaired[4 + i]), kCounter);
    }
    layout.Add((&record.groupBTail[0]), kKiB);
    for (int i = 1; i < 17; ++i)
        layout.Add((&record.groupBTail[i]), kCounter);
}

// Shifting by 10 rounds down: 1023 bytes become 0, 4096 become 4, and 1048575 become 1023.
// Counters pass unchanged.
uint32_t ToWord(uint32_t value, WordUnit unit)
{
    return unit == kKiB ? value >> 10 : value;
}

// The bytes below a full KiB do not come back: 1048575 bytes were sent as 1023 and return as
// 1047552. A KiB word made by ToWord is below 2^22, so shifting it back cannot overflow.
uint32_t FromWord(uint32_t word, WordUnit unit)
{
    return unit == kKiB ? word << 10 : word;
}

// Groups C to L, in order.
const uint32_t kPlainRunCounts[10] = {15, 29, 19, 20, 3, 45, 13, 18, 18, 16};

// The order must match kPlainRunCounts, and each count there must equal the size of its array. The
// unsent parts of groups G and K are left out on purpose of neither table.
void GetPlainRuns(ProfilerFrameStats& record, uint32_t* runs[10])
{
    uint32_t* all[10] = {record.groupC, record.groupD, record.groupE, record.groupF, record.groupG, record.groupH,
        record.groupI, record.groupJ, record.groupK, record.groupL};
    for (int i = 0; i < 10; ++i)
        runs[i] = all[i];
}
}

void AppendWordsOfRun(dynamic_array<uint32_t>& words, const uint32_t* run, uint32_t count)
{
    for (uint32_t i = 0; i < count; ++i)
        words.push_back(run[i]);
}

// Reads the whole run or nothing: with too few words left, the run and the position stay as they
// were. The position must not lie beyond the end, because the remaining words are found by
// subtraction.
bool ReadWordsOfRun(uint32_t* run, uint32_t count, const uint32_t** position, const uint32_t* end)
{
    if (uint32_t(end - *position) < count)
        return false;
    memcpy(run, *position, count * sizeof(uint32_t));
    *position += count;
    return true;
}

void AppendStringToWords(dynamic_array<uint32_t>& words, const char* text)
{
    size_t length = strlen(text);
    // The extra word guarantees a terminating zero when the length is a multiple of 4: "abcd"
    // takes two words, the second one all zero.
    size_t count = length / 4 + 1;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t word = 0;
        size_t available = length - i * 4;
        // The word was cleared first, so a last piece of 0 to 3 characters is padded with zeros.
        memcpy(&word, text + i * 4, available < 4 ? available : 4);
        words.push_back(word);
    }
}

// Appends behind whatever the array already holds. Without class counts that is 33 + 1 + 1 + 16 +
// 51 + 196 = 298 words, and each class written adds two.
void WriteFrameStats(const ProfilerFrameStats& record, dynamic_array<uint32_t>& words)
{
    for (int i = 0; i < 33; ++i)
        words.push_back(ToWord(record.groupA[i], kGroupAUnits[i]));

    const dynamic_array<uint32_t>& counts = record.objectCountsByType;
    // The size of the writer's table, not the number of pairs that follow. Classes without a count
    // are skipped, so the reader needs the end mark to find where the pairs stop.
    words.push_back(uint32_t(counts.size()));
    const TypeRegistry* registry = GetTypeRegistry();
    for (size_t index = 0; index < counts.size(); ++index)
    {
        if (counts[index] == 0)
            continue;
        const TypeRecord* type = registry != nullptr ? registry->GetRuntimeType(uint32_t(index)) : nullptr;
        // A count for an index the registry has no class for cannot be placed by any reader.
        if (type == nullptr)
            continue;
        // The persistent id travels in place of the index, because the same class may have another
        // runtime index on the reader's side.
        words.push_back(uint32_t(type->persistentTypeID));
        words.push_back(counts[index]);
    }
    words.push_back(kClassTableEnd);
    AppendWordsOfRun(words, record.groupATail, 16);

    // The layouts only read the record here.
    ProfilerFrameStats& fields = const_cast<ProfilerFrameStats&>(record);
    GroupBLayout layout;
    BuildGroupB(fields, layout);
    for (uint32_t i = 0; i < layout.count; ++i)
    {
        // Entry 13 is B15, so the flag goes out just before it as B14 and takes a word without
        // using up an entry.
        if (i == 13)
            words.push_back(record.groupBFlag ? 1 : 0);
        words.push_back(ToWord(*layout.words[i].field, layout.words[i].unit));
    }

    uint32_t* runs[10];
    GetPlainRuns(fields, runs);
    for (int i = 0; i < 10; ++i)
        AppendWordsOfRun(words, runs[i], kPlainRunCounts[i]);
}

// A false result can leave the record partly filled and the position somewhere within the words,
// so neither should be used after it.
bool ReadFrameStats(ProfilerFrameStats& record, const uint32_t** position, const uint32_t* end)
{
    uint32_t word;
    // Checks the end before each single word, so a cut-off array stops the reading at its last
    // word.
    auto next = [&](uint32_t& out) {
        if (*position >= end)
            return false;
        out = *(*position)++;
        return true;
    };

    for (int i = 0; i < 33; ++i)
    {
        if (!next(word))
            return false;
        record.groupA[i] = FromWord(word, kGroupAUnits[i]);
    }

    uint32_t classCount;
    // Checked before the table is resized, so a damaged count cannot ask for a huge allocation.
    // 65536 is accepted and 65537 refused.
    if (!next(classCount) || classCount > kMaxFrameStatsClassCount)
        return false;
    dynamic_array<uint32_t>& counts = record.objectCountsByType;
    counts.resize_initialized(classCount, 0);
    for (;;)
    {
        uint32_t persistentTypeID;
        if (!next(persistentTypeID))
            return false;
        if (persistentTypeID == kClassTableEnd)
            break;
        uint32_t count;
        // The count is read before the class is looked up. Skipping an unknown class without it
        // would make its count pass for the next type id.
        if (!next(count))
            return false;
        const TypeRecord* type = FindTypeByPersistentID(int32_t(persistentTypeID));
        if (type == nullptr || !type->HasValidRuntimeTypeIndex())
            continue;
        uint32_t index = type->runtimeTypeIndex;
        // The reader's index can lie beyond the size the writer sent: with a size of 0 and an
        // index of 2 the table grows to 3, new entries starting at zero.
        if (index >= counts.size())
            counts.resize_initialized(size_t(index) + 1, 0);
        // Tested again after the growth, so a table that is still too short is not written past
        // its end.
        if (index < counts.size())
            counts[index] = count;
    }
    if (!ReadWordsOfRun(record.groupATail, 16, position, end))
        return false;

    GroupBLayout layout;
    BuildGroupB(record, layout);
    for (uint32_t i = 0; i < layout.count; ++i)
    {
        // Takes the flag's word at the place where the writer put it; any value other than zero
        // reads as true.
        if (i == 13)
        {
            if (!next(word))
                return false;
            record.groupBFlag = word != 0;
        }
        if (!next(word))
            return false;
        *layout.words[i].field = FromWord(word, layout.words[i].unit);
    }

    uint32_t* runs[10];
    GetPlainRuns(record, runs);
    for (int i = 0; i < 10; ++i)
    {
        if (!ReadWordsOfRun(runs[i], kPlainRunCounts[i], position, end))
            return false;
    }
    return true;
}
