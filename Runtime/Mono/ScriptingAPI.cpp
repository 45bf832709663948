// The typed operations over the runtime's function table.
#include "Runtime/Mono/ScriptingAPI.h"

#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Utilities/Format.h"

#include <atomic>
#include <cstring>

namespace
{
// Every operation here fetches its entry from one shared table, g_MonoFunctions, at the moment of
// the call, so nothing is cached and a table filled later takes effect at once. Operations that
// may run early test the runtime or the entry first; the plain one-line accessors call straight
// through and rely on the caller holding a valid handle from a bound runtime. Lookups yield class,
// method and field handles, which the signature, attribute, boxing and constructor helpers then
// take as input. Metadata that fails to load is logged through LogLoaderError instead of being
// raised into managed code.
inline const MonoFunctionTable& M() { return g_MonoFunctions; }

// Relaxed atomics keep the count exact across threads but order no other memory, so a reader must
// not take a new value as a signal that other data is ready.
std::atomic<int> s_MonoCounter{0};

// The runtime's pending loader error as a managed exception, logged, never raised.
void LogLoaderError()
{
    MonoException* exception = M().mono_kavri_loader_get_last_error_and_error_prepare_exception();
    // A null exception means there is nothing to report, so callers may call this after any failed
    // signature load.
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
}

// Takes ownership of info and frees it, so callers pass the result of a mono_custom_attrs_from_*
// call directly and must not use it afterwards. A null info counts as "attribute absent".
bool AttributeTest(KavriMonoCustomAttrInfo* info, MonoClass* attributeClass)
{
    if (info == nullptr)
        return false;
    // The answer is stored before the free because the test reads the info.
    const bool has = M().mono_custom_attrs_has_attr(info, attributeClass) != 0;
    M().mono_custom_attrs_free(info);
    return has;
}

// The signature must not be null; FindManagedMethodInClass checks that first. The flag for
// skipping base classes is not looked at here, since it steers the walk over classes and says
// nothing about a single method.
bool PassesSearchFlags(MonoMethodSignature* signature, int flags)
{
    const bool isInstance = M().mono_signature_is_instance(signature) != 0;
    if ((flags & kManagedMethodStaticOnly) != 0 && isInstance)
        return false;
    if ((flags & kManagedMethodInstanceOnly) != 0 && !isInstance)
        return false;
    if ((flags & kManagedMethodWithoutParameters) != 0 && M().mono_signature_get_param_count(signature) != 0)
        return false;
    return true;
}
}

bool IsManagedRuntimeBound()
{
    // The bind fills every entry or leaves the table unusable; one entry stands for all.
    return M().mono_domain_get != nullptr;
}

