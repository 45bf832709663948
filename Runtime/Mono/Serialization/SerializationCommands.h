// Script serialization's compiled form: the command record every field of a script class turns
// into for one transfer kind, the context command functions receive, the locations of managed
// instances and array contents, and the builder that compiles a class into a flat list.
//
// Threads: building touches only the list being built and runtime metadata, so any attached
// thread may build; running a list only reads it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/ManagedObjectLayout.h"
#include "Runtime/Mono/MonoFunctionNames.h"

#include <cstdint>

struct CoreScriptingClasses;
struct SerializationHandlerSet;
struct SerializationCommandData;
struct SerializationCommandContext;

// {kind code, references only}. Kind codes of the scripting module's handler sets.
struct TransferKindKey
{
    uint8_t kind;
    uint8_t referencesOnly;
};
static_assert(sizeof(TransferKindKey) == 2, "two bytes, compared as a pair");
inline bool operator==(TransferKindKey a, TransferKindKey b)
{
    return a.kind == b.kind && a.referencesOnly == b.referencesOnly;
}

enum : uint8_t
{
    kTransferKindStreamRead = 1,
    kTransferKindStreamReadSwapped = 2,
    kTransferKindStreamWrite = 3,
    kTransferKindTypeTreeRead = 5,
    kTransferKindTypeTreeBuild = 6,
    kTransferKindRemap = 7,
};
// The read-only pass over references (ScriptReferenceCollection.h): a handler kind without a set
// or lists of its own, run over the remap kind's references-only lists.
inline constexpr uint8_t kTransferKindReferenceCollect = 10;

// Meta flags the commands carry to the transfer.
inline constexpr uint32_t kScriptFieldBooleanMetaFlag = 0x100;
inline constexpr uint32_t kScriptFieldCharMetaFlag = 0x2000000;
inline constexpr uint32_t kScriptFieldFixedBufferMetaFlag = 0x8000000;

// Class, array and list fields of classes nested deeper than this are dropped.
inline constexpr int32_t kSerializationDepthLimit = 7;

// Element-type codes of the runtime's types the rules compare.
enum : int32_t
{
    kManagedTypeCodeInt64 = 0x0A,
    kManagedTypeCodeUInt64 = 0x0B,
    kManagedTypeCodeValueType = 0x11,
    kManagedTypeCodeClass = 0x12,
    kManagedTypeCodeGenericInstance = 0x15,
    kManagedTypeCodeSingleDimensionArray = 0x1D,
};

typedef void (*SerializationCommandFunction)(const SerializationCommandData* command, SerializationCommandContext* context);

struct SerializationCommandData
{
    MonoClassField* field;
    const char* fieldName;
    const char* typeName;
    MonoClass* fieldClass;
    int32_t fieldTypeCode;
    // Counts from the start of a heap object, header included.
    int32_t fieldOffset;
    uint32_t metaFlags;
    MonoClass* valueClass;
    int32_t valueTypeCode;
    const char* elementClassName;
    SerializationCommandFunction elementFunction;
    // The commands that follow and describe the nested class; the function moves past them.
    int32_t nestedCommandCount;
    uint8_t isValueType;
    MonoMethod* callbackMethod;
    uint8_t callOnBeforeSerialize;
    uint8_t callOnAfterDeserialize;
};

struct SerializationCommand
{
    SerializationCommandFunction function;
    SerializationCommandData data;
};

struct SerializationCommandList
{
    explicit SerializationCommandList(bool depthReported) : commands(kMemDynamicArray), depthLimitReported(depthReported) {}
    dynamic_array<SerializationCommand> commands;
    bool depthLimitReported;
};

// Where the fields of one managed instance lie: a heap object (fields at base + offset), or a
// value stored inline in other memory, a struct field or an array element (fields at base +
// inlineOffset + offset - header, since inline values have no header).
struct ManagedInstanceLocation
{
    uint8_t isHeapObject;
    uint8_t* base;
    MonoClass* klass;
    int32_t inlineOffset;

    uint8_t* FieldAddress(int32_t fieldOffset) const
    {
        // A walk without an instance (type trees) has no base: its addresses stay null, since
        // an offset from a null pointer is undefined even where nothing reads through it.
        if (base == nullptr)
            return nullptr;
        if (isHeapObject)
            return base + fieldOffset;
        return base + inlineOffset + fieldOffset - int32_t(kManagedObjectHeaderSize);
    }
};

