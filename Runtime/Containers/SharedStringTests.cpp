// Shared strings: built-in common names cost nothing, other texts are counted blocks shared by copies.
#include "Runtime/Containers/SharedString.h"

#include "Runtime/Memory/MallocAllocator.h"
#include "Runtime/Memory/MemoryManager.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace
{
    // A label of its own shows exactly what a handle allocates.
    struct CountingLabel
    {
        // The allocator is declared before the label, so it is already constructed when its
        // address is registered.
        CountingLabel() : allocator("ALLOC_SHAREDSTRING_TEST"), label(GetMemoryManager().AddCustomAllocator(&allocator)) {}
        // Runs before the allocator member is destroyed. Tests declare this object ahead of their
        // handles, so the handles give their blocks back first.
        ~CountingLabel() { GetMemoryManager().RemoveCustomAllocator(label); }
        MallocAllocator allocator;
        MemLabel label;
    };
}

TEST(CommonTypeNames, OffsetsOfNamesAreFixed)
{
    struct Case
    {
        const char* name;
        size_t offset;
    };
    // Each offset is the sum of the lengths and NULs before it. "BoundsInt" at 1083 has 9 letters
    // and a NUL, which puts the empty string at 1093.
    static const Case kCases[] = {
        {"AABB", 0}, {"AnimationClip", 5}, {"int", 222}, {"m_Name", 427}, {"BoundsInt", 1083}, {"", 1093},
    };
    const CommonTypeNameTable* table = GetCommonTypeNameTable();
    ASSERT_NE(nullptr, table);
    for (const Case& c : kCases)
    {
        EXPECT_STREQ(c.name, CommonTypeNames + c.offset);
        // The copy lies outside the buffer, so the lookup has to go through the hash and cannot
        // answer from the pointer alone.
        std::string copy = c.name;
        EXPECT_EQ(CommonTypeNames + c.offset, FindCommonTypeName(table, copy.c_str())) << c.name;
    }
    EXPECT_EQ(1094u, sizeof(CommonTypeNames));
}

TEST(CommonTypeNames, EveryNameOfTheBufferIsFoundAtItsOwnPlace)
{
    const CommonTypeNameTable* table = GetCommonTypeNameTable();
    int names = 0;
    size_t entries = 0;
    // The empty string has length 0, so the last step moves from 1093 to 1094 and ends the loop
    // after visiting it.
    for (const char* name = CommonTypeNames; name < CommonTypeNames + sizeof(CommonTypeNames); name += strlen(name) + 1)
    {
        std::string copy = name;
        EXPECT_EQ(name, FindCommonTypeName(table, copy.c_str())) << copy;
        ++names;
    }
    for (const dynamic_array<CommonTypeNameEntry>& bucket : table->buckets)
    {
        // Equality shows that the counting pass reserved exactly what the filling pass pushed.
        EXPECT_EQ(bucket.size(), bucket.capacity());
        entries += bucket.size();
    }
    EXPECT_EQ(kCommonTypeNameCount + 1, names);
    EXPECT_EQ(size_t(kCommonTypeNameCount + 1), entries);
}

TEST(CommonTypeNames, LookupOfNullBuiltInAndUnknownTexts)
{
    const CommonTypeNameTable* table = GetCommonTypeNameTable();
    EXPECT_EQ(nullptr, FindCommonTypeName(table, nullptr));
    EXPECT_EQ(CommonTypeNames + 222, FindCommonTypeName(table, CommonTypeNames + 222));
    // A pointer into the buffer is built-in as it stands, also in the middle of a name.
    EXPECT_EQ(CommonTypeNames + 1, FindCommonTypeName(nullptr, CommonTypeNames + 1));
    EXPECT_EQ(nullptr, FindCommonTypeName(table, "Int"));
    EXPECT_EQ(nullptr, FindCommonTypeName(table, "m_NameX"));
}

