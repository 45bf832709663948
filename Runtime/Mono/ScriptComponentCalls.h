// What the component rules ask of the scripting runtime about script components and script
// classes: their required components, single-instance rule, script assets and set-up. The runtime
// installs the backend when it loads; without one there are no script classes.
#pragma once

#include "Runtime/Containers/DynamicArray.h"

#include <cstdint>

class Component;
class Object;
struct ScriptingClass;
struct TypeRecord;

// Compile states of a script asset's class.
enum ScriptStatus : int32_t
{
    kScriptStatusValid = 0,
    kScriptStatusNoClassInformation = -1,
    kScriptStatusClassNameMismatch = -3,
    kScriptStatusAbstract = -4,
    kScriptStatusInterface = -5,
    kScriptStatusGeneric = -6,
};

// Script assets are engine objects (the script class's text asset). Any member may be null.
struct ScriptComponentProvider
{
    // The script class of a script component, or null.
    ScriptingClass* (*getComponentScriptClass)(Component* component);
    // The managed class that stands for an engine class, or null.
    ScriptingClass* (*getManagedClassForType)(const TypeRecord* type);
    // Whether a script component's destruction callback has started.
    bool (*isScriptComponentBeingDestroyed)(Component* component);
    // The first script asset whose class is the class / has that name, or null.
    Object* (*findScriptForClass)(ScriptingClass* scriptClass);
    Object* (*findScriptByClassName)(const char* className);
    ScriptingClass* (*getScriptAssetClass)(Object* script);
    int32_t (*getScriptStatus)(Object* script);
    // The asset's m_ClassName and m_IsEditorScript.
    const char* (*getScriptAssetClassName)(Object* script);
    bool (*isEditorScript)(Object* script);
    // The class or base that carries the single-instance attribute, or null.
    ScriptingClass* (*getSingleInstanceAttributeClass)(ScriptingClass* scriptClass);
    // Appends the classes of the component types the class declares as required; an element
    // that names no class is appended as null.
    void (*getRequiredComponentClasses)(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& result);
    // True also for the same class.
    bool (*isSubclassOf)(ScriptingClass* scriptClass, ScriptingClass* baseClass);
    const char* (*getClassName)(ScriptingClass* scriptClass);
    const char* (*getClassNamespace)(ScriptingClass* scriptClass);
    // Set a freshly attached script component up from its script asset or from its class alone;
    // either may run script code.
    void (*setScript)(Component* component, Object* script);
    void (*setScriptClass)(Component* component, ScriptingClass* scriptClass);
};

// Null restores the stand-in without script classes.
void SetScriptComponentProvider(const ScriptComponentProvider* backend);

ScriptingClass* GetComponentScriptClass(Component* component);
ScriptingClass* GetManagedClassForType(const TypeRecord* type);
bool IsScriptComponentBeingDestroyed(Component* component);
Object* FindScriptForClass(ScriptingClass* scriptClass);
Object* FindScriptByClassName(const char* className);
ScriptingClass* GetScriptAssetClass(Object* script);
// -1 (no compiled class information) without a backend.
int32_t GetScriptStatus(Object* script);
const char* GetScriptAssetClassName(Object* script);
bool IsEditorScript(Object* script);
ScriptingClass* GetSingleInstanceAttributeClass(ScriptingClass* scriptClass);
void GetScriptRequiredComponentClasses(ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& result);
bool IsManagedSubclassOf(ScriptingClass* scriptClass, ScriptingClass* baseClass);
// Empty texts for no class.
const char* GetManagedClassName(ScriptingClass* scriptClass);
const char* GetManagedClassNamespace(ScriptingClass* scriptClass);
void SetScriptOfComponent(Component* component, Object* script);
void SetScriptClassOfComponent(Component* component, ScriptingClass* scriptClass);
