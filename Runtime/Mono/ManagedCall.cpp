// Managed calls, exception reports and thread attachment over the runtime's function table.
#include "Runtime/Mono/ManagedCall.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/ScriptingExceptions.h"
#include "Runtime/Mono/ScriptingRuntimeVersion.h"
#include "Runtime/Mono/ScriptingString.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Threads/Mutex.h"
#include "Runtime/Threads/Thread.h"
#include "Runtime/Utilities/Format.h"
#include "Runtime/Utilities/RuntimeInitializeAndCleanup.h"

#include <pthread.h>

#include <atomic>
#include <cassert>
#include <cstring>

// --- Preparation ---

ManagedCall ManagedCall::Prepare(MonoMethod* method)
{
    // A null method is accepted by all the Prepare functions. The call then does nothing and
    // Invoke returns null.
    return ManagedCall(method, nullptr, nullptr);
}

ManagedCall ManagedCall::PrepareOnObject(MonoObject* target, MonoMethod* method)
{
    return ManagedCall(method, target, nullptr);
}

ManagedCall ManagedCall::PrepareOnInstancePointer(void* instance, MonoMethod* method)
{
    // For a self pointer that is not a managed object. Invoke uses it only when there is no target
    // object.
    return ManagedCall(method, nullptr, instance);
}

ManagedCall ManagedCall::PrepareByName(MonoObject* target, const char* methodName)
{
    // A null target has no class to search, so the record ends up without a method instead of
    // reading through the null object.
    MonoMethod* method = target != nullptr ? FindManagedMethodByName(GetManagedObjectClass(target), methodName, -1) : nullptr;
    return ManagedCall(method, target, nullptr);
}

ManagedCall ManagedCall::PrepareByNames(const char* assemblyName, const char* nameSpace, const char* className, const char* methodName)
{
    return ManagedCall(FindManagedMethod(assemblyName, nameSpace, className, methodName), nullptr, nullptr);
}

ManagedCall ManagedCall::PrepareOnClass(MonoClass* klass, const char* methodName)
{
    return ManagedCall(klass != nullptr ? FindManagedMethodByName(klass, methodName, -1) : nullptr, nullptr, nullptr);
}

ManagedCall ManagedCall::PrepareValidated(MonoMethod* method)
{
    // The signature check logs the loader's error as a managed exception with instance id 0.
    return ManagedCall(CheckManagedMethodSignature(method), nullptr, nullptr);
}

// Leaves the arguments in place, so the same list can be sent to another method. The
// too-many-arguments mark also stays: only ResetArguments makes a refused record usable again.
void ManagedCall::ResetInvocation()
{
    method = nullptr;
    targetObject = nullptr;
    instancePointer = nullptr;
    contextInstanceID = 0;
    logException = true;
}

// Only the pointers are cleared. Old bytes in the value slots do no harm, because NextValueSlot
// zeroes a slot before it is written.
void ManagedCall::ResetArguments()
{
    for (int i = 0; i < argumentCount; ++i)
        argumentPointers[i] = nullptr;
    argumentCount = 0;
    m_TooManyArguments = false;
}

// --- Arguments ---

bool ManagedCall::TakeArgumentIndex()
{
    if (argumentCount < kMaxArguments)
        return true;
    // Writing a thirteenth argument would run past the record: the call is refused instead.
    assert(!"ManagedCall takes at most 12 arguments");
    // Reported once per argument list, however many further arguments are added. The mark set
    // below makes Invoke and CheckCall refuse the whole call, so a method never runs with a
    // shortened list.
    if (!m_TooManyArguments)
        ErrorString(Format("A managed call takes at most %d arguments; the call is not made", kMaxArguments).c_str());
    m_TooManyArguments = true;
    return false;
}

// The runtime expects the address of a value-type argument, not the value. The value is therefore
// kept in the record's own slot, and the pointer entry refers to that slot. This is why arguments
// are moved between records with CopyArgumentsFrom: a plain copy of the pointers would still refer
// to the source record.
uint8_t* ManagedCall::NextValueSlot(ManagedArgumentKind kind)
{
    if (!TakeArgumentIndex())
        return nullptr;
    uint8_t* slot = argumentValues[argumentCount];
    // Slots are reused after a reset. Clearing all 8 bytes keeps the tail of an earlier double out
    // of a later 4-byte int.
    std::memset(slot, 0, 8);
    argumentPointers[argumentCount] = slot;
    argumentKinds[argumentCount] = kind;
    ++argumentCount;
    return slot;
}

// For arguments whose pointer is itself what the runtime takes. Nothing is copied, so whatever it
// points at must stay valid until the call has been made.
void ManagedCall::AddPointer(ManagedArgumentKind kind, void* pointer)
{
    if (!TakeArgumentIndex())
        return;
    argumentPointers[argumentCount] = pointer;
    argumentKinds[argumentCount] = kind;
    ++argumentCount;
}

