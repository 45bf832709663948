// Compiling a managed class into a command list: the field rules, the three field shapes, the
// callback commands, and the run loop with the instance and array locations it relies on.
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedClassLookup.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/Manager/MonoManager.h"
#include "Runtime/Mono/Manager/MonoScript.h"
#include "Runtime/Mono/Manager/MonoScriptCache.h"
#include "Runtime/Mono/Manager/ScriptingTypeTables.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"
#include "Runtime/Threads/MainThread.h"
#include "Runtime/Utilities/Format.h"

#include <cstdio>
#include <cstring>

namespace
{
// Compiles a managed class into a flat list of commands for one transfer kind and runs such lists
// over instances. BuildClassCommands emits base classes first, and each field passes
// InitManagedFieldInfo and the filter IsFieldSerialized before AddFieldCommands picks its
// functions from the handler set. A nested class becomes a run right behind its owning command,
// whose count tells SkipNestedCommands how far to move the cursor of RunSerializationCommands.
// ArrayFieldAccessor serves both stages: without an instance it yields the element class, with one
// it reads and replaces the contents.
constexpr uint32_t kFieldStatic = 0x10;
constexpr uint32_t kFieldInitOnly = 0x20;
constexpr uint32_t kFieldNotSerialized = 0x80;
constexpr uint32_t kTypeSerializable = 0x2000;

template<class T>
T ReadRaw(const uint8_t* address)
{
    T value;
    std::memcpy(&value, address, sizeof(T));
    return value;
}

EngineString FieldLocationText(const ManagedFieldInfo& info)
{
    MonoClass* declaring = GetManagedFieldParentClass(info.field);
    const char* nameSpace = GetManagedClassNamespace(declaring);
    const char* className = GetManagedClassName(declaring);
    if (nameSpace != nullptr && nameSpace[0] != '\0')
        return Format("%s::%s.%s", nameSpace, className, info.name);
    return Format("%s.%s", className, info.name);
}

// Lists the chain from the offending field outwards along the parent links. The first line is
// numbered 8, the limit of 7 plus one, and each enclosing field counts down by one. The links
// point at stack copies made by AppendNestedRun, so they hold only while the build is running. An
// inherited field has no parent link, which ends the list there.
void ReportDepthLimit(const ManagedFieldInfo& info)
{
    EngineString hierarchy(kMemString);
    int number = kSerializationDepthLimit + 1;
    for (const ManagedFieldInfo* link = &info; link != nullptr; link = link->parent, --number)
    {
        EngineString location = FieldLocationText(*link);
        hierarchy += Format("%i: %s\n", number, location.c_str());
    }
    EngineString location = FieldLocationText(info);
    EngineString message = Format("Serialization depth limit %i exceeded at '%s'. There may be an object composition cycle in one or more of your serialized classes.\n\nSerialization hierarchy:\n%s",
        kSerializationDepthLimit, location.c_str(), hierarchy.c_str());
    int32_t instanceID = 0;
    if (CurrentThreadIsMainThread())
    {
        if (ScriptManagerBase* manager = GetScriptingManagerIfPresent())
            if (MonoScript* script = FindScriptForClass(manager->GetScripts(), GetManagedFieldParentClass(info.field)))
                instanceID = script->GetInstanceID();
    }
    ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeWarning, instanceID);
}

MonoClass* CommonClass(ScriptingClass* klass)
{
    return reinterpret_cast<MonoClass*>(klass);
}

// The record starts zeroed, so the nested count, element function and callback members stay empty
// unless a caller sets them. Names are stored as pointers, not copies, and have to outlive the
// list.
SerializationCommand MakeFieldCommand(SerializationCommandFunction function, const ManagedFieldInfo& info, uint32_t metaFlags)
{
    SerializationCommand command = {};
    command.function = function;
    command.data.field = info.field;
    command.data.fieldName = info.name;
    command.data.typeName = GetManagedClassName(info.fieldClass);
    command.data.fieldClass = info.fieldClass;
    command.data.fieldTypeCode = info.typeCode;
    command.data.fieldOffset = GetManagedFieldOffset(info.field);
    command.data.metaFlags = metaFlags;
    command.data.isValueType = IsManagedValueType(info.fieldClass) ? 1 : 0;
    return command;
}

