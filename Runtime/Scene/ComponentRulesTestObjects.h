// Test helpers for the component rules and destruction: components that answer as any engine
// class and record what they are told, factories for classes whose code is not in the build, a
// scripting backend double, and observation of deletions and "OnDidAddComponent".
#pragma once

#include "Runtime/Objects/AwakeFromLoadQueue.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Mono/ScriptComponentCalls.h"
#include "Runtime/Objects/ComponentRequirements.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Scene/Transform.h"

#include <cstring>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

// A component of whichever engine class it was made for; logs what it is told under its tag
// (its class name unless set).
class RuleComponent : public RecordingComponent
{
public:
    // The record passed in decides what GetType answers, so one C++ class can stand for many
    // engine classes. A test may replace the tag to tell two components of the same class apart.
    RuleComponent(MemLabel label, const TypeRecord* type) : RecordingComponent(label), m_Type(type) { tag = type->className; }
    const TypeRecord* GetType() const override { return m_Type; }
    void Reset() override { ++resets; }
    void OnLoaded() override
    {
        // For a component tagged "joint" loaded with mode 8 the line is "awake 8 joint". It is
        // written before the hook, so whatever the hook triggers is logged after it.
        SceneTestLog().push_back("awake " + std::to_string(GetAwakeModeInProgress()) + " " + tag);
        if (onAwake)
            onAwake();
    }
    void OnWillDestroy() override
    {
        // Same order as in OnLoaded: the line first, then the hook, so nested destruction reads
        // from the outside in.
        SceneTestLog().push_back("will destroy " + tag);
        if (onWillDestroy)
            onWillDestroy();
    }
    void Deactivate(int mode) override
    {
        // The mode is part of the line, so a test can tell the reasons for a deactivation apart.
        SceneTestLog().push_back("deactivate " + std::to_string(mode) + " " + tag);
        if (onDeactivate)
            onDeactivate();
    }

    // Reset only counts and logs nothing, so expected log lines do not depend on it.
    int resets = 0;
    std::function<void()> onWillDestroy;

private:
    const TypeRecord* m_Type;
};

// The record is a template argument because a factory receives only a label and a creation mode:
// each instantiation is a separate plain function that knows its class. The creation mode is
// ignored.
template<TypeRecord* Record>
Object* ProduceRuleComponent(MemLabel label, ObjectCreationMode)
{
    return KAVRI_NEW(RuleComponent, label)(label, Record);
}

// Gives the classes without code in the build a factory for the length of a test, and starts from
// freshly built requirement tables over the numbered class tree.
class RuleClasses
{
public:
    RuleClasses()
    {
        Set<&kTypeRecordRigidbody>();
        Set<&kTypeRecordHingeJoint>();
        Set<&kTypeRecordBoxCollider>();
        Set<&kTypeRecordSphereCollider>();
        Set<&kTypeRecordRigidbody2D>();
        Set<&kTypeRecordMeshFilter>();
        Set<&kTypeRecordMeshRenderer>();
        Set<&kTypeRecordTextMesh>();
        Set<&kTypeRecordLight>();
        Set<&kTypeRecordCamera>();
        Set<&kTypeRecordAudioSource>();
        Set<&kTypeRecordAudioLowPassFilter>();
        Set<&kTypeRecordMonoBehaviour>();
        Set<&kTypeRecordLODGroup>();
        // Done after the factories are in place, so nothing cached by an earlier test survives
        // into this one.
        CleanupComponentRequirementTables();
        InitComponentRequirementTables();
    }
    // The records are global, so every factory pointer has to be put back or later tests would go
    // on producing rule components.
    ~RuleClasses()
    {
        for (auto& saved : m_Saved)
            saved.first->factory = saved.second;
    }

private:
    template<TypeRecord* Record>
    void Set()
    {
        // Saves the old factory before replacing it. Each record may be set only once: the
        // destructor restores from first to last, so a second entry would put the test factory
        // back.
        m_Saved.emplace_back(Record, Record->factory);
        Record->factory = &ProduceRuleComponent<Record>;
    }
    // Pairs of a record and the factory it had before.
    std::vector<std::pair<TypeRecord*, ObjectFactoryFunction>> m_Saved;
};

