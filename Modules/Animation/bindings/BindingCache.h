// The binding cache: resolves a GenericBinding against a live hierarchy into a BoundCurve (the
// component, script field, game object or custom binding that owns the value), builds bindings
// from names, and holds the registry of custom binding interfaces. One per process, made at
// start-up; per-class tables of animatable fields are built on first use.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/AnimationBinding.h"

#include <cstdint>

class GameObject;
class Transform;

// One animatable field of a class: the CRC-32 of its dotted path, where it lives and its kind.
struct BindingPropertyEntry
{
    uint32_t hash;
    int32_t offset;
    uint32_t bindType;
    const TypeRecord* referencedType;
};

// The sorted fields of one class (or one script class), in one block.
struct BindingPropertyTable
{
    const void* managedClass;
    const TypeRecord* type;
    uint32_t count;
    BindingPropertyEntry* entries;
};

struct CustomBindingRegistration
{
    const TypeRecord* type;
    uint32_t customType;
};

// A curve described by names ('/'-separated path below the root).
struct CurveBindingDescription
{
    EngineString path;
    EngineString property;
    const TypeRecord* type;
    int32_t scriptID;
    bool isPPtrCurve;
};

class BindingCache
{
public:
    BindingCache();
    ~BindingCache();
    BindingCache(const BindingCache&) = delete;
    BindingCache& operator=(const BindingCache&) = delete;

    // Types of kCustomBindingTypeCount or more are refused (assertion, nothing stored).
    void RegisterCustomBinding(const TypeRecord* type, uint32_t customType, IAnimationBinding* binding);
    IAnimationBinding* GetCustomBinding(uint32_t customType) const;
    const dynamic_array<CustomBindingRegistration>& GetRegistrations() const { return m_Registrations; }

    // The caller clears the curve first; null (and bindType 0) when the value cannot be bound.
    const TypeRecord* BindCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve);
    const TypeRecord* BindCustomOrScriptCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve);
    const TypeRecord* BindCustomCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve);
    const TypeRecord* BindScriptCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve);
    const TypeRecord* BindComponentCurve(const GenericBinding& binding, Transform& target, BoundCurve& curve);

    void GenerateBinding(const char* path, const TypeRecord* type, int32_t scriptID, const char* property, bool isPPtrCurve, GenericBinding& out) const;
    EngineString GetAttributeName(Object& target, uint32_t attribute) const;
    // The custom binding's name of the described property; empty when it has none or fails to bind.
    EngineString GetBoundPropertyName(GameObject& root, const CurveBindingDescription& description);
    // The engine class a bound script reference field holds; null for other curves.
    const TypeRecord* GetReferencedType(const BoundCurve& curve) const;

    // The humanoid lookup of a property hash: a muscle index, -1 for none. Installed by the
    // avatar runtime; until then Animator properties are never muscles.
    typedef int32_t (*MuscleIndexFunction)(uint32_t propertyHash);
    static void SetMuscleIndexFunction(MuscleIndexFunction function);

    // The scripting domain reloads: script tables describe classes that do not survive it.
    void DropScriptTables();
    size_t GetScriptTableCount() const { return m_ScriptTables.size(); }
    uint32_t GetIsActiveHash() const { return m_IsActiveHash; }

private:
    const BindingPropertyTable* ClassTable(Object& component);
    const BindingPropertyTable* ScriptTable(Object& behaviour, const void* managedClass);

    dynamic_array<CustomBindingRegistration> m_Registrations;
    IAnimationBinding* m_CustomBindings[kCustomBindingTypeCount];
    dynamic_array<BindingPropertyTable*> m_ClassTables;
    dynamic_array<BindingPropertyTable*> m_ScriptTables;
    uint32_t m_IsActiveHash;
};

// Null outside start-up and cleanup.
BindingCache* GetBindingCache();
void InitializeBindingCache(void*);
void ReleaseBindingCache(void*);

// The type-tree node's kind: kBindFloat, kBindBool ("bool", or "UInt8" flagged boolean), kBindInt,
// else 0.
struct TypeTreeIterator;
uint32_t ClassifyTypeTreeNode(TypeTreeIterator node);
// The table of a class's fields read from the object's type tree (managed fields too for a
// script with an instance); freed with FreeBindingPropertyTable.
BindingPropertyTable* BuildBindingPropertyTable(Object& object, bool managedFields);
void FreeBindingPropertyTable(BindingPropertyTable* table);
const BindingPropertyEntry* FindBindingProperty(const BindingPropertyTable& table, uint32_t hash);
// The first behaviour of the game object whose managed class is the script's class or derives
// from it; null for none or for an id that names no script with a class.
Object* FindBehaviourWithScript(GameObject& gameObject, int32_t scriptID);
// Whether the script's field of that name holds an enum (a MonoBehaviour class only).
bool IsScriptEnumField(int32_t scriptID, const char* fieldName, const TypeRecord* type);
// The object the description animates below the root (inactive transforms too); null for none.
Object* FindAnimatedObject(GameObject& root, const CurveBindingDescription& description);
