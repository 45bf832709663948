// The registry of handler sets and the six built-in sets.
#include "Runtime/Mono/Serialization/SerializationHandlerSets.h"

#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/CoreScriptingClasses.h"
#include "Runtime/Mono/ManagedCall.h"
#include "Runtime/Mono/MonoFunctionTable.h"
#include "Runtime/Mono/ScriptingAPI.h"
#include "Runtime/Mono/Manager/MonoBehaviour.h"
#include "Runtime/Mono/Serialization/ScriptFieldHandlers.h"
#include "Runtime/Mono/Serialization/ScriptReferenceCollection.h"
#include "Runtime/Mono/Serialization/TransferScriptInstance.h"
#include "Runtime/Objects/IMGUIModuleInterface.h"
#include "Runtime/Objects/ModuleInterfaces.h"

#include <new>

namespace
{
// Keeps one handler set per transfer kind in an array indexed by the kind code, and answers which
// functions handle a given managed type. CreateSerializationHandlerSets builds the built-in sets:
// each Init function fetches the functions of its kind, and InitSerializationHandlerSet pairs them
// with the managed classes. Those classes are read at that moment, so they have to be loaded
// first. FindTypeHandlers then searches a set while commands are compiled.
// DestroySerializationHandlerSets withdraws the script transfer functions before it frees the sets
// they rely on.
dynamic_array<SerializationHandlerSet*>& Registry()
{
    static dynamic_array<SerializationHandlerSet*> registry(kMemDynamicArray);
    return registry;
}

// Holds the part of a row that is the same for each transfer kind; the functions come from
// ScriptFieldKindFunctions.
struct RowTemplate
{
    uint32_t metaFlags;
    bool hasFixedBuffer;
};

// Flags and the fixed-buffer column of every built-in row, in row order.
constexpr RowTemplate kRowTemplates[kScriptFieldBuiltInRowCount] = {
    {0, true},                             // Int32
    {kScriptFieldBooleanMetaFlag, true},   // Boolean
    {0, true},                             // Single
    {0, false},                            // String
    {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false},
    {0, true},                             // Byte
    {0, true},                             // Int16
    {0, true},                             // Int64
    {kScriptFieldCharMetaFlag, true},      // Char
    {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false}, {0, false},
    {0, true},                             // SByte
    {0, true},                             // UInt16
    {0, true},                             // UInt32
    {0, true},                             // UInt64
    {0, true},                             // Double
};

// Gives null for a class that is not loaded or a row without a case. The row is still added, which
// keeps the numbering intact, and it matches nothing because FindTypeHandlers turns away a null
// class before searching.
MonoClass* RowClass(int row, const CommonManagedClasses& common, const CoreScriptingClasses& core)
{
    auto system = [](ScriptingClass* klass) { return reinterpret_cast<MonoClass*>(klass); };
    switch (row)
    {
    case kScriptFieldRowInt32: return system(common.int32Class);
    case kScriptFieldRowBoolean: return system(common.booleanClass);
    case kScriptFieldRowSingle: return system(common.singleClass);
    case kScriptFieldRowString: return system(common.stringClass);
    case kScriptFieldRowVector3: return core.vector3;
    case kScriptFieldRowVector3Int: return core.vector3Int;
    case kScriptFieldRowVector2: return core.vector2;
    case kScriptFieldRowVector2Int: return core.vector2Int;
    case kScriptFieldRowQuaternion: return core.quaternion;
    case kScriptFieldRowColor: return core.color;
    case kScriptFieldRowBounds: return core.bounds;
    case kScriptFieldRowBoundsInt: return core.boundsInt;
    case kScriptFieldRowByte: return system(common.byteClass);
    case kScriptFieldRowInt16: return system(common.int16Class);
    case kScriptFieldRowInt64: return system(common.int64Class);
    case kScriptFieldRowChar: return system(common.charClass);
    case kScriptFieldRowVector4: return core.vector4;
    case kScriptFieldRowRect: return core.rect;
    case kScriptFieldRowRectInt: return core.rectInt;
    case kScriptFieldRowMatrix4x4: return core.matrix4x4;
    case kScriptFieldRowColor32: return core.color32;
    case kScriptFieldRowLayerMask: return core.layerMask;
    case kScriptFieldRowPropertyName: return core.propertyName;
    case kScriptFieldRowAnimationCurve: return core.animationCurve;
    case kScriptFieldRowGradient: return core.gradient;
    case kScriptFieldRowRectOffset: return core.rectOffset;
    case kScriptFieldRowSByte: return system(common.sbyteClass);
    case kScriptFieldRowUInt16: return system(common.uint16Class);
    case kScriptFieldRowUInt32: return system(common.uint32Class);
    case kScriptFieldRowUInt64: return system(common.uint64Class);
    case kScriptFieldRowDouble: return system(common.doubleClass);
    default: return nullptr;
    }
}

} // namespace

