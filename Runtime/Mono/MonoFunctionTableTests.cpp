/*
 * Checks how a table of Mono functions is filled and read, first by index with made-up pointers
 * and then by binding it to a library. Binding looks up the names of the list, returns how many
 * were not found and hands each of those to a callback with a caller's pointer. FakeRuntime keeps
 * the library open for the length of a test, so the bound pointers may be used only while it is in
 * scope. The last test calls through a bound table and then reads back what the library recorded,
 * using extra exports that it fetches by name.
 */
#include <gtest/gtest.h>

#include "KavriMonoPaths.h"
#include "Runtime/Mono/MonoFunctionTable.h"

#include <dlfcn.h>
#include <string.h>

#include <set>
#include <string>
#include <vector>

namespace
{
    // The userData pointer must be a vector of strings. The name is copied into it, so the
    // collected list does not depend on how long the caller's text lives.
    void CollectMissing(const char* name, void* userData)
    {
        static_cast<std::vector<std::string>*>(userData)->push_back(name);
    }

    struct FakeRuntime
    {
        void* library = nullptr;

        // RTLD_NOW makes a library with unresolved symbols fail here rather than at its first
        // call, and RTLD_LOCAL keeps its exports out of the global lookup, where two libraries
        // with equal names could mix. A failed open leaves library null, which the tests assert
        // on.
        explicit FakeRuntime(const char* path) : library(dlopen(path, RTLD_NOW | RTLD_LOCAL)) {}
        ~FakeRuntime()
        {
            if (library != nullptr)
                dlclose(library);
        }

        template <class Function>
        Function Get(const char* name) const
        {
            // A name the library does not export gives a null function pointer, so the caller has
            // to test the result before calling it.
            return reinterpret_cast<Function>(dlsym(library, name));
        }
    };
}

TEST(MonoFunctionTable, ListHoldsEveryNameOnceInTableOrder)
{
    std::set<std::string> seen;
    MonoFunctionTable table;
    ClearMonoFunctionTable(table);
    for (int i = 0; i < kMonoFunctionCount; ++i)
    {
        // The second member of the insert result is false for a name already in the set, which is
        // how a duplicate in the list shows up.
        EXPECT_TRUE(seen.insert(kMonoFunctionNames[i]).second) << kMonoFunctionNames[i];
        EXPECT_EQ(FindMonoFunctionIndex(kMonoFunctionNames[i]), i);
        // Writing entry i by index lands in the member of that name.
        SetMonoFunctionEntry(table, i, reinterpret_cast<void*>(uintptr_t(i + 1)));
    }
    // The loop stored i + 1, so no entry was null and index 0 holds 1. Finding 1 in the first
    // member and the full count in the last one ties both ends of the struct to the order of the
    // name list.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.mono_jit_init_version), 1u);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(table.mono_kavri_free_captured_memory_snapshot), uintptr_t(kMonoFunctionCount));
    EXPECT_EQ(GetMonoFunctionEntry(table, FindMonoFunctionIndex("mono_gc_collect")), reinterpret_cast<void*>(table.mono_gc_collect));
    EXPECT_EQ(FindMonoFunctionIndex("mono_not_a_function"), -1);
    EXPECT_EQ(FindMonoFunctionIndex(nullptr), -1);
    // The valid indices end at the count minus one, and an index past them gives null instead of a
    // read beyond the table.
    EXPECT_EQ(GetMonoFunctionEntry(table, kMonoFunctionCount), nullptr);
    ClearMonoFunctionTable(table);
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_EQ(GetMonoFunctionEntry(table, i), nullptr) << kMonoFunctionNames[i];
}

TEST(MonoFunctionTable, BindsEveryNameOfTheFakeRuntime)
{
    FakeRuntime fake(KAVRI_MONO_FAKE_PATH);
    ASSERT_NE(fake.library, nullptr) << dlerror();
    MonoFunctionTable table;
    std::vector<std::string> missing;
    EXPECT_EQ(BindMonoFunctionTable(table, fake.library, CollectMissing, &missing), 0);
    EXPECT_TRUE(missing.empty());
    for (int i = 0; i < kMonoFunctionCount; ++i)
        EXPECT_EQ(GetMonoFunctionEntry(table, i), dlsym(fake.library, kMonoFunctionNames[i])) << kMonoFunctionNames[i];
}

TEST(MonoFunctionTable, ReportsEveryMissingNameInListOrderWithoutStopping)
{
    FakeRuntime fake(KAVRI_MONO_FAKE_NO_FREE_NO_DOMAIN_PATH);
    ASSERT_NE(fake.library, nullptr) << dlerror();
    MonoFunctionTable table;
    std::vector<std::string> missing;
    EXPECT_EQ(BindMonoFunctionTable(table, fake.library, CollectMissing, &missing), 2);
    // mono_domain_get comes first in the list.
    EXPECT_EQ(missing, (std::vector<std::string>{"mono_domain_get", "mono_kavri_g_free"}));
    EXPECT_EQ(table.mono_domain_get, nullptr);
    EXPECT_EQ(table.mono_kavri_g_free, nullptr);
    // The names after each miss are still bound.
    EXPECT_NE(table.mono_get_root_domain, nullptr);
    EXPECT_NE(table.mono_kavri_free_captured_memory_snapshot, nullptr);
}

