// Which built-in components need which other component on their game object, as a static pair
// table and as per-class sets (each class also gets the requirements of its bases).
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

ComponentRequirementTable GetBuiltinComponentRequirements();

// Built after the runtime type indices are assigned; pairs with an unregistered class are skipped.
class ComponentRequirementSets
{
public:
    ComponentRequirementSets();
    void Build(const TypeRegistry& registry, ComponentRequirementTable table);
    // Sorted by runtime type index; null for a class without index.
    const dynamic_array<const TypeRecord*>* GetRequirements(const TypeRecord* type) const;
    bool Requires(const TypeRecord* type, const TypeRecord* required) const;

private:
    dynamic_array<dynamic_array<const TypeRecord*>> m_Sets;
};

// The process's sets, built by BuildComponentRequirementTables once the registry has numbered the
// class tree (engine initialisation, after the indices are assigned); empty before.
const ComponentRequirementSets& GetComponentRequirementSets();
void BuildComponentRequirementTables();