// Logs "delete <name>" when an object leaves the instance-id map (the start of its deletion).
inline void LogDeletion(void* userData, Object* object, int eventKind)
{
    // Other event kinds are ignored. userData must be a std::string that outlives the observed
    // object, since it is read only when the deletion starts.
    if (eventKind == Object::kWillDestroyEvent)
        SceneTestLog().push_back("delete " + *static_cast<std::string*>(userData));
}

// Routes "OnDidAddComponent" (and "OnDidRemoveComponent") to every rule component: "<receiver>
// got <added>" and "<receiver> lost <removed>".
class ComponentMessages
{
public:
    ComponentMessages() : m_Recording({&kDidAddComponent, &kDidRemoveComponent})
    {
        MessageHandlers* table = GetMessageHandlers();
        // Only these eight classes are registered; for others that RuleClasses can produce, such
        // as Camera or LODGroup, nothing is registered here.
        const TypeRecord* classes[] = {&kTypeRecordRigidbody, &kTypeRecordHingeJoint, &kTypeRecordBoxCollider, &kTypeRecordSphereCollider,
            &kTypeRecordLight, &kTypeRecordMonoBehaviour, &kTypeRecordTextMesh, &kTypeRecordMeshRenderer};
        for (const TypeRecord* type : classes)
        {
            table->RegisterMessageHandler(type, kDidAddComponent, &Handle, &kTypeRecordComponent);
            table->RegisterMessageHandler(type, kDidRemoveComponent, &Handle, &kTypeRecordComponent);
        }
        // Built once, after the last registration, so that the table takes in all the handlers
        // above.
        table->BuildMessageHandlerTable();
    }

    // Static because Handle is a plain function without an instance. It therefore outlives any one
    // ComponentMessages object, and a test that sets it should clear it again.
    static std::function<void(RuleComponent* receiver, Component* subject)> onAdd;

private:
    static void Handle(Object* receiver, int messageID, MessageData* data)
    {
        // Holds only for receivers made as RuleComponent, so the listed classes need the factories
        // of RuleClasses while messages are routed here.
        RuleComponent* component = static_cast<RuleComponent*>(receiver);
        // The message carries the added or removed component as a pointer stored in its data
        // field.
        Component* subject = reinterpret_cast<Component*>(data->data);
        const bool added = messageID == kDidAddComponent.messageID;
        std::string subjectName = "null";
        // A Transform is a real engine object without a tag, so its class name is used. Any other
        // subject is taken to be a RecordingComponent, and a null one is logged as "null".
        if (subject != nullptr)
            subjectName = subject->IsDerivedFrom(&kTypeRecordTransform) ? subject->GetType()->className : static_cast<RecordingComponent*>(subject)->tag;
        SceneTestLog().push_back(component->tag + (added ? " got " : " lost ") + subjectName);
        // Runs after the line is logged and for additions only, so a test can add or remove more
        // components from within the message.
        if (added && onAdd)
            onAdd(component, subject);
    }
    RecordingMessages m_Recording;
};
inline std::function<void(RuleComponent*, Component*)> ComponentMessages::onAdd;

// Script classes and assets behind the scripting backend double.
struct FakeScriptClass
{
    std::string name;
    std::string classNamespace;
    // Parent class or null; the backend follows this chain for the single-instance and subclass
    // questions.
    FakeScriptClass* base = nullptr;
    // A null entry is allowed and is handed on as a null class.
    std::vector<FakeScriptClass*> required;
    bool singleInstance = false;
    // The handle is only this address under another type. It may be passed around and turned back
    // by Of, but never dereferenced as a ScriptingClass.
    ScriptingClass* Handle() { return reinterpret_cast<ScriptingClass*>(this); }
};