void ManagedCall::AddBool(bool value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentBoolean))
        slot[0] = value ? 1 : 0;
}

void ManagedCall::AddInt(int32_t value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentInt))
        std::memcpy(slot, &value, 4);
}

void ManagedCall::AddFloat(float value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentFloat))
        std::memcpy(slot, &value, 4);
}

void ManagedCall::AddDouble(double value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentDouble))
        std::memcpy(slot, &value, 8);
}

void ManagedCall::AddString(const char* utf8)
{
    // Checked before the string is made, so a refused call does not allocate a managed string.
    // TakeArgumentIndex is called only for its report and its mark.
    if (argumentCount >= kMaxArguments)
    {
        TakeArgumentIndex();
        return;
    }
    AddPointer(kManagedArgumentString, NewManagedString(utf8));
}

void ManagedCall::AddManagedString(MonoString* string)
{
    AddPointer(kManagedArgumentString, string);
}

void ManagedCall::AddObject(MonoObject* object)
{
    AddPointer(kManagedArgumentObject, object);
}

void ManagedCall::AddStructPointer(const void* data)
{
    // The runtime's argument array holds non-const pointers, hence the cast. The struct is not
    // copied into the record, so the caller's storage must outlive the call.
    AddPointer(kManagedArgumentStructPointer, const_cast<void*>(data));
}

void ManagedCall::AddArray(MonoArray* array)
{
    AddPointer(kManagedArgumentArray, array);
}

void ManagedCall::AddEnum(int32_t value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentEnum))
        std::memcpy(slot, &value, 4);
}

// Joins two halves into one 64-bit value: low 2 and high 1 give 4294967296 + 2 = 4294967298.
// Widening high before the shift matters, since shifting a 32-bit value by 32 is undefined.
static void StoreWords(uint8_t* slot, uint32_t low, uint32_t high)
{
    const uint64_t value = uint64_t(low) | (uint64_t(high) << 32);
    std::memcpy(slot, &value, 8);
}

void ManagedCall::AddInt64(uint32_t low, uint32_t high)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentInt64))
        StoreWords(slot, low, high);
}

void ManagedCall::AddUInt64(uint32_t low, uint32_t high)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentUInt64))
        StoreWords(slot, low, high);
}

// A managed IntPtr is a value type, so the pointer is stored in a slot and the runtime gets the
// slot's address. AddPointer would make the runtime read the target memory as the IntPtr itself.
void ManagedCall::AddIntPtr(void* value)
{
    if (uint8_t* slot = NextValueSlot(kManagedArgumentIntPtr))
        std::memcpy(slot, &value, sizeof(value));
}

// For ref and out parameters: the managed method writes straight into the caller's variable, so
// the new value can be read there after the call.
void ManagedCall::AddReference(void* variableAddress)
{
    AddPointer(kManagedArgumentReference, variableAddress);
}

// Drops trailing arguments that the method does not declare: with three added and one parameter,
// only the first remains. It never adds any, and a negative parameter count leaves the list alone.
void ManagedCall::AdjustArgumentCount()
{
    if (method == nullptr)
        return;
    const int parameters = GetManagedMethodParameterCount(method);
    if (parameters >= 0 && parameters < argumentCount)
        argumentCount = parameters;
}

// Takes up one position without touching its pointer, value or kind.
void ManagedCall::SkipArgument()
{
    if (TakeArgumentIndex())
        ++argumentCount;
}

// For these kinds the payload is the entry in argumentPointers. For the others it is the 8-byte
// slot, and the pointer merely refers to that slot.
static bool IsPointerKind(int32_t kind)
{
    return kind == kManagedArgumentString || kind == kManagedArgumentObject || kind == kManagedArgumentStructPointer
        || kind == kManagedArgumentArray || kind == kManagedArgumentReference;
}

// The index is not checked, so it must be below the other record's argument count.
void ManagedCall::AddArgumentFrom(const ManagedCall& other, int index)
{
    const int32_t kind = other.argumentKinds[index];
    if (IsPointerKind(kind))
    {
        AddPointer(ManagedArgumentKind(kind), other.argumentPointers[index]);
        return;
    }
    // Value kinds point into this record's own slot, never into the source.
    if (!TakeArgumentIndex())
        return;
    uint8_t* slot = argumentValues[argumentCount];
    std::memcpy(slot, other.argumentValues[index], 8);
    // Only a stored 1 counts as true, the same rule as in GetArgumentBool. A source byte of 2
    // therefore arrives as 0.
    if (kind == kManagedArgumentBoolean)
        slot[0] = other.argumentValues[index][0] == 1 ? 1 : 0;
    argumentPointers[argumentCount] = slot;
    argumentKinds[argumentCount] = kind;
    ++argumentCount;
}

// The other record must be a different one: the reset comes first, so copying a record onto itself
// would leave it without arguments.
void ManagedCall::CopyArgumentsFrom(const ManagedCall& other)
{
    ResetArguments();
    for (int i = 0; i < other.argumentCount; ++i)
        AddArgumentFrom(other, i);
    // Carries the overflow mark along, so a copy of a refused call is refused as well.
    m_TooManyArguments = other.m_TooManyArguments;
}

