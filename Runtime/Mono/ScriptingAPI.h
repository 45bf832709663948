// The engine's typed interface to the managed runtime: small operations over the runtime's
// function table for classes, methods, fields, types, objects, domains, threads and the
// collector. Each reads the table entry at the call; without a bound runtime the handles are
// null and the operations give null, 0 or false (managed strings: ScriptingString.h; exceptions:
// ScriptingExceptions.h; internal calls: ScriptingInternalCalls.h).
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

// Element-type codes of the runtime that the engine compares.
inline constexpr int kManagedTypeBoolean = 2;
inline constexpr int kManagedTypeInt32 = 8;
inline constexpr int kManagedTypeString = 14;

// Field access: the low four bits of a field's flags.
inline constexpr uint32_t kManagedFieldAccessMask = 0xF;
inline constexpr uint32_t kManagedFieldPrivate = 1;
inline constexpr uint32_t kManagedFieldFamily = 4;
inline constexpr uint32_t kManagedFieldPublic = 6;

// Method search flags of FindManagedMethodInClass. Instance and static together match nothing.
enum ManagedMethodSearchFlags : int
{
    kManagedMethodInstanceOnly = 1,
    kManagedMethodStaticOnly = 2,
    kManagedMethodWithoutParameters = 4,
    kManagedMethodNoBaseClasses = 8,
};

// True once the runtime's functions are bound (the table is filled all at once).
bool IsManagedRuntimeBound();

// --- Classes ---
MonoClass* FindManagedClassInImage(MonoImage* image, const char* nameSpace, const char* name);
MonoImage* GetCorlibImage();
const char* GetManagedClassName(MonoClass* klass);
const char* GetManagedClassNamespace(MonoClass* klass);
MonoImage* GetManagedClassImage(MonoClass* klass);
const char* GetManagedClassImageName(MonoClass* klass);
MonoClass* GetManagedParentClass(MonoClass* klass);
MonoClass* GetManagedNestingClass(MonoClass* klass);
MonoType* GetManagedClassType(MonoClass* klass);
uint32_t GetManagedClassFlags(MonoClass* klass);
int GetManagedClassInstanceSize(MonoClass* klass);
bool IsManagedValueType(MonoClass* klass);
bool IsManagedClassEnum(MonoClass* klass);
bool IsManagedClassGeneric(MonoClass* klass);
bool IsManagedClassInflated(MonoClass* klass);
bool IsManagedClassAbstract(MonoClass* klass);
bool IsManagedClassInterface(MonoClass* klass);
// The base test counts interfaces the class implements; the second form does not.
bool IsManagedSubclassOf(MonoClass* klass, MonoClass* base);
bool IsManagedSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base);
MonoClassField* FindManagedField(MonoClass* klass, const char* name);
bool ManagedClassHasAttribute(MonoClass* klass, MonoClass* attributeClass);
bool ManagedFieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass);
// The class's own methods whose signatures load (a method whose signature does not load is
// logged as the runtime's loader exception and left out). Label of the list: the caller's.
void GetManagedClassMethods(MonoClass* klass, dynamic_array<MonoMethod*>& methods);
void GetManagedClassFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields);
void GetManagedClassNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& classes);

// --- Methods ---
// The first method of the name (and parameter count, unless -1) in the runtime's method order
// that passes the search flags; derived classes before their bases unless flag 8. Open generic
// methods are skipped; a match whose signature does not load is logged and gives null.
MonoMethod* FindManagedMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags);
MonoMethod* FindManagedMethodByName(MonoClass* klass, const char* name, int parameterCount);
const char* GetManagedMethodName(MonoMethod* method);
// With the signature; label String.
EngineString GetManagedMethodFullName(MonoMethod* method);
MonoClass* GetManagedMethodClass(MonoMethod* method);
int GetManagedMethodParameterCount(MonoMethod* method);
// The type of parameter index; null for a negative index or one past the last parameter.
MonoType* GetManagedMethodParameterType(MonoMethod* method, int index);
bool IsManagedMethodInstance(MonoMethod* method);
// The method when its signature loads; otherwise the loader error is logged and null returned.
MonoMethod* CheckManagedMethodSignature(MonoMethod* method);
bool ManagedMethodHasAttribute(MonoMethod* method, MonoClass* attributeClass);

