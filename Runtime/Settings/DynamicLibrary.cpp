// Run-time loading of shared libraries through the system loader, the record of what was loaded,
// and the plugin loader that keeps game data from naming arbitrary libraries.
#include "Runtime/Settings/DynamicLibrary.h"

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Files/FileFunctions.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <climits>
#include <cstdarg>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>
#include <new>
#include <sys/stat.h>

namespace
{
// Keeps one process-wide array of name and handle pairs, sorted by name, in front of the system
// loader. Finding or loading a library searches the array first; on a miss the name goes to
// dlopen, and a handle that comes back is inserted, so an entry stands for one loader reference,
// which unloading gives back. Plugin names take a stricter route: a check of the name, a search in
// the platform folder and then the plugins folder, a check of the real path, and only then the
// ordinary load under that path.
struct LoadedLibrary
{
    EngineString name;
    void* handle;
};

// Ordered by unsigned bytes, the shorter first on a common prefix.
typedef dynamic_array<LoadedLibrary> LoadedLibraryRecord;

// Constant-initialised, so it is already null when a static initialiser of another source calls
// in.
LoadedLibraryRecord* s_LoadedLibraries = nullptr;

void CreateLoadedLibraryRecord(void*)
{
    // A record made by an early load is kept with its entries when the runtime initialisation
    // calls this later.
    if (s_LoadedLibraries != nullptr)
        return;
    void* memory = KavriMallocAligned(sizeof(LoadedLibraryRecord), kMemManager, 16, __FILE__, __LINE__);
    // Placement new into aligned engine memory, so the cleanup has to run the destructor by hand
    // and free with the same label.
    s_LoadedLibraries = new (memory) LoadedLibraryRecord(kMemManager);
}

// Frees the record and its names; the libraries stay open until process exit.
void DestroyLoadedLibraryRecord(void*)
{
    if (s_LoadedLibraries == nullptr)
        return;
    s_LoadedLibraries->~LoadedLibraryRecord();
    KavriFree(s_LoadedLibraries, kMemManager);
    // Null again, so that a later GetRecord builds a new record instead of using freed memory.
    s_LoadedLibraries = nullptr;
}

RegisterRuntimeInitializeAndCleanup s_LoadedLibraryRecordRegistration(CreateLoadedLibraryRecord, DestroyLoadedLibraryRecord, 0);

// A load before the runtime initialisation (a static initialiser) still finds a record.
LoadedLibraryRecord& GetRecord()
{
    CreateLoadedLibraryRecord(nullptr);
    return *s_LoadedLibraries;
}

// Negative, zero or positive like memcmp. "libm" against "libm.so" shares 4 equal bytes, so the
// sizes decide: 4 < 7 gives -1.
int CompareNames(const EngineString& a, const EngineString& b)
{
    size_t common = a.size() < b.size() ? a.size() : b.size();
    int result = std::memcmp(a.c_str(), b.c_str(), common);
    if (result != 0)
        return result;
    return a.size() < b.size() ? -1 : (a.size() > b.size() ? 1 : 0);
}

// Index of the first record not ordered before name.
size_t LowerBound(const LoadedLibraryRecord& record, const EngineString& name)
{
    size_t first = 0;
    size_t count = record.size();
    // Names before first order before the name; names from first + count on do not. With a, c, e
    // and the name d: half is 1 and c is smaller, so first = 2 and count = 1; then e is not
    // smaller, count becomes 0 and the result is 2, where d belongs.
    while (count > 0)
    {
        size_t half = count / 2;
        if (CompareNames(record[first + half].name, name) < 0)
        {
            first += half + 1;
            count -= half + 1;
        }
        else
            count = half;
    }
    return first;
}

// Use the pointer before the next insert or erase, since both shift the entries behind their
// position.
LoadedLibrary* FindRecord(const EngineString& name)
{
    LoadedLibraryRecord& record = GetRecord();
    size_t index = LowerBound(record, name);
    // The index equals the size when every recorded name orders before this one, so the bound is
    // tested before the entry is read.
    if (index < record.size() && CompareNames(record[index].name, name) == 0)
        return &record[index];
    return nullptr;
}

// Callers have found the name absent first; nothing here rejects a duplicate.
void AddRecord(const EngineString& name, void* handle)
{
    LoadedLibraryRecord& record = GetRecord();
    size_t index = LowerBound(record, name);
    LoadedLibrary entry{EngineString(name, kMemManager), handle};
    // Inserting at the lower bound keeps the array sorted, which the binary search relies on.
    record.insert(record.begin() + index, entry);
}
}

