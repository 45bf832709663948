// Class and method lookups by name over the script manager's image table, and class identifiers.
#include "Runtime/Mono/ManagedClassLookup.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingAssemblies.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/PathNameUtility.h"

#include <atomic>
#include <cstring>

namespace
{
// Finds managed classes and methods by name in the images an installed provider lists, in the core
// library and in assemblies the runtime has already loaded. Functions taking a ScriptingImageTable
// work on the caller's table; those taking plain names fetch a new one through
// GetScriptingImageTable on each call. A method lookup first resolves its class, then searches
// that class, and a missing class ends as a null method. The rest turns a code address into a
// frame description, and builds, splits and resolves "assembly:namespace:class" texts. The
// provider pointer is the only state held here, so no result is cached between calls.
std::atomic<ScriptingImageTableProvider> s_ImageTableProvider{nullptr};

// Exact and case-sensitive. Lengths are compared first, so memcmp never reads past the shorter
// text: "mscorlib" (8) against "mscorlib.dll" (12) fails before any byte is looked at.
inline bool SameText(const EngineString& a, const char* b)
{
    const size_t length = strlen(b);
    return a.size() == length && memcmp(a.c_str(), b, length) == 0;
}

// Any index outside the table gives null, including the -1 of a failed name search, so callers
// need one null test for both "no such index" and "not loaded".
MonoImage* ImageAt(const ScriptingImageTable& table, int index)
{
    return index >= 0 && index < table.imageCount ? table.images[index] : nullptr;
}

struct LoadedAssemblySearch
{
    // Points into the caller's string, which has to outlive the mono_assembly_foreach call.
    const char* name;
    MonoImage* image;
};

// An assembly the runtime has loaded, by its simple name.
MonoImage* FindLoadedAssemblyImage(const EngineString& assemblyName)
{
    // Image names carry no extension, so "Game.dll" has to be compared as "Game".
    EngineString name = GetPathExtension(assemblyName) == "dll" ? RemovePathExtension(assemblyName) : assemblyName;
    LoadedAssemblySearch search{name.c_str(), nullptr};
    // The callback is a plain function pointer and can't capture, so the search state travels
    // through userData.
    g_MonoFunctions.mono_assembly_foreach(
        [](void* assembly, void* userData) {
            LoadedAssemblySearch& state = *static_cast<LoadedAssemblySearch*>(userData);
            // The enumeration can't be stopped from inside the callback. Once an image is found
            // the remaining assemblies are skipped here, which makes the first match win.
            if (state.image != nullptr)
                return;
            MonoImage* image = g_MonoFunctions.mono_assembly_get_image(static_cast<MonoAssembly*>(assembly));
            const char* imageName = image != nullptr ? g_MonoFunctions.mono_image_get_name(image) : nullptr;
            if (imageName != nullptr && strcmp(imageName, state.name) == 0)
                state.image = image;
        },
        &search);
    return search.image;
}

MonoClass* FindNestedClass(MonoClass* outer, const char* name)
{
    // The runtime keeps its place in this iterator: it must start as null and go back unchanged on
    // each call. Only directly nested classes are listed, so deeper levels take one call per
    // level.
    void* iterator = nullptr;
    while (MonoClass* nested = g_MonoFunctions.mono_class_get_nested_types(outer, &iterator))
    {
        if (strcmp(g_MonoFunctions.mono_class_get_name(nested), name) == 0)
            return nested;
    }
    return nullptr;
}
}

void SetScriptingImageTableProvider(ScriptingImageTableProvider provider)
{
    // Release pairs with the acquire load in GetScriptingImageTable: a thread that sees the new
    // provider also sees what the installing thread wrote before this store.
    s_ImageTableProvider.store(provider, std::memory_order_release);
}

bool GetScriptingImageTable(ScriptingImageTable& table)
{
    table = ScriptingImageTable();
    ScriptingImageTableProvider provider = s_ImageTableProvider.load(std::memory_order_acquire);
    // The order matters: the provider runs only when one is installed and the runtime is bound.
    if (provider == nullptr || !IsManagedRuntimeBound() || !provider(table))
    {
        // A provider that fails may have filled part of the table. Clearing it again lets callers
        // that ignore the result, such as FindManagedMethodAnywhere, work with zero counts.
        table = ScriptingImageTable();
        return false;
    }
    return true;
}

MonoImage* GetEngineAssemblyImage()
{
    ScriptingImageTable table;
    return GetScriptingImageTable(table) ? ImageAt(table, 0) : nullptr;
}