class FakeScriptAsset : public Object
{
public:
    FakeScriptAsset(FakeScriptClass* scriptClass, int32_t status) : Object(kMemBaseObject), scriptClass(scriptClass), status(status) {}
    const char* GetName() const override { return scriptClass->name.c_str(); }
    FakeScriptClass* scriptClass;
    int32_t status;
    bool editorScript = false;
};

class FakeScripting
{
public:
    FakeScripting()
    {
        // Set before the provider is installed, because the backend's functions reach their data
        // through it. Only one instance can be current at a time.
        s_Current = this;
        SetScriptComponentProvider(&kBackend);
    }
    ~FakeScripting()
    {
        // The provider is withdrawn first, so no backend call can arrive once s_Current is null.
        SetScriptComponentProvider(nullptr);
        s_Current = nullptr;
    }
    FakeScriptClass* Class(const std::string& name, FakeScriptClass* base = nullptr, const std::string& classNamespace = "")
    {
        // Each class has its own allocation, so returned pointers stay valid while the vector
        // grows. It starts with no requirements and not limited to a single instance.
        m_Classes.emplace_back(new FakeScriptClass{name, classNamespace, base, {}, false});
        return m_Classes.back().get();
    }
    // The managed stand-in of an engine class, in the "KavriEngine" namespace.
    FakeScriptClass* EngineClass(const TypeRecord* type)
    {
        FakeScriptClass* fake = Class(type->className, nullptr, "KavriEngine");
        // A second call for the same type replaces the mapping; the earlier class stays alive but
        // is no longer found by type.
        engineClasses[type] = fake;
        return fake;
    }
    FakeScriptAsset* Asset(FakeScriptClass* scriptClass, int32_t status = kScriptStatusValid)
    {
        m_Assets.emplace_back(new FakeScriptAsset(scriptClass, status));
        return m_Assets.back().get();
    }

    // Filled by the two setup functions below or directly by a test. The keys are plain addresses,
    // and an entry is not removed when its component is deleted.
    std::map<Component*, FakeScriptClass*> componentClasses;
    std::map<const TypeRecord*, FakeScriptClass*> engineClasses;
    std::map<Component*, bool> beingDestroyed;
    // Called after a component has been given its script class.
    std::function<void(Component*)> onSetup;

private:
    static FakeScriptClass* Of(ScriptingClass* handle) { return reinterpret_cast<FakeScriptClass*>(handle); }
    // Returns the first asset made for the class, or null when it has none.
    FakeScriptAsset* FindAsset(FakeScriptClass* scriptClass)
    {
        for (auto& asset : m_Assets)
        {
            if (asset->scriptClass == scriptClass)
                return asset.get();
        }
        return nullptr;
    }