// Builds the commands of a nested class into a list of their own, then appends them after the
// owning command unless a references-only list would keep nothing.
void AppendNestedRun(SerializationCommand command, MonoClass* nestedClass, const ManagedFieldInfo& info, const SerializationHandlerSet& set,
    SerializationCommandList& list, void* owner)
{
    // Seeding the new list with the flag and merging it back below keeps the depth warning to one
    // per top-level list, however many nested classes hit the limit.
    SerializationCommandList nested(list.depthLimitReported);
    SerializationCommandBuilder builder = {nestedClass, nestedClass, info.coreClasses, info.depth + 1, info.key, &set};
    ManagedFieldInfo parent = info;
    parent.depth = info.depth + 1;
    builder.BuildClassCommands(nested, owner, false, &parent);
    list.depthLimitReported = list.depthLimitReported || nested.depthLimitReported;
    // The owning command is dropped too, so a class without references leaves no trace in a
    // references-only list. Other lists keep it with a count of 0.
    if (info.key.referencesOnly != 0 && nested.commands.empty())
        return;
    // Counts the whole flattened run, deeper levels included. Without callbacks, a class with two
    // ints and a struct of three ints gives 2 + 1 + 3 = 6, while the struct's own command carries
    // 3.
    command.data.nestedCommandCount = int32_t(nested.commands.size());
    list.commands.push_back(command);
    for (const SerializationCommand& inner : nested.commands)
        list.commands.push_back(inner);
}

// Adds nothing if klass fails the interface test, the handler set has no callback function or the
// method cannot be resolved. The two flags tell the shared callback function which moment the
// command stands for.
void AddSerializationCallbackCommand(MonoMethod* method, MonoClass* interfaceClass, MonoClass* klass, SerializationCommandList& list,
    SerializationCommandFunction function, bool isAfter, bool isBefore)
{
    if (method == nullptr || interfaceClass == nullptr || function == nullptr || !IsManagedSubclassOf(klass, interfaceClass))
        return;
    // The implementation is resolved on a throw-away instance, left to the collector.
    MonoObject* instance = NewManagedObject(klass);
    if (instance == nullptr)
        return;
    MonoMethod* resolved = g_MonoFunctions.mono_object_get_virtual_method(instance, method);
    if (resolved == nullptr)
        return;
    SerializationCommand command = {};
    command.function = function;
    command.data.callbackMethod = resolved;
    command.data.callOnBeforeSerialize = isBefore ? 1 : 0;
    command.data.callOnAfterDeserialize = isAfter ? 1 : 0;
    list.commands.push_back(command);
}
} // namespace

// The image check matters because a script assembly may declare a List`1 of its own, whose fields
// need not match the ones read here. The name holds no item type, so it fits any instantiation.
bool IsManagedListClass(MonoClass* klass)
{
    return klass != nullptr && std::strcmp(GetManagedClassName(klass), "List`1") == 0 && GetManagedClassImage(klass) == GetCorlibImage();
}

MonoClassField* GetListItemsField(MonoClass* listClass)
{
    if (!IsManagedListClass(listClass))
        return nullptr;
    return FindManagedField(listClass, "_items");
}

bool IsSerializableNestedClass(MonoClass* klass)
{
    if (klass == nullptr || (GetManagedClassFlags(klass) & kTypeSerializable) == 0)
        return false;
    if (IsManagedClassAbstract(klass) || IsManagedClassInterface(klass))
        return false;
    MonoImage* image = GetManagedClassImage(klass);
    // Core library types are refused even when marked serializable. This also stops lists of
    // lists, as the inner List`1 cannot become nested data.
    if (image == nullptr || image == GetCorlibImage())
        return false;
    ScriptingImageTable table;
    if (!GetScriptingImageTable(table))
        return false;
    for (int i = 0; i < table.imageCount; ++i)
        if (table.images[i] == image)
            return true;
    return false;
}