// The lookup answers as a plain scan of the buffer comparing whole texts would, for texts that
// are names, differ from one by a letter, stop short of one, run past one or are far longer.
TEST(CommonTypeNames, LookupMatchesScanOfTheBufferForNearMisses)
{
    const CommonTypeNameTable* table = GetCommonTypeNameTable();
    std::vector<std::string> names;
    for (const char* name = CommonTypeNames; name < CommonTypeNames + sizeof(CommonTypeNames); name += strlen(name) + 1)
        names.push_back(name);
    // The reference answer: it compares whole texts in buffer order without hashes or buckets, and
    // returns the address inside the buffer so that places can be compared too.
    auto scan = [](const std::string& text) -> const char* {
        for (const char* name = CommonTypeNames; name < CommonTypeNames + sizeof(CommonTypeNames); name += strlen(name) + 1)
        {
            if (strcmp(name, text.c_str()) == 0)
                return name;
        }
        return nullptr;
    };
    // The fixed seed gives the same texts on each run, so a failure can be repeated.
    std::mt19937 random(20261231u);
    const std::string letters = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ_<>* 0123456789";
    int found = 0;
    for (int round = 0; round < 20000; ++round)
    {
        std::string text = names[random() % names.size()];
        switch (random() % 5)
        {
            case 0: break;
            case 1:
                // An empty text is among the names, and taking a remainder by its size of 0 would
                // be undefined.
                if (!text.empty())
                    text[random() % text.size()] = letters[random() % letters.size()];
                break;
            // Cuts to a strictly shorter length, possibly 0. The result can be another name:
            // "int2_storage" cut to 3 letters is "int", which is why the scan decides what to
            // expect.
            case 2: text.resize(text.empty() ? 0 : random() % text.size()); break;
            case 3: text += letters[random() % letters.size()]; break;
            // Adds 20 to 39 copies of one letter, giving texts that begin like a name but run far
            // past it.
            default: text.append(20 + random() % 20, letters[random() % letters.size()]); break;
        }
        const char* expected = scan(text);
        // Hits are counted so that the bounds after the loop can show the mix was not one-sided.
        // Unchanged names alone give about a fifth of 20000, near 4000, and the two appending
        // cases give mostly misses.
        found += expected != nullptr ? 1 : 0;
        EXPECT_EQ(expected, FindCommonTypeName(table, text.c_str())) << text;
        EXPECT_EQ(expected, FindCommonTypeName(table, text.c_str(), text.size())) << text;
    }
    // Both answers were met often.
    EXPECT_GT(found, 2000);
    EXPECT_LT(found, 18000);
}

