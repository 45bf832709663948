// The particle system's renderer, as far as the particle system reaches it so far: the render
// settings the simulation and the bounds read, the scene registration the update switches, and the
// bounds refresh from the system's box. Drawing is the renderer's own work.
#pragma once

#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ParticleSystem;

enum ParticleRenderMode : uint16_t
{
    kParticleRenderModeBillboard = 0,
    kParticleRenderModeStretched = 1,
    kParticleRenderModeHorizontal = 2,
    kParticleRenderModeVertical = 3,
    kParticleRenderModeMesh = 4,
    kParticleRenderModeNone = 5,
};

class ParticleSystemRenderer : public Renderer
{
public:
    explicit ParticleSystemRenderer(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }

    // Registered: in the scene's renderer table (as the renderer's own switches allow); not: out
    // of it, so a stopped system is neither culled nor drawn.
    void SetSceneRegistration(bool registered);
    // The world box of the system on the same game object; the renderer's own transform otherwise.
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    // A culled system catches up when it is seen again.
    void BecameVisible() override;
    // The drawing of the particles makes their nodes; until then the renderer makes none.
    int32_t AddAsRenderNode(RenderNodeQueue&, const RenderNodeRequest&) override { return -1; }

    ParticleSystem* GetParticleSystem() const;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    uint16_t m_RenderMode;
    float m_VelocityScale;
    float m_LengthScale;
    Vector3f m_Pivot;
    // The largest extent of the meshes drawn in mesh mode; 0 without meshes.
    float m_MeshSizeFactor;
    bool m_RequestsNoiseSum;
    bool m_RequestsNoiseImpulse;
    bool m_SceneRegistrationWanted;
};
