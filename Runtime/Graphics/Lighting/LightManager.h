// LightManager: the registry of enabled lights, an intrusive list in the order lights were added;
// it watches their transforms through the transform change dispatch so that a light's cached
// matrices are refreshed only when it moved, and interns the lights' parameter blocks so that
// lights with identical parameters share one reference-counted block.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Utilities/Hash128.h"

#include <atomic>
#include <cstdint>

// The payload the shaders' light data is built from: two zero words, the twelve floats and the
// thirteenth word of the parameter block, and 1.0.
struct alignas(16) SharedLightParametersPayload
{
    uint32_t zero[2];
    float vectors[12];
    uint32_t word;
    float one;
};

// Interned parameters; render jobs hold references, so the count is atomic.
class SharedLightParameters
{
public:
    static SharedLightParameters* Create(const LightParameterBlock& block, const Hash128& hash);
    void AddRef() { m_RefCount.fetch_add(1, std::memory_order_relaxed); }
    void Release();
    int32_t GetRefCount() const { return m_RefCount.load(std::memory_order_acquire); }

    const Hash128& GetHash() const { return m_Hash; }
    const SharedLightParametersPayload& GetPayload() const { return m_Payload; }

private:
    SharedLightParameters() = default;

    SharedLightParametersPayload m_Payload;
    Hash128 m_Hash;
    std::atomic<int32_t> m_RefCount;
};

Hash128 HashLightParameterBlock(const LightParameterBlock& block);

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // A light already listed moves to the end of the walk order.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    bool IsLightTransformUpToDate(const Light& light) const;
    // Refreshes the cached matrices of the lights whose transforms moved since the last call.
    void UpdateChangedLights();
    // Every listed light recomputes its derived data (the graphics settings' light flags changed).
    void RefreshAllLightsDerivedData();
    // Listed lights of the type whose culling mask holds the layer, in list order.
    void GetLights(int32_t lightType, int32_t layer, dynamic_array<Light*>& out) const;
    // A new reference to the block shared by every light with these parameter bytes.
    SharedLightParameters* GetSharedLightData(const LightParameterBlock& block);

    // Walks in the order lights were added.
    template<class Function>
    void ForEachLight(Function function) const
    {
        for (LightListNode* node = m_Head.previous; node != &m_Head; node = node->previous)
            function(*node->owner);
    }
    int32_t GetLightCount() const;
    size_t GetSharedTableSize() const { return m_SharedTable.size(); }
    bool IsSharedTableDirty() const { return m_TableDirty != 0; }
    SharedLightParameters* GetDefaultSharedLightData() const { return m_DefaultBlock; }
    int GetTransformSystem() const { return m_TransformSystem; }

private:
    friend void CreateLightManager();
    friend void DestroyLightManager();
    void SortAndDeduplicate();

    LightListNode m_Head;
    dynamic_array<SharedLightParameters*> m_SharedTable;
    uint8_t m_TableDirty;
    // Stands in for the realtime GI manager's block of lights without parameters.
    SharedLightParameters* m_DefaultBlock;
    Hash128 m_DefaultHash;
    int m_TransformSystem;
};

// Null before the runtime initialisers ran and after cleanup.
LightManager* GetLightManager();

// Brings the scene's rendering data up to date before a camera renders: the renderers that
// moved, then the lights that moved.
void UpdateSceneBeforeRendering();
// For tests and the lighting module's own start-up: creates or destroys the published manager.
void CreateLightManager();
void DestroyLightManager();
