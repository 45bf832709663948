// BuildSettings: the global manager recording what the build contains (scenes, preloaded plugins,
// VR devices, tags, feature flags, class and script hashes, graphics APIs) and the scene-name queries.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Containers/EngineString.h"
#include "Runtime/Objects/GameManager.h"
#include "Runtime/Settings/SettingsSerializeTraits.h"
#include "Runtime/Utilities/GUID.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

struct TypeRecord;

struct RuntimeClassHashEntry
{
    const TypeRecord* type;
    Hash128 hash;
};

struct ScriptHashEntry
{
    Hash128 key;
    Hash128 value;

    // Stored as a map element.
    static const char* GetTypeString() { return "pair"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(key, "first");
        transfer.Transfer(value, "second");
    }
};

class BuildSettings : public GlobalGameManager
{
public:
    explicit BuildSettings(MemLabel label);
    ~BuildSettings() override;

    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    void OnLoaded() override;

    void VirtualTransfer(StreamWriteTransfer& transfer) override;
    void VirtualTransfer(StreamReadTransfer& transfer) override;
    void VirtualTransfer(PPtrRemapTransfer& transfer) override;
    void VirtualTransfer(TypeTreeBuildTransfer& transfer) override;
    void VirtualTransfer(TypeTreeReadTransfer& transfer) override;
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);

    EngineString GetSceneName(int index) const;
    EngineString GetLevelFileName(int index) const;
    int FindSceneIndex(const EngineString& sceneName) const;
    int FindSceneIndexOrReport(const EngineString& sceneName) const;
    EngineString GetLevelFileNameForScene(const EngineString& sceneName) const;
    Hash128 GetRuntimeClassHash(const TypeRecord* type) const;
    Hash128 GetScriptHash(const Hash128& key) const;
    int GetSceneCount() const { return static_cast<int>(scenes.size()); }

    // Keeps runtimeClassHashes in the order the lookups rely on (type-record address, then hash).
    void SortRuntimeClassHashes();

    dynamic_array<EngineString> scenes;
    dynamic_array<EngineString> levelFileNames;
    dynamic_array<EngineString> preloadedPlugins;
    dynamic_array<EngineString> enabledVRDevices;
    dynamic_array<EngineString> buildTags;
    GUID buildGUID;
    bool isEmbedded;
    bool hasShadows;
    bool hasSoftShadows;
    bool hasLocalLightShadows;
    bool enableDynamicBatching;
    bool isDebugBuild;
    bool usesOnMouseEvents;
    bool hasClusterRendering;
    EngineString m_Version;
    dynamic_array<RuntimeClassHashEntry> runtimeClassHashes;
    dynamic_array<ScriptHashEntry> scriptHashes;
    dynamic_array<int32_t> m_GraphicsAPIs;

    // Slots of the stored layout that the player keeps but does not interpret.
    static constexpr int kReservedFlagCount = 6;
    bool m_ReservedFlags[kReservedFlagCount];
    EngineString m_ReservedText;
};

// Slot 10 of the manager table; the caller relies on the manager existing.
BuildSettings& GetBuildSettings();
BuildSettings* GetBuildSettingsIfPresent();

// What preloads the plugins the build settings name once "globalgamemanagers" has loaded
// (installed by the player shell, Runtime/Player/PreloadedPlugins.cpp); without one nothing is
// preloaded.
typedef void (*PluginPreloadProvider)();
void SetPluginPreloadProvider(PluginPreloadProvider provider);

EngineString GetSceneAssetPath(const EngineString& sceneName);
EngineString GetSceneShortPath(const EngineString& scenePath);

// Ends the process with exit code 1 when the data was written by an engine older than 5.0.0a1.
void CheckBuildSettingsVersion(const EngineString& version);