EngineString GetDynamicLibraryFileName(const EngineString& name)
{
    EngineString fileName(name);
    fileName.Append(".so");
    return fileName;
}

void* FindLoadedDynamicLibrary(const EngineString& name)
{
    if (LoadedLibrary* loaded = FindRecord(name))
        return loaded->handle;
    // RTLD_NOLOAD gives a handle only for a library already in the process, but still takes a
    // reference. The entry added below owns it.
    void* handle = dlopen(name.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (handle != nullptr)
        AddRecord(name, handle);
    return handle;
}

void* LoadDynamicLibrary(const EngineString& name, bool global)
{
    // The flag counts only for the open that creates the entry: a name first loaded with global
    // false gives the same handle for true, with no further dlopen.
    if (LoadedLibrary* loaded = FindRecord(name))
        return loaded->handle;
    void* handle = dlopen(name.c_str(), RTLD_NOW | (global ? RTLD_GLOBAL : 0));
    if (handle != nullptr)
        AddRecord(name, handle);
    return handle;
}

void* LookupSymbol(void* handle, const EngineString& symbol)
{
    // Clears an older error, so that the text read after dlsym can only belong to this lookup.
    dlerror();
    void* address = dlsym(handle, symbol.c_str());
    const char* error = dlerror();
    if (address != nullptr && error == nullptr)
        return address;
    // Also reached when dlsym gives null without an error; the message then ends with an empty
    // reason.
    EngineString message = Format("Could not load symbol %s : %s\n", symbol.c_str(), error != nullptr ? error : "");
    ReportLogEntry(message.c_str(), 0, "", 0, kLogModeError);
    return address;
}

void* LoadDynamicLibrarySymbol(const EngineString& library, const EngineString& symbol)
{
    void* handle = LoadDynamicLibrary(library, false);
    if (handle == nullptr)
        return nullptr;
    return LookupSymbol(handle, symbol);
}

bool LoadDynamicLibrarySymbols(const char* library, ...)
{
    if (library == nullptr)
        return false;
    EngineString libraryName(library);
    va_list pairs;
    va_start(pairs, library);
    bool result = true;
    for (;;)
    {
        // The end marker must be passed as a pointer, such as a cast nullptr; a bare 0 would
        // travel as an int and be read here with the wrong type.
        const char* symbol = va_arg(pairs, const char*);
        if (symbol == nullptr)
            break;
        void** destination = va_arg(pairs, void**);
        // Asked again for each pair, but after the first successful open this is just a search of
        // the record. With no pairs the library is never opened and the result is true.
        void* handle = LoadDynamicLibrary(libraryName, false);
        *destination = handle != nullptr ? LookupSymbol(handle, EngineString(symbol)) : nullptr;
        if (*destination == nullptr)
        {
            result = false;
            break;
        }
    }
    va_end(pairs);
    return result;
}

void UnloadDynamicLibrary(void* handle)
{
    LoadedLibraryRecord& record = GetRecord();
    // The array is sorted by name, not by handle, so this walks it from the front. Another entry
    // with the same handle keeps its own reference.
    for (size_t i = 0; i < record.size(); ++i)
    {
        if (record[i].handle != handle)
            continue;
        dlclose(handle);
        record.erase(record.begin() + i);
        return;
    }
}

void UnloadDynamicLibraryByName(const EngineString& name)
{
    LoadedLibraryRecord& record = GetRecord();
    size_t index = LowerBound(record, name);
    if (index >= record.size() || CompareNames(record[index].name, name) != 0)
        return;
    if (record[index].handle != nullptr)
        dlclose(record[index].handle);
    record.erase(record.begin() + index);
}

bool IsDynamicLibraryRecorded(const EngineString& name)
{
    return FindRecord(name) != nullptr;
}

bool IsPlainPluginName(const char* name)
{
    // Refusing a leading dot covers "." and ".." as well as hidden files.
    if (name == nullptr || name[0] == '\0' || name[0] == '.')
        return false;
    size_t length = std::strlen(name);
    if (length > static_cast<size_t>(kMaxPluginNameLength))
        return false;
    for (size_t i = 0; i < length; ++i)
    {
        // Unsigned, so that bytes from 0x80 up, as in UTF-8 names, are not taken for negative
        // values below 0x20.
        unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f)
            return false;
    }
    return true;
}