// Clears old rows first, so filling a set twice leaves no duplicates. One row number indexes the
// templates, the function tables and RowClass alike, so a new built-in type needs an entry at the
// same position in all of them.
void InitSerializationHandlerSet(SerializationHandlerSet& set, const ScriptFieldKindFunctions& functions)
{
    set.ClearRows();
    const CommonManagedClasses& common = GetCommonManagedClasses();
    const CoreScriptingClasses& core = GetCoreScriptingClasses();
    for (int row = 0; row < kScriptFieldBuiltInRowCount; ++row)
    {
        ManagedTypeHandlers handlers = {};
        handlers.klass = RowClass(row, common, core);
        handlers.single = functions.single[row];
        handlers.array = functions.array[row];
        // A null here makes AddFieldCommands drop a fixed-size buffer of this type.
        handlers.fixedBuffer = kRowTemplates[row].hasFixedBuffer ? functions.fixedBuffer[row] : nullptr;
        handlers.metaFlags = kRowTemplates[row].metaFlags;
        handlers.holdsObjectReferences = 0;
        set.AddRow(handlers);
    }
    // GUIStyle fields exist only with the GUI module; their values hold font and texture
    // references.
    if (IMGUIModuleInterface* gui = GetIMGUIModule())
    {
        ManagedTypeHandlers handlers = {};
        handlers.klass = gui->GetGUIStyleClass();
        const GUIStyleFieldFunctions style = gui->GetGUIStyleFieldFunctions(functions.kind);
        handlers.single = style.single;
        handlers.array = style.array;
        handlers.holdsObjectReferences = 1;
        // Added behind the built-in rows, so their positions stay the same with or without the
        // module.
        set.AddRow(handlers);
    }
    set.callbackFunction = functions.callbackFunction;
    set.arrayFieldFunction = functions.arrayFieldFunction;
    // Has no class to match: AddFieldCommands picks this entry when no row fits and
    // IsSerializableNestedClass accepts the type.
    set.nestedClassHandlers = {nullptr, functions.nestedSingle, functions.nestedArray, nullptr, 0, 0};
    // Covers classes derived from the engine's object class. Their fields are references, so
    // references-only lists keep them.
    set.engineObjectHandlers = {core.object, functions.objectSingle, functions.objectArray, nullptr, 0, 1};
}

namespace
{

// The set was built by placement new in memory from KAVRI_MALLOC_ALIGNED, so the destructor is
// called by hand and the memory goes back under the same label; a plain delete would not match.
void FreeHandlerSet(SerializationHandlerSet* set)
{
    set->ClearRows();
    set->~SerializationHandlerSet();
    KAVRI_FREE(kMemSerialization, set);
}
} // namespace

void SerializationHandlerSet::ClearRows()
{
    rows.clear_dealloc();
}

// Doubles the requested capacity from 1 to 2, 4, 8 and so on. The returned pointer, like those
// from FindTypeHandlers, holds until a later call makes the array grow or ClearRows runs.
ManagedTypeHandlers* SerializationHandlerSet::AddRow(const ManagedTypeHandlers& row)
{
    if (rows.size() == rows.capacity())
        rows.reserve(rows.capacity() == 0 ? 1 : rows.capacity() * 2);
    rows.push_back(row);
    return &rows.back();
}

// Fills the new set before it frees the one registered for the same kind. If the allocation fails,
// init is not called and the earlier set stays in place.
void CreateAndRegisterSerializationHandlerSet(uint8_t kind, void (*init)(SerializationHandlerSet&))
{
    void* memory = KAVRI_MALLOC_ALIGNED(kMemSerialization, sizeof(SerializationHandlerSet), 16);
    if (memory == nullptr)
        return;
    SerializationHandlerSet* set = new (memory) SerializationHandlerSet();
    init(*set);
    if (SerializationHandlerSet* previous = GetSerializationHandlerSet(TransferKindKey{kind, 0}))
        FreeHandlerSet(previous);
    RegisterSerializationHandlerSet(TransferKindKey{kind, 0}, set);
}

// Ignores referencesOnly: {7, 0} and {7, 1} give the same set, and AddFieldCommands does the
// filtering by key. A kind within the array but not registered answers null as well.
SerializationHandlerSet* GetSerializationHandlerSet(TransferKindKey key)
{
    // Kinds past the registry's end were never registered; answering null keeps a stray key from
    // reading beyond the array.
    dynamic_array<SerializationHandlerSet*>& registry = Registry();
    if (size_t(key.kind) >= registry.size())
        return nullptr;
    return registry[key.kind];
}