// This getter and those below read the value slot without checking the index or the kind. They
// suit value kinds only, since pointer kinds store nothing in the slot.
bool ManagedCall::GetArgumentBool(int index) const
{
    return argumentValues[index][0] == 1;
}

int32_t ManagedCall::GetArgumentInt(int index) const
{
    int32_t value;
    std::memcpy(&value, argumentValues[index], 4);
    return value;
}

int64_t ManagedCall::GetArgumentInt64(int index) const
{
    int64_t value;
    std::memcpy(&value, argumentValues[index], 8);
    return value;
}

float ManagedCall::GetArgumentFloat(int index) const
{
    float value;
    std::memcpy(&value, argumentValues[index], 4);
    return value;
}

double ManagedCall::GetArgumentDouble(int index) const
{
    double value;
    std::memcpy(&value, argumentValues[index], 8);
    return value;
}

// --- Invocation ---

MonoObject* ManagedCall::Invoke(MonoObject** exception)
{
    // Stands in when the caller passes no slot, so an exception is still noticed and can be
    // logged.
    MonoObject* local = nullptr;
    // The slot is cleared before the early return below, so a caller never mistakes an old
    // exception for one from this call.
    MonoObject** slot = exception != nullptr ? exception : &local;
    *slot = nullptr;
    if (m_TooManyArguments || method == nullptr || g_MonoFunctions.mono_runtime_invoke == nullptr)
        return nullptr;
    // The target object wins over the instance pointer. With neither set, self is null, as a
    // static method needs.
    void* self = targetObject != nullptr ? static_cast<void*>(targetObject) : instancePointer;
    // The runtime is not told how many arguments there are: it reads one entry for each parameter
    // of the method. A list that is too short would make it use stale entries, which is what the
    // count check behind InvokeChecked prevents.
    MonoObject* result = g_MonoFunctions.mono_runtime_invoke(method, self, argumentPointers, slot);
    if (*slot != nullptr)
    {
        // Logging does not depend on whether the caller passed a slot. A caller that wants to
        // handle the exception quietly has to set logException to false.
        if (logException)
            LogManagedException(*slot, contextInstanceID, nullptr, true);
        return nullptr;
    }
    return result;
}

// Reads the value that follows the object header of a boxed result. Null, as after an exception or
// from a void method, gives zero. The boxed type is not checked, so T must match the method's
// return type.
template<typename T>
static T Unbox(MonoObject* boxed)
{
    T value{};
    if (boxed != nullptr)
        std::memcpy(&value, reinterpret_cast<const char*>(boxed) + kManagedBoxedValueOffset, sizeof(T));
    return value;
}

bool ManagedCall::InvokeBool(MonoObject** exception)
{
    // Read as a byte and compared with 0, because loading an arbitrary byte into a C++ bool is
    // undefined.
    return Unbox<uint8_t>(Invoke(exception)) != 0;
}

int32_t ManagedCall::InvokeInt(MonoObject** exception)
{
    return Unbox<int32_t>(Invoke(exception));
}

float ManagedCall::InvokeFloat(MonoObject** exception)
{
    return Unbox<float>(Invoke(exception));
}

EngineString ManagedCall::InvokeString(MonoObject** exception)
{
    MonoObject* result = Invoke(exception);
    // A method that returned null and one that threw both end here as empty text. The exception
    // slot tells them apart.
    if (result == nullptr)
        return EngineString(kMemString);
    return ManagedStringToString(reinterpret_cast<ScriptingStringPtr>(result));
}

bool ManagedCall::ArgumentsMatchMethod() const
{
    // A null method without arguments passes, so that CheckCall goes on to report it. With
    // arguments present it counts as a mismatch, and the call is refused without a log entry.
    if (method == nullptr)
        return argumentCount == 0;
    if (GetManagedMethodParameterCount(method) != argumentCount)
        return false;
    for (int i = 0; i < argumentCount; ++i)
    {
        MonoType* type = GetManagedMethodParameterType(method, i);
        // A parameter type that cannot be obtained ends the check as a match, and the arguments
        // after it are not looked at.
        if (type == nullptr)
            return true;
        // Only the class of object arguments is compared. Numbers, strings, arrays and struct
        // pointers are taken as the caller declared them.
        if (argumentKinds[i] != kManagedArgumentObject)
            continue;
        MonoObject* argument = static_cast<MonoObject*>(argumentPointers[i]);
        // A null object argument matches any reference parameter.
        if (argument == nullptr)
            continue;
        MonoClass* argumentClass = GetManagedObjectClass(argument);
        MonoClass* parameterClass = GetManagedClassFromType(type);
        // The exact class or a class derived from it is accepted, so a derived object fits a base
        // class parameter.
        if (argumentClass != parameterClass && !IsManagedSubclassOfNoInterfaces(argumentClass, parameterClass))
            return false;
    }
    return true;
}