    std::vector<std::unique_ptr<FakeScriptClass>> m_Classes;
    std::vector<std::unique_ptr<FakeScriptAsset>> m_Assets;
    static inline FakeScripting* s_Current = nullptr;
    // The functions are matched to the provider's members by position, so their order here must
    // follow the declaration of ScriptComponentProvider.
    static inline const ScriptComponentProvider kBackend = {
        [](Component* component) -> ScriptingClass* {
            auto it = s_Current->componentClasses.find(component);
            return it != s_Current->componentClasses.end() ? it->second->Handle() : nullptr;
        },
        [](const TypeRecord* type) -> ScriptingClass* {
            auto it = s_Current->engineClasses.find(type);
            return it != s_Current->engineClasses.end() ? it->second->Handle() : nullptr;
        },
        [](Component* component) { return s_Current->beingDestroyed[component]; },
        [](ScriptingClass* scriptClass) -> Object* { return s_Current->FindAsset(Of(scriptClass)); },
        [](const char* name) -> Object* {
            for (auto& asset : s_Current->m_Assets)
            {
                // Compares the name without the namespace, so of two assets whose classes share a
                // name the one made first is found.
                if (asset->scriptClass->name == name)
                    return asset.get();
            }
            return nullptr;
        },
        [](Object* script) { return static_cast<FakeScriptAsset*>(script)->scriptClass->Handle(); },
        [](Object* script) { return static_cast<FakeScriptAsset*>(script)->status; },
        [](Object* script) { return static_cast<FakeScriptAsset*>(script)->scriptClass->name.c_str(); },
        [](Object* script) { return static_cast<FakeScriptAsset*>(script)->editorScript; },
        [](ScriptingClass* scriptClass) -> ScriptingClass* {
            // Returns the class that carries the flag, not the one asked about: for a class
            // derived from a flagged base the answer is the base. The nearest flagged class wins.
            for (FakeScriptClass* c = Of(scriptClass); c != nullptr; c = c->base)
            {
                if (c->singleInstance)
                    return c->Handle();
            }
            return nullptr;
        },
        [](ScriptingClass* scriptClass, dynamic_array<ScriptingClass*>& result) {
            // Appends only what this class itself requires; requirements of its bases are not
            // collected here.
            for (FakeScriptClass* c : Of(scriptClass)->required)
                result.push_back(c != nullptr ? c->Handle() : nullptr);
        },
        [](ScriptingClass* scriptClass, ScriptingClass* baseClass) {
            // Starts at the class itself, so a class counts as derived from itself.
            for (FakeScriptClass* c = Of(scriptClass); c != nullptr; c = c->base)
            {
                if (c == Of(baseClass))
                    return true;
            }
            return false;
        },
        [](ScriptingClass* scriptClass) { return Of(scriptClass)->name.c_str(); },
        [](ScriptingClass* scriptClass) { return Of(scriptClass)->classNamespace.c_str(); },
        [](Component* component, Object* script) {
            // Recorded before the hook runs, so the hook can already ask for the component's
            // class.
            s_Current->componentClasses[component] = static_cast<FakeScriptAsset*>(script)->scriptClass;
            if (s_Current->onSetup)
                s_Current->onSetup(component);
        },
        [](Component* component, ScriptingClass* scriptClass) {
            s_Current->componentClasses[component] = Of(scriptClass);
            if (s_Current->onSetup)
                s_Current->onSetup(component);
        },
    };

};

// Deletes a game object and every component still attached, without any rule.
inline void DeleteGameObjectAndComponents(GameObject* gameObject)
{
    if (gameObject == nullptr)
        return;
    Transform* transform = gameObject->GetTransform();
    if (transform != nullptr)
    {
        // The loop ends because each recursive call detaches its own transform from this one,
        // which shortens the child list by one.
        while (!transform->GetChildren().empty())
            DeleteGameObjectAndComponents(transform->GetChildren().back()->GetGameObjectPtr());
        // Has to happen while the transform still exists, since the loop below deletes it along
        // with the other components.
        if (transform->GetParent() != nullptr)
            Transform::DetachFromParentForDestroy(transform, 1);
    }
    // Takes components from the end, so no remaining entry shifts, and unlists each one before
    // deleting it so that the game object never holds a deleted pointer.
    while (gameObject->GetComponentCount() != 0)
    {
        Component* component = gameObject->GetComponentAtIndex(gameObject->GetComponentCount() - 1);
        gameObject->RemoveComponentAtIndex(gameObject->GetComponentCount() - 1);
        DeleteObject(component);
    }
    gameObject->Deactivate(0);
    DeleteObject(gameObject);
}

inline std::vector<std::string> ComponentClassNames(const GameObject& gameObject)
{
    std::vector<std::string> names;
    // Keeps the list's order and shows an empty slot as "null", so indices match those of the game
    // object.
    for (const GameObject::ComponentPair& entry : gameObject.GetComponents())
        names.push_back(entry.component != nullptr ? entry.component->GetType()->className : "null");
    return names;
}

inline std::vector<std::string> LogLinesStartingWith(const std::string& prefix)
{
    std::vector<std::string> lines;
    for (const std::string& line : SceneTestLog())
    {
        // A line shorter than the prefix simply does not match. Matching starts at the first
        // character, so "destroy" does not pick up "will destroy joint".
        if (line.compare(0, prefix.size(), prefix) == 0)
            lines.push_back(line);
    }
    return lines;
}
