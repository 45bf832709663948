// The particle system's renderer: its settings and stored form, the meshes it draws, the vertex
// format its stream list implies, the per-pass render data of its geometry jobs, the draw state
// the draw path leaves in it and the render nodes that draw that state.
#pragma once

#include "Modules/ParticleSystem/ParticleRenderTypes.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Vector3.h"

#include <cstdint>

class ParticleSystem;
class ParticleSystemParticles;
struct ParticleSystemModules;
struct ParticleGeometryScratch;

// The camera values the preparation reads.
struct ParticleCullingCamera
{
    bool orthographic;
    float farClip;
    // The width the viewport spans at the far clip distance.
    float farClipViewWidth;
    Matrix4x4f worldToCamera;
    Vector3f velocity;
};

class ParticleSystemRenderer : public Renderer
{
public:
    explicit ParticleSystemRenderer(MemLabel label);
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void OnLoaded() override;
    void CheckConsistency() override;
    void Reset() override;
    void ScriptReset() override;

    // Registered: in the scene's renderer table (as the renderer's own switches allow); not: out
    // of it, so a stopped system is neither culled nor drawn.
    void SetSceneRegistration(bool registered);
    // The world box of the system on the same game object; the renderer's own transform otherwise.
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    void BecameVisible() override;
    void BecameInvisible() override;
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    ParticleSystem* GetParticleSystem() const;

    // The stream list as the scripting layer sets and reads it.
    void SetActiveVertexStreams(const int32_t* kinds, int32_t count);
    int32_t GetActiveVertexStreamsCount() const;
    void GetActiveVertexStreams(int32_t* out, int32_t capacity) const;
    int32_t GetMeshCount() const;
    void SetMesh(int slot, int32_t meshInstanceID);
    int32_t GetMeshID(int slot) const { return slot >= 0 && slot < 4 ? m_Meshes[slot] : 0; }
    void SetMaskInteraction(int32_t mode);
    int32_t GetMaskInteraction() const { return m_MaskInteraction; }

    // Resolves the mesh slots and the largest mesh extent.
    void UpdateCachedMeshes();
    // The active list, strides, UV count, noise flags, vertex format and hash, unless the hash is current.
    void ComputeVertexFormat();
    // The meshes and counts of this pass under the vertex limit; false when 32-bit indices are
    // needed and unsupported.
    bool BuildParticleMeshList(ParticleMeshList& out, const ParticleSystemParticles& particles) const;
    // Main thread, per job: the settings copy and the camera and system values.
    void PrepareRenderData(const ParticleSystem& system, const ParticleCullingCamera& camera, const Matrix4x4f& cameraMatrix,
        ParticleSystemParticles& particles, ParticleRenderData& outData, ParticleRenderSettings& outSettings) const;
    // Job side: draw order, colours, sheet values, flat axes and the normal bend.
    static void CompleteRenderData(const ParticleSystemModules& modules, ParticleGeometryScratch& scratch, const ParticleSystemParticles& particles,
        ParticleRenderData& data, const ParticleRenderSettings& settings);
    static void ComputeSortOrder(const Matrix4x4f& simulationToCamera, const Matrix4x4f& cameraToSimulation, const ParticleSystemParticles& particles,
        uint32_t sortMode, ParticleSortEntry* sortList);

    const ParticleRenderSettings& GetSettings() const { return m_Settings; }
    ParticleRenderSettings& GetWritableSettings() { return m_Settings; }
    ParticleDrawState& GetDrawState() { return m_DrawState; }
    const ParticleDrawState& GetDrawState() const { return m_DrawState; }
    // The cached mesh of a slot (instance id; 0 when unusable).
    int32_t GetCachedMesh(int slot) const { return m_CachedMeshes[slot]; }

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The fields after the renderer base's, with the older versions' conversions.
    template<typename TransferFunction>
    void TransferSettings(TransferFunction& transfer);

    ParticleRenderSettings m_Settings;
    bool m_SceneRegistrationWanted;

private:
    void UpdateMaskInteractionProperty();
    template<typename TransferFunction>
    void TransferStreamList(TransferFunction& transfer);
    void ReadOlderForms(class TypeTreeReadTransfer& transfer, uint32_t storedVersion);

    int32_t m_Meshes[4];
    int32_t m_CachedMeshes[4];
    int32_t m_MaskInteraction;
    ParticleDrawState m_DrawState;
};

// The inverse of a column-major 3x3 frame, or its pseudo-inverse when nearly singular (the zero
// matrix for a frame of no size); false for that zero frame.
bool InvertParticleBoundsFrame(const float a[9], float out[9]);

// Engine event list 50: the visible particle renderers of a camera pass get their geometry jobs.
void RenderParticleSystems(void* nodes, void* count, void* cameraParameters, void* cameraSection);
// The draw path (main thread, once per camera pass).
void ScheduleParticleGeometryJobs(ParticleSystemRenderer* const* renderers, int32_t count, const ParticleCullingCamera& camera,
    const Matrix4x4f& cameraMatrix);