int GetAssemblyIndexFromName(const ScriptingImageTable& table, const EngineString& assemblyName)
{
    // Linear and case-sensitive; with duplicate names the lowest index wins. The index is bounded
    // by nameCount, not imageCount, so it goes through ImageAt before it is used on the images.
    for (int i = 0; i < table.nameCount; ++i)
    {
        const EngineString& name = table.names[i];
        if (name.size() == assemblyName.size() && memcmp(name.c_str(), assemblyName.c_str(), name.size()) == 0)
            return i;
    }
    return -1;
}

MonoClass* FindClassInAssemblyImages(const ScriptingImageTable& table, const EngineString& className,
    const EngineString& nameSpace, const EngineString& assemblyName)
{
    if (!IsManagedRuntimeBound())
        return nullptr;
    MonoImage* image = nullptr;
    int index = -1;
    // The core library is matched by name before the table is consulted. index stays -1 on this
    // path, so the module search below can't start for it.
    if (SameText(assemblyName, "mscorlib.dll"))
        image = GetCorlibImage();
    else
    {
        index = GetAssemblyIndexFromName(table, assemblyName);
        // The loaded assemblies are tried only for names the table doesn't list. A listed name
        // whose image is null ends as not found.
        image = index >= 0 ? ImageAt(table, index) : FindLoadedAssemblyImage(assemblyName);
    }
    if (image == nullptr)
        return nullptr;
    MonoClass* klass = FindManagedClassInImage(image, nameSpace.c_str(), className.c_str());
    // The engine assembly forwards to its modules: a class named with it may live in any of them.
    if (klass == nullptr && index == 0)
    {
        // Covers indexes 1 to 46 and stops at the first hit, so the lowest module index wins.
        // ImageAt keeps the reads in range when the table is shorter than that.
        for (int i = kFirstEngineModuleAssemblyIndex; i <= kLastEngineModuleAssemblyIndex && klass == nullptr; ++i)
            klass = FindManagedClassInImage(ImageAt(table, i), nameSpace.c_str(), className.c_str());
    }
    return klass;
}

MonoClass* FindClassInCorlibAndImages(const ScriptingImageTable& table, const EngineString& className, const EngineString& nameSpace)
{
    // A core library class hides a class of the same namespace and name in the table's images.
    if (MonoClass* klass = FindManagedClassInImage(GetCorlibImage(), nameSpace.c_str(), className.c_str()))
        return klass;
    // An empty table makes no passes here, which leaves the core library as the only place
    // searched.
    for (int i = 0; i < table.imageCount; ++i)
    {
        if (MonoClass* klass = FindManagedClassInImage(table.images[i], nameSpace.c_str(), className.c_str()))
            return klass;
    }
    return nullptr;
}

MonoClass* FindClassCaseInsensitiveInImages(const ScriptingImageTable& table, const EngineString& nameSpace, const EngineString& className)
{
    if (!IsManagedRuntimeBound())
        return nullptr;
    for (int i = 0; i < table.imageCount; ++i)
    {
        // Images that aren't loaded are null entries in the middle of the table, so they are
        // skipped and don't end the loop.
        if (table.images[i] == nullptr)
            continue;
        if (MonoClass* klass = g_MonoFunctions.mono_class_from_name_case(table.images[i], nameSpace.c_str(), className.c_str()))
            return klass;
    }
    return nullptr;
}

void FindClassesNamedInImages(const ScriptingImageTable& table, const EngineString& className, dynamic_array<MonoClass*>& classes)
{
    if (!IsManagedRuntimeBound())
        return;
    for (int i = 0; i < table.imageCount; ++i)
    {
        if (table.images[i] == nullptr)
            continue;
        // Each image adds at most one class, even if several of its namespaces hold the name.
        // Matches are appended, so whatever the caller already had in the array stays.
        if (MonoClass* klass = g_MonoFunctions.mono_class_from_name_case(table.images[i], nullptr, className.c_str()))
            classes.push_back(klass);
    }
}

MonoClass* GetEngineClassInImages(const ScriptingImageTable& table, const EngineString& nameSpace, const EngineString& className, bool quiet)
{
    // Looks at index 0 alone, without the module search that FindClassInAssemblyImages does. An
    // engine image that isn't loaded counts as a miss and is reported like one.
    MonoImage* engine = ImageAt(table, 0);
    MonoClass* klass = engine != nullptr ? FindManagedClassInImage(engine, nameSpace.c_str(), className.c_str()) : nullptr;
    if (klass == nullptr && !quiet)
        ErrorString(Format("Mono Class %s couldn't be found! This might lead to random crashes later on!", className.c_str()).c_str());
    return klass;
}