// Assigns every member, since BuildClassCommands passes an uninitialised record. The filter runs
// last because it reads the type, flags and name filled in before it.
bool InitManagedFieldInfo(ManagedFieldInfo& info, const ManagedFieldInfo* parent, MonoClassField* field, MonoClass* collectedClass,
    const SerializationCommandBuilder& builder, SerializationCommandList& list)
{
    info.field = field;
    info.fieldType = GetManagedFieldType(field);
    info.typeCode = GetManagedTypeCode(info.fieldType);
    info.fieldClass = GetManagedClassFromType(info.fieldType);
    info.attributeFlags = GetManagedFieldFlags(field);
    info.name = GetManagedFieldName(field);
    info.key = builder.key;
    info.depth = builder.depth;
    info.coreClasses = builder.coreClasses;
    info.extraMetaFlags = 0;
    info.parent = parent;
    return IsFieldSerialized(list, collectedClass, builder.depth, info, *builder.coreClasses);
}

bool IsFieldSerialized(SerializationCommandList& list, MonoClass* collectedClass, int32_t depth, ManagedFieldInfo& info, const CoreScriptingClasses& core)
{
    info.extraMetaFlags = 0;
    // Constants are static; a read-only field is dropped whatever its visibility.
    if ((info.attributeFlags & (kFieldStatic | kFieldInitOnly | kFieldNotSerialized)) != 0)
        return false;
    if (IsManagedDictionaryClass(info.fieldClass))
        return false;
    if (info.typeCode == kManagedTypeCodeClass)
    {
        MonoClass* typeClass = GetManagedTypeClass(info.fieldType);
        MonoClass* multicastDelegate = CommonClass(GetCommonManagedClasses().multicastDelegateClass);
        if (multicastDelegate != nullptr && typeClass != nullptr && IsManagedSubclassOf(typeClass, multicastDelegate))
            return false;
        // A field of its own declaring class is nested data only for engine objects, where it is
        // a reference.
        if (typeClass == GetManagedFieldParentClass(info.field) && (core.object == nullptr || !IsManagedSubclassOf(typeClass, core.object)))
            return false;
    }
    // Ends the recursion through classes that contain each other; depth 8 is the first refused, as
    // 8 > 7. Structs cannot contain themselves, so struct fields still pass, as do numbers and
    // strings, and a class, array or list inside such a struct is caught here in turn.
    if (depth > kSerializationDepthLimit
        && (info.typeCode == kManagedTypeCodeClass || info.typeCode == kManagedTypeCodeSingleDimensionArray || IsManagedListClass(info.fieldClass)))
    {
        if (!list.depthLimitReported)
        {
            ReportDepthLimit(info);
            list.depthLimitReported = true;
        }
        return false;
    }
    if (info.name == nullptr || std::strchr(info.name, '.') != nullptr)
        return false;
    // The low three bits form one access code, not separate flags, so they are compared whole:
    // public is 6 and protected internal is 5, which share a bit.
    if ((info.attributeFlags & 0x7) == kManagedFieldPublic)
        return true;
    // On a base-class pass collectedClass is the base, so the attribute on a derived class does
    // not expose private fields of its base.
    if (core.serializePrivateVariables != nullptr && ManagedClassHasAttribute(collectedClass, core.serializePrivateVariables))
        return true;
    return core.serializeField != nullptr && ManagedFieldHasAttribute(collectedClass, info.field, core.serializeField);
}

