// The handler sets of script serialization: per transfer kind, the rows that map the managed
// classes transferred as single values to their functions, and the functions of the shapes not
// tied to one class. A process-wide registry holds one set per kind code; the built-in six are
// created after every assembly load and destroyed before the next.
//
// Threads: created and destroyed only by the assembly (re)load on the main thread; read by any
// thread that builds command lists in between.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Mono/Serialization/SerializationCommands.h"

#include <cstddef>
#include <cstdint>

struct ManagedTypeHandlers
{
    MonoClass* klass;
    SerializationCommandFunction single;
    SerializationCommandFunction array;
    SerializationCommandFunction fixedBuffer;
    uint32_t metaFlags;
    uint8_t holdsObjectReferences;
};

struct SerializationHandlerSet
{
    SerializationHandlerSet() : rows(kMemSerialization) {}

    dynamic_array<ManagedTypeHandlers> rows;
    SerializationCommandFunction callbackFunction = nullptr;
    SerializationCommandFunction arrayFieldFunction = nullptr;
    ManagedTypeHandlers nestedClassHandlers = {};
    ManagedTypeHandlers engineObjectHandlers = {};

    void ClearRows();
    ManagedTypeHandlers* AddRow(const ManagedTypeHandlers& row);
};

// The rows of every built-in set, in this order.
enum ScriptFieldRow : int
{
    kScriptFieldRowInt32,
    kScriptFieldRowBoolean,
    kScriptFieldRowSingle,
    kScriptFieldRowString,
    kScriptFieldRowVector3,
    kScriptFieldRowVector3Int,
    kScriptFieldRowVector2,
    kScriptFieldRowVector2Int,
    kScriptFieldRowQuaternion,
    kScriptFieldRowColor,
    kScriptFieldRowBounds,
    kScriptFieldRowBoundsInt,
    kScriptFieldRowByte,
    kScriptFieldRowInt16,
    kScriptFieldRowInt64,
    kScriptFieldRowChar,
    kScriptFieldRowVector4,
    kScriptFieldRowRect,
    kScriptFieldRowRectInt,
    kScriptFieldRowMatrix4x4,
    kScriptFieldRowColor32,
    kScriptFieldRowLayerMask,
    kScriptFieldRowPropertyName,
    kScriptFieldRowAnimationCurve,
    kScriptFieldRowGradient,
    kScriptFieldRowRectOffset,
    kScriptFieldRowSByte,
    kScriptFieldRowUInt16,
    kScriptFieldRowUInt32,
    kScriptFieldRowUInt64,
    kScriptFieldRowDouble,
    kScriptFieldBuiltInRowCount,
};

// The functions of one kind for each row (null where a family is not there yet) and for the
// shapes; the initialisers copy them into the set.
struct ScriptFieldKindFunctions
{
    SerializationCommandFunction single[kScriptFieldBuiltInRowCount];
    SerializationCommandFunction array[kScriptFieldBuiltInRowCount];
    SerializationCommandFunction fixedBuffer[kScriptFieldBuiltInRowCount];
    SerializationCommandFunction callbackFunction;
    SerializationCommandFunction arrayFieldFunction;
    SerializationCommandFunction nestedSingle;
    SerializationCommandFunction nestedArray;
    SerializationCommandFunction objectSingle;
    SerializationCommandFunction objectArray;
    // The kind code, which the GUI module's row is asked for (0: none of the built-in kinds).
    uint8_t kind;
};

// Null for a kind without a set, or one at or past the registry's end.
SerializationHandlerSet* GetSerializationHandlerSet(TransferKindKey key);
// Grows the registry to exactly kind + 1 entries when it is shorter; overwrites an entry.
void RegisterSerializationHandlerSet(TransferKindKey key, SerializationHandlerSet* set);
size_t GetSerializationHandlerSetRegistrySize();
// A new set (label Serialization, 16-byte aligned, as DestroySerializationHandlerSets frees it)
// filled by init and registered under the kind, freeing the set it replaces.
void CreateAndRegisterSerializationHandlerSet(uint8_t kind, void (*init)(SerializationHandlerSet&));
// Also installs the script components' field transfers (DestroySerializationHandlerSets removes them).
void CreateSerializationHandlerSets();
void DestroySerializationHandlerSets();

// Fills the set with the built-in rows (and the GUIStyle row when the GUI module is there) and the
// given functions: what every kind's initialiser does, the JSON module's included.
void InitSerializationHandlerSet(SerializationHandlerSet& set, const ScriptFieldKindFunctions& functions);
void InitStreamReadHandlers(SerializationHandlerSet& set);
void InitStreamReadSwappedHandlers(SerializationHandlerSet& set);
void InitStreamWriteHandlers(SerializationHandlerSet& set);
void InitTypeTreeReadHandlers(SerializationHandlerSet& set);
void InitTypeTreeBuildHandlers(SerializationHandlerSet& set);
void InitPPtrRemapHandlers(SerializationHandlerSet& set);

// The row of the class for a field, or null: an enum maps to its underlying integer (a 64-bit
// enum is reported and gets null), an engine object class without a row to the object row.
const ManagedTypeHandlers* FindTypeHandlers(const SerializationHandlerSet& set, MonoClass* klass, MonoClassField* field, MonoClass* engineObjectClass);
