// ParticleRenderer (26, renderer type 5): draws the particles of the legacy emitter on its game
// object as one camera-facing (or stretched, or flat) quad per particle. Its bounds follow the
// emitter's; for every camera it hands the render loop a node holding a private copy of the
// particles and of every camera value the quads need, so the geometry is built from the copy when
// the node is drawn, straight into the device's dynamic geometry buffer as quads.
#pragma once

#include "Modules/ParticlesLegacy/LegacyParticle.h"
#include "Runtime/Graphics/Renderer.h"
#include "Runtime/Math/Quaternion.h"
#include "Runtime/Math/Rect.h"
#include "Runtime/Serialization/ObjectSerialize.h"

#include <cstdint>

class RenderNodeQueue;
class VertexFormat;

// The values of m_StretchParticles; scripts may store any other integer, which draws nothing defined.
enum class LegacyParticleRenderMode : int32_t
{
    Billboard = 0,
    ScreenStretched = 1,
    SortedBillboard = 2,
    Stretched = 3,
    HorizontalBillboard = 4,
    VerticalBillboard = 5,
};

// One node's self-contained input of the geometry step.
struct LegacyParticleRenderData
{
    Matrix4x4f localToWorld;
    Matrix4x4f worldToCamera;
    Vector3f cameraVelocity;
    Quaternionf cameraRotation;
    float maxSizeDepthFactor;
    float maxSizeConstant;
    float cameraVelocityScale;
    float velocityScale;
    float lengthScale;
    int32_t renderMode;
    int32_t uvAnimationFrames;
    bool useWorldSpace;
    int32_t particleCount;
    LegacyParticle* particles;
    int32_t uvFrameCount;
    Rectf* uvFrames;
};

struct LegacyParticleVertex
{
    Vector3f position;
    Vector3f normal;
    ColorRGBA32 color;
    float u, v;
};
static_assert(sizeof(LegacyParticleVertex) == 36, "legacy particle vertices are 36 bytes");

// Position, normal, colour and the first texture coordinate.
inline constexpr uint32_t kLegacyParticleVertexChannels = 0xF;

struct LegacyParticleSortKey
{
    float key;
    int32_t index;
};

// The shared format of the 36-byte vertex (null before the graphics start-up resolved it).
VertexFormat* GetLegacyParticleVertexFormat();
// The size-limit terms of a camera: for a point at camera-space depth z, z × depthFactor + constant
// is maxParticleSize times the view's width there.
void ComputeLegacyParticleSizeLimit(float viewWidthAtFarPlane, float farClip, bool orthographic, float maxParticleSize, float& depthFactor,
    float& constant);
// Whether the sort keys of count particles live on the stack (count × 8 + 3 below 2000).
constexpr bool LegacyParticleSortKeysFitOnStack(uint32_t count) { return uint64_t(count) * 8u + 3u < 2000u; }
// The particles in ascending order of key (the camera-space depth direction of VM's third column).
void SortLegacyParticles(const LegacyParticle* particles, int32_t count, const Matrix4x4f& particleToCamera, LegacyParticle* sorted);

class ParticleRenderer : public Renderer
{
public:
    explicit ParticleRenderer(MemLabel label);
    ~ParticleRenderer() override;
    static const TypeRecord* GetTypeRecord();
    const TypeRecord* GetType() const override { return GetTypeRecord(); }
    static void InitializeClass();
    static void CleanupClass();

    void Reset() override;
    void CheckConsistency() override;
    void OnLoaded() override;

    DECLARE_OBJECT_SERIALIZE()
    template<typename TransferFunction>
    void Transfer(TransferFunction& transfer);

    // The emitter's update, after the animator and collider: only queues the bounds update.
    void UpdateParticleRenderer() { QueueBoundsUpdate(); }

    // UV animation. The tile setters raise to at least 1 and rebuild the frames on change.
    void UpdateUVFrames();
    void SetUVAnimationXTile(int value);
    void SetUVAnimationYTile(int value);
    void SetUVAnimationCycles(float value);
    int GetUVAnimationXTile() const { return uvAnimationXTile; }
    int GetUVAnimationYTile() const { return uvAnimationYTile; }
    float GetUVAnimationCycles() const { return uvAnimationCycles; }
    // A copy of count rectangles; an impossible count (count × 16 beyond 32 bits) empties the table.
    void SetUVFrames(const Rectf* frames, int count);
    int GetUVFrameCount() const { return m_UVFrameCount; }
    const Rectf* GetUVFrames() const { return m_UVFrames; }

    // Bounds from the emitter's particle bounds (the stretched tails, the largest quad's pad).
    void UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds = nullptr) override;
    // Grows box by the tails of the stretched particles.
    static void ExtendBoundsForStretch(const LegacyParticleArray& particles, float lengthScale, float velocityScale, BoundsMinMax& box);
    int32_t AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request) override;

    // The node's callbacks.
    static void DrawParticlesCallback(const RenderNodeQueue& queue, uint32_t nodeIndex, int32_t channels, int32_t subMeshIndex);
    static void ReleaseNodeDataCallback(RenderNodeQueue& queue, uint32_t nodeIndex);
    // Four vertices per particle, in particle order (sorted order for SortedBillboard).
    static void GenerateParticleGeometry(LegacyParticleVertex* out, const LegacyParticleRenderData& data, const LegacyParticle* particles,
        const Rectf* frames);

    int32_t m_StretchParticles;
    float m_LengthScale;
    float m_VelocityScale;
    float m_MaxParticleSize;
    float m_CameraVelocityScale;

private:
    // count uninitialised entries; never read before they are filled.
    bool ResizeUVFrames(int count);
    void FreeUVFrames();

    int uvAnimationXTile;
    int uvAnimationYTile;
    float uvAnimationCycles;
    int m_UVFrameCount;
    Rectf* m_UVFrames;
};