// Tries the shapes in order and stops at the first that fits: array or list, fixed-size buffer,
// type with a handler row, nested class. A fixed buffer is also a value type, so it has to be
// tested before the nested-class branch.
void AddFieldCommands(const SerializationHandlerSet& set, const ManagedFieldInfo& info, SerializationCommandList& list, void* owner)
{
    MonoClass* engineObject = info.coreClasses->object;
    // Arrays and lists.
    if (info.typeCode == kManagedTypeCodeSingleDimensionArray || IsManagedListClass(info.fieldClass))
    {
        ArrayFieldAccessor accessor;
        // Compiling has no instance, so the accessor gets an empty location. With a null base no
        // list object is created and just the type information is filled in.
        accessor.Init(ManagedInstanceLocation{1, nullptr, nullptr, -1}, info.field);
        MonoClass* element = accessor.GetElementClass();
        if (element == nullptr)
            return;
        SerializationCommand command = MakeFieldCommand(set.arrayFieldFunction, info, info.extraMetaFlags);
        command.data.valueClass = element;
        command.data.valueTypeCode = GetManagedTypeCode(GetManagedClassType(element));
        const ManagedTypeHandlers* row = FindTypeHandlers(set, element, info.field, engineObject);
        if (row != nullptr && row->array != nullptr)
        {
            if (set.arrayFieldFunction == nullptr || (info.key.referencesOnly != 0 && row->holdsObjectReferences == 0))
                return;
            command.data.metaFlags |= row->metaFlags;
            command.data.elementFunction = row->array;
            list.commands.push_back(command);
            return;
        }
        if (set.arrayFieldFunction == nullptr || set.nestedClassHandlers.array == nullptr || !IsSerializableNestedClass(element))
            return;
        command.data.elementFunction = set.nestedClassHandlers.array;
        command.data.elementClassName = GetManagedClassName(element);
        AppendNestedRun(command, element, info, set, list, owner);
        return;
    }

    // Fixed-size buffers, which exist only inside structs.
    if (info.typeCode == kManagedTypeCodeValueType && info.parent != nullptr)
    {
        MonoClass* fixedBufferAttribute = FindManagedClassInImage(GetCorlibImage(), "System.Runtime.CompilerServices", "FixedBufferAttribute");
        // The attribute is asked of the class that declares the field: the parent's field class
        // is the array's for the elements of a nested-class array, which the runtime refuses.
        if (fixedBufferAttribute != nullptr && ManagedFieldHasAttribute(GetManagedFieldParentClass(info.field), info.field, fixedBufferAttribute))
        {
            // The compiler turns "fixed int data[4]" into a generated struct whose
            // FixedElementField has the element type, here int; that type selects the row.
            MonoClassField* elementField = FindManagedField(info.fieldClass, "FixedElementField");
            MonoClass* element = elementField != nullptr ? GetManagedClassFromType(GetManagedFieldType(elementField)) : nullptr;
            for (const ManagedTypeHandlers& row : set.rows)
            {
                if (row.klass != element || element == nullptr)
                    continue;
                if (row.fixedBuffer == nullptr)
                    return;
                SerializationCommand command = MakeFieldCommand(row.fixedBuffer, info, info.extraMetaFlags | row.metaFlags | kScriptFieldFixedBufferMetaFlag);
                command.data.valueClass = info.fieldClass;
                command.data.valueTypeCode = info.typeCode;
                list.commands.push_back(command);
                return;
            }
            // An element type without a row drops the field. Falling through could compile the
            // generated struct as a nested class that shows a single element.
            return;
        }
    }

    // Single values, then nested classes.
    const ManagedTypeHandlers* row = FindTypeHandlers(set, info.fieldClass, info.field, engineObject);
    if (row != nullptr && row->single != nullptr)
    {
        if (info.key.referencesOnly != 0 && row->holdsObjectReferences == 0)
            return;
        SerializationCommand command = MakeFieldCommand(row->single, info, row->metaFlags | info.extraMetaFlags);
        command.data.valueClass = info.fieldClass;
        command.data.valueTypeCode = info.typeCode;
        list.commands.push_back(command);
        return;
    }
    bool nestedShape = info.typeCode == kManagedTypeCodeValueType || info.typeCode == kManagedTypeCodeClass;
    // Each instantiation of a generic is a class of its own, so a pointer comparison with the open
    // type would fail, while the name is shared. Other generic instances get no nested commands.
    if (info.typeCode == kManagedTypeCodeGenericInstance && info.coreClasses->exposedReference != nullptr
        && std::strcmp(GetManagedClassName(info.coreClasses->exposedReference), GetManagedClassName(info.fieldClass)) == 0)
        nestedShape = true;
    if (!nestedShape || set.nestedClassHandlers.single == nullptr || !IsSerializableNestedClass(info.fieldClass))
        return;
    SerializationCommand command = MakeFieldCommand(set.nestedClassHandlers.single, info, info.extraMetaFlags);
    command.data.valueClass = info.fieldClass;
    command.data.valueTypeCode = info.typeCode;
    AppendNestedRun(command, info.fieldClass, info, set, list, owner);
}

