// Light: what the renderers and the light manager keep of an enabled light until the lighting
// module's component takes it over: its shared record, its transform, its place in the light
// manager's list and its interned parameter block.
#pragma once

#include <cstdint>

class LightManager;
class SharedLightData;
class SharedLightParameters;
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

enum { kLightParameterWordCount = 13 };

// The thirteen words lights with equal parameters share: three four-float vectors and one word.
struct LightParameterBlock
{
    float vectors[12];
    uint32_t word;
};
static_assert(sizeof(LightParameterBlock) == kLightParameterWordCount * 4, "a light parameter block is 13 words");

class Light
{
public:
    // Holds its own reference to the record; the transform is not owned.
    Light(SharedLightData* sharedData, Transform* transform);
    ~Light();
    Light(const Light&) = delete;
    Light& operator=(const Light&) = delete;

    SharedLightData* GetSharedData() const { return m_SharedData; }
    Transform* GetTransform() const { return m_Transform; }
    int32_t GetType() const;
    uint32_t GetCullingMask() const;

    // Copies the transform's matrices into the shared record.
    void UpdateCachedTransform();
    // When the light manager has a pending change for this light's transform, refreshes every moved light.
    void UpdateTransformIfChanged();
    // Takes a record of its own when others still hold this one (render jobs keep reading theirs),
    // then recomputes the final colour, spot terms, shader record and area range under the current
    // graphics settings.
    void RefreshDerivedData();

    // Keeps the light's halo entry: while the record draws a halo and the light is active and
    // enabled, one entry of haloStrength x (range, or the larger area side) in the light's colour;
    // otherwise none. Run by the owner on refresh, on joining the managers and when the render
    // settings' strength changes.
    void SetupHalo(bool activeAndEnabled, float haloStrength, uint32_t layerMask);
    // 0 while the light has no halo entry.
    int32_t GetHaloHandle() const { return m_HaloHandle; }

    // Interns the parameter block through the light manager and keeps the reference.
    void SetParameterBlock(const LightParameterBlock& block);
    const LightParameterBlock& GetParameterBlock() const { return m_Parameters; }
    SharedLightParameters* GetSharedParameters() const { return m_SharedParameters; }

    LightListNode m_ListNode;

private:
    SharedLightData* m_SharedData;
    Transform* m_Transform;
    LightParameterBlock m_Parameters;
    SharedLightParameters* m_SharedParameters;
    int32_t m_HaloHandle;
};
