// The script component: an engine behaviour that owns the managed instance of a script class and
// turns the engine's lifecycle and per-frame passes into calls of the script's methods, read by
// slot from the class's script cache (ScriptMethodTable.h). Also the engine side of script objects
// without a game object (ScriptableObject-like classes), which get their lifecycle calls from
// loading and destruction.
//
// Every sequence of script calls stops as soon as a call leaves the managed instance unbound: the
// script destroyed its own component, and the native object may be gone already.
//
// Threads: main thread only.
#pragma once

#include "Runtime/Containers/EngineString.h"
#include "Runtime/Mono/MonoFunctionNames.h"
#include "Runtime/Mono/Manager/Coroutine.h"
#include "Runtime/Scene/Behaviour.h"

#include <cstdint>

class MonoScript;
class GenerateIDFunctor;
class PPtrRemapTransfer;
class RenderTexture;
class StreamReadTransfer;
class StreamWriteTransfer;
class TypeTreeBuildTransfer;
class TypeTreeReadTransfer;
struct MessageData;
struct MonoScriptCache;
class ObjectGUIState;

// Makes the managed argument of a collision message from its message value; installed by the 3D
// and 2D physics modules. Without one the script receives null.
typedef MonoObject* (*ScriptCollisionArgumentFunction)(intptr_t value);
// Each physics module installs its own, so neither replaces the other's.
void SetScriptCollision3DArgumentFunction(ScriptCollisionArgumentFunction collision3D);
void SetScriptCollision2DArgumentFunction(ScriptCollisionArgumentFunction collision2D);