MonoClass* FindManagedClassInImage(MonoImage* image, const char* nameSpace, const char* name)
{
    if (image == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    return M().mono_class_from_name(image, nameSpace, name);
}

MonoImage* GetCorlibImage()
{
    return IsManagedRuntimeBound() ? M().mono_get_corlib() : nullptr;
}

const char* GetManagedClassName(MonoClass* klass) { return M().mono_class_get_name(klass); }
const char* GetManagedClassNamespace(MonoClass* klass) { return M().mono_class_get_namespace(klass); }
MonoImage* GetManagedClassImage(MonoClass* klass) { return M().mono_class_get_image(klass); }
const char* GetManagedClassImageName(MonoClass* klass) { return M().mono_image_get_name(M().mono_class_get_image(klass)); }
MonoClass* GetManagedParentClass(MonoClass* klass) { return M().mono_class_get_parent(klass); }
MonoClass* GetManagedNestingClass(MonoClass* klass) { return M().mono_class_get_nesting_type(klass); }
MonoType* GetManagedClassType(MonoClass* klass) { return M().mono_class_get_type(klass); }
uint32_t GetManagedClassFlags(MonoClass* klass) { return M().mono_class_get_flags(klass); }
int GetManagedClassInstanceSize(MonoClass* klass) { return M().mono_class_instance_size(klass); }
bool IsManagedValueType(MonoClass* klass) { return M().mono_class_is_valuetype(klass) != 0; }
bool IsManagedClassEnum(MonoClass* klass) { return M().mono_class_is_enum(klass) != 0; }
bool IsManagedClassGeneric(MonoClass* klass) { return M().mono_class_is_generic(klass) != 0; }
bool IsManagedClassInflated(MonoClass* klass) { return M().mono_class_is_inflated(klass) != 0; }
bool IsManagedClassAbstract(MonoClass* klass) { return M().mono_kavri_class_is_abstract(klass) != 0; }
bool IsManagedClassInterface(MonoClass* klass) { return M().mono_kavri_class_is_interface(klass) != 0; }
bool IsManagedSubclassOf(MonoClass* klass, MonoClass* base) { return M().mono_class_is_subclass_of(klass, base, 1) != 0; }
bool IsManagedSubclassOfNoInterfaces(MonoClass* klass, MonoClass* base) { return M().mono_class_is_subclass_of(klass, base, 0) != 0; }
MonoClassField* FindManagedField(MonoClass* klass, const char* name) { return M().mono_class_get_field_from_name(klass, name); }

bool ManagedClassHasAttribute(MonoClass* klass, MonoClass* attributeClass)
{
    return AttributeTest(M().mono_custom_attrs_from_class(klass), attributeClass);
}

bool ManagedFieldHasAttribute(MonoClass* klass, MonoClassField* field, MonoClass* attributeClass)
{
    // Tested before the table entry for fields is called, because an unbound entry is a null
    // function pointer.
    if (!IsManagedRuntimeBound())
        return false;
    return AttributeTest(M().mono_custom_attrs_from_field(klass, field), attributeClass);
}

// Appends to the list without clearing it, so entries the caller already has stay in front.
void GetManagedClassMethods(MonoClass* klass, dynamic_array<MonoMethod*>& methods)
{
    // The runtime keeps its position in this cursor; null starts the enumeration, and a null
    // method ends it.
    void* iterator = nullptr;
    while (MonoMethod* method = M().mono_class_get_methods(klass, &iterator))
    {
        // Asking for the signature is the load test. Methods that pass can later go to
        // GetManagedMethodParameterCount, which does not check for a missing signature;
        // InvokeDefaultConstructor depends on this.
        if (M().mono_method_signature(method) != nullptr)
            methods.push_back(method);
        else
            LogLoaderError();
    }
}

void GetManagedClassFields(MonoClass* klass, dynamic_array<MonoClassField*>& fields)
{
    void* iterator = nullptr;
    while (MonoClassField* field = M().mono_class_get_fields(klass, &iterator))
        fields.push_back(field);
}

void GetManagedClassNestedTypes(MonoClass* klass, dynamic_array<MonoClass*>& classes)
{
    void* iterator = nullptr;
    while (MonoClass* nested = M().mono_class_get_nested_types(klass, &iterator))
        classes.push_back(nested);
}

// Walks from the class up through its parents and returns the first method that passes the name,
// count, generic and flag tests in turn. For example, a search for "Update" with count 0 passes
// over an Update(int) in the derived class and goes on to find a parameterless Update in a base.
MonoMethod* FindManagedMethodInClass(MonoClass* klass, const char* name, int parameterCount, int flags)
{
    if (name == nullptr || klass == nullptr)
        return nullptr;
    for (MonoClass* current = klass; current != nullptr; current = M().mono_class_get_parent(current))
    {
        // A fresh cursor for each class: the position belongs to one class's enumeration and
        // cannot be carried over to its parent.
        void* iterator = nullptr;
        while (MonoMethod* method = M().mono_class_get_methods(current, &iterator))
        {
            const char* methodName = M().mono_method_get_name(method);
            // Comparing the first character rejects most names without a call to strcmp. An empty
            // name is still handled, since its first character is the terminator.
            if (methodName[0] != name[0] || strcmp(methodName, name) != 0)
                continue;
            // The signature may be null here. With a parameter count or a filter flag such a
            // method cannot be tested and is passed over; only a search with count -1 and no
            // filter flag carries it down to the loader error below.
            MonoMethodSignature* signature = M().mono_method_signature(method);
            if (parameterCount != -1 && (signature == nullptr || int(M().mono_signature_get_param_count(signature)) != parameterCount))
                continue;
            // An open generic method cannot be invoked without type arguments. An inflated one
            // already has them, so it is let through before the generic test is asked.
            if (!M().kavri_mono_method_is_inflated(method) && M().kavri_mono_method_is_generic(method))
                continue;
            // The base-class flag is masked out, so that flag alone neither demands a signature
            // nor runs the filter.
            if ((flags & (kManagedMethodInstanceOnly | kManagedMethodStaticOnly | kManagedMethodWithoutParameters)) != 0
                && (signature == nullptr || !PassesSearchFlags(signature, flags)))
                continue;
            if (signature != nullptr)
                return method;
            // The first match whose metadata does not load ends the search.
            LogLoaderError();
            return nullptr;
        }
        // Tested only after the class's own methods are exhausted, so the starting class is
        // searched whatever the flags are.
        if ((flags & kManagedMethodNoBaseClasses) != 0)
            return nullptr;
    }
    return nullptr;
}

// Passes no flags, so base classes are searched, and both static and instance methods match.
MonoMethod* FindManagedMethodByName(MonoClass* klass, const char* name, int parameterCount)
{
    return FindManagedMethodInClass(klass, name, parameterCount, 0);
}

const char* GetManagedMethodName(MonoMethod* method) { return M().mono_method_get_name(method); }
MonoClass* GetManagedMethodClass(MonoMethod* method) { return M().mono_method_get_class(method); }

EngineString GetManagedMethodFullName(MonoMethod* method)
{
    char* text = M().mono_method_full_name(method, 1);
    EngineString name(text != nullptr ? text : "", kMemString);
    // The buffer belongs to the runtime's allocator and goes back to it, but only after the string
    // has been built from it.
    if (text != nullptr)
        M().mono_kavri_g_free(text);
    return name;
}

// The method's signature must load, as it does for methods from GetManagedClassMethods or
// CheckManagedMethodSignature; it is not checked here.
int GetManagedMethodParameterCount(MonoMethod* method)
{
    return int(M().mono_signature_get_param_count(M().mono_method_signature(method)));
}

MonoType* GetManagedMethodParameterType(MonoMethod* method, int index)
{
    if (index < 0 || method == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    MonoMethodSignature* signature = M().mono_method_signature(method);
    if (signature == nullptr)
        return nullptr;
    void* iterator = nullptr;
    MonoType* type = nullptr;
    // Parameters can only be reached in order, so index 2 takes three steps and the third type is
    // returned.
    for (int step = 0; step <= index; ++step)
    {
        type = M().mono_signature_get_params(signature, &iterator);
        // Ends the walk at the last parameter; the null just read is the result for an index that
        // is too large.
        if (type == nullptr)
            break;
    }
    return type;
}

// False covers a static method, a null method and one whose signature does not load, so it does
// not prove that a method is static.
bool IsManagedMethodInstance(MonoMethod* method)
{
    if (method == nullptr)
        return false;
    MonoMethodSignature* signature = M().mono_method_signature(method);
    return signature != nullptr && M().mono_signature_is_instance(signature) != 0;
}

// Hands back the same handle on success, so a lookup result can be passed through it before use.
MonoMethod* CheckManagedMethodSignature(MonoMethod* method)
{
    if (method == nullptr)
        return nullptr;
    if (M().mono_method_signature(method) != nullptr)
        return method;
    LogLoaderError();
    return nullptr;
}

bool ManagedMethodHasAttribute(MonoMethod* method, MonoClass* attributeClass)
{
    return AttributeTest(M().mono_custom_attrs_from_method(method), attributeClass);
}

const char* GetManagedFieldName(MonoClassField* field) { return M().mono_field_get_name(field); }
MonoType* GetManagedFieldType(MonoClassField* field) { return M().mono_field_get_type(field); }
int GetManagedFieldOffset(MonoClassField* field) { return int(M().mono_field_get_offset(field)); }
uint32_t GetManagedFieldFlags(MonoClassField* field) { return M().mono_field_get_flags(field); }

MonoClass* GetManagedFieldParentClass(MonoClassField* field)
{
    return field != nullptr && IsManagedRuntimeBound() ? M().mono_field_get_parent(field) : nullptr;
}

EngineString FormatUnsupportedEnumTypeMessage(MonoClassField* field)
{
    if (field == nullptr || !IsManagedRuntimeBound())
        return EngineString();
    MonoClass* fieldClass = M().mono_class_from_mono_type(M().mono_field_get_type(field));
    // This text is allocated for the caller and freed below, after Format has read it. The field
    // and parent names belong to the runtime's metadata and must not be freed.
    char* typeName = fieldClass != nullptr ? GetManagedTypeName(M().mono_class_get_type(fieldClass)) : nullptr;
    MonoClass* parent = M().mono_field_get_parent(field);
    const char* fieldName = M().mono_field_get_name(field);
    const char* parentName = parent != nullptr ? M().mono_class_get_name(parent) : nullptr;
    // Missing names become empty texts, because passing null for %s is undefined.
    EngineString message = Format("Unsupported enum type '%s' used for field '%s' in class '%s'", typeName != nullptr ? typeName : "",
        fieldName != nullptr ? fieldName : "", parentName != nullptr ? parentName : "");
    if (typeName != nullptr)
        M().mono_kavri_g_free(typeName);
    return message;
}

int GetManagedTypeCode(MonoType* type) { return M().mono_type_get_type(type); }
MonoClass* GetManagedClassFromType(MonoType* type) { return M().mono_class_from_mono_type(type); }

char* GetManagedTypeName(MonoType* type)
{
    return type != nullptr && IsManagedRuntimeBound() ? M().mono_type_get_name(type) : nullptr;
}

namespace
{
// Reads the object's memory directly with no class check: the caller must pass a non-null
// System.Type object.
MonoType* TypeOfSystemType(MonoObject* systemType)
{
    MonoType* type;
    // Copying the bytes avoids reading the object through an unrelated pointer type.
    memcpy(&type, reinterpret_cast<const char*>(systemType) + kManagedFirstFieldOffset, sizeof(type));
    return type;
}
}

MonoClass* GetClassOfSystemType(MonoObject* systemType)
{
    if (systemType == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    MonoType* type = TypeOfSystemType(systemType);
    return type != nullptr ? M().mono_class_from_mono_type(type) : nullptr;
}

MonoObject* GetSystemTypeOfClass(MonoClass* klass)
{
    if (klass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    MonoType* type = M().mono_class_get_type(klass);
    if (type == nullptr)
        return nullptr;
    // The type object is created for, or looked up in, the current domain. The cast holds because
    // a reflection type object begins with the ordinary object header.
    return reinterpret_cast<MonoObject*>(M().mono_type_get_object(M().mono_domain_get(), type));
}

void* GetUserDataOfSystemType(MonoObject* systemType)
{
    MonoClass* klass = GetClassOfSystemType(systemType);
    return klass != nullptr ? M().mono_class_get_userdata(klass) : nullptr;
}

int GetValueTypeSizeOfSystemType(MonoObject* systemType)
{
    MonoClass* klass = GetClassOfSystemType(systemType);
    // The runtime's instance size includes the object header. If the header is 16 bytes, a struct
    // of three floats reports 28 and gives 12. For a reference type the result is the size of its
    // fields, not of a reference.
    return klass != nullptr ? M().mono_class_instance_size(klass) - int(kManagedObjectHeaderSize) : 0;
}

MonoClass* GetManagedTypeClass(MonoType* type)
{
    if (GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
        return M().mono_type_get_class(type);
    MonoClass* klass = M().mono_class_from_mono_type(type);
    // Rank is above 0 only for arrays. One level is removed: int[] gives int, while int[][] gives
    // int[].
    if (klass != nullptr && M().mono_class_get_rank(klass) > 0)
        return M().mono_class_get_element_class(klass);
    return klass;
}

// Only allocates the object; no constructor runs until InvokeDefaultConstructor or
// RunDefaultConstructor is called on it.
MonoObject* NewManagedObject(MonoClass* klass)
{
    return M().mono_object_new(M().mono_domain_get(), klass);
}

MonoClass* GetManagedObjectClass(MonoObject* object)
{
    return M().mono_object_get_class(object);
}

MonoObject* BoxManagedValue(MonoClass* valueClass, const void* value)
{
    if (valueClass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    // The runtime copies the bytes into the new box, so value may point to a local, as in the Box
    // helpers below. It must hold at least as many bytes as the class's value. The const is cast
    // away only to fit the parameter type.
    return M().mono_value_box(M().mono_domain_get(), valueClass, const_cast<void*>(value));
}

MonoObject* BoxBoolean(bool value)
{
    // The runtime's Boolean is one byte.
    const uint8_t byte = value ? 1 : 0;
    return BoxManagedValue(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().booleanClass), &byte);
}

MonoObject* BoxInt32(int value)
{
    // The fixed-width local gives the runtime exactly the four bytes an Int32 box copies.
    const int32_t word = value;
    return BoxManagedValue(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().int32Class), &word);
}

MonoObject* BoxUInt32(unsigned int value)
{
    const uint32_t word = value;
    return BoxManagedValue(reinterpret_cast<MonoClass*>(GetCommonManagedClasses().uint32Class), &word);
}

// What the caller finds in exception depends on the path: untouched for a null object, an unbound
// runtime or an unattached thread, null when there is no parameterless constructor, and otherwise
// whatever the invocation reports. Callers should therefore set it to null beforehand.
void InvokeDefaultConstructor(MonoObject* object, MonoObject** exception)
{
    if (object == nullptr || !IsManagedRuntimeBound())
        return;
    dynamic_array<MonoMethod*> methods(kMemTempAlloc);
    // Lists only the object's own class, since constructors are not inherited; a base constructor
    // must not be run in its place.
    GetManagedClassMethods(M().mono_object_get_class(object), methods);
    MonoMethod* constructor = nullptr;
    for (MonoMethod* method : methods)
    {
        // The name test is needed as well as the count: a static constructor, ".cctor", also takes
        // no parameters.
        if (GetManagedMethodParameterCount(method) == 0 && strcmp(M().mono_method_get_name(method), ".ctor") == 0)
        {
            constructor = method;
            break;
        }
    }
    if (constructor == nullptr)
    {
        if (exception != nullptr)
            *exception = nullptr;
        return;
    }
    if (M().mono_thread_current() == nullptr)
    {
        // The caller's exception is left as it was: nothing ran.
        ErrorString("Thread is not attached to scripting runtime");
        return;
    }
    // No argument array is needed, as the chosen constructor takes no parameters.
    M().mono_runtime_invoke(constructor, object, nullptr, exception);
}

void RunDefaultConstructor(MonoObject* object)
{
    if (object == nullptr)
        return;
    // Must start as null, because InvokeDefaultConstructor can return without writing it and the
    // test below would then read an unset pointer.
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
}

bool GetBoxedBoolean(MonoObject* object)
{
    if (object == nullptr)
        return false;
    // The type is checked before the value is read, so another kind of object never has its bytes
    // taken for a Boolean.
    if (GetManagedTypeCode(GetManagedClassType(GetManagedObjectClass(object))) != kManagedTypeBoolean)
        return false;
    // Read as a byte, so any non-zero value counts as true.
    return reinterpret_cast<const uint8_t*>(object)[kManagedBoxedValueOffset] != 0;
}

// The type must match exactly, so a boxed Int64 gives -1. A boxed Int32 holding -1 gives the same
// result, and callers cannot tell the two apart.
int GetBoxedInt32(MonoObject* object)
{
    if (object == nullptr || GetManagedTypeCode(GetManagedClassType(GetManagedObjectClass(object))) != kManagedTypeInt32)
        return -1;
    int32_t value;
    memcpy(&value, reinterpret_cast<const char*>(object) + kManagedBoxedValueOffset, sizeof(value));
    return value;
}

MonoArray* NewManagedArray2D(MonoClass* elementClass, int, uint32_t length0, uint32_t length1)
{
    if (elementClass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    return M().mono_kavri_array_new_2d(M().mono_domain_get(), elementClass, length0, length1);
}

MonoArray* NewManagedArray3D(MonoClass* elementClass, int, uint32_t length0, uint32_t length1, uint32_t length2)
{
    if (elementClass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    return M().mono_kavri_array_new_3d(M().mono_domain_get(), elementClass, length0, length1, length2);
}

MonoDomain* GetCurrentManagedDomain() { return IsManagedRuntimeBound() ? M().mono_domain_get() : nullptr; }
MonoDomain* GetRootManagedDomain() { return IsManagedRuntimeBound() ? M().mono_get_root_domain() : nullptr; }
// False both without a runtime and when the calling thread has no current domain.
bool HasCurrentManagedDomain() { return GetCurrentManagedDomain() != nullptr; }
MonoThread* GetCurrentManagedThread() { return IsManagedRuntimeBound() ? M().mono_thread_current() : nullptr; }

int GetGCMaxGeneration()
{
    // The collector operations test the very entry they are about to call, not the general bound
    // check.
    return M().mono_gc_max_generation != nullptr ? M().mono_gc_max_generation() : 0;
}

void CollectManagedGarbage(int generation)
{
    if (M().mono_gc_collect != nullptr)
        M().mono_gc_collect(generation);
}

int64_t GetGCUsedSize() { return M().mono_gc_get_used_size != nullptr ? M().mono_gc_get_used_size() : 0; }
int64_t GetGCHeapSize() { return M().mono_gc_get_heap_size != nullptr ? M().mono_gc_get_heap_size() : 0; }

// Begin supplies the state that the root and statics passes take, and End finishes it. A null
// state means that the entry was absent or that the runtime gave none.
KavriMonoLivenessState* LivenessCalculationBegin(MonoClass* filter, int maximumCount, KavriMonoLivenessReportFunc report,
    void* userData, KavriMonoWorldFunc stopWorld, KavriMonoWorldFunc startWorld)
{
    if (M().mono_kavri_liveness_calculation_begin == nullptr)
        return nullptr;
    return M().mono_kavri_liveness_calculation_begin(filter, maximumCount, report, userData, stopWorld, startWorld);
}

void LivenessCalculationEnd(KavriMonoLivenessState* state)
{
    if (M().mono_kavri_liveness_calculation_end != nullptr)
        M().mono_kavri_liveness_calculation_end(state);
}

void LivenessCalculationFromRoot(MonoObject* root, KavriMonoLivenessState* state)
{
    if (M().mono_kavri_liveness_calculation_from_root != nullptr)
        M().mono_kavri_liveness_calculation_from_root(root, state);
}

void LivenessCalculationFromStatics(KavriMonoLivenessState* state)
{
    if (M().mono_kavri_liveness_calculation_from_statics != nullptr)
        M().mono_kavri_liveness_calculation_from_statics(state);
}

int GetMonoCounter() { return s_MonoCounter.load(std::memory_order_relaxed); }
void IncrementMonoCounter() { s_MonoCounter.fetch_add(1, std::memory_order_relaxed); }
