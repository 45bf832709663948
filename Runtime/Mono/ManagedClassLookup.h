// Managed classes and methods found by name in the assemblies the script manager has loaded, and
// the text identifier of a class ("assembly:namespace:class"). The script manager publishes its
// assembly names and image table through an installed provider; without one nothing is found.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"

// The script manager's assembly names and its image table, both indexed by assembly index
// (0 the engine assembly, 1 to 46 its modules, 48 and up the game's); null entries are not loaded.
struct ScriptingImageTable
{
    const EngineString* names = nullptr;
    int nameCount = 0;
    MonoImage* const* images = nullptr;
    int imageCount = 0;
};

inline constexpr int kFirstEngineModuleAssemblyIndex = 1;
inline constexpr int kLastEngineModuleAssemblyIndex = 46;

// Fills the table and answers true while the runtime is set up and the manager exists.
typedef bool (*ScriptingImageTableProvider)(ScriptingImageTable& table);
// Null: no manager (every lookup gives null).
void SetScriptingImageTableProvider(ScriptingImageTableProvider provider);
// False (and an empty table) while there is none.
bool GetScriptingImageTable(ScriptingImageTable& table);
// The image at assembly index 0, null while not loaded.
MonoImage* GetEngineAssemblyImage();

// --- Over a given image table (the script manager's lookups forward here) ---
// "mscorlib.dll" is the core library; a listed name its image (a class missing from the engine
// assembly is looked for in the module assemblies too); an unlisted one an assembly the runtime
// has already loaded, by its parsed name (a lower-case "dll" extension removed first).
MonoClass* FindClassInAssemblyImages(const ScriptingImageTable& table, const EngineString& className,
    const EngineString& nameSpace, const EngineString& assemblyName);
// The core library first, then the images in index order.
MonoClass* FindClassInCorlibAndImages(const ScriptingImageTable& table, const EngineString& className, const EngineString& nameSpace);
// Case-insensitive, the images in index order (not the core library).
MonoClass* FindClassCaseInsensitiveInImages(const ScriptingImageTable& table, const EngineString& nameSpace, const EngineString& className);
// Every image's case-insensitive match of the name in any namespace, in index order.
void FindClassesNamedInImages(const ScriptingImageTable& table, const EngineString& className, dynamic_array<MonoClass*>& classes);
// In the engine assembly (index 0); a miss reports "Mono Class %s couldn't be found! This might
// lead to random crashes later on!" unless quiet.
MonoClass* GetEngineClassInImages(const ScriptingImageTable& table, const EngineString& nameSpace, const EngineString& className, bool quiet);
int GetAssemblyIndexFromName(const ScriptingImageTable& table, const EngineString& assemblyName);

// --- Over the script manager's table ---
// A class name with '/' names nested classes: the outer one in the assembly, each inner one
// among the nested classes of the previous. No message.
MonoClass* FindManagedClass(const char* assemblyName, const char* nameSpace, const char* className);
// Reports "Unable to find type [%s]%s.%s" when not found.
MonoClass* FindManagedClassOrLogError(const char* assemblyName, const char* nameSpace, const char* className);
// The first method of the name, any parameter count, in the class or its bases. No message.
MonoMethod* FindManagedMethod(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
// Reports "Unable to find method %s in [%s]%s.%s" when the class or the method is missing.
MonoMethod* FindManagedMethodOrLogError(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
MonoClass* FindManagedClassInAssembly(const char* assemblyName, const char* nameSpace, const char* className);
MonoMethod* FindMethodInImageClass(MonoImage* image, const char* className, const char* nameSpace, const char* methodName);
MonoMethod* FindManagedMethodAnywhere(const char* nameSpace, const char* className, const char* methodName);
// KavriEngine, then KavriEditor, then KavriEditorInternal.
MonoMethod* FindEngineMethodAnywhere(const char* className, const char* methodName);

// The first method of the name, any parameter count, in the class or its bases; null for a null
// class. No message.
MonoMethod* FindManagedMethodInClassByName(MonoClass* klass, const char* methodName);
// In the core library; reports "Unable to find method %s in corlib %s.%s" when the class or the
// method is missing.
MonoMethod* FindCorlibMethodOrLogError(const char* nameSpace, const char* className, const char* methodName);
// In an assembly of the script manager (no nested names); null when the class or method is missing.
MonoMethod* FindManagedMethodInAssembly(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName);
// The first method of the name passing the search flags (ManagedMethodSearchFlags), nearest class
// first; only the class itself with kManagedMethodNoBaseClasses. Null for a null class.
MonoMethod* FindManagedMethodWithFlags(MonoClass* klass, const char* methodName, int flags);
MonoMethod* FindManagedMethodInAssemblyWithFlags(const char* assemblyName, const char* nameSpace, const char* className,
    const char* methodName, int flags);
// Walking upward from the class, each class on its own; the walk ends (null) at a null base or at
// the stop class, which is not searched (unless it is the class itself: then only it is searched).
MonoMethod* FindManagedMethodInHierarchy(const char* methodName, MonoClass* klass, MonoClass* stopClass);
// The nearest class from the class upward that is neither a generic definition nor a generic
// instance; the stop class as soon as the walk reaches it (also when the class is the stop class).
MonoClass* FindNonGenericBaseClass(MonoClass* klass, MonoClass* stopClass);

// --- Managed stack frames ---
// What one managed frame is; the caller owns it.
struct ManagedFrameInfo
{
    // Left unchanged when no debug information is found for the address.
    int32_t line = 0;
    EngineString sourceFile;
    EngineString methodName;
    // The runtime's full name, with the signature.
    EngineString methodFullName;
    // The image (assembly) of the method's class.
    EngineString imageName;
};
// True when the address lies in code the runtime compiled; fills info (names always, file and line
// when debug information maps the address). False and info untouched for any other address, and
// without a script manager or a current domain. Allocates and calls into the runtime: never call
// it from a signal handler (the crash printer names native frames only).
bool DescribeManagedFrame(const void* address, ManagedFrameInfo& info);

// --- Class identifiers ---
// Enclosing classes from the outermost inwards, each followed by '/', then the class's own name.
void GetNestedClassName(MonoClass* klass, EngineString& name);
// "<image name>:<namespace of the outermost enclosing class>:<nested class name>".
EngineString GetClassIdentifier(MonoClass* klass);
EngineString FormatClassIdentifier(const EngineString& assembly, const EngineString& nameSpace, const EngineString& className);
// Split at every ':'. One part or more than three: only the assembly; two: assembly and class
// (empty namespace); three: assembly, namespace and class.
void SplitClassIdentifier(const EngineString& identifier, EngineString& assembly, EngineString& nameSpace, EngineString& className);
// Null for an empty text; otherwise the class of assembly + ".dll", namespace and class.
MonoClass* FindClassByIdentifier(const EngineString& identifier);