MonoClass* FindManagedClassInAssembly(const char* assemblyName, const char* nameSpace, const char* className)
{
    ScriptingImageTable table;
    if (!GetScriptingImageTable(table))
        return nullptr;
    return FindClassInAssemblyImages(table, EngineString(className), EngineString(nameSpace), EngineString(assemblyName));
}

MonoClass* FindManagedClass(const char* assemblyName, const char* nameSpace, const char* className)
{
    // Names without '/' take the direct path. A null class name is turned into an empty one
    // because the next function builds an EngineString from it.
    if (className == nullptr || strchr(className, '/') == nullptr)
        return FindManagedClassInAssembly(assemblyName, nameSpace, className != nullptr ? className : "");
    // Outer class in the assembly, then each inner one among the nested classes of the previous.
    const char* slash = strchr(className, '/');
    // The namespace is used for the outer class only; nested classes are then matched by bare
    // name. For "Outer/Inner/Leaf" outer is "Outer" and rest starts at "Inner/Leaf".
    EngineString outer(className, size_t(slash - className));
    MonoClass* klass = FindManagedClassInAssembly(assemblyName, nameSpace, outer.c_str());
    const char* rest = slash + 1;
    // A trailing '/' names no further class: "Outer/" is Outer. An empty segment inside the name
    // still has to match a nested class, which none does.
    while (klass != nullptr && *rest != '\0')
    {
        // Takes one segment per pass. With rest at "Inner/Leaf" the first pass looks up "Inner"
        // and moves rest to "Leaf"; the second finds no further '/', looks up "Leaf" and stops. A
        // segment that isn't found makes klass null, which ends the loop with null.
        const char* next = strchr(rest, '/');
        EngineString inner = next != nullptr ? EngineString(rest, size_t(next - rest)) : EngineString(rest);
        klass = FindNestedClass(klass, inner.c_str());
        if (next == nullptr)
            break;
        rest = next + 1;
    }
    return klass;
}

MonoClass* FindManagedClassOrLogError(const char* assemblyName, const char* nameSpace, const char* className)
{
    MonoClass* klass = FindManagedClass(assemblyName, nameSpace, className);
    if (klass == nullptr)
        ErrorString(Format("Unable to find type [%s]%s.%s", assemblyName, nameSpace, className).c_str());
    return klass;
}

MonoMethod* FindManagedMethodInClassByName(MonoClass* klass, const char* methodName)
{
    // The null test lets a class lookup be passed straight in as the argument, as
    // FindCorlibMethodOrLogError and FindManagedMethodInAssembly do.
    return klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
}

MonoMethod* FindCorlibMethodOrLogError(const char* nameSpace, const char* className, const char* methodName)
{
    MonoMethod* method = FindManagedMethodInClassByName(FindManagedClassInImage(GetCorlibImage(), nameSpace, className), methodName);
    if (method == nullptr)
        ErrorString(Format("Unable to find method %s in corlib %s.%s", methodName, nameSpace, className).c_str());
    return method;
}

MonoMethod* FindManagedMethodInAssembly(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    return FindManagedMethodInClassByName(FindManagedClassInAssembly(assemblyName, nameSpace, className), methodName);
}

MonoMethod* FindManagedMethodWithFlags(MonoClass* klass, const char* methodName, int flags)
{
    // Each class on its own, so that the nearest match wins whatever the runtime's own order.
    const int ownFlags = flags | kManagedMethodNoBaseClasses;
    for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
    {
        if (MonoMethod* method = FindManagedMethodInClass(current, methodName, -1, ownFlags))
            return method;
        // Tests the caller's flags, not ownFlags: ownFlags has this bit set in every case, so
        // testing it would end the walk after the first class.
        if ((flags & kManagedMethodNoBaseClasses) != 0)
            break;
    }
    return nullptr;
}

MonoMethod* FindManagedMethodInAssemblyWithFlags(const char* assemblyName, const char* nameSpace, const char* className,
    const char* methodName, int flags)
{
    MonoClass* klass = FindManagedClassInAssembly(assemblyName, nameSpace, className);
    return klass != nullptr ? FindManagedMethodWithFlags(klass, methodName, flags) : nullptr;
}

MonoMethod* FindManagedMethodInHierarchy(const char* methodName, MonoClass* klass, MonoClass* stopClass)
{
    // With the chain Derived, Middle, Base and Base as stop class, Derived and Middle are searched
    // and Base is not. With a null stop class the walk runs through to the root.
    for (MonoClass* current = klass; current != nullptr;)
    {
        if (MonoMethod* method = FindManagedMethodInClass(current, methodName, -1, kManagedMethodNoBaseClasses))
            return method;
        // A class that is its own stop class is searched alone.
        if (current == stopClass)
            break;
        // The stop class is compared again after the step up, so that it is left out when the walk
        // arrives at it from below.
        current = GetManagedParentClass(current);
        if (current == stopClass)
            break;
    }
    return nullptr;
}

