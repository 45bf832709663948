// The legacy particle renderer: settings and stored form, the UV frame table, bounds from the
// emitter and the render node with its private copies. The quads are ParticleRendererDrawing.cpp's.
#include "Modules/ParticlesLegacy/ParticleRenderer.h"

#include "Modules/ParticlesLegacy/ParticleEmitter.h"
#include "Runtime/Camera/Camera.h"
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/RenderNodeQueue.h"
#include "Runtime/Effects/LineRenderer.h"
#include "Runtime/Graphics/RendererUpdateRegistry.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Memory/PageAllocator.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"

#include <cmath>
#include <cstring>
#include <new>
#include <type_traits>

namespace
{
// Version 1 stored a single tile count where version 2 stores the "UV Animation" block; Transfer
// reads both. Raise this number when the stored form changes again.
constexpr int kParticleRendererVersion = 2;

Object* ProduceParticleRenderer(MemLabel label, ObjectCreationMode)
{
    void* memory = KAVRI_MALLOC_ALIGNED(label, sizeof(ParticleRenderer), 16);
    return memory != nullptr ? new (memory) ParticleRenderer(label) : nullptr;
}

// The constant exists so that the call runs during static initialisation, which ties the class
// record to its factory, size and class functions.
const bool s_ParticleRendererFunctions = SetEngineClassFunctions(kTypeRecordParticleRenderer, ProduceParticleRenderer, sizeof(ParticleRenderer),
    ParticleRenderer::InitializeClass, nullptr, ParticleRenderer::CleanupClass);

// The cast is unchecked, so the caller must pass a component that really is a ParticleRenderer.
void UpdateRendererCompanion(Component& renderer) { static_cast<ParticleRenderer&>(renderer).UpdateParticleRenderer(); }

const bool s_Companion = [] {
    GetLegacyParticleCompanions().updateRenderer = UpdateRendererCompanion;
    return true;
}();

// Extraction on the main thread only: the node copies the emitter's particles, which only the
// main thread changes.
void ExtractParticleRenderNodes(RenderNodeExtractionJob* job) { ExtractRibbonRenderNodes(job, kRendererTypeParticle); }

// The stored "UV Animation" block.
struct UVAnimationBlock
{
    int xTile;
    int yTile;
    float cycles;

    static const char* GetTypeString() { return "UVAnimation"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        // The order of these calls is the stored order, and plain streams carry no names to match
        // fields by, so reordering them would misread existing data.
        transfer.Transfer(xTile, "x Tile");
        transfer.Transfer(yTile, "y Tile");
        transfer.Transfer(cycles, "cycles");
    }
};

// Asks for the abstract emitter type, so either shape of emitter is found. The result is null
// without a game object or an emitter, and it is looked up afresh on each call so that no pointer
// to a removed component is kept.
ParticleEmitter* EmitterOf(const Component& component)
{
    GameObject* gameObject = component.GetGameObjectPtr();
    Component* found = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordParticleEmitter) : nullptr;
    return static_cast<ParticleEmitter*>(found);
}

// Taken from the queue's pages; a request beyond the current page starts a new one of at least 32 KB.
void* AllocateFromPages(PagedBumpAllocator& allocator, size_t bytes)
{
    return allocator.Allocate(bytes);
}
} // namespace

// Expresses the largest particle size as depthFactor × z + constant, with z negative in front of
// the camera. With a width of 200 at a far plane of 100 and a maximum of 0.25, the factor is -0.5.
// At z = -10 that allows 5, a quarter of the 20 units visible there. An orthographic view is
// equally wide at every depth, so the limit is a constant 50. The perspective case needs a far
// plane other than 0.
void ComputeLegacyParticleSizeLimit(float viewWidthAtFarPlane, float farClip, bool orthographic, float maxParticleSize, float& depthFactor, float& constant)
{
    if (orthographic)
    {
        depthFactor = 0.0f;
        constant = viewWidthAtFarPlane * maxParticleSize;
    }
    else
    {
        depthFactor = -(viewWidthAtFarPlane * maxParticleSize) / farClip;
        constant = 0.0f;
    }
}

ParticleRenderer::ParticleRenderer(MemLabel label)
    : Renderer(label, kRendererTypeParticle)
    , m_StretchParticles(0)
    , m_LengthScale(2.0f)
    , m_VelocityScale(0.0f)
    , m_MaxParticleSize(0.25f)
    , m_CameraVelocityScale(0.0f)
    , uvAnimationXTile(1)
    , uvAnimationYTile(1)
    , uvAnimationCycles(1.0f)
    , m_UVFrameCount(0)
    , m_UVFrames(nullptr)
{
}

