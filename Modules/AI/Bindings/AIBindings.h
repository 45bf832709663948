// The navigation module's internal calls: six groups registered in a fixed order at every start
// of the scripting domain, each a table of {managed name, native function}. Instance calls check
// the managed object first; a null path argument raises "(null)" before anything else.
#pragma once

#include <cstdint>

struct AIBindingEntry
{
    const char* name;
    const void* function;
};

struct AIBindingGroup
{
    const char* registrar;
    const AIBindingEntry* entries;
    int count;
};

// The groups in registration order: path, agent, data and NavMesh, builder, link, obstacle.
const AIBindingGroup* GetAIBindingGroups(int& count);

void RegisterNavMeshPathBindings();
void RegisterNavMeshAgentBindings();
void RegisterNavMeshBindings();
void RegisterNavMeshBuilderBindings();
void RegisterOffMeshLinkBindings();
void RegisterNavMeshObstacleBindings();
// All six, in order.
void RegisterAIBindings();

// The groups' tables (one per binding file).
const AIBindingEntry* GetNavMeshPathBindingTable(int& count);
const AIBindingEntry* GetNavMeshAgentBindingTable(int& count);
const AIBindingEntry* GetNavMeshBindingTable(int& count);
const AIBindingEntry* GetNavMeshBuilderBindingTable(int& count);
const AIBindingEntry* GetOffMeshLinkBindingTable(int& count);
const AIBindingEntry* GetNavMeshObstacleBindingTable(int& count);

// Native sizes and field offsets of the records that cross to managed code as plain memory, for
// the layout checks against the managed classes.
struct AIRecordLayout
{
    const char* managedClass;
    int size;
    // Field names and their offsets, ending with a null name.
    struct Field
    {
        const char* name;
        int offset;
    } fields[16];
};
const AIRecordLayout* GetAIRecordLayouts(int& count);

#define KAVRI_AI_CALL(klass, method, function) {"KavriEngine.AI." #klass "::" #method, reinterpret_cast<const void*>(&function)}