TEST(SharedString, CommonNameAllocatesNothingAndPointsIntoTheBuffer)
{
    CountingLabel counting;
    // A local array keeps the text outside the built-in buffer, so the handle's pointer must come
    // from the lookup.
    char buffer[] = "m_Name";
    SharedString name;
    name.AssignWithLabel(buffer, counting.label);
    EXPECT_EQ(CommonTypeNames + 427, name.c_str());
    EXPECT_TRUE(name.IsBuiltIn());
    EXPECT_EQ(0, name.GetReferenceCountForTests());
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
    // Releasing a built-in text touches no count and only sets the pointer to null.
    name.Release();
    EXPECT_EQ(nullptr, name.c_str());
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

TEST(SharedString, OtherTextIsOneCountedBlockSharedByCopies)
{
    CountingLabel counting;
    {
        SharedString first;
        first.AssignWithLabel("abcdefgh", counting.label);
        ASSERT_EQ(1u, counting.allocator.GetNumberOfAllocations());
        // The block begins 8 bytes before the text and holds 8 bytes of header, 8 letters and the
        // NUL, 17 in all.
        EXPECT_EQ(17u, counting.allocator.GetPtrSize(first.c_str() - 8));
        EXPECT_EQ(0u, reinterpret_cast<uintptr_t>(first.c_str() - 8) % 16);
        EXPECT_EQ(1, first.GetReferenceCountForTests());
        SharedString second(first);
        EXPECT_EQ(first.c_str(), second.c_str());
        EXPECT_EQ(2, first.GetReferenceCountForTests());
        // The count falls from 2 to 1, so the block stays for second and is freed when second
        // leaves the scope.
        first.Release();
        EXPECT_EQ(1u, counting.allocator.GetNumberOfAllocations());
        EXPECT_STREQ("abcdefgh", second.c_str());
    }
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

// The lookup knows only the built-in names. Two handles made separately from equal text therefore
// get a block each, and only copying a handle shares one.
TEST(SharedString, EqualTextsAreNotMerged)
{
    SharedString a("not a common name");
    SharedString b("not a common name");
    EXPECT_NE(a.c_str(), b.c_str());
    EXPECT_EQ(1, a.GetReferenceCountForTests());
}

TEST(SharedString, SetEmptyPointsAtTheBuiltInEmptyString)
{
    SharedString name("something else");
    name.SetEmpty();
    EXPECT_EQ(CommonTypeNames + 1093, name.c_str());
    EXPECT_STREQ("", name.c_str());
    SharedString fresh;
    EXPECT_EQ(CommonTypeNames + 1093, fresh.c_str());
}

TEST(SharedString, AssignmentsBetweenKindsKeepCountsRight)
{
    CountingLabel counting;
    struct Case
    {
        const char* first;
        const char* second;
    };
    // The pairs cover counted over counted, built-in over counted, counted over built-in and
    // built-in over built-in.
    static const Case kCases[] = {
        {"counted one", "counted two"},
        {"counted one", "int"},
        {"int", "counted two"},
        {"int", "float"},
    };
    for (const Case& c : kCases)
    {
        SharedString a(c.first, counting.label);
        SharedString b(c.second, counting.label);
        // If both are counted, the first block drops from 1 to 0 and is freed, while the second
        // rises to 2.
        a = b;
        EXPECT_EQ(a.c_str(), b.c_str());
        EXPECT_STREQ(c.second, a.c_str());
        // Self-assignment and assigning the handle's own text keep the text alive.
        a = a;
        EXPECT_STREQ(c.second, a.c_str());
        SharedString alone(c.first, counting.label);
        // For a counted text the source lies in the block this call will release, so the new block
        // must be filled first. For "int" the pointer is already in the buffer and comes back
        // unchanged.
        alone.AssignWithLabel(alone.c_str(), counting.label);
        EXPECT_STREQ(c.first, alone.c_str());
        // All three handles let go before the check, since a block still held would show up in the
        // allocation count.
        b.Release();
        a.Release();
        alone.Release();
        EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations()) << c.first << " " << c.second;
    }
}

TEST(SharedString, CopiesReleasedOnManyThreadsFreeTheBlockOnce)
{
    CountingLabel counting;
    SharedString original("shared across threads", counting.label);
    for (int round = 0; round < 20; ++round)
    {
        std::thread threads[4];
        for (std::thread& thread : threads)
        {
            // The threads share original by reference and only copy from it. Each pass adds two
            // counts, for copy and for other, and drops both at the end of the pass.
            thread = std::thread([&original] {
                for (int i = 0; i < 500; ++i)
                {
                    SharedString copy(original);
                    SharedString other;
                    other = copy;
                }
            });
        }
        // The joins keep original alive for the threads and order their releases before the count
        // is read, so the relaxed load must give exactly 1.
        for (std::thread& thread : threads)
            thread.join();
        EXPECT_EQ(1, original.GetReferenceCountForTests());
    }
    original.Release();
    EXPECT_EQ(0u, counting.allocator.GetNumberOfAllocations());
}

// The forms given the text's length answer exactly as the forms that measure it: the same
// built-in copy or none, and the same kind of handle with the same text.
TEST(SharedString, AssignWithKnownLengthMatchesAssignMeasuringIt)
{
    CountingLabel counting;
    const CommonTypeNameTable* table = GetCommonTypeNameTable();
    // The last entry points at "ABB" inside "AABB". As a pointer it is built-in as it stands, but
    // its std::string copy is not a name, so both lookups return null for the copy.
    const char* const texts[] = {"", "Object", "int", "m_Name", "m_NameX", "Int", "A name of a game object that is not built in", CommonTypeNames + 1};
    for (const char* text : texts)
    {
        std::string copy = text;
        EXPECT_EQ(FindCommonTypeName(table, copy.c_str()), FindCommonTypeName(table, copy.c_str(), copy.size())) << copy;
        SharedString measured;
        SharedString given;
        measured.AssignWithLabel(text, counting.label);
        // The length passed has to equal strlen, because it decides both the hash and the number
        // of bytes copied.
        given.AssignWithLabel(text, strlen(text), counting.label);
        EXPECT_STREQ(measured.c_str(), given.c_str()) << copy;
        EXPECT_EQ(measured.IsBuiltIn(), given.IsBuiltIn()) << copy;
        // Built-in handles share one address in the buffer, while counted ones were allocated
        // separately and must differ.
        EXPECT_EQ(measured.IsBuiltIn(), measured.c_str() == given.c_str()) << copy;
        EXPECT_EQ(measured.GetReferenceCountForTests(), given.GetReferenceCountForTests()) << copy;
    }
}