ParticleRenderer::~ParticleRenderer() { FreeUVFrames(); }

const TypeRecord* ParticleRenderer::GetTypeRecord() { return &kTypeRecordParticleRenderer; }

void ParticleRenderer::InitializeClass()
{
    RegisterRenderNodeExtraction(kRendererTypeParticle, ExtractParticleRenderNodes, nullptr, nullptr, nullptr);
    // Without a registry just the extraction function is registered; the transform update
    // callbacks are left out.
    if (RendererUpdateRegistry* registry = GetRendererUpdateRegistry())
        registry->RegisterRendererType(kRendererTypeParticle, UpdateRendererTransforms, CreateRendererUpdateData, CreateRendererUpdateDataFor,
            DestroyRendererUpdateData);
}

void ParticleRenderer::CleanupClass() {}

// Repeats the constructor's defaults, so a changed default has to be changed in both places. The
// UV frame table is left as it is until UpdateUVFrames runs.
void ParticleRenderer::Reset()
{
    Renderer::Reset();
    m_StretchParticles = 0;
    m_LengthScale = 2.0f;
    m_VelocityScale = 0.0f;
    m_MaxParticleSize = 0.25f;
    m_CameraVelocityScale = 0.0f;
    uvAnimationXTile = 1;
    uvAnimationYTile = 1;
    uvAnimationCycles = 1.0f;
}

void ParticleRenderer::CheckConsistency()
{
    Renderer::CheckConsistency();
    // Compares that also turn not-a-number into the floor.
    if (!(m_MaxParticleSize > 0.0f))
        m_MaxParticleSize = 0.0f;
    // Tile counts are divisors in UpdateUVFrames, so neither may fall below 1.
    if (uvAnimationXTile < 1)
        uvAnimationXTile = 1;
    if (uvAnimationYTile < 1)
        uvAnimationYTile = 1;
    if (!(uvAnimationCycles > 0.0f))
        uvAnimationCycles = 0.0f;
}

void ParticleRenderer::OnLoaded()
{
    Renderer::OnLoaded();
    // The frame table is not stored, only the tile counts are, so it is rebuilt once they have
    // been read. Frames given through SetUVFrames are therefore lost over a save and load.
    UpdateUVFrames();
}

template<typename TransferFunction>
void ParticleRenderer::Transfer(TransferFunction& transfer)
{
    transfer.SetVersion(kParticleRendererVersion);
    Renderer::Transfer(transfer);
    // The remap pass visits object references, and none of the renderer's own settings is one, so
    // the base class part is enough for it.
    if constexpr (!std::is_same_v<TransferFunction, PPtrRemapTransfer>)
    {
        transfer.Transfer(m_CameraVelocityScale, "m_CameraVelocityScale");
        transfer.Transfer(m_StretchParticles, "m_StretchParticles");
        transfer.Transfer(m_LengthScale, "m_LengthScale");
        transfer.Transfer(m_VelocityScale, "m_VelocityScale");
        transfer.Transfer(m_MaxParticleSize, "m_MaxParticleSize");
        // Only the type tree reader can tell which version was stored; the other transfers use the
        // current form.
        bool oldForm = false;
        if constexpr (std::is_same_v<TransferFunction, TypeTreeReadTransfer>)
            oldForm = transfer.IsStoredVersion(1);
        // The old form held one count, which becomes the number of columns. Rows and cycles keep
        // the values they had before the read.
        if (oldForm)
            transfer.Transfer(uvAnimationXTile, "m_AnimatedTextureCount");
        else
        {
            // Filled from the fields first so that writing sends the current values; a reading
            // transfer overwrites the block, which is then copied back.
            UVAnimationBlock block = {uvAnimationXTile, uvAnimationYTile, uvAnimationCycles};
            transfer.Transfer(block, "UV Animation");
            if constexpr (TransferFunction::IsReading())
            {
                uvAnimationXTile = block.xTile;
                uvAnimationYTile = block.yTile;
                uvAnimationCycles = block.cycles;
            }
        }
    }
}

// The template body lives in this file, so each transfer type used elsewhere needs an
// instantiation here or the program will not link.
template void ParticleRenderer::Transfer(StreamWriteTransfer& transfer);
template void ParticleRenderer::Transfer(StreamReadTransfer& transfer);
template void ParticleRenderer::Transfer(PPtrRemapTransfer& transfer);
template void ParticleRenderer::Transfer(TypeTreeBuildTransfer& transfer);
template void ParticleRenderer::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(ParticleRenderer)