namespace
{
bool IsDirectory(const EngineString& path)
{
    struct stat info;
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool IsRegularFile(const EngineString& path)
{
    struct stat info;
    // stat follows symbolic links, so a link to a regular file passes; where it leads is judged by
    // ResolveInsideFolder.
    return stat(path.c_str(), &info) == 0 && S_ISREG(info.st_mode);
}

// The real path of a candidate when it lies directly inside the real path of folder.
bool ResolveInsideFolder(const EngineString& folder, const EngineString& candidate, EngineString& resolved)
{
    char realFolder[PATH_MAX];
    char realCandidate[PATH_MAX];
    if (realpath(folder.c_str(), realFolder) == nullptr || realpath(candidate.c_str(), realCandidate) == nullptr)
        return false;
    size_t folderLength = std::strlen(realFolder);
    // The '/' test stops sibling folders: for /g/Plugins the path /g/Plugins2/liba.so matches the
    // prefix, but the next character is '2'.
    if (std::strncmp(realCandidate, realFolder, folderLength) != 0 || realCandidate[folderLength] != '/')
        return false;
    // A further '/' means a subfolder, which does not count as directly inside.
    if (std::strchr(realCandidate + folderLength + 1, '/') != nullptr)
        return false;
    resolved.Assign(realCandidate);
    return true;
}
}

void* LoadPluginLibraryFromFolder(const EngineString& pluginsFolder, const char* plainName)
{
    if (!IsPlainPluginName(plainName))
    {
        EngineString message = Format("Plugins: refused plugin name '%s': plugins are loaded by plain file name from the plugin folder", plainName != nullptr ? plainName : "");
        ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning);
        return nullptr;
    }
    EngineString platformFolder = JoinPath(pluginsFolder, EngineString("x86"));
    // Without the platform folder both entries are the plugins folder, and a missing plugin is
    // merely looked for twice.
    const EngineString* folders[2] = {IsDirectory(platformFolder) ? &platformFolder : &pluginsFolder, &pluginsFolder};
    static const char* const kPrefixes[2] = {"lib", ""};
    for (const EngineString* folder : folders)
    {
        for (const char* prefix : kPrefixes)
        {
            EngineString candidate = JoinPath(*folder, Format("%s%s.so", prefix, plainName));
            if (!IsRegularFile(candidate))
                continue;
            EngineString resolved;
            if (!ResolveInsideFolder(*folder, candidate, resolved))
            {
                EngineString message = Format("Plugins: refused plugin '%s': it resolves outside the plugin folder", candidate.c_str());
                ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning);
                // A refusal ends the whole search; later prefixes and folders are not tried.
                return nullptr;
            }
            // The resolved path holds a '/', so the loader opens exactly that file.
            void* handle = LoadDynamicLibrary(resolved, false);
            if (handle == nullptr)
            {
                // LoadDynamicLibrary leaves the loader's error unread, so it can be fetched here.
                // A file that fails to open also ends the search.
                const char* error = dlerror();
                EngineString message = Format("Plugins: Couldn't open %s, error: %s", resolved.c_str(), error != nullptr ? error : "");
                ReportLogEntry(message.c_str(), 0, "", 0, kLogModeWarning);
            }
            return handle;
        }
    }
    // No candidate existed: null without a message.
    return nullptr;
}

void* LoadPluginLibrary(const char* plainName)
{
    return LoadPluginLibraryFromFolder(JoinPath(GetDataFolder(), EngineString("Plugins")), plainName);
}