void SerializationCommandBuilder::BuildClassCommands(SerializationCommandList& list, void* owner, bool isBaseClassPass, const ManagedFieldInfo* parent) const
{
    if (klass == nullptr || handlerSet == nullptr)
        return;
    const CoreScriptingClasses& core = *coreClasses;
    if (!isBaseClassPass)
        AddSerializationCallbackCommand(core.iSerializationCallbackReceiverOnBeforeSerialize, core.iSerializationCallbackReceiver, klass, list,
            handlerSet->callbackFunction, false, true);

    MonoClass* parentClass = GetManagedParentClass(klass);
    // The climb stops at the engine's base classes, so their fields add no commands. Recursing
    // before the own fields are listed is what puts the topmost class first.
    if (parentClass != nullptr && parentClass != core.monoBehaviour && parentClass != core.scriptableObject && parentClass != core.object
        && !IsManagedDictionaryClass(parentClass))
    {
        // The copy keeps depth, key and handler set, so inherited fields count as the same nesting
        // level. As base passes add no callbacks, an interface implemented by a base yields one
        // pair of callbacks, not one per level.
        SerializationCommandBuilder baseBuilder = *this;
        baseBuilder.klass = parentClass;
        baseBuilder.BuildClassCommands(list, owner, true, nullptr);
    }

    dynamic_array<MonoClassField*> fields(kMemTempAlloc);
    GetManagedClassFields(klass, fields);
    for (MonoClassField* field : fields)
    {
        ManagedFieldInfo info;
        if (InitManagedFieldInfo(info, parent, field, klass, *this, list))
            AddFieldCommands(*handlerSet, info, list, owner);
    }

    // Placed behind the fields, so a run that fills the instance reaches this callback once they
    // are in place.
    if (!isBaseClassPass)
        AddSerializationCallbackCommand(core.iSerializationCallbackReceiverOnAfterDeserialize, core.iSerializationCallbackReceiver, klass, list,
            handlerSet->callbackFunction, true, false);
}

// Sets next before each call because the called function may move it. With 8 commands where index
// 1 owns 6, index 1 runs with next at 2, skips to 8 and the loop ends. Without the skip, the
// nested commands would run against the outer instance with offsets that belong to the inner one.
void RunSerializationCommands(const SerializationCommand* first, int32_t count, const ManagedInstanceLocation& instance, void* transfer)
{
    SerializationCommandCursor cursor = {first, first, first + count, count, count};
    SerializationCommandContext context = {instance, &cursor, transfer};
    const SerializationCommand* current = cursor.first;
    while (current != cursor.end)
    {
        cursor.next = current + 1;
        cursor.remaining = int32_t(cursor.end - cursor.next);
        current->function(&current->data, &context);
        current = cursor.next;
    }
}

// Returns the position before the move, where the nested run begins. A count of 5 with 3 commands
// left moves 3; a negative count moves none.
const SerializationCommand* SkipNestedCommands(SerializationCommandContext* context, int32_t count)
{
    SerializationCommandCursor& cursor = *context->cursor;
    const SerializationCommand* start = cursor.next;
    // A damaged count never takes the cursor past the end of the run.
    const int32_t available = int32_t(cursor.end - start);
    cursor.next = start + (count < 0 ? 0 : (count > available ? available : count));
    cursor.remaining = int32_t(cursor.end - cursor.next);
    return start;
}

