// Helpers shared by the unit tests: environment variables set for one scope, a fresh temporary
// folder removed with everything below it, and the double of the runtime's managed strings.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingString.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ftw.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <vector>

// Sets (or, for null, clears) an environment variable for one scope and restores it afterwards.
class ScopedEnvironment
{
public:
    ScopedEnvironment(const char* name, const char* value) : m_Name(name)
    {
        const char* old = getenv(name);
        m_HadValue = old != nullptr;
        if (m_HadValue)
            m_OldValue = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnvironment()
    {
        if (m_HadValue)
            setenv(m_Name.c_str(), m_OldValue.c_str(), 1);
        else
            unsetenv(m_Name.c_str());
    }
    ScopedEnvironment(const ScopedEnvironment&) = delete;
    ScopedEnvironment& operator=(const ScopedEnvironment&) = delete;

private:
    std::string m_Name;
    std::string m_OldValue;
    bool m_HadValue;
};

namespace TestSupportDetail
{
    inline thread_local bool t_RemoveFailed = false;

    inline int RemoveOneEntry(const char* path, const struct stat*, int, struct FTW*)
    {
        // Like a forced recursive delete: go on after a failure, report it at the end.
        if (remove(path) != 0)
            t_RemoveFailed = true;
        return 0;
    }
}

// Removes the path and everything below it (links themselves, never what they point to). A
// path that does not exist counts as removed; false when anything is left.
inline bool RemoveDirectoryTree(const std::string& path)
{
    struct stat status;
    if (lstat(path.c_str(), &status) != 0)
        return errno == ENOENT;
    TestSupportDetail::t_RemoveFailed = false;
    if (nftw(path.c_str(), TestSupportDetail::RemoveOneEntry, 16, FTW_DEPTH | FTW_PHYS) != 0)
        return false;
    return !TestSupportDetail::t_RemoveFailed;
}

// Makes the folder and every missing folder above it (mode 0755); true when it is a folder then.
inline bool MakeDirectoryTree(const std::string& path)
{
    for (size_t slash = path.find('/', 1); slash != std::string::npos; slash = path.find('/', slash + 1))
        mkdir(path.substr(0, slash).c_str(), 0755);
    mkdir(path.c_str(), 0755);
    struct stat status;
    return stat(path.c_str(), &status) == 0 && S_ISDIR(status.st_mode);
}

// A fresh folder "/tmp/<prefix>XXXXXX", removed with its contents when the object goes (or by
// Remove). Empty path when the folder could not be made.
class TemporaryFolder
{
public:
    TemporaryFolder() = default;
    explicit TemporaryFolder(const char* prefix) { Create(prefix); }
    ~TemporaryFolder() { Remove(); }
    TemporaryFolder(const TemporaryFolder&) = delete;
    TemporaryFolder& operator=(const TemporaryFolder&) = delete;

    // Removes the folder held so far, then makes a new one; false when none could be made.
    bool Create(const char* prefix)
    {
        Remove();
        std::string pattern = std::string("/tmp/") + prefix + "XXXXXX";
        std::vector<char> buffer(pattern.begin(), pattern.end());
        buffer.push_back('\0');
        if (mkdtemp(buffer.data()) == nullptr)
            return false;
        m_Path = buffer.data();
        return true;
    }
    // True when nothing is left (also when there was no folder).
    bool Remove()
    {
        if (m_Path.empty())
            return true;
        bool removed = RemoveDirectoryTree(m_Path);
        m_Path.clear();
        return removed;
    }

    bool IsValid() const { return !m_Path.empty(); }
    const std::string& Path() const { return m_Path; }
    // The folder itself for an empty relative path.
    std::string Full(const std::string& relative) const { return relative.empty() ? m_Path : m_Path + "/" + relative; }
    // Writes (or replaces) a file below the folder; returns its full path.
    std::string Write(const std::string& relative, const std::string& contents) const
    {
        std::string path = Full(relative);
        if (FILE* file = fopen(path.c_str(), "wb"))
        {
            fwrite(contents.data(), 1, contents.size(), file);
            fclose(file);
        }
        return path;
    }

private:
    std::string m_Path;
};

// A managed string of the double: its UTF-16 units and the UTF-8 text the runtime would convert
// them to. AsManaged lays it out as the runtime's string object (header, length, units), with the
// first header word pointing back at the double.
struct FakeManagedString
{
    std::vector<uint16_t> units;
    std::string utf8;
    std::vector<uint64_t> object;