TEST(MonoFunctionTable, BindWithoutALookupFindsNothing)
{
    MonoFunctionTable table;
    int reported = 0;
    // With null for both the second and third arguments each name counts as missing. The lambda
    // captures nothing, so it converts to a plain function pointer and reaches the counter through
    // the user pointer.
    EXPECT_EQ(BindMonoFunctionTable(table, nullptr, nullptr, [](const char*, void* count) { ++*static_cast<int*>(count); }, &reported),
        kMonoFunctionCount);
    EXPECT_EQ(reported, kMonoFunctionCount);
}

TEST(MonoFunctionTable, FakeRuntimeRecordsTheStartUpCalls)
{
    FakeRuntime fake(KAVRI_MONO_FAKE_PATH);
    ASSERT_NE(fake.library, nullptr) << dlerror();
    MonoFunctionTable table;
    ASSERT_EQ(BindMonoFunctionTable(table, fake.library, nullptr, nullptr), 0);
    auto reset = fake.Get<void (*)()>("kavri_fake_mono_reset");
    auto callCount = fake.Get<int (*)(const char*)>("kavri_fake_mono_call_count");
    auto recordCount = fake.Get<int (*)()>("kavri_fake_mono_record_count");
    auto recordName = fake.Get<const char* (*)(int)>("kavri_fake_mono_record_name");
    auto argumentCount = fake.Get<int (*)(int)>("kavri_fake_mono_record_argument_count");
    auto argument = fake.Get<const char* (*)(int, int)>("kavri_fake_mono_record_argument");
    ASSERT_TRUE(reset && callCount && recordCount && recordName && argumentCount && argument);
    reset();

    table.mono_set_dirs("/data/Managed", "/data/Mono/etc");
    // The literal ends in an explicit zero and the compiler adds another, so an empty entry closes
    // the list after the second folder.
    const char folders[] = "/data/Managed\0/data/extra\0";
    table.mono_set_assemblies_path_null_separated(folders);
    MonoDomain* domain = table.mono_jit_init_version("Kavri Root Domain", "v2.0.50727");
    table.mono_kavri_set_data_dir(nullptr);
    table.mono_gc_collect(0);
    table.mono_gc_collect(1);

    EXPECT_NE(domain, nullptr);
    EXPECT_EQ(table.mono_get_root_domain(), domain);
    EXPECT_EQ(table.mono_class_from_name(nullptr, "KavriEngine", "Object"), nullptr);
    EXPECT_EQ(table.mono_gc_get_used_size(), 0);
    EXPECT_EQ(callCount("mono_gc_collect"), 2);
    EXPECT_EQ(callCount("mono_jit_init_version"), 1);
    EXPECT_EQ(callCount("mono_domain_unload"), 0);
    // A name the library does not know gives -1, while a known function that was not called gives
    // 0.
    EXPECT_EQ(callCount("mono_not_a_function"), -1);

    struct Expected
    {
        const char* name;
        std::vector<std::string> arguments;
    };
    const Expected expected[] = {
        {"mono_set_dirs", {"/data/Managed", "/data/Mono/etc"}},
        {"mono_set_assemblies_path_null_separated", {"/data/Managed", "/data/extra"}},
        {"mono_jit_init_version", {"Kavri Root Domain", "v2.0.50727"}},
        {"mono_kavri_set_data_dir", {"(null)"}},
    };
    // The two collection calls are counted but leave no record, so four records are expected. The
    // count is asserted because the loop below indexes the expected array with it.
    ASSERT_EQ(recordCount(), int(sizeof(expected) / sizeof(expected[0])));
    for (int i = 0; i < recordCount(); ++i)
    {
        EXPECT_STREQ(recordName(i), expected[i].name);
        ASSERT_EQ(argumentCount(i), int(expected[i].arguments.size())) << expected[i].name;
        for (int j = 0; j < argumentCount(i); ++j)
            EXPECT_EQ(argument(i, j), expected[i].arguments[size_t(j)]) << expected[i].name;
    }
    EXPECT_EQ(recordName(recordCount()), nullptr);
    // Record 0 holds two arguments, so index 5 lies past its end and gives null.
    EXPECT_EQ(argument(0, 5), nullptr);
    reset();
    EXPECT_EQ(recordCount(), 0);
    EXPECT_EQ(callCount("mono_gc_collect"), 0);
}
