// The project's list of static managed methods run once when the first scene loads: the engine's
// and the game's, before the scene's objects are awoken and after the scene has loaded, each in
// its stored order (manager slot 18). The player only reads it.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"

#include <cstdint>

class RuntimeInitializeOnLoadManager : public GlobalGameManager
{
public:
    struct ClassInfo
    {
        int32_t m_AssemblyNameIndex = 0;
        int32_t m_NamespaceIndex = 0;
        EngineString m_ClassName;
        int32_t m_NumOfMethods = 0;
        int32_t m_MethodIndex = 0;
        bool m_IsKavriClass = false;

        static const char* GetTypeString() { return "ClassInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    struct ClassMethodInfo
    {
        int32_t m_ClassIndex = 0;
        EngineString m_MethodName;
        int32_t m_OrderNumber = 0;

        static const char* GetTypeString() { return "ClassMethodInfo"; }
        template<class TransferFunction>
        void Transfer(TransferFunction& transfer);
    };

    // Phase 1: before the first scene's objects are awoken; any other value: after it loaded.
    static constexpr int kBeforeSceneLoad = 1;
    static constexpr int kAfterSceneLoad = 0;

    explicit RuntimeInitializeOnLoadManager(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void OnLoaded() override {}

    void VirtualTransfer(StreamWriteTransfer& transfer) override;
    void VirtualTransfer(StreamReadTransfer& transfer) override;
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override;
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The engine's list of the phase, then the game's.
    void ExecuteInitializeOnLoad(int phase);
    // Each listed method as a static call without arguments; a class or method that cannot be
    // found is skipped without a message, an exception is logged (instance id 0).
    void ExecuteMethods(const dynamic_array<int32_t>& order);

    // Registered in the scene-activating event list while the class is initialised: the
    // before-load phase, for the first scene's load modes (2 and 4) only.
    static void InitializeClass();
    static void CleanupClass();

    dynamic_array<EngineString> m_AssemblyNames;
    dynamic_array<EngineString> m_NamespaceNames;
    dynamic_array<ClassInfo> m_ClassInfos;
    dynamic_array<ClassMethodInfo> m_ClassMethodInfos;
    dynamic_array<int32_t> m_BeforeKavriMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterKavriMethodExecutionOrders;
    dynamic_array<int32_t> m_BeforeMethodExecutionOrders;
    dynamic_array<int32_t> m_AfterMethodExecutionOrders;
};

RuntimeInitializeOnLoadManager& GetRuntimeInitializeOnLoadManager();
RuntimeInitializeOnLoadManager* GetRuntimeInitializeOnLoadManagerIfPresent();

// The scene-activating callback (scene, loaded-object queue, load mode); only the mode is used.
void ExecuteBeforeSceneLoadCallback(int32_t scene, void* loadedObjects, int32_t loadMode);
// The after-load phase of a scene load of the given mode (first-scene modes 2 and 4 only).
void ExecuteAfterSceneLoadMethods(int32_t loadMode);