// Overflow and argument mismatches are refused silently. A missing method, a missing target and an
// unexpected target each write an error entry. The null test has to come before
// IsManagedMethodInstance, which needs a method.
bool ManagedCall::CheckCall() const
{
    if (m_TooManyArguments || !ArgumentsMatchMethod())
        return false;
    if (method == nullptr)
    {
        ReportLogEntry("Failed to call function because it was null", 0, "", 0, kLogModeError, 0);
        return false;
    }
    const bool instance = IsManagedMethodInstance(method);
    if (instance && targetObject == nullptr)
    {
        ReportLogEntry(Format("Failed to call instance function %s because the no object was provided", GetManagedMethodName(method)).c_str(),
            0, "", 0, kLogModeError, contextInstanceID);
        return false;
    }
    if (!instance && targetObject != nullptr)
    {
        ReportLogEntry(Format("Failed to call static function %s because an object was provided", GetManagedMethodName(method)).c_str(),
            0, "", 0, kLogModeError, contextInstanceID);
        return false;
    }
    return true;
}

MonoObject* ManagedCall::InvokeChecked(MonoObject** exception)
{
    // Cleared here as well because a refused call returns before Invoke would do it.
    if (exception != nullptr)
        *exception = nullptr;
    if (!CheckCall())
        return nullptr;
    return Invoke(exception);
}

// --- Common classes and arrays ---

namespace
{
    std::atomic<CommonManagedClassesProvider> s_CommonClassesProvider{nullptr};
    // An all-null table, so GetCommonManagedClasses can return a reference even when there is no
    // provider.
    const CommonManagedClasses kNoCommonClasses = {};
}

CommonManagedClassesProvider SetCommonManagedClassesProvider(CommonManagedClassesProvider provider)
{
    // Hands back the previous provider, which lets a temporary one be replaced by the original
    // afterwards.
    return s_CommonClassesProvider.exchange(provider, std::memory_order_acq_rel);
}

const CommonManagedClasses& GetCommonManagedClasses()
{
    // No provider and a provider that returns null lead to the same empty table. Callers therefore
    // test the entry they need, not the table.
    if (CommonManagedClassesProvider provider = s_CommonClassesProvider.load(std::memory_order_acquire))
        if (const CommonManagedClasses* table = provider())
            return *table;
    return kNoCommonClasses;
}

void* NewManagedArray(ScriptingClass* elementClass, int, uint32_t count)
{
    // The runtime's own array in the current domain; the element size is the class's business.
    if (elementClass == nullptr || !IsManagedRuntimeBound())
        return nullptr;
    return g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), reinterpret_cast<MonoClass*>(elementClass), count);
}

// A reference written into a heap object has to go through the write barrier, or a generational
// collector may miss it and free the object it points at. The plain copy serves only when the
// runtime offers no barrier function.
void StoreManagedReference(uint8_t* address, void* value)
{
    if (g_MonoFunctions.mono_gc_wbarrier_generic_store != nullptr)
        g_MonoFunctions.mono_gc_wbarrier_generic_store(address, static_cast<MonoObject*>(value));
    else
        std::memcpy(address, &value, sizeof(value));
}

uint32_t GetManagedArrayLength(const void* array)
{
    if (array == nullptr)
        return 0;
    uintptr_t length = 0;
    std::memcpy(&length, static_cast<const char*>(array) + kManagedArrayLengthOffset, sizeof(length));
    // The runtime stores the length at pointer width. It is narrowed here to the 32-bit counts
    // used by the engine.
    return uint32_t(length);
}

void* GetManagedArrayElementAddress(void* array, uint32_t index, int elementSize)
{
    // Null in, null out. For index 3 and an element size of 8 the result is 24 bytes past the
    // start of the data. Both factors are widened first, so the product does not wrap at 32 bits.
    if (array == nullptr)
        return nullptr;
    // Packed elements after the header, bounds pointer and length; no bounds check.
    return static_cast<char*>(array) + kManagedArrayDataOffset + size_t(index) * size_t(elementSize);
}

namespace
{
    // Filled by CheckManagedLayoutFacts. A negative offset means the field is not known, and the
    // list functions below refuse to work with it.
    ManagedListLayout s_ListLayout;
}