ManagedInstanceLocation GetFieldInstanceLocation(MonoClassField* field, const ManagedInstanceLocation& owner, bool storeNew)
{
    if (owner.base == nullptr)
        return ManagedInstanceLocation{1, nullptr, nullptr, -1};
    MonoClass* klass = GetManagedClassFromType(GetManagedFieldType(field));
    uint8_t* address = owner.FieldAddress(GetManagedFieldOffset(field));
    MonoObject* object = ReadRaw<MonoObject*>(address);
    if (object == nullptr)
    {
        object = NewManagedObject(klass);
        RunDefaultConstructor(object);
        // Without storeNew the owner's field stays null and the new object is known just through
        // the returned location, until a caller such as SetArray attaches it.
        if (storeNew && object != nullptr)
            StoreManagedReference(address, object);
    }
    return ManagedInstanceLocation{1, reinterpret_cast<uint8_t*>(object), klass, -1};
}

// Reduces both shapes to an array field plus the instance holding it. For T[] that is the field
// and its owner; for List<T> it is _items and the list object, with the list's own field and owner
// kept for SetArray.
void ArrayFieldAccessor::Init(const ManagedInstanceLocation& owner, MonoClassField* field)
{
    MonoType* type = GetManagedFieldType(field);
    listField = nullptr;
    listOwner = ManagedInstanceLocation{1, nullptr, nullptr, -1};
    listSizeOffset = -1;
    if (GetManagedTypeCode(type) == kManagedTypeCodeSingleDimensionArray)
    {
        arrayField = field;
        arrayOwner = owner;
        isList = 0;
        elementClass = GetManagedTypeClass(type);
        return;
    }
    isList = 1;
    listField = field;
    listOwner = owner;
    MonoClass* listClass = GetManagedClassFromType(type);
    arrayField = GetListItemsField(listClass);
    MonoClassField* sizeField = arrayField != nullptr ? FindManagedField(listClass, "_size") : nullptr;
    // A list class lacking either field is treated as having neither: elementClass becomes null,
    // GetArray answers a null array and SetArray returns at once.
    if (sizeField == nullptr)
        arrayField = nullptr;
    else
        listSizeOffset = GetManagedFieldOffset(sizeField);
    arrayOwner = GetFieldInstanceLocation(field, owner, false);
    elementClass = arrayField != nullptr ? GetManagedTypeClass(GetManagedFieldType(arrayField)) : nullptr;
}

// A list's count comes from _size, as the item array may have spare room: three items in an array
// of four give 3. A null list field reads as an empty list with count 0, because Init constructed
// one in its place, while a null array field gives -1.
ArrayFieldValue ArrayFieldAccessor::GetArray() const
{
    if (arrayField == nullptr || arrayOwner.base == nullptr)
        return ArrayFieldValue{nullptr, -1};
    const int32_t offset = GetManagedFieldOffset(arrayField);
    MonoArray* array = ReadRaw<MonoArray*>(arrayOwner.FieldAddress(offset));
    if (array == nullptr)
        return ArrayFieldValue{nullptr, -1};
    if (isList)
        return ArrayFieldValue{array, ReadRaw<int32_t>(arrayOwner.FieldAddress(listSizeOffset))};
    return ArrayFieldValue{array, int32_t(ReadRaw<uintptr_t>(reinterpret_cast<uint8_t*>(array) + kManagedArrayLengthOffset))};
}

void ArrayFieldAccessor::SetArray(const ArrayFieldValue& value) const
{
    if (arrayField == nullptr || arrayOwner.base == nullptr)
        return;
    const int32_t offset = GetManagedFieldOffset(arrayField);
    StoreManagedReference(arrayOwner.FieldAddress(offset), value.array);
    if (!isList)
        return;
    // Turns the -1 of a null value into 0, since a list's size cannot be negative.
    const int32_t count = value.count < 0 ? 0 : value.count;
    std::memcpy(arrayOwner.FieldAddress(listSizeOffset), &count, sizeof(count));
    // For an existing list this writes back the same reference; for one created by Init it is the
    // step that attaches the list to its owner.
    StoreManagedReference(listOwner.FieldAddress(GetManagedFieldOffset(listField)), arrayOwner.base);
}
