// Fuzz entry for boot.config: the bytes up to the first NUL are the file, each NUL-separated piece
// after it one command-line argument merged after the file. The file alone must survive being
// written and read again (a key without values comes back with one empty value), the arguments
// must leave their switches as keys, and the typed readers must agree with the C library's
// decimal scans.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
const int kMaximumArguments = 16;

void Check(bool condition)
{
    if (!condition)
        abort();
}

bool SameText(const char* a, const char* b)
{
    return a != nullptr && b != nullptr && strcmp(a, b) == 0;
}

// The typed readers scan as strtoll and strtoull do, with the same saturation; where the C
// library reads no digits the default is kept.
void CheckTypedReaders(const char* value)
{
    ParseBootConfigBool(value, false);
    ParseBootConfigUInt32(value, 7);
    ParseBootConfigInt32(value, 7);
    char* end = nullptr;
    errno = 0;
    const long long expectedSigned = strtoll(value, &end, 10);
    const bool digits = end != value && end[-1] >= '0' && end[-1] <= '9';
    Check(ParseBootConfigInt64(value, 7) == (digits ? int64_t(expectedSigned) : 7));
    end = nullptr;
    const unsigned long long expectedUnsigned = strtoull(value, &end, 10);
    Check(ParseBootConfigUInt64(value, 7) == (digits ? uint64_t(expectedUnsigned) : 7));
}

// What a written file reads back as: every key with its values, a key without values with one
// empty value.
void CheckWrittenFileReadsBack(const BootConfigData& store)
{
    static EngineString s_Path(kMemString);
    if (s_Path.empty())
    {
        const char* folder = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        s_Path = Format("%s/kavri-boot-config-fuzz-%d", folder, int(getpid()));
    }
    if (!store.WriteFile(s_Path.c_str()))
        return;
    BootConfigData reread;
    Check(reread.ReadFile(nullptr, 0, s_Path.c_str()));
    unlink(s_Path.c_str());
    Check(reread.GetKeyCount() == store.GetKeyCount());
    for (int key = 0; key < store.GetKeyCount(); ++key)
    {
        const char* name = store.GetKeyName(key);
        Check(SameText(name, reread.GetKeyName(key)));
        const int count = store.GetValueCount(name);
        if (count == 0)
        {
            Check(reread.GetValueCount(name) == 1);
            Check(SameText("", reread.GetValue(name, 0)));
            continue;
        }
        Check(reread.GetValueCount(name) == count);
        for (int value = 0; value < count; ++value)
            Check(SameText(store.GetValue(name, value), reread.GetValue(name, value)));
    }
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    dynamic_array<char> bytes(kMemTempAlloc);
    if (size != 0)
        bytes.assign(reinterpret_cast<const char*>(data), reinterpret_cast<const char*>(data) + size);
    bytes.push_back(0);
    const char* text = bytes.data();

    const char* argv[kMaximumArguments];
    int argc = 0;
    for (size_t at = strlen(text) + 1; at <= size && argc < kMaximumArguments; at += strlen(bytes.data() + at) + 1)
        argv[argc++] = bytes.data() + at;

    BootConfigData file;
    file.ParseText(nullptr, 0, text);
    for (int key = 0; key < file.GetKeyCount(); ++key)
    {
        const char* name = file.GetKeyName(key);
        // A key never keeps the blanks around it, a line end or the '=' that ends it.
        Check(name != nullptr && file.HasKey(name));
        Check(strpbrk(name, "=\n\r\v\f") == nullptr);
        const size_t length = strlen(name);
        Check(length == 0 || (!IsWhiteSpace(name[0]) && name[length - 1] != ' ' && name[length - 1] != '\t'));
        for (int value = 0; value < file.GetValueCount(name); ++value)
        {
            const char* valueText = file.GetValue(name, value);
            Check(valueText != nullptr && strpbrk(valueText, "\n\r\v\f") == nullptr);
            CheckTypedReaders(valueText);
        }
    }
    CheckWrittenFileReadsBack(file);

    if (argc == 0)
        return 0;
    BootConfigData merged;
    merged.ParseText(argv, argc, text);
    for (int i = 0; i < argc; ++i)
    {
        if (!IsCommandLineSwitch(argv[i]))
            continue;
        // The values after the last switch of the key, up to the next switch, replace the file's.
        const char* name = argv[i] + 1;
        Check(merged.HasKey(name));
        int last = i;
        for (int j = i + 1; j < argc; ++j)
        {
            if (IsCommandLineSwitch(argv[j]) && StrICmp(argv[j] + 1, name) == 0)
                last = j;
        }
        int expected = 0;
        for (int j = last + 1; j < argc && !IsCommandLineSwitch(argv[j]); ++j)
            Check(SameText(argv[j], merged.GetValue(name, expected++)));
        Check(merged.GetValueCount(name) == expected);
    }
    return 0;
}
