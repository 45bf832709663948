// Copies the scripting runtime's files into a data folder.
#include "Tools/DataBuilder/ManagedRuntimeLayout.h"

#include "KavriManagedRuntimeFiles.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <dirent.h>
#include <iterator>
#include <memory>
#include <sys/stat.h>

// Builds the scripting part of a data folder purely by copying. LayOutManagedRuntime fills the
// managed folder first, then gives each runtime folder the adapter under the name belonging to
// that runtime, its configuration and, when set, the native helper. The helpers work on one
// folder, file or tree each and report through error. The first failure ends the layout and leaves
// what was already written in place. Files already at a target path are replaced, so a layout can
// be repeated over an earlier one.
const char* const kEngineAssemblyNames[2] = {"KavriEngine.dll", "KavriEngine.CoreModule.dll"};

// Splits the build's list at each '|' and keeps its order, which decides the module indices. Empty
// pieces are skipped, so "A.dll||B.dll|" gives two names and an empty list gives none.
std::vector<std::string> GetEngineModuleAssemblyNames()
{
    std::vector<std::string> names;
    const std::string words = KAVRI_MANAGED_MODULE_ASSEMBLIES;
    size_t start = 0;
    while (start < words.size())
    {
        size_t end = words.find('|', start);
        if (end == std::string::npos)
            end = words.size();
        if (end > start)
            names.push_back(words.substr(start, end - start));
        // Steps over the separator. After the last word this is one past the size, which ends the
        // loop.
        start = end + 1;
    }
    return names;
}

namespace
{
struct RuntimeFolder
{
    const char* folder;
    // The file name the adapter is given inside this runtime's x86 folder, whatever its source
    // file is called.
    const char* library;
};

// The player picks one by the boot key "scripting-runtime-version"; both hold the same adapter.
const RuntimeFolder kRuntimeFolders[] = {{"Mono", "libmono.so"}, {"MonoBleedingEdge", "libmonobdwgc-2.0.so"}};

// Names both the copied file and the target written into the config, so the two cannot drift
// apart.
const char kNativeHelperName[] = "libmono-native.so";

// Makes one level only, so the parent must exist already. A folder that is already there counts as
// success.
bool MakeFolder(const std::string& folder, std::string& error)
{
    if (mkdir(folder.c_str(), 0755) != 0 && errno != EEXIST)
    {
        error = "cannot create " + folder + ": " + std::strerror(errno);
        return false;
    }
    return true;
}

bool ReadWholeFile(const std::string& path, std::string& out, std::string& error)
{
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "rb"), std::fclose);
    if (!file)
    {
        error = "cannot read " + path + ": " + std::strerror(errno);
        return false;
    }
    out.clear();
    char buffer[65536];
    size_t count;
    while ((count = std::fread(buffer, 1, sizeof(buffer), file.get())) > 0)
        out.append(buffer, count);
    // fread returns 0 both at the end of the file and on an error, so only this check tells a
    // complete read from a broken one.
    if (std::ferror(file.get()))
    {
        error = "cannot read " + path;
        return false;
    }
    return true;
}

bool WriteWholeFile(const std::string& path, const std::string& bytes, mode_t mode, std::string& error)
{
    // A link left by an earlier layout must not be written through.
    std::remove(path.c_str());
    std::unique_ptr<FILE, int (*)(FILE*)> file(std::fopen(path.c_str(), "wb"), std::fclose);
    // Empty input is valid: 0 bytes are written, the counts match, and the result is an empty
    // file.
    if (!file || std::fwrite(bytes.data(), 1, bytes.size(), file.get()) != bytes.size())
    {
        error = "cannot write " + path;
        return false;
    }
    file.reset();
    // Creating the file applies the process's umask, while chmod sets the mode exactly, so a
    // copied library keeps its execute bits.
    chmod(path.c_str(), mode);
    return true;
}

// stat follows links, so a linked library is copied as the file it points to, and anything but a
// regular file is reported as missing. The permission bits carry over, and written receives the
// target path only after the copy succeeded.
bool CopyFile(const std::string& from, const std::string& to, std::string& error, std::vector<std::string>* written)
{
    std::string bytes;
    struct stat info;
    if (stat(from.c_str(), &info) != 0 || !S_ISREG(info.st_mode))
    {
        error = "missing " + from;
        return false;
    }
    if (!ReadWholeFile(from, bytes, error) || !WriteWholeFile(to, bytes, info.st_mode & 0777, error))
        return false;
    if (written != nullptr)
        written->push_back(to);
    return true;
}

// Copies a folder tree, following links in the source (the system's config folder links some
// files) and writing plain files.
bool CopyTree(const std::string& from, const std::string& to, std::string& error, std::vector<std::string>* written, int depth = 0)
{
    // Because links are followed, a link back to a parent folder would recurse without end.
    // Counting from 0, folders down to depth 16 are copied and one at depth 17 fails the layout.
    if (depth > 16)
    {
        error = "folder tree too deep: " + from;
        return false;
    }
    std::unique_ptr<DIR, int (*)(DIR*)> folder(opendir(from.c_str()), closedir);
    if (!folder)
    {
        error = "cannot read folder " + from + ": " + std::strerror(errno);
        return false;
    }
    if (!MakeFolder(to, error))
        return false;
    while (dirent* entry = readdir(folder.get()))
    {
        const std::string name = entry->d_name;
        // These entries name the folder itself and its parent; following them would copy the tree
        // into itself.
        if (name == "." || name == "..")
            continue;
        const std::string source = from + "/" + name;
        struct stat info;
        if (stat(source.c_str(), &info) != 0)
            continue; // a dangling link in the system's folder: nothing to copy
        // Entries that are neither folders nor regular files, such as sockets, match no branch and
        // are skipped.
        if (S_ISDIR(info.st_mode))
        {
            if (!CopyTree(source, to + "/" + name, error, written, depth + 1))
                return false;
        }
        else if (S_ISREG(info.st_mode) && !CopyFile(source, to + "/" + name, error, written))
            return false;
    }
    return true;
}

