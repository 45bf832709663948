// LightManager: the registry of enabled lights, an intrusive list walked in the order lights were
// added; it watches their transforms through the transform change dispatch so that a light's
// cached data is refreshed only when it moved, and interns the lights' realtime GI falloff tables
// so that lights with equal tables share one reference-counted falloff object.
#pragma once

#include "Runtime/Containers/DynamicArray.h"
#include "Runtime/Graphics/Lighting/Light.h"
#include "Runtime/Utilities/Hash128.h"

#include <cstdint>

class LightFalloffObject;

// SpookyHash128 of the 13 floats (52 bytes) from zero seeds.
Hash128 HashLightFalloffTable(const float table[13]);

class LightManager
{
public:
    LightManager();
    ~LightManager();
    LightManager(const LightManager&) = delete;
    LightManager& operator=(const LightManager&) = delete;

    // Links the light (a listed light is unlinked first, so it walks last) and watches its transform.
    void AddLight(Light& light);
    void RemoveLight(Light& light);
    bool IsLightTransformUpToDate(const Light& light) const;
    // The transform update (matrices and derived values) of every light whose transform moved
    // since the last call.
    void UpdateChangedLights();
    // Every listed light recomputes its derived data (the graphics settings' light flags changed).
    void RefreshAllLightsDerivedData();
    // Listed lights of the type whose culling mask holds the layer, in list order.
    void GetLights(int32_t lightType, int32_t layer, dynamic_array<Light*>& out) const;
    // A new reference to the falloff object of this table: the default object for a table of
    // zeros or the default table, else the one object every light with an equal table shares.
    LightFalloffObject* AcquireFalloffObject(const float table[13]);

    // Walks in the order lights were added (a light added again counts as added last).
    template<class Function>
    void ForEachLight(Function function) const
    {
        for (LightListNode* node = m_Head.previous; node != &m_Head; node = node->previous)
            function(*node->owner);
    }
    // The listed lights at this moment in walk order: for walks whose calls may change the list.
    void CollectLights(dynamic_array<Light*>& out) const;
    int32_t GetLightCount() const;
    size_t GetFalloffTableSize() const { return m_FalloffObjects.size(); }
    // The realtime GI manager's default object, or the manager's own without it.
    LightFalloffObject* GetDefaultFalloffObject() const;
    int GetTransformSystem() const { return m_TransformSystem; }

private:
    friend void CreateLightManager();
    friend void DestroyLightManager();

    struct InternedFalloff
    {
        Hash128 hash;
        LightFalloffObject* object;
    };

    LightListNode m_Head;
    // Sorted by hash; the manager holds one reference on each.
    dynamic_array<InternedFalloff> m_FalloffObjects;
    // The default object while no realtime GI manager has one.
    LightFalloffObject* m_OwnDefaultFalloff;
    int m_TransformSystem;
    // Kept with the links: every camera's light culling sizes its arrays by it.
    int32_t m_LightCount;
};

// Null before the runtime initialisers ran and after cleanup.
LightManager* GetLightManager();

// The brightest directional light (0.3 r + 0.59 g + 0.11 b of its colour times its intensity,
// sixteen times for a shadowed light; render mode 2 never counts; the first of equals). With
// checkActive only lights that are not fully baked, have a culling mask, an intensity of at least
// 0.001 and a usable range and spot angle count (their moves settled first). Null for none.
Light* FindBrightestDirectionalLight(bool checkActive);

// Brings the scene's rendering data up to date before a camera renders: the particle systems'
// jobs finished, the renderers that moved, the lights that moved, the light probe proxy volumes.
void UpdateSceneBeforeRendering();
// For tests and the lighting module's own start-up: creates or destroys the published manager.
void CreateLightManager();
void DestroyLightManager();