// The script's serialized fields in each transfer kind, run over the managed instance; installed
// by script serialization (it sits above this folder). Without them a script component transfers
// only its own fields. The table must outlive its installation.
struct ScriptInstanceTransferFunctions
{
    void (*streamWrite)(StreamWriteTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
    void (*streamRead)(StreamReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
    void (*remap)(PPtrRemapTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
    void (*typeTreeBuild)(TypeTreeBuildTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
    void (*typeTreeRead)(TypeTreeReadTransfer&, MonoObject*, MonoClass*, MonoScriptCache*);
    // The read-only pass over the references the fields hold (no field written, nothing made).
    void (*collectReferences)(GenerateIDFunctor&, MonoObject*, MonoClass*, MonoScriptCache*);
};
void SetScriptInstanceTransferFunctions(const ScriptInstanceTransferFunctions* functions);

class MonoBehaviour : public Behaviour
{
public:
    explicit MonoBehaviour(MemLabel label);
    ~MonoBehaviour() override;
    MonoBehaviour(const MonoBehaviour&) = delete;
    MonoBehaviour& operator=(const MonoBehaviour&) = delete;

    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static const TypeRecord* GetTypeRecord();
    // The managed instance is made by the binding, never as an on-demand wrapper.
    bool ManagesOwnScriptingObject() const override { return true; }
    // The game object's name when attached, else the object's own.
    const char* GetName() const override;
    void SetName(const char* name) override;

    // The behaviour's fields, then "m_Script" and "m_Name", then, with a managed instance, the
    // script's fields. Reading binds to the stored script before its fields are read.
    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    void OnLoaded() override;
    void CleanupBeforeDestroy() override;
    void OnWillDestroy() override;
    // Stops the behaviour's coroutines first, then leaves the managers.
    void Deactivate(int deactivationMode) override;
    void Update() override;
    void FixedUpdate() override;
    void LateUpdate() override;
    void AddToManager() override;
    void RemoveFromManager() override;
    // The script-mask bits of the messages the class has methods for, 0 without an instance.
    uint32_t GetSupportedMessages() override;

    // --- Engine messages: one handler for every message, installed for the whole class ---
    static void HandleScriptMessage(Object* receiver, int messageIndex, MessageData* data);
    static bool HasScriptMessageHandler(Object* receiver, int messageIndex, MessageData* data);

    // --- Binding: the script asset, the class's cache and the managed instance ---
    int32_t GetScriptInstanceID() const { return m_Script; }
    void SetScriptInstanceID(int32_t scriptID) { m_Script = scriptID; }
    // Retains the new cache and releases the previous one (either may be null).
    void SetScriptCache(MonoScriptCache* cache);
    MonoScriptCache* GetScriptCache() const { return m_ScriptCache; }
    // Makes an instance of the cache's class bound to this behaviour (no constructor run when
    // runConstructor is false) and keeps it as the managed instance. False without a usable cache.
    bool CreateManagedInstance(bool runConstructor);
    // Drops the current instance and cache, takes the cache of the script's class (or of the
    // class alone) and binds existing, or else a new instance with its constructor run. An
    // unusable class leaves the behaviour without an instance (after a warning).
    void RebuildManagedInstance(MonoClass* klass, MonoObject* existing, MonoScript* script);
    // Binds to the script asset of that instance id, leaving and rejoining the managers around it.
    void SetScript(int32_t scriptID, MonoObject* existing);
    // Binds by class, through the class's script asset when the script manager lists one.
    void SetScriptClass(MonoClass* klass, MonoObject* existing);
    // A copy's binding: the source's script asset when it names a live one, else its class.
    void CopyScriptFrom(const MonoBehaviour& source);
    // Rebinds to the class without changing which script asset is named.
    void BindToClass(MonoClass* klass, MonoObject* existing);
    // After creation from code: Reset and ScriptReset, then, when asked, OnLoaded as an object
    // created from code (awake mode 4).
    void ResetAfterCreation(bool runOnLoaded);
    // Whether this behaviour may carry the script of that id (see the rules in the source).
    bool IsScriptCompatible(int32_t scriptID) const;
    // The scripting warning of a behaviour whose script or class is missing.
    void WarnIfScriptMissing() const;
    // The script asset's full class name, else the cache class's "Namespace.Name", else empty.
    EngineString GetScriptFullClassName() const;
    // The script asset's class name, else the cache class's name, else empty.
    EngineString GetScriptClassName() const;
    // The head of the coroutines started on this behaviour.
    CoroutineListNode& GetActiveCoroutines() { return m_ActiveCoroutines; }
    // Null unless the cache's script type is usable.
    MonoObject* GetInstance() const;
    // Hands each reference the script's fields hold to the functor, changing no field and making
    // no managed object (nothing without an instance or an installed pass).
    void CollectScriptReferences(GenerateIDFunctor& functor) const;
    // The managed instance still points back at a native object.
    bool IsInstanceBound() const;
    MonoClass* GetManagedClass() const;
    // The cache's execution order, 0 without a cache.
    int32_t GetExecutionOrder() const;
    // The cache's script type, -1 without a cache.
    int32_t GetScriptKindForSearch() const;
    bool IsScriptableObjectScript() const;

    bool IsAwakeCalled() const { return m_AwakeCalled != 0; }
    bool IsStartCalled() const { return m_StartCalled != 0; }
    bool IsDestroying() const { return m_Destroying != 0; }

    // --- Lifecycle steps, also called by the engine's shutdown and the script manager ---
    void RunAwakeMethods();
    void RunStartMethods();
    // The delayed Start call: RunStartMethods, then done.
    static int32_t DelayedStartCall(Object* object, void* userData);
    // OnDisable and OnDisableINTERNAL of a ScriptableObject-like script; true when the instance
    // is still bound afterwards (or there never was one).
    bool CallScriptableObjectDisable();
    // Before the unused-asset collection deletes the behaviour: the disable calls of a script
    // object, as an asset unloaded by script gets them. Same answer as CallScriptableObjectDisable.
    bool NotifyBeforeUnload() { return CallScriptableObjectDisable(); }

    // --- Immediate-mode GUI, render objects, image filters and audio filters ---
    // The GUI module's result of running OnGUI (false without an instance or an OnGUI method);
    // Start runs first when it has not. The three arguments are the module's, handed through.
    bool RunOnGUI(int32_t argument0, int32_t argument1, int32_t argument2);
    // Made on first use; the GUI module keeps its state in it between calls.
    ObjectGUIState* GetGUIState();
    int32_t GetGUIMethodFlags() const { return m_GUIMethodFlags; }
    bool GetUseGUILayout() const { return m_UseGUILayout != 0; }
    void SetUseGUILayout(bool use) { m_UseGUILayout = use ? 1 : 0; }
    // The camera registry's call for a script with OnRenderObject.
    static void RunRenderObject(Behaviour* behaviour);
    // The image filter a script with OnRenderImage registers with its game object's camera.
    static void RenderImageCallback(Behaviour* behaviour, RenderTexture* source, RenderTexture* destination);
    // Registers that filter when the script has OnRenderImage and the game object a camera; the
    // camera also calls it when it collects its game object's filters.
    void AddImageFilterToCamera();
    // The audio module's DSP of the script's OnAudioFilterRead filter, the filter made on first use
    // while the game object is active; null without the module or the method.
    void* GetAudioFilterDSP();
    // Only when the filter exists already.
    void* GetExistingAudioFilterDSP();
    void SetAudioFilterBypass(bool bypass);

    // Invokes the method of the slot on the instance, without arguments, with this behaviour as
    // the context of an exception report. Returns whether the instance is still bound afterwards;
    // threw tells whether the script raised. Nothing happens without an instance or a method.
    static bool InvokeSlot(MonoBehaviour* behaviour, int slot, bool* threw = nullptr);

    static void InitializeClass();
    static void CleanupClass();

private:
    bool HasMethod(int slot) const;
    bool HasStartMethods() const;
    bool IsGameObjectActive() const;
    // The shared per-frame step: Start first when it has not run, then the slot's method.
    void RunPerFrameSlot(int slot);
    // The managed instance after Start has run once, or null when there is none or Start left
    // it unbound.
    MonoObject* StartedInstance();
    // Leaves the per-frame, GUI and render-object lists.
    void UnlinkListNodes();
    void RemoveImageFilterFromCamera();

    int32_t m_Script;
    EngineString m_Name;
    MonoScriptCache* m_ScriptCache;
    BehaviourListNode m_UpdateNode;
    BehaviourListNode m_FixedUpdateNode;
    BehaviourListNode m_LateUpdateNode;
    BehaviourListNode m_GUINode;
    BehaviourListNode m_RenderObjectNode;
    CoroutineListNode m_ActiveCoroutines;
    ObjectGUIState* m_GUIState;
    int32_t m_GUIMethodFlags;
    void* m_AudioCustomFilter;
    uint8_t m_AwakeCalled;
    uint8_t m_StartCalled;
    uint8_t m_UseGUILayout;
    uint8_t m_Destroying;
};

// Engine shutdown: every script component not in its managers, in execution order, gets
// CallScriptableObjectDisable (the OnDisable of script objects).
void CallScriptableObjectDisableOnAllScripts();