// The system's config maps the native helper into "$mono_libdir", which the runtime takes as
// "lib" beside the managed folder: in a data folder that is nowhere. A relative target is tried
// against the folder of the assembly that imports it (the class library in "Managed"), so each
// runtime folder's config points at the helper in that same runtime folder.
std::string MapNativeHelper(const std::string& config, const std::string& runtimeFolder)
{
    const std::string systemTarget = std::string("$mono_libdir/") + kNativeHelperName;
    const std::string ownTarget = "../" + runtimeFolder + "/" + kNativeHelperName;
    std::string result = config;
    // Each search resumes after the inserted text, so a replacement is not scanned again. For
    // "Mono", "$mono_libdir/libmono-native.so" becomes "../Mono/libmono-native.so".
    for (size_t at = result.find(systemTarget); at != std::string::npos; at = result.find(systemTarget, at + ownTarget.size()))
        result.replace(at, systemTarget.size(), ownTarget);
    return result;
}

std::string FileName(const std::string& path)
{
    // Without a slash, find_last_of returns npos, and npos + 1 wraps to 0, so "Game.dll" comes
    // back whole, while "out/Game.dll" gives "Game.dll".
    return path.substr(path.find_last_of('/') + 1);
}
} // namespace

// The paths are fixed when the tool is built. LayOutManagedRuntime skips an empty collectorLibrary
// or nativeHelper but fails on an empty adapterLibrary.
ManagedRuntimeFiles GetBuiltManagedRuntimeFiles()
{
    ManagedRuntimeFiles files;
    files.classLibrary = KAVRI_MANAGED_CLASS_LIBRARY;
    files.engineAssemblyFolder = KAVRI_MANAGED_ENGINE_FOLDER;
    files.adapterLibrary = KAVRI_MONO_ADAPTER_LIBRARY;
    files.collectorLibrary = KAVRI_MONO_COLLECTOR_LIBRARY;
    files.nativeHelper = KAVRI_MONO_NATIVE_HELPER;
    files.configFolder = KAVRI_MONO_CONFIG_FOLDER;
    return files;
}

// dataFolder must exist, since only the folders below it are created here.
bool LayOutManagedRuntime(const ScriptingDescription& scripting, const ManagedRuntimeFiles& files, const std::string& dataFolder,
    std::string& error, std::vector<std::string>* written)
{
    if (files.adapterLibrary.empty())
    {
        error = "this build has no runtime adapter";
        return false;
    }
    const std::string managed = dataFolder + "/Managed";
    if (!MakeFolder(managed, error) || !CopyFile(files.classLibrary, managed + "/mscorlib.dll", error, written))
        return false;
    std::vector<std::string> engineAssemblies(std::begin(kEngineAssemblyNames), std::end(kEngineAssemblyNames));
    for (const std::string& module : GetEngineModuleAssemblyNames())
        engineAssemblies.push_back(module);
    for (const std::string& name : engineAssemblies)
    {
        const std::string source = files.engineAssemblyFolder + "/" + name;
        if (!CopyFile(source, managed + "/" + name, error, written))
            return false;
        // Debug symbols give script stack traces their file and line; optional.
        struct stat info;
        if (stat((source + ".mdb").c_str(), &info) == 0 && !CopyFile(source + ".mdb", managed + "/" + name + ".mdb", error, written))
            return false;
    }
    // The game's assemblies come as paths and land side by side under their file names. Those
    // names must differ from each other and from the engine's, because a later copy replaces an
    // earlier one.
    for (const std::string& assembly : scripting.assemblies)
    {
        const std::string name = FileName(assembly);
        if (!CopyFile(assembly, managed + "/" + name, error, written))
            return false;
        struct stat info;
        if (stat((assembly + ".mdb").c_str(), &info) == 0 && !CopyFile(assembly + ".mdb", managed + "/" + name + ".mdb", error, written))
            return false;
    }

    for (const RuntimeFolder& runtime : kRuntimeFolders)
    {
        const std::string folder = dataFolder + "/" + runtime.folder;
        const std::string x86 = folder + "/x86";
        // The etc folder is made here because CopyTree creates only the last level of its target,
        // etc/mono.
        if (!MakeFolder(folder, error) || !MakeFolder(x86, error) || !MakeFolder(folder + "/etc", error))
            return false;
        if (!CopyFile(files.adapterLibrary, x86 + "/" + runtime.library, error, written))
            return false;
        // The adapter finds its collector library beside itself (run path $ORIGIN).
        if (!files.collectorLibrary.empty() && !CopyFile(files.collectorLibrary, x86 + "/" + FileName(files.collectorLibrary), error, written))
            return false;
        const std::string etc = folder + "/etc/mono";
        if (!CopyTree(files.configFolder, etc, error, written))
            return false;
        if (!files.nativeHelper.empty())
        {
            if (!CopyFile(files.nativeHelper, folder + "/" + kNativeHelperName, error, written))
                return false;
            // Rewrites the config that CopyTree has just placed, so it must run after that copy,
            // and configFolder must hold a file named "config" at its top level. The source stays
            // unchanged, and each runtime folder gets its own target.
            std::string config;
            if (!ReadWholeFile(etc + "/config", config, error) || !WriteWholeFile(etc + "/config", MapNativeHelper(config, runtime.folder), 0644, error))
                return false;
        }
    }
    return true;
}
