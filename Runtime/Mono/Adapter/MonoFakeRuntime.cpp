// A recording stand-in for the runtime library: it exports every function of the engine's list
// (variants leave chosen names out through their link step), counts each call, records the
// arguments of the start-up calls tests check (the JIT start, the folder calls and the assembly
// path) and otherwise returns zero. Tests read the record through the kavri_fake_mono_* exports.
#include "Runtime/Mono/MonoFunctionNames.h"

#include <string.h>

#include <mutex>
#include <string>
#include <vector>

#define KAVRI_FAKE_EXPORT extern "C" __attribute__((visibility("default")))

namespace
{
    enum FakeId : int
    {
#define KAVRI_FAKE_ID(ret, name, params, args) kFake_##name,
        KAVRI_MONO_FUNCTIONS(KAVRI_FAKE_ID)
#undef KAVRI_FAKE_ID
        kFakeCount
    };

    const char* const kFakeNames[kFakeCount] = {
#define KAVRI_FAKE_NAME(ret, name, params, args) #name,
        KAVRI_MONO_FUNCTIONS(KAVRI_FAKE_NAME)
#undef KAVRI_FAKE_NAME
    };

    struct Record
    {
        std::string name;
        std::vector<std::string> arguments;
    };

    std::mutex s_Mutex;
    int s_Calls[kFakeCount];
    std::vector<Record> s_Records;

    void Count(FakeId id)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        ++s_Calls[id];
    }

    void Add(FakeId id, std::vector<std::string> arguments)
    {
        std::lock_guard<std::mutex> lock(s_Mutex);
        s_Records.push_back(Record{kFakeNames[id], static_cast<std::vector<std::string>&&>(arguments)});
    }

    std::string Text(const char* text)
    {
        return text != nullptr ? std::string(text) : std::string("(null)");
    }

    // Something non-null for the calls whose null result would end the start-up at once.
    char s_FakeDomain[64];

    // By default a call returns the zero of its result type.
    template <FakeId id>
    struct Behaviour
    {
        template <class Result, class... Arguments>
        static Result Call(Arguments...)
        {
            return Result();
        }
    };

    template <>
    struct Behaviour<kFake_mono_jit_init_version>
    {
        template <class Result>
        static Result Call(const char* rootDomainName, const char* runtimeVersion)
        {
            Add(kFake_mono_jit_init_version, {Text(rootDomainName), Text(runtimeVersion)});
            return reinterpret_cast<Result>(s_FakeDomain);
        }
    };

    template <>
    struct Behaviour<kFake_mono_get_root_domain>
    {
        template <class Result>
        static Result Call()
        {
            return reinterpret_cast<Result>(s_FakeDomain);
        }
    };

    template <>
    struct Behaviour<kFake_mono_domain_get>
    {
        template <class Result>
        static Result Call()
        {
            return reinterpret_cast<Result>(s_FakeDomain);
        }
    };

    template <>
    struct Behaviour<kFake_mono_set_dirs>
    {
        template <class Result>
        static Result Call(const char* assemblyDir, const char* configDir)
        {
            Add(kFake_mono_set_dirs, {Text(assemblyDir), Text(configDir)});
        }
    };

    template <>
    struct Behaviour<kFake_mono_kavri_set_data_dir>
    {
        template <class Result>
        static Result Call(const char* dir)
        {
            Add(kFake_mono_kavri_set_data_dir, {Text(dir)});
        }
    };

    template <>
    struct Behaviour<kFake_mono_kavri_domain_set_config>
    {
        template <class Result>
        static Result Call(MonoDomain*, const char* baseDir, const char* configFileName)
        {
            Add(kFake_mono_kavri_domain_set_config, {Text(baseDir), Text(configFileName)});
        }
    };

    // One recorded argument per folder, in order, up to the closing pair of NUL bytes.
    template <>
    struct Behaviour<kFake_mono_set_assemblies_path_null_separated>
    {
        template <class Result>
        static Result Call(const char* path)
        {
            std::vector<std::string> folders;
            if (path != nullptr)
            {
                for (const char* folder = path; *folder != '\0'; folder += strlen(folder) + 1)
                    folders.push_back(folder);
            }
            Add(kFake_mono_set_assemblies_path_null_separated, static_cast<std::vector<std::string>&&>(folders));
        }
    };
}

#define KAVRI_FAKE_DEFINE(ret, name, params, args) \
    KAVRI_FAKE_EXPORT ret name params \
    { \
        Count(kFake_##name); \
        return Behaviour<kFake_##name>::template Call<ret> args; \
    }
KAVRI_MONO_FUNCTIONS(KAVRI_FAKE_DEFINE)
#undef KAVRI_FAKE_DEFINE

// The record, for tests.
KAVRI_FAKE_EXPORT void kavri_fake_mono_reset(void)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    s_Records.clear();
    for (int& calls : s_Calls)
        calls = 0;
}

// Calls of a name so far; -1 for a name the list does not hold.
KAVRI_FAKE_EXPORT int kavri_fake_mono_call_count(const char* name)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    for (int i = 0; i < kFakeCount; ++i)
    {
        if (name != nullptr && strcmp(kFakeNames[i], name) == 0)
            return s_Calls[i];
    }
    return -1;
}

KAVRI_FAKE_EXPORT int kavri_fake_mono_record_count(void)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return int(s_Records.size());
}

// The name of recorded call i; null past the end.
KAVRI_FAKE_EXPORT const char* kavri_fake_mono_record_name(int index)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return index >= 0 && size_t(index) < s_Records.size() ? s_Records[size_t(index)].name.c_str() : nullptr;
}

KAVRI_FAKE_EXPORT int kavri_fake_mono_record_argument_count(int index)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    return index >= 0 && size_t(index) < s_Records.size() ? int(s_Records[size_t(index)].arguments.size()) : 0;
}

// Argument j of recorded call i as text ("(null)" for a null text); null past the end.
KAVRI_FAKE_EXPORT const char* kavri_fake_mono_record_argument(int index, int argument)
{
    std::lock_guard<std::mutex> lock(s_Mutex);
    if (index < 0 || size_t(index) >= s_Records.size())
        return nullptr;
    const Record& record = s_Records[size_t(index)];
    return argument >= 0 && size_t(argument) < record.arguments.size() ? record.arguments[size_t(argument)].c_str() : nullptr;
}