// The registry takes ownership, as DestroySerializationHandlerSets frees what it finds, so a set
// has to be allocated the way CreateAndRegisterSerializationHandlerSet does it. An earlier entry
// is overwritten without being freed; the caller handles that first.
void RegisterSerializationHandlerSet(TransferKindKey key, SerializationHandlerSet* set)
{
    dynamic_array<SerializationHandlerSet*>& registry = Registry();
    // Fills the gap with null. Registering kind 7 makes the size at least 8, and slots 0 and 4
    // stay null after the built-in kinds.
    while (registry.size() <= size_t(key.kind))
        registry.push_back(nullptr);
    registry[key.kind] = set;
}

// Counts slots, not sets: 8 once the six built-in kinds are registered, since the highest code is
// 7.
size_t GetSerializationHandlerSetRegistrySize()
{
    return Registry().size();
}

namespace
{
// What script components call for their script's fields.
const ScriptInstanceTransferFunctions kScriptInstanceTransfers = {
    &TransferScriptInstance<StreamWriteTransfer>,
    &TransferScriptInstance<StreamReadTransfer>,
    &TransferScriptInstance<PPtrRemapTransfer>,
    &TransferScriptInstance<TypeTreeBuildTransfer>,
    &TransferScriptInstance<TypeTreeReadTransfer>,
    &CollectScriptInstanceReferences,
};
}

void CreateSerializationHandlerSets()
{
    CreateAndRegisterSerializationHandlerSet(kTransferKindStreamRead, InitStreamReadHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindStreamReadSwapped, InitStreamReadSwappedHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindStreamWrite, InitStreamWriteHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindTypeTreeBuild, InitTypeTreeBuildHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindRemap, InitPPtrRemapHandlers);
    CreateAndRegisterSerializationHandlerSet(kTransferKindTypeTreeRead, InitTypeTreeReadHandlers);
    // Published last, so script components get these functions after the sets have been
    // registered.
    SetScriptInstanceTransferFunctions(&kScriptInstanceTransfers);
}

void DestroySerializationHandlerSets()
{
    SetScriptInstanceTransferFunctions(nullptr);
    dynamic_array<SerializationHandlerSet*>& registry = Registry();
    for (SerializationHandlerSet*& set : registry)
    {
        if (set == nullptr)
            continue;
        FreeHandlerSet(set);
        // Works through the reference, so the slot itself is cleared and a lookup during the loop
        // finds null, not a freed set.
        set = nullptr;
    }
    registry.clear_dealloc();
}

// This function and the five after it bind a kind code, because
// CreateAndRegisterSerializationHandlerSet passes its callback nothing but the set.
void InitStreamReadHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindStreamRead));
}
void InitStreamReadSwappedHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindStreamReadSwapped));
}
void InitStreamWriteHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindStreamWrite));
}
void InitTypeTreeReadHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindTypeTreeRead));
}
void InitTypeTreeBuildHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindTypeTreeBuild));
}
void InitPPtrRemapHandlers(SerializationHandlerSet& set)
{
    InitSerializationHandlerSet(set, GetScriptFieldKindFunctions(kTransferKindRemap));
}

// Looks for an exact class match among the rows, then for an engine object. An enum is replaced by
// its underlying type first, so an enum based on byte gets the Byte row. The result points into
// the set and is not owned by the caller.
const ManagedTypeHandlers* FindTypeHandlers(const SerializationHandlerSet& set, MonoClass* klass, MonoClassField* field, MonoClass* engineObjectClass)
{
    if (klass == nullptr)
        return nullptr;
    if (IsManagedClassEnum(klass))
    {
        MonoType* baseType = g_MonoFunctions.mono_class_enum_basetype != nullptr ? g_MonoFunctions.mono_class_enum_basetype(klass) : nullptr;
        const int code = GetManagedTypeCode(baseType);
        // Enums based on 64-bit integers are refused with a logged error, although plain Int64 and
        // UInt64 fields have rows.
        if (code == kManagedTypeCodeInt64 || code == kManagedTypeCodeUInt64)
        {
            EngineString message = FormatUnsupportedEnumTypeMessage(field);
            ReportLogEntry(message.c_str(), 0, __FILE__, __LINE__, kLogModeError, 0);
            return nullptr;
        }
        klass = GetManagedClassFromType(baseType);
        if (klass == nullptr)
            return nullptr;
    }
    for (const ManagedTypeHandlers& row : set.rows)
        if (row.klass == klass)
            return &row;
    // Reached when no row matched, so a row for a particular engine class wins over this entry.
    // Unlike the rows, it accepts derived classes; a null engineObjectClass turns it off.
    if (engineObjectClass != nullptr && GetManagedTypeCode(GetManagedClassType(klass)) == kManagedTypeCodeClass
        && IsManagedSubclassOf(klass, engineObjectClass))
        return &set.engineObjectHandlers;
    return nullptr;
}