void ParticleRenderer::FreeUVFrames()
{
    // Frees with the label ResizeUVFrames allocated with. Afterwards pointer and count are both
    // empty, so a second call does nothing.
    if (m_UVFrames != nullptr)
        KavriFree(m_UVFrames, GetMemoryLabel());
    m_UVFrames = nullptr;
    m_UVFrameCount = 0;
}

// Frees the old table before looking at the count, so a failed call leaves no table at all. On
// success the rectangles are uninitialised and the caller has to fill them.
bool ParticleRenderer::ResizeUVFrames(int count)
{
    FreeUVFrames();
    // In 64 bits: count × 16 must fit the 32-bit size the table is measured in.
    const int64_t bytes = int64_t(count) * int64_t(sizeof(Rectf));
    // The largest count that passes is 268435455, which takes 4294967280 bytes; one more would
    // need 2^32.
    if (count <= 0 || bytes > int64_t(0xFFFFFFFFu))
        return false;
    m_UVFrames = static_cast<Rectf*>(KAVRI_MALLOC_ALIGNED(GetMemoryLabel(), size_t(bytes), 16));
    if (m_UVFrames == nullptr)
        return false;
    // Set only once the memory is there, so a count above 0 implies a table. AddAsRenderNode
    // relies on that when it copies the frames.
    m_UVFrameCount = count;
    return true;
}

void ParticleRenderer::UpdateUVFrames()
{
    // Clamped here as well because the tile counts can be changed without going through the
    // setters, and both are divided by below.
    if (uvAnimationXTile < 1)
        uvAnimationXTile = 1;
    if (uvAnimationYTile < 1)
        uvAnimationYTile = 1;
    FreeUVFrames();
    const int64_t n = int64_t(uvAnimationXTile) * int64_t(uvAnimationYTile);
    // A single tile needs no table, so the count stays 0. The product is taken in 64 bits because
    // 65536 × 65536 would wrap to 0 in 32, and the upper bound keeps the cast to int exact.
    if (n <= 1 || n > int64_t(0x7FFFFFFF) || !ResizeUVFrames(int(n)))
        return;
    const float invX = 1.0f / float(uvAnimationXTile);
    const float invY = 1.0f / float(uvAnimationYTile);
    for (int i = 0; i < m_UVFrameCount; ++i)
    {
        Rectf& frame = m_UVFrames[i];
        frame.x = float(i % uvAnimationXTile) * invX;
        // Frames run left to right and then down from the top row, while v grows upwards. With 4 ×
        // 2 tiles, frame 0 sits at (0, 0.5), and frame 5 is column 1 of row 1, at (0.25, 0).
        frame.y = 1.0f - invY - float(i / uvAnimationXTile) * invY;
        frame.width = invX;
        frame.height = invY;
    }
}

void ParticleRenderer::SetUVAnimationXTile(int value)
{
    // Clamped before the compare, so 0 or a negative value counts as 1. An unchanged value returns
    // early and so leaves a table from SetUVFrames in place; a changed one replaces it.
    value = value < 1 ? 1 : value;
    if (value == uvAnimationXTile)
        return;
    uvAnimationXTile = value;
    UpdateUVFrames();
}

void ParticleRenderer::SetUVAnimationYTile(int value)
{
    value = value < 1 ? 1 : value;
    if (value == uvAnimationYTile)
        return;
    uvAnimationYTile = value;
    UpdateUVFrames();
}

void ParticleRenderer::SetUVAnimationCycles(float value)
{
    // Cycles do not shape the table, they only multiply its frame count in AddAsRenderNode, so
    // nothing is rebuilt here.
    value = value < 0.0f ? 0.0f : value;
    if (value != uvAnimationCycles)
        uvAnimationCycles = value;
}

void ParticleRenderer::SetUVFrames(const Rectf* frames, int count)
{
    // A count of 0 or less ends here with the table already cleared. The source must hold count
    // rectangles and must not lie in the current table, which is freed before the copy.
    if (!ResizeUVFrames(count))
        return;
    std::memcpy(m_UVFrames, frames, size_t(count) * sizeof(Rectf));
}