// Compares the offsets assumed by this code with the runtime that is actually loaded, and looks up
// the generic list's fields. It has to run before PrepareManagedListItems and GetManagedListItems
// can do their work.
bool CheckManagedLayoutFacts(MonoClass* genericListClass, MonoClass* byteClass)
{
    // Without the core library's classes there is nothing to check against.
    if (!IsManagedRuntimeBound() || genericListClass == nullptr)
        return false;
    bool ok = true;
    if (byteClass != nullptr)
    {
        // Asks the runtime for the address of element 2 in a 4-byte array and compares it with our
        // own calculation. With 1-byte elements both must lie 2 bytes after the data start, so any
        // difference shows a wrong data offset.
        MonoArray* probe = g_MonoFunctions.mono_array_new(g_MonoFunctions.mono_domain_get(), byteClass, 4);
        if (probe != nullptr && static_cast<void*>(g_MonoFunctions.mono_array_addr_with_size(probe, 1, 2)) != GetManagedArrayElementAddress(probe, 2, 1))
        {
            ErrorString(Format("Managed array data does not start at offset %d", int(kManagedArrayDataOffset)).c_str());
            ok = false;
        }
    }
    ManagedListLayout layout;
    struct
    {
        const char* name;
        int32_t* offset;
    } fields[] = {{"_items", &layout.itemsOffset}, {"_size", &layout.sizeOffset}, {"_version", &layout.versionOffset}};
    for (const auto& field : fields)
    {
        MonoClassField* found = genericListClass != nullptr ? g_MonoFunctions.mono_class_get_field_from_name(genericListClass, field.name) : nullptr;
        // A missing field is reported and the loop goes on, so one run names all the missing
        // fields. Its offset keeps the layout's initial value.
        if (found == nullptr)
        {
            ErrorString(Format("The generic list class has no field %s", field.name).c_str());
            ok = false;
            continue;
        }
        *field.offset = int32_t(g_MonoFunctions.mono_field_get_offset(found));
    }
    // Stored even when a check failed. The list functions test the offsets themselves and do not
    // rely on this function's result.
    s_ListLayout = layout;
    return ok;
}

const ManagedListLayout& GetManagedListLayout()
{
    return s_ListLayout;
}

// Makes a managed list hold count elements and returns its backing array for the caller to fill.
// With a backing array of 4, a count of 3 reuses it and a count of 10 allocates a new one of 10.
// Old elements are not carried over to the new array, so the caller has to write all count
// elements. The list must not be null.
void* PrepareManagedListItems(void* list, ScriptingClass* elementClass, int elementSize, uint32_t count)
{
    const ManagedListLayout& layout = s_ListLayout;
    if (layout.itemsOffset < 0 || layout.sizeOffset < 0 || layout.versionOffset < 0)
    {
        ErrorString("The managed list layout is not known; the list is left as it was.");
        return nullptr;
    }
    uint8_t* fields = static_cast<uint8_t*>(list);
    void* items = nullptr;
    std::memcpy(&items, fields + layout.itemsOffset, sizeof(items));
    if (items == nullptr || GetManagedArrayLength(items) < count)
    {
        items = NewManagedArray(elementClass, elementSize, count);
        // Leaves before any field has changed, so a failed allocation keeps the list as it was.
        if (items == nullptr)
            return nullptr;
        StoreManagedReference(fields + layout.itemsOffset, items);
    }
    const int32_t size = int32_t(count);
    std::memcpy(fields + layout.sizeOffset, &size, sizeof(size));
    int32_t version = 0;
    std::memcpy(&version, fields + layout.versionOffset, sizeof(version));
    // The managed list raises its version on changes so that running enumerators notice them.
    // Raising it here makes a foreach over the old content fail instead of mixing old and new
    // elements.
    ++version;
    std::memcpy(fields + layout.versionOffset, &version, sizeof(version));
    return items;
}

void* GetManagedListItems(void* list, uint32_t& outCount)
{
    outCount = 0;
    const ManagedListLayout& layout = s_ListLayout;
    if (list == nullptr || layout.itemsOffset < 0 || layout.sizeOffset < 0)
        return nullptr;
    const uint8_t* fields = static_cast<const uint8_t*>(list);
    void* items = nullptr;
    std::memcpy(&items, fields + layout.itemsOffset, sizeof(items));
    if (items == nullptr)
        return nullptr;
    int32_t size = 0;
    std::memcpy(&size, fields + layout.sizeOffset, sizeof(size));
    const uint32_t length = GetManagedArrayLength(items);
    // The count is held within the array, so reading up to it stays in bounds: size 5 over an
    // array of 4 gives 4, and a negative size gives 0.
    outCount = size <= 0 ? 0u : uint32_t(size) < length ? uint32_t(size) : length;
    return items;
}

// --- Exceptions ---

void LogManagedException(void* exception, int32_t instanceID, const char* prefix, bool fromNative)
{
    if (exception == nullptr)
        return;
    // Whatever the extraction cannot obtain stays empty; the entry is written all the same.
    ManagedExceptionInfo info;
    ExtractManagedExceptionInfo(static_cast<MonoObject*>(exception), info);
    EngineString message(kMemString);
    if (prefix != nullptr)
        message += prefix;
    message += info.message;
    LogEntry entry = {};
    // The entry only borrows text from message and info. Both locals must therefore live until the
    // dispatch at the end has returned.
    entry.message = message.c_str();
    // Listeners get the processed stack trace, while the log gets the raw one.
    entry.stackTraceForListeners = info.stackTrace.c_str();
    entry.stackTraceForLog = info.rawStackTrace.c_str();
    entry.errorNum = info.errorNumber;
    entry.file = info.file.c_str();
    entry.line = info.line;
    entry.mode = kLogModeScriptingException | kLogModeScriptingError;
    entry.instanceID = instanceID;
    entry.identifier = 0;
    entry.extra = 0;
    // When fromNative is false the entry is still written, but listeners are not notified.
    entry.notifyListeners = fromNative;
    FormatAndDispatchLogEntry(entry);
}