MonoClass* FindNonGenericBaseClass(MonoClass* klass, MonoClass* stopClass)
{
    // The stop class is tested first, so it is returned even when it is generic itself. Starting
    // from Bar<int>, whose base is the plain class Foo, the walk passes over Bar<int> and returns
    // Foo.
    for (MonoClass* current = klass; current != nullptr; current = GetManagedParentClass(current))
        if (current == stopClass || (!IsManagedClassGeneric(current) && !IsManagedClassInflated(current)))
            return current;
    // Reached when klass is null or the walk ran past the root. The result is then the stop class,
    // even though it wasn't met on the way up.
    return stopClass;
}

namespace
{
// The runtime's source location record, as it lays it out.
struct RuntimeSourceLocation
{
    // DescribeManagedFrame casts the runtime's pointer to this struct, so field order and types
    // must match the runtime's own record. Only sourceFile and row are read.
    char* sourceFile;
    uint32_t row;
    uint32_t column;
    uint32_t ilOffset;
};
}

bool DescribeManagedFrame(const void* address, ManagedFrameInfo& info)
{
    const MonoFunctionTable& m = g_MonoFunctions;
    if (GetMonoManager() == nullptr || m.mono_domain_get == nullptr || m.mono_jit_info_table_find == nullptr)
        return false;
    MonoDomain* domain = m.mono_domain_get();
    if (domain == nullptr)
        return false;
    // Finds the compiled method whose code contains the address; native code has no record and
    // gives null.
    MonoJitInfo* jit = m.mono_jit_info_table_find(domain, const_cast<void*>(address));
    if (jit == nullptr)
        return false;
    // The runtime's JIT record begins with the method it compiled (the function table binds no
    // accessor for it).
    MonoMethod* method = *reinterpret_cast<MonoMethod* const*>(jit);
    if (method == nullptr)
        return false;
    // info is first written here, after the last early return, which is what keeps it untouched
    // when the answer is false.
    info.methodName = EngineString(m.mono_method_get_name(method), kMemString);
    if (char* fullName = m.mono_method_full_name(method, 1))
    {
        info.methodFullName = EngineString(fullName, kMemString);
        // The runtime allocated this text, so it goes back through the runtime's own free function
        // once it has been copied.
        m.mono_kavri_g_free(fullName);
    }
    info.imageName = EngineString(m.mono_image_get_name(m.mono_class_get_image(m.mono_method_get_class(method))), kMemString);
    // Debug information is looked up by offset into the method's machine code: with code starting
    // at 0x1000, the address 0x1040 gives 0x40.
    const uintptr_t offset = reinterpret_cast<uintptr_t>(address) - reinterpret_cast<uintptr_t>(m.mono_jit_info_get_code_start(jit));
    if (MonoDebugSourceLocation* location = m.mono_debug_lookup_source_location(method, uint32_t(offset), domain))
    {
        const RuntimeSourceLocation* fields = reinterpret_cast<const RuntimeSourceLocation*>(location);
        if (fields->sourceFile != nullptr)
            info.sourceFile = EngineString(fields->sourceFile, kMemString);
        info.line = int32_t(fields->row);
        // sourceFile belongs to this record, so the record may be freed only after the text and
        // the row have been copied.
        m.mono_debug_free_source_location(location);
    }
    return true;
}

MonoMethod* FindManagedMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    // Goes through FindManagedClass, so unlike FindManagedMethodInAssembly it accepts nested names
    // such as "Outer/Inner".
    MonoClass* klass = FindManagedClass(assemblyName, nameSpace, className);
    return klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
}

MonoMethod* FindManagedMethodOrLogError(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    MonoMethod* method = FindManagedMethod(assemblyName, nameSpace, className, methodName);
    if (method == nullptr)
        ErrorString(Format("Unable to find method %s in [%s]%s.%s", methodName, assemblyName, nameSpace, className).c_str());
    return method;
}

MonoMethod* FindMethodInImageClass(MonoImage* image, const char* className, const char* nameSpace, const char* methodName)
{
    MonoClass* klass = FindManagedClassInImage(image, nameSpace, className);
    return klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
}