// --- Fields ---
const char* GetManagedFieldName(MonoClassField* field);
MonoType* GetManagedFieldType(MonoClassField* field);
int GetManagedFieldOffset(MonoClassField* field);
uint32_t GetManagedFieldFlags(MonoClassField* field);
MonoClass* GetManagedFieldParentClass(MonoClassField* field);
// "Unsupported enum type '<type>' used for field '<field>' in class '<declaring class>'"; the
// caller reports it.
EngineString FormatUnsupportedEnumTypeMessage(MonoClassField* field);
inline bool IsPrivateFieldFlags(uint32_t flags) { return (flags & kManagedFieldAccessMask) == kManagedFieldPrivate; }
inline bool IsFamilyFieldFlags(uint32_t flags) { return (flags & kManagedFieldAccessMask) == kManagedFieldFamily; }
inline bool IsPublicFieldFlags(uint32_t flags) { return (flags & kManagedFieldAccessMask) == kManagedFieldPublic; }

// --- Types ---
int GetManagedTypeCode(MonoType* type);
MonoClass* GetManagedClassFromType(MonoType* type);
// Runtime-allocated text; release it with mono_kavri_g_free. Null without a runtime.
char* GetManagedTypeName(MonoType* type);
// System.Type objects hold the runtime type right after the header.
MonoClass* GetClassOfSystemType(MonoObject* systemType);
MonoObject* GetSystemTypeOfClass(MonoClass* klass);
void* GetUserDataOfSystemType(MonoObject* systemType);
// The instance size of the type's class without the object header.
int GetValueTypeSizeOfSystemType(MonoObject* systemType);
// The legacy runtime's type class; the latest runtime's class from the type, with an array
// class replaced by its element class.
MonoClass* GetManagedTypeClass(MonoType* type);

// --- Objects and boxing ---
MonoObject* NewManagedObject(MonoClass* klass);
MonoClass* GetManagedObjectClass(MonoObject* object);
// True only for a boxed Boolean whose value byte is set.
bool GetBoxedBoolean(MonoObject* object);
MonoObject* BoxManagedValue(MonoClass* valueClass, const void* value);
// Boxed with the common Boolean, Int32 and UInt32 classes; null before those are known.
MonoObject* BoxBoolean(bool value);
MonoObject* BoxInt32(int value);
MonoObject* BoxUInt32(unsigned int value);
// Runs the class's own parameterless ".ctor" when it has one (exception set to null when it has
// none). On a thread the runtime does not know, reports an error and runs nothing.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception);
// The same with a thrown exception logged, never raised; null is ignored.
void RunDefaultConstructor(MonoObject* object);
// The value of a boxed Int32; -1 for anything else.
int GetBoxedInt32(MonoObject* object);

// --- Arrays (the element size is not used by the runtime) ---
MonoArray* NewManagedArray2D(MonoClass* elementClass, int elementSize, uint32_t length0, uint32_t length1);
MonoArray* NewManagedArray3D(MonoClass* elementClass, int elementSize, uint32_t length0, uint32_t length1, uint32_t length2);

// --- Domains, threads and the collector ---
MonoDomain* GetCurrentManagedDomain();
MonoDomain* GetRootManagedDomain();
bool HasCurrentManagedDomain();
MonoThread* GetCurrentManagedThread();
int GetGCMaxGeneration();
// A managed collection of the generation (the runtime asks the managed collector, so this is
// safe on an embedding thread). Nothing happens without a runtime.
void CollectManagedGarbage(int generation);
int64_t GetGCUsedSize();
int64_t GetGCHeapSize();

// The reachability analysis of managed objects, forwarded unchanged; without a runtime Begin
// gives null and the others do nothing.
KavriMonoLivenessState* LivenessCalculationBegin(MonoClass* filter, int maximumCount, KavriMonoLivenessReportFunc report,
    void* userData, KavriMonoWorldFunc stopWorld, KavriMonoWorldFunc startWorld);
void LivenessCalculationEnd(KavriMonoLivenessState* state);
void LivenessCalculationFromRoot(MonoObject* root, KavriMonoLivenessState* state);
void LivenessCalculationFromStatics(KavriMonoLivenessState* state);

int GetMonoCounter();
void IncrementMonoCounter();