struct SerializationCommandCursor
{
    const SerializationCommand* first;
    const SerializationCommand* next;
    const SerializationCommand* end;
    int32_t remaining;
    int32_t count;
};

struct SerializationCommandContext
{
    ManagedInstanceLocation instance;
    SerializationCommandCursor* cursor;
    void* transfer;
};

template<class Transfer>
inline Transfer& GetCommandTransfer(const SerializationCommandContext* context)
{
    return *static_cast<Transfer*>(context->transfer);
}
inline uint8_t* GetCommandFieldAddress(const SerializationCommandData* command, const SerializationCommandContext* context)
{
    return context->instance.FieldAddress(command->fieldOffset);
}

// Runs commands first .. first + count over the instance with the transfer: the loop of every
// run, the top-level one and each nested class's.
void RunSerializationCommands(const SerializationCommand* first, int32_t count, const ManagedInstanceLocation& instance, void* transfer);
// Moves the cursor past the n commands a command owns, giving their start.
const SerializationCommand* SkipNestedCommands(SerializationCommandContext* context, int32_t count);

// The description of one field while a list is built.
struct ManagedFieldInfo
{
    MonoClassField* field;
    MonoClass* fieldClass;
    MonoType* fieldType;
    int32_t typeCode;
    uint32_t attributeFlags;
    const char* name;
    TransferKindKey key;
    uint32_t extraMetaFlags;
    int32_t depth;
    const CoreScriptingClasses* coreClasses;
    const ManagedFieldInfo* parent;
};

struct SerializationCommandBuilder
{
    MonoClass* klass;
    MonoClass* topClass;
    const CoreScriptingClasses* coreClasses;
    int32_t depth;
    TransferKindKey key;
    const SerializationHandlerSet* handlerSet;

    // Appends the commands of klass: its before-serialize callback, its base classes' fields
    // (topmost first), its own fields, its after-deserialize callback. A base-class pass adds no
    // callbacks. The owner is passed through to nested builds.
    void BuildClassCommands(SerializationCommandList& list, void* owner, bool isBaseClassPass, const ManagedFieldInfo* parent) const;
};

// Fills the description and answers whether the field is serialized.
bool InitManagedFieldInfo(ManagedFieldInfo& info, const ManagedFieldInfo* parent, MonoClassField* field, MonoClass* collectedClass,
    const SerializationCommandBuilder& builder, SerializationCommandList& list);
// The field filter. May log the depth-limit warning once per list (the list's flag).
bool IsFieldSerialized(SerializationCommandList& list, MonoClass* collectedClass, int32_t depth, ManagedFieldInfo& info, const CoreScriptingClasses& core);
// Appends the command, or command run, of one field that passed the filter, or nothing.
void AddFieldCommands(const SerializationHandlerSet& set, const ManagedFieldInfo& info, SerializationCommandList& list, void* owner);
// Whether instances of the class are serialized as nested data: serializable, concrete, not an
// interface, defined in one of the script manager's loaded assemblies (not the core library).
bool IsSerializableNestedClass(MonoClass* klass);

// The core library's generic list and dictionary.
bool IsManagedListClass(MonoClass* klass);
// The list's item-array field; null for any other class.
MonoClassField* GetListItemsField(MonoClass* listClass);

// The object held by a reference-type field; a null field gets a fresh, constructed instance,
// stored into the field only with storeNew.
ManagedInstanceLocation GetFieldInstanceLocation(MonoClassField* field, const ManagedInstanceLocation& owner, bool storeNew);

struct ArrayFieldValue
{
    MonoArray* array;
    // -1 for a null field.
    int32_t count;
};

// A view of an array field or a generic list field.
struct ArrayFieldAccessor
{
    MonoClassField* arrayField;
    ManagedInstanceLocation arrayOwner;
    MonoClass* elementClass;
    int32_t isList;
    MonoClassField* listField;
    ManagedInstanceLocation listOwner;
    // Where the list object keeps its item count (the runtime orders a list's fields itself).
    int32_t listSizeOffset;

    void Init(const ManagedInstanceLocation& owner, MonoClassField* field);
    ArrayFieldValue GetArray() const;
    // For a list also stores the count and the list object (a null list field becomes a list).
    void SetArray(const ArrayFieldValue& value) const;
    MonoClass* GetElementClass() const { return elementClass; }
};

// What element-array functions receive: the context of the array command and the field's value,
// which they may replace.
struct ArrayFieldCommandContext : SerializationCommandContext
{
    ArrayFieldValue* value;
};
