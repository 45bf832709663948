// The built-in component rules: which classes a component needs on its game object, which classes
// exclude each other, and which classes may occur more than once; built once from static tables.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstddef>

struct TypeRecord;
class TypeRegistry;

struct ComponentRequirement
{
    const TypeRecord* component;
    const TypeRecord* required;
};

struct ComponentRequirementTable
{
    const ComponentRequirement* entries;
    size_t count;
};

// The static requirement rows (rows naming a class this program never registers included).
ComponentRequirementTable GetBuiltinComponentRequirements();

// A set of classes, each once, sorted by runtime type index (searched by bisection).
typedef dynamic_array<const TypeRecord*> ComponentClassSet;

bool ComponentClassSetContains(const ComponentClassSet& set, const TypeRecord* type);
// False when the class was already present.
bool ComponentClassSetInsert(ComponentClassSet& set, const TypeRecord* type);

// The three lookup tables over one registry's numbered class tree. Every lookup is for exactly the
// class asked: derived classes get their own entries when the tables are built.
class ComponentRequirementTables
{
public:
    explicit ComponentRequirementTables(MemLabel label);

    // Requirements from the rows, the conflict table, then the multiple-instances list.
    void Build(const TypeRegistry& registry, ComponentRequirementTable rows);
    void Clear();
    // B joins the conflict set of A and of every class derived from A; nothing when either is
    // unregistered.
    void AddComponentConflict(const TypeRegistry& registry, const TypeRecord* a, const TypeRecord* b);

    const ComponentClassSet& GetRequired(const TypeRecord* type) const;
    const ComponentClassSet& GetConflicting(const TypeRecord* type) const;
    bool AllowsMultiple(const TypeRecord* type) const;
    void CollectRequiredRecursive(const TypeRecord* type, ComponentClassSet& set) const;

private:
    dynamic_array<ComponentClassSet>& SetsFor(dynamic_array<ComponentClassSet>& sets, const TypeRegistry& registry);
    const ComponentClassSet& Lookup(const dynamic_array<ComponentClassSet>& sets, const TypeRecord* type) const;

    MemLabel m_Label;
    dynamic_array<ComponentClassSet> m_Required;
    dynamic_array<ComponentClassSet> m_Conflicting;
    ComponentClassSet m_Multiple;
    ComponentClassSet m_Empty;
};

// The process's tables, over the process's type registry. Main thread only. The first lookup
// builds them; classes registered after that are not reflected.
const ComponentClassSet& FindRequiredComponents(const TypeRecord* type);
const ComponentClassSet& FindConflictingComponents(const TypeRecord* type);
bool AllowsMultipleInstances(const TypeRecord* type);
void EnsureComponentRequirementTables();
// Adds the class and, unless it was present already, everything it requires, directly or not.
void CollectRequiredComponentsRecursive(const TypeRecord* type, ComponentClassSet& set);

// The runtime initialiser and cleanup pair: empty tables (label Resource) and the built flag.
void InitComponentRequirementTables();
void CleanupComponentRequirementTables();
