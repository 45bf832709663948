// Fuzz entry for the command-line splitter: the bytes are one command-line string. The pieces
// must be what a plain reading of the quoting rules gives, and as the process's arguments the
// switch queries and the boot configuration merge must find every switch among them.
#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Settings/BootConfig.h"
#include "Runtime/Settings/CommandLineStore.h"
#include "Runtime/Utilities/CommandLine.h"
#include "Runtime/Utilities/StringUtility.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace
{
// Arguments beyond this are split and compared, not queried (the queries are quadratic).
const size_t kMaximumQueriedArguments = 64;

void Check(bool condition)
{
    if (!condition)
        abort();
}

bool SameText(const EngineString& a, const EngineString& b)
{
    return a.size() == b.size() && memcmp(a.c_str(), b.c_str(), a.size()) == 0;
}

// Pieces end at white space outside double quotes; the quotes themselves are dropped, and a pair
// of them alone still makes an (empty) piece.
void SplitByTheRules(const char* bytes, size_t size, dynamic_array<EngineString>& out)
{
    EngineString piece(kMemTempAlloc);
    bool inPiece = false;
    bool quoted = false;
    for (size_t i = 0; i < size; ++i)
    {
        const char c = bytes[i];
        if (!quoted && IsWhiteSpace(c))
        {
            if (inPiece)
                out.push_back(piece);
            piece.clear();
            inPiece = false;
            continue;
        }
        inPiece = true;
        if (c == '"')
            quoted = !quoted;
        else
            piece.push_back(c);
    }
    if (inPiece)
        out.push_back(piece);
}

void CheckQueries(const dynamic_array<EngineString>& pieces)
{
    const size_t count = pieces.size() < kMaximumQueriedArguments ? pieces.size() : kMaximumQueriedArguments;
    const char* argv[kMaximumQueriedArguments];
    for (size_t i = 0; i < count; ++i)
        argv[i] = pieces[i].c_str();
    const int argc = int(count);

    CommandLineStore& store = GetCommandLineStore();
    const CommandLineStore saved = store;
    store.argc = argc;
    store.argv = argv;
    BootConfigData merged;
    merged.AddArguments(argv, argc);
    for (int i = 0; i < argc; ++i)
    {
        Check(GetCommandLineValueArgument(i, argv) == (argv[i][0] != 0 && !IsCommandLineSwitch(argv[i]) ? argv[i] : nullptr));
        if (!IsCommandLineSwitch(argv[i]))
            continue;
        const char* name = argv[i] + 1;
        Check(HasCommandLineFlag(name));
        Check(merged.HasKey(name));
        // The values of the first occurrence: the arguments after it up to an empty one or a switch.
        int first = 0;
        while (StrICmp(argv[first], argv[i]) != 0)
            ++first;
        dynamic_array<EngineString> values = GetCommandLineOptionValues(EngineString(name, kMemTempAlloc));
        size_t expected = 0;
        for (int j = first + 1; j < argc && argv[j][0] != 0 && !IsCommandLineSwitch(argv[j]); ++j)
        {
            Check(expected < values.size() && strcmp(values[expected].c_str(), argv[j]) == 0);
            ++expected;
        }
        Check(values.size() == expected);
        const EngineString value = GetCommandLineOptionValue(name);
        Check(expected == 0 ? value.empty() : strcmp(value.c_str(), argv[first + 1]) == 0);
    }
    store = saved;
}
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const EngineString line(size != 0 ? bytes : "", size, kMemTempAlloc);
    dynamic_array<EngineString> pieces(kMemTempAlloc);
    SplitCommandLine(line, &pieces);

    dynamic_array<EngineString> expected(kMemTempAlloc);
    SplitByTheRules(line.c_str(), line.size(), expected);
    Check(pieces.size() == expected.size());
    for (size_t i = 0; i < pieces.size(); ++i)
        Check(SameText(pieces[i], expected[i]));

    CheckQueries(pieces);
    return 0;
}