// An exception in the constructor is logged and the object is returned all the same, so a non-null
// result does not mean that construction completed. Null means the object could not be allocated.
MonoObject* CreateManagedObjectLoggingException(MonoClass* klass)
{
    MonoObject* object = NewManagedObject(klass);
    if (object == nullptr)
        return nullptr;
    MonoObject* exception = nullptr;
    InvokeDefaultConstructor(object, &exception);
    if (exception != nullptr)
        LogManagedException(exception, 0, nullptr, true);
    return object;
}

// --- Runtime version and thread attachment ---

const char* GetScriptingRuntimeVersionString()
{
    return GetScriptingRuntimeVersion() == kScriptingRuntimeLatest ? "4.5" : "2.0";
}

namespace
{
    // One record per attached thread. The count is the number of open attach scopes, and the
    // managed thread is kept because detaching needs it.
    struct AttachedThreadRecord
    {
        ThreadId thread;
        MonoThread* managedThread;
        int32_t count;
    };

    // Created during static initialisation, destroyed at process exit.
    Mutex s_AttachedThreadsMutex;
    // Guarded by the mutex above. It is null before runtime initialisation and after cleanup, so
    // each user tests it under the lock.
    dynamic_array<AttachedThreadRecord>* s_AttachedThreads = nullptr;

    void CreateAttachedThreadList(void*)
    {
        Mutex::AutoLock lock(s_AttachedThreadsMutex);
        if (s_AttachedThreads == nullptr)
            s_AttachedThreads = new (KavriMallocAligned(sizeof(dynamic_array<AttachedThreadRecord>), kMemMono, 16, __FILE__, __LINE__))
                dynamic_array<AttachedThreadRecord>(kMemDynamicArray);
    }

    // Once the list is gone FindRecord finds nothing, so detach calls and thread exits that come
    // later return without touching it.
    void DestroyAttachedThreadList(void*)
    {
        Mutex::AutoLock lock(s_AttachedThreadsMutex);
        if (s_AttachedThreads == nullptr)
            return;
        KAVRI_DELETE(s_AttachedThreads, kMemMono);
        s_AttachedThreads = nullptr;
    }

    RegisterRuntimeInitializeAndCleanup s_AttachedThreadListRegistration(CreateAttachedThreadList, DestroyAttachedThreadList, 0);

    // A legacy-runtime worker stays attached between calls; it detaches when it exits, so the
    // runtime never keeps a record of a thread that is gone.
    struct LegacyAttachment
    {
        MonoThread* managedThread = nullptr;
        ~LegacyAttachment()
        {
            // The function pointer is tested because this runs at thread exit, when the runtime's
            // table may no longer be filled.
            if (managedThread != nullptr && g_MonoFunctions.mono_thread_detach != nullptr)
                g_MonoFunctions.mono_thread_detach(managedThread);
        }
    };
    thread_local LegacyAttachment t_LegacyAttachment;

    // A latest-runtime worker whose scopes did not all close detaches on exit as well.
    struct LatestAttachmentGuard
    {
        // True only while this thread has a record. Threads that never attached, or that closed
        // all their scopes, can then exit without taking the mutex.
        bool listed = false;
        ~LatestAttachmentGuard();
    };
    thread_local LatestAttachmentGuard t_LatestAttachment;

    // The caller must hold the mutex, and the index is valid only as long as it does. Thread ids
    // are opaque, so they are compared with pthread_equal.
    int FindRecord(ThreadId thread)
    {
        if (s_AttachedThreads == nullptr)
            return -1;
        for (size_t i = 0; i < s_AttachedThreads->size(); ++i)
            if (pthread_equal((*s_AttachedThreads)[i].thread, thread))
                return int(i);
        return -1;
    }

    // Closes the gap and keeps the order: removing index 1 from A, B, C gives A, C, C and then A,
    // C. References into the list are no longer valid for their record afterwards.
    void RemoveRecord(int index)
    {
        dynamic_array<AttachedThreadRecord>& list = *s_AttachedThreads;
        for (size_t i = size_t(index) + 1; i < list.size(); ++i)
            list[i - 1] = list[i];
        list.resize_uninitialized(list.size() - 1);
    }