MonoMethod* FindManagedMethodAnywhere(const char* nameSpace, const char* className, const char* methodName)
{
    ScriptingImageTable table;
    // The result isn't needed: on failure the table is empty and the search below covers the core
    // library only.
    GetScriptingImageTable(table);
    MonoClass* klass = FindClassInCorlibAndImages(table, EngineString(className), EngineString(nameSpace));
    return klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
}

MonoMethod* FindEngineMethodAnywhere(const char* className, const char* methodName)
{
    ScriptingImageTable table;
    GetScriptingImageTable(table);
    const EngineString name(className);
    // The first namespace that has the class decides. If that class lacks the method the answer is
    // null, and the later namespaces aren't tried.
    MonoClass* klass = FindClassInCorlibAndImages(table, name, EngineString("KavriEngine"));
    if (klass == nullptr)
        klass = FindClassInCorlibAndImages(table, name, EngineString("KavriEditor"));
    if (klass == nullptr)
        klass = FindClassInCorlibAndImages(table, name, EngineString("KavriEditorInternal"));
    return klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr;
}

void GetNestedClassName(MonoClass* klass, EngineString& name)
{
    name.clear();
    if (klass == nullptr)
        return;
    // Outermost first: collect the chain, then write it backwards.
    MonoClass* chain[32];
    int depth = 0;
    // Collects from the innermost enclosing class outwards; the depth test keeps the writes inside
    // the array.
    for (MonoClass* outer = GetManagedNestingClass(klass); outer != nullptr && depth < 32; outer = GetManagedNestingClass(outer))
        chain[depth++] = outer;
    // For Leaf inside Inner inside Outer the chain holds Inner, Outer. Read backwards it writes
    // "Outer/" and "Inner/", and the class's own name completes "Outer/Inner/Leaf".
    for (int i = depth - 1; i >= 0; --i)
    {
        name += GetManagedClassName(chain[i]);
        name += "/";
    }
    name += GetManagedClassName(klass);
}

EngineString GetClassIdentifier(MonoClass* klass)
{
    MonoClass* outermost = klass;
    // Nested classes have no namespace of their own in the metadata, so it is taken from the
    // outermost class. Inner in Outer, in namespace My.Space of image Game, gives
    // "Game:My.Space:Outer/Inner".
    while (MonoClass* outer = GetManagedNestingClass(outermost))
        outermost = outer;
    EngineString nested(kMemTempAlloc);
    GetNestedClassName(klass, nested);
    return Format("%s:%s:%s", GetManagedClassImageName(klass), GetManagedClassNamespace(outermost), nested.c_str());
}

EngineString FormatClassIdentifier(const EngineString& assembly, const EngineString& nameSpace, const EngineString& className)
{
    return Format("%s:%s:%s", assembly.c_str(), nameSpace.c_str(), className.c_str());
}

void SplitClassIdentifier(const EngineString& identifier, EngineString& assembly, EngineString& nameSpace, EngineString& className)
{
    const char* parts[4];
    size_t lengths[4];
    int count = 0;
    const char* text = identifier.c_str();
    const char* end = text + identifier.size();
    const char* start = text;
    // The end of the text counts as a separator, so the last part is recorded too and an empty
    // text yields one empty part. parts[0] is therefore set in every case. "Game::Player" gives
    // "Game", "" and "Player".
    for (const char* p = text;; ++p)
    {
        if (p == end || *p == ':')
        {
            if (count < 4)
            {
                parts[count] = start;
                lengths[count] = size_t(p - start);
            }
            // Counts on past the four stored parts, so that a text with too many separators isn't
            // mistaken for one with two or three parts.
            ++count;
            start = p + 1;
            if (p == end)
                break;
        }
    }
    assembly = EngineString(parts[0], lengths[0]);
    // With one part, or more than three, neither branch runs and nameSpace and className keep what
    // the caller passed in.
    if (count == 2)
    {
        nameSpace.clear();
        className = EngineString(parts[1], lengths[1]);
    }
    else if (count == 3)
    {
        nameSpace = EngineString(parts[1], lengths[1]);
        className = EngineString(parts[2], lengths[2]);
    }
}

MonoClass* FindClassByIdentifier(const EngineString& identifier)
{
    if (identifier.empty())
        return nullptr;
    EngineString assembly, nameSpace, className;
    SplitClassIdentifier(identifier, assembly, nameSpace, className);
    // Identifiers hold the name without extension, while the lookup expects a file name.
    // "mscorlib" becomes "mscorlib.dll" here and so reaches the core library.
    assembly += ".dll";
    return FindManagedClassInAssembly(assembly.c_str(), nameSpace.c_str(), className.c_str());
}