// Grows the box by the tail of each stretched particle, which trails behind it by size ×
// lengthScale plus speed × velocityScale. With velocity (4, 0, 0), size 0.5 and scales 2 and 0.25,
// the factor is 0.5 × 2 / 4 + 0.25 = 0.5, so the tail lies 2 units back.
void ParticleRenderer::ExtendBoundsForStretch(const LegacyParticleArray& particles, float lengthScale, float velocityScale, BoundsMinMax& box)
{
    for (const LegacyParticle& p : particles)
    {
        const float speed2 = p.velocity.x * p.velocity.x + p.velocity.y * p.velocity.y + p.velocity.z * p.velocity.z;
        // A particle slower than about 0.003 units per second has no usable direction, and
        // dividing by its speed would blow up the factor. The negated compare skips not-a-number
        // too.
        if (!(speed2 > 1e-5f))
            continue;
        const float speed = std::sqrt(speed2);
        GrowLegacyParticleBounds(box, p.position - p.velocity * (p.size * lengthScale / speed + velocityScale));
    }
}

void ParticleRenderer::UpdateTransformInfo(int32_t updateFrame, AABB* tableBounds)
{
    Matrix4x4f world = Matrix4x4f::identity;
    if (Transform* transform = GetEffectiveTransform())
        transform->GetLocalToWorldMatrix(world);
    // Without an emitter or particles both boxes stay empty at the origin.
    AABB localBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    AABB worldBounds(Vector3f(0, 0, 0), Vector3f(0, 0, 0));
    const ParticleEmitter* emitter = EmitterOf(*this);
    if (emitter != nullptr && !emitter->GetParticles().empty())
    {
        const LegacyParticleInfo& info = emitter->GetInfo();
        // A copy, so that stretching widens this renderer's box and not the bounds the emitter
        // keeps.
        BoundsMinMax box = info.bounds;
        if (m_StretchParticles == int32_t(LegacyParticleRenderMode::Stretched))
            ExtendBoundsForStretch(emitter->GetParticles(), m_LengthScale, m_VelocityScale, box);
        // The bounds hold particle centres. A square quad turned to any angle reaches half its
        // diagonal from the centre, which is 0.7071 times its size: 1.414 for a size of 2.
        const float pad = 0.70710677f * info.maxParticleSize;
        const Vector3f padding(pad, pad, pad);
        const Vector3f lo = box.m_Min - padding;
        const Vector3f hi = box.m_Max + padding;
        const AABB centred((lo + hi) * 0.5f, (hi - lo) * 0.5f);
        // The emitter's bounds are in the space its particles live in, so one box is taken
        // directly and the other derived. A matrix that cannot be inverted, such as one with zero
        // scale, leaves the local box empty.
        if (info.useWorldSpace)
        {
            worldBounds = centred;
            Matrix4x4f inverse;
            if (Matrix4x4f::Invert(world, inverse))
                TransformAABB(centred, inverse, localBounds);
        }
        else
        {
            localBounds = centred;
            TransformAABB(centred, world, worldBounds);
        }
    }
    StoreTransformInfo(updateFrame, world, localBounds, worldBounds, tableBounds);
}