    // Runs on the exiting thread itself, so the current thread id is the one to look up. It
    // detaches once, whatever the remaining scope count, because no scope of this thread can close
    // any more.
    LatestAttachmentGuard::~LatestAttachmentGuard()
    {
        if (!listed)
            return;
        Mutex::AutoLock lock(s_AttachedThreadsMutex);
        const int index = FindRecord(Thread::GetCurrentThreadID());
        if (index < 0)
            return;
        if (g_MonoFunctions.mono_thread_detach != nullptr)
            g_MonoFunctions.mono_thread_detach((*s_AttachedThreads)[index].managedThread);
        RemoveRecord(index);
    }
}

// The main thread is left alone. On the latest runtime each call opens a scope that needs its own
// DetachThreadFromScriptingRuntime. On the legacy runtime the first call attaches the thread until
// it exits.
void AttachThreadToScriptingRuntime(MonoDomain* domain)
{
    if (CurrentThreadIsMainThread())
        return;
    if (GetScriptingRuntimeVersion() == kScriptingRuntimeLatest)
    {
        Mutex::AutoLock lock(s_AttachedThreadsMutex);
        if (s_AttachedThreads == nullptr)
            return;
        const ThreadId self = Thread::GetCurrentThreadID();
        const int index = FindRecord(self);
        if (index >= 0)
        {
            // A nested scope only raises the count, and the runtime is not asked again.
            ++(*s_AttachedThreads)[index].count;
            return;
        }
        // Capacity grows 1, 2, 4, 8, so adding many threads does not reallocate each time.
        if (s_AttachedThreads->size() == s_AttachedThreads->capacity())
            s_AttachedThreads->reserve(s_AttachedThreads->capacity() == 0 ? 1 : s_AttachedThreads->capacity() * 2);
        s_AttachedThreads->push_back(AttachedThreadRecord{self, g_MonoFunctions.mono_thread_attach(domain), 1});
        t_LatestAttachment.listed = true;
        return;
    }
    // A thread with a current domain is already attached. Returning here also keeps the stored
    // managed thread from being replaced.
    if (g_MonoFunctions.mono_domain_get() != nullptr)
        return;
    t_LegacyAttachment.managedThread = g_MonoFunctions.mono_thread_attach(domain);
}

void DetachThreadFromScriptingRuntime()
{
    // Legacy threads stay attached between calls and are released by t_LegacyAttachment when the
    // thread ends.
    if (CurrentThreadIsMainThread() || GetScriptingRuntimeVersion() != kScriptingRuntimeLatest)
        return;
    Mutex::AutoLock lock(s_AttachedThreadsMutex);
    const int index = FindRecord(Thread::GetCurrentThreadID());
    if (index < 0)
        return;
    AttachedThreadRecord& record = (*s_AttachedThreads)[index];
    // After two attaches the count is 2: the first detach lowers it to 1 and returns, the second
    // reaches 0 and really detaches.
    if (--record.count > 0)
        return;
    // Must come before RemoveRecord, because record refers to a list element that the removal
    // overwrites or cuts off.
    g_MonoFunctions.mono_thread_detach(record.managedThread);
    RemoveRecord(index);
    // Without this the exit guard would take the mutex and search for a record that is already
    // gone.
    t_LatestAttachment.listed = false;
}

// Gives 0 for the main thread and for legacy attachments too, since neither gets a record.
int GetScriptingThreadAttachCount()
{
    Mutex::AutoLock lock(s_AttachedThreadsMutex);
    const int index = FindRecord(Thread::GetCurrentThreadID());
    return index < 0 ? 0 : (*s_AttachedThreads)[index].count;
}

// The result is a snapshot: once the lock is released, a listed thread may detach or exit at any
// time.
void GetAttachedScriptingThreads(dynamic_array<ThreadId>& threads)
{
    Mutex::AutoLock lock(s_AttachedThreadsMutex);
    threads.clear();
    if (s_AttachedThreads == nullptr)
        return;
    for (size_t i = 0; i < s_AttachedThreads->size(); ++i)
        threads.push_back((*s_AttachedThreads)[i].thread);
}

// --- Thread context slot and hooks ---

namespace
{
    struct ThreadContextSlotKey
    {
        pthread_key_t key;
        uint64_t registration;
        ThreadContextSlotKey();
        ~ThreadContextSlotKey()
        {
            // Unregistered first, so the cleanup callback cannot run against a deleted key.
            RegisterRuntimeInitializeAndCleanup::UnregisterById(registration);
            pthread_key_delete(key);
        }
    };

    // Declared ahead because RenewThreadContextSlot needs the object, while the object's own
    // constructor registers that function.
    ThreadContextSlotKey& SlotKey();

    // Deleting and creating the key again drops every thread's value.
    void RenewThreadContextSlot(void*)
    {
        pthread_key_delete(SlotKey().key);
        // A new key starts out null in every thread. No destructor is given, so values still held
        // at thread exit are not freed here.
        pthread_key_create(&SlotKey().key, nullptr);
    }

    ThreadContextSlotKey::ThreadContextSlotKey()
    {
        // The key is created before the callback is registered, so the callback finds a valid key
        // to renew.
        pthread_key_create(&key, nullptr);
        registration = RegisterRuntimeInitializeAndCleanup::Register(nullptr, RenewThreadContextSlot, -1000000);
    }