    static FakeManagedString Ascii(const std::string& text)
    {
        FakeManagedString string;
        string.units.assign(text.begin(), text.end());
        string.utf8 = text;
        return string;
    }
};

inline ScriptingStringPtr AsManaged(FakeManagedString& string)
{
    const size_t bytes = kManagedStringCharsOffset + (string.units.size() + 1) * sizeof(uint16_t);
    string.object.assign((bytes + 7) / 8, 0);
    char* base = reinterpret_cast<char*>(string.object.data());
    FakeManagedString* self = &string;
    memcpy(base, &self, sizeof(self));
    const int32_t length = static_cast<int32_t>(string.units.size());
    memcpy(base + kManagedStringLengthOffset, &length, sizeof(length));
    if (!string.units.empty())
        memcpy(base + kManagedStringCharsOffset, string.units.data(), string.units.size() * sizeof(uint16_t));
    return reinterpret_cast<ScriptingStringPtr>(base);
}
inline FakeManagedString& FromManaged(ScriptingStringPtr string)
{
    FakeManagedString* self = nullptr;
    memcpy(&self, reinterpret_cast<const char*>(string), sizeof(self));
    return *self;
}

// Saves the runtime function table and puts it back when the scope ends, so a test can install
// doubles of single entries.
class ScopedMonoFunctionTable
{
public:
    ScopedMonoFunctionTable() : m_Saved(g_MonoFunctions) {}
    ~ScopedMonoFunctionTable() { g_MonoFunctions = m_Saved; }
    ScopedMonoFunctionTable(const ScopedMonoFunctionTable&) = delete;
    ScopedMonoFunctionTable& operator=(const ScopedMonoFunctionTable&) = delete;

private:
    MonoFunctionTable m_Saved;
};

// Installs doubles of the runtime's string calls for its lifetime (one at a time): a conversion to
// UTF-8 returns the string's text and is counted; a new string is made from the text (its units
// the text's bytes), recorded, and freed with the scope; the shared empty string is one double.
class FakeScriptingStrings
{
public:
    FakeScriptingStrings()
    {
        Current() = this;
        g_MonoFunctions.mono_string_to_utf8 = ToUTF8;
        g_MonoFunctions.mono_kavri_g_free = Free;
        g_MonoFunctions.mono_string_new_wrapper = NewString;
        g_MonoFunctions.mono_string_new_len = NewStringWithLength;
        g_MonoFunctions.mono_kavri_string_empty_wrapper = EmptyString;
        g_MonoFunctions.mono_domain_get = NoDomain;
    }
    ~FakeScriptingStrings() { Current() = nullptr; }
    FakeScriptingStrings(const FakeScriptingStrings&) = delete;
    FakeScriptingStrings& operator=(const FakeScriptingStrings&) = delete;

    // A string owned by the scope.
    ScriptingStringPtr Make(std::vector<uint16_t> units, std::string utf8)
    {
        m_Created.push_back(std::make_unique<FakeManagedString>(FakeManagedString{std::move(units), std::move(utf8), {}}));
        return AsManaged(*m_Created.back());
    }
    ScriptingStringPtr GetSharedEmpty() { return m_Empty != nullptr ? m_Empty : (m_Empty = Make({}, "")); }

    int conversionCalls = 0;
    std::vector<std::string> newStringTexts;

private:
    static FakeScriptingStrings*& Current()
    {
        static FakeScriptingStrings* current = nullptr;
        return current;
    }
    static char* ToUTF8(MonoString* string)
    {
        ++Current()->conversionCalls;
        return strdup(FromManaged(reinterpret_cast<ScriptingStringPtr>(string)).utf8.c_str());
    }
    static void Free(void* text) { free(text); }
    static MonoString* NewString(const char* utf8)
    {
        Current()->newStringTexts.push_back(utf8);
        std::string text(utf8);
        return reinterpret_cast<MonoString*>(Current()->Make(std::vector<uint16_t>(text.begin(), text.end()), text));
    }
    static MonoString* NewStringWithLength(MonoDomain*, const char* utf8, unsigned int length)
    {
        std::string text(utf8, length);
        Current()->newStringTexts.push_back(text);
        return reinterpret_cast<MonoString*>(Current()->Make(std::vector<uint16_t>(text.begin(), text.end()), text));
    }
    static MonoString* EmptyString() { return reinterpret_cast<MonoString*>(Current()->GetSharedEmpty()); }
    static MonoDomain* NoDomain() { return nullptr; }

    ScopedMonoFunctionTable m_SavedTable;
    std::vector<std::unique_ptr<FakeManagedString>> m_Created;
    ScriptingStringPtr m_Empty = nullptr;
};