// Fills the requested node with private copies, so that the emitter may change its particles while
// the node is waiting to be drawn. It returns the node's index, or -1 when there is nothing to
// draw or memory runs out. The node is not touched until the allocations have succeeded.
int32_t ParticleRenderer::AddAsRenderNode(RenderNodeQueue& queue, const RenderNodeRequest& request)
{
    const ParticleEmitter* emitter = EmitterOf(*this);
    if (emitter == nullptr || emitter->GetParticles().empty() || request.allocator == nullptr)
        return -1;
    const LegacyParticleArray& particles = emitter->GetParticles();
    const size_t count = particles.size();

    // The particle copy comes from the job heap and has to be freed by ReleaseNodeDataCallback,
    // unlike the record and the frames, which come from the queue's pages.
    void* copy = KAVRI_MALLOC_ALIGNED(kMemTempJobAlloc, count * sizeof(LegacyParticle), 16);
    if (copy == nullptr)
        return -1;
    void* record = AllocateFromPages(*request.allocator, sizeof(LegacyParticleRenderData));
    Rectf* frames = nullptr;
    if (m_UVFrameCount > 0)
        frames = static_cast<Rectf*>(AllocateFromPages(*request.allocator, size_t(m_UVFrameCount) * sizeof(Rectf)));
    if (record == nullptr || (m_UVFrameCount > 0 && frames == nullptr))
    {
        // The page memory is not handed back piece by piece, so the heap copy is all that must be
        // released here.
        KavriFree(copy, kMemTempJobAlloc);
        return -1;
    }
    std::memcpy(copy, particles.data(), count * sizeof(LegacyParticle));
    if (frames != nullptr)
        std::memcpy(frames, m_UVFrames, size_t(m_UVFrameCount) * sizeof(Rectf));

    RenderNode& node = queue.GetNode(uint32_t(request.nodeIndex));
    // Has to come before the assignments below, which replace some of the general renderer values
    // with the particle ones.
    FillNodeFromRenderer(node, *this, request);
    LegacyParticleRenderData* data = new (record) LegacyParticleRenderData();
    node.userData = data;
    node.callbacks.draw = DrawParticlesCallback;
    node.callbacks.cleanup = ReleaseNodeDataCallback;
    node.callbacks.drawBatched = nullptr;
    // Vertices are made in world space.
    node.worldMatrix = Matrix4x4f::identity;
    node.transformType = 0;

    const bool useWorldSpace = emitter->GetInfo().useWorldSpace;
    Transform* transform = GetGameObjectPtr() != nullptr ? GetGameObjectPtr()->GetTransform() : nullptr;
    data->localToWorld = transform != nullptr ? transform->GetLocalToWorldMatrixNoScale() : Matrix4x4f::identity;
    // Values for the case without a current camera: an identity view and a limit of 1e20, too
    // large to hold back a particle.
    data->worldToCamera = Matrix4x4f::identity;
    data->cameraVelocity = Vector3f(0, 0, 0);
    data->cameraRotation = Quaternionf(0, 0, 0, 1);
    data->maxSizeDepthFactor = 0.0f;
    data->maxSizeConstant = 1e20f;
    if (CameraRegistry* registry = GetCameraRegistryIfPresent())
        if (Camera* camera = registry->GetCurrentCamera())
        {
            data->worldToCamera = camera->GetWorldToCameraMatrix();
            data->cameraVelocity = camera->GetVelocity();
            // Local particles have local velocities, so the camera's velocity is turned into the
            // same space before the two are combined.
            if (!useWorldSpace && transform != nullptr)
                data->cameraVelocity = transform->InverseTransformDirection(data->cameraVelocity);
            if (GameObject* cameraObject = camera->GetGameObjectPtr())
                if (Transform* cameraTransform = cameraObject->GetTransform())
                    data->cameraRotation = cameraTransform->GetRotation();
            // The world distance between the pixel rectangle's lower corners at the far plane.
            const Rectf pixels = camera->ComputePixelRect(true);
            const float farClip = camera->GetFarClipPlane();
            const Vector3f left = camera->ScreenToWorldPoint(Vector3f(pixels.x, pixels.y, farClip));
            const Vector3f right = camera->ScreenToWorldPoint(Vector3f(pixels.x + pixels.width, pixels.y, farClip));
            const Vector3f across = right - left;
            const float width = std::sqrt(across.x * across.x + across.y * across.y + across.z * across.z);
            ComputeLegacyParticleSizeLimit(width, farClip, camera->GetOrthographic(), m_MaxParticleSize, data->maxSizeDepthFactor, data->maxSizeConstant);
        }
    data->cameraVelocityScale = m_CameraVelocityScale;
    data->velocityScale = m_VelocityScale;
    data->lengthScale = m_LengthScale;
    data->renderMode = m_StretchParticles;
    const float frameCount = float(m_UVFrameCount) * uvAnimationCycles;
    // Eight frames over 2.5 cycles make 20. Converting a float beyond the int range is undefined,
    // so large values become the int maximum; 2147483520 is the last float below 2^31. The negated
    // compare sends negative values and not-a-number to 0.
    data->uvAnimationFrames = !(frameCount >= 0.0f) ? 0 : (frameCount < 2147483520.0f ? int32_t(frameCount) : 0x7FFFFFFF);
    data->useWorldSpace = useWorldSpace;
    data->particleCount = int32_t(count);
    data->particles = static_cast<LegacyParticle*>(copy);
    data->uvFrameCount = frames != nullptr ? m_UVFrameCount : 0;
    data->uvFrames = frames;
    return request.nodeIndex;
}

// Set as the node's cleanup callback. It frees the heap copy and clears the pointer and the count,
// so a repeated call finds nothing to free; the record itself stays in the queue's pages.
void ParticleRenderer::ReleaseNodeDataCallback(RenderNodeQueue& queue, uint32_t nodeIndex)
{
    RenderNode& node = queue.GetNode(nodeIndex);
    LegacyParticleRenderData* data = static_cast<LegacyParticleRenderData*>(node.userData);
    if (data == nullptr)
        return;
    if (data->particles != nullptr)
        KavriFree(data->particles, kMemTempJobAlloc);
    data->particles = nullptr;
    data->particleCount = 0;
}