    ThreadContextSlotKey s_ThreadContextSlot;
    ThreadContextSlotKey& SlotKey() { return s_ThreadContextSlot; }
}

void* GetThreadContextSlot()
{
    // The value belongs to the calling thread. It is null until that thread has set one, and again
    // after the key has been renewed.
    return pthread_getspecific(s_ThreadContextSlot.key);
}

void SetThreadContextSlot(void* value)
{
    pthread_setspecific(s_ThreadContextSlot.key, value);
}

void NotifyMainThreadRecorded()
{
}

void NotifyScriptInstanceCreation(void*)
{
}

void ClearCommonManagedClasses(CommonManagedClasses& table)
{
    table = CommonManagedClasses{};
}

void FillCommonManagedClasses(CommonManagedClasses& table)
{
    // Cleared before the checks, so an early return leaves an all-null table and not classes from
    // an earlier fill.
    ClearCommonManagedClasses(table);
    if (g_MonoFunctions.mono_get_corlib == nullptr || g_MonoFunctions.mono_class_from_name == nullptr)
        return;
    MonoImage* corlib = g_MonoFunctions.mono_get_corlib();
    if (corlib == nullptr)
        return;
    struct Named
    {
        // A pointer to member picks the table field that the row fills, so one loop can serve all
        // the rows.
        ScriptingClass* CommonManagedClasses::*entry;
        const char* nameSpace;
        const char* name;
    };
    static const Named kClasses[] = {
        {&CommonManagedClasses::objectClass, "System", "Object"},
        {&CommonManagedClasses::typeClass, "System", "Type"},
        {&CommonManagedClasses::stringClass, "System", "String"},
        {&CommonManagedClasses::booleanClass, "System", "Boolean"},
        {&CommonManagedClasses::charClass, "System", "Char"},
        {&CommonManagedClasses::sbyteClass, "System", "SByte"},
        {&CommonManagedClasses::byteClass, "System", "Byte"},
        {&CommonManagedClasses::int16Class, "System", "Int16"},
        {&CommonManagedClasses::uint16Class, "System", "UInt16"},
        {&CommonManagedClasses::int32Class, "System", "Int32"},
        {&CommonManagedClasses::uint32Class, "System", "UInt32"},
        {&CommonManagedClasses::int64Class, "System", "Int64"},
        {&CommonManagedClasses::uint64Class, "System", "UInt64"},
        {&CommonManagedClasses::singleClass, "System", "Single"},
        {&CommonManagedClasses::doubleClass, "System", "Double"},
        {&CommonManagedClasses::intPtrClass, "System", "IntPtr"},
        {&CommonManagedClasses::uintPtrClass, "System", "UIntPtr"},
        {&CommonManagedClasses::enumClass, "System", "Enum"},
        {&CommonManagedClasses::valueTypeClass, "System", "ValueType"},
        {&CommonManagedClasses::arrayClass, "System", "Array"},
        {&CommonManagedClasses::delegateClass, "System", "Delegate"},
        {&CommonManagedClasses::multicastDelegateClass, "System", "MulticastDelegate"},
        {&CommonManagedClasses::exceptionClass, "System", "Exception"},
        {&CommonManagedClasses::attributeClass, "System", "Attribute"},
        {&CommonManagedClasses::enumerableClass, "System.Collections", "IEnumerable"},
        {&CommonManagedClasses::enumeratorClass, "System.Collections", "IEnumerator"},
        {&CommonManagedClasses::disposableClass, "System", "IDisposable"},
        {&CommonManagedClasses::listInterfaceClass, "System.Collections", "IList"},
        {&CommonManagedClasses::genericListClass, "System.Collections.Generic", "List`1"},
        {&CommonManagedClasses::decimalClass, "System", "Decimal"},
        {&CommonManagedClasses::voidClass, "System", "Void"},
    };
    // A class that the core library does not have leaves its entry null without a report.
    for (const Named& named : kClasses)
        table.*named.entry = reinterpret_cast<ScriptingClass*>(g_MonoFunctions.mono_class_from_name(corlib, named.nameSpace, named.name));
    // Read from the table, so this has to follow the loop. If the class or the lookup function is
    // missing, both method entries stay null.
    MonoClass* enumerator = reinterpret_cast<MonoClass*>(table.enumeratorClass);
    if (enumerator != nullptr && g_MonoFunctions.mono_class_get_method_from_name != nullptr)
    {
        // The 0 asks for the overload without parameters. The current element is a property, so
        // the lookup below uses its getter's name.
        table.enumeratorMoveNext = reinterpret_cast<ScriptingMethod*>(g_MonoFunctions.mono_class_get_method_from_name(enumerator, "MoveNext", 0));
        table.enumeratorGetCurrent = reinterpret_cast<ScriptingMethod*>(g_MonoFunctions.mono_class_get_method_from_name(enumerator, "get_Current", 0));
    }
}
