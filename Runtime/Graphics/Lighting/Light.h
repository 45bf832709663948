// Light: the runtime half of a Light component, what the renderers and the light manager keep of
// it: its shared record (copied before any write while others hold it), its transform, its place
// in the light manager's list, and its halo and flare entries.
#pragma once

#include <cstdint>

class Flare;
class LightManager;
class SharedLightData;
class Transform;
class Light;

// A link of the light manager's intrusive circular list; the head is one of these too.
struct LightListNode
{
    LightListNode* next;
    LightListNode* previous;
    Light* owner;

    bool IsLinked() const { return next != nullptr; }
};

class Light
{
public:
    // Holds its own reference to the record; the transform is not owned.
    Light(SharedLightData* sharedData, Transform* transform);
    ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    SharedLightData* GetSharedData() const { return m_SharedData; }
    // The record itself when nobody else holds it, else a copy of its own in its place (render
    // jobs keep reading theirs).
    SharedLightData* MakeDataWritable();
    Transform* GetTransform() const { return m_Transform; }
    // Not owned; the component sets it when it joins the managers.
    void SetTransform(Transform* transform) { m_Transform = transform; }
    int32_t GetType() const;
    uint32_t GetCullingMask() const;

    // The transform's matrices (rotation and position) into a record of the light's own, then the
    // derived values that follow them (no halo or flare refresh).
    void UpdateTransformData();
    // When the light manager has a pending change for this light's transform, refreshes every moved light.
    void UpdateTransformIfChanged();
    // Takes a record of its own when others still hold this one (render jobs keep reading theirs),
    // then recomputes the final colour, spot terms, shader record and area range under the current
    // graphics settings, and brings the halo and flare entries up to date with the active render
    // settings (a light the manager lists counts as active and enabled).
    void RefreshDerivedData();
    // The halo entry, the flare entry or both again with the active render settings' strengths
    // (a listed light counts as active and enabled).
    void RefreshHaloAndFlare(bool halo, bool flare);

    // Keeps the light's halo entry: while the record draws a halo and the light is active and
    // enabled, one entry of haloStrength x (range, or the larger area side) in the light's colour;
    // otherwise none. Run by the owner on refresh, on joining the managers and when the render
    // settings' strength changes.
    void SetupHalo(bool activeAndEnabled, float haloStrength, uint32_t layerMask);
    // 0 while the light has no halo entry.
    int32_t GetHaloHandle() const { return m_HaloHandle; }

    // Keeps the light's flare entry: while the light has a flare and is active and enabled, one
    // entry in the flare manager with the light's colour (gamma space), strength and fade speed;
    // otherwise none.
    void SetupFlare(bool activeAndEnabled, float flareStrength, float fadeSpeed, uint32_t layerMask);
    // Not owned. Setting another flare re-registers a listed light at once.
    void SetFlare(Flare* flare);
    Flare* GetFlare() const { return m_Flare; }
    // -1 while the light has no flare entry.
    int32_t GetFlareHandle() const { return m_FlareHandle; }
    // 1 << the layer of the transform's game object (layer 0 without one).
    uint32_t GetLayerMask() const;

    LightListNode m_ListNode;

private:
    SharedLightData* m_SharedData;
    Transform* m_Transform;
    int32_t m_HaloHandle;
    Flare* m_Flare;
    int32_t m_FlareHandle;
};
