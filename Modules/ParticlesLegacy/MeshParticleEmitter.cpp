/*
 * Places a burst of new particles on a mesh. SetupParticles gathers what the burst shares into one
 * Frame and checks the mesh, then either emits from the origin or hands the vertex views and
 * indices to SetupFromSource, which picks a vertex or triangle route for the burst. Every route
 * first draws the particle's energy and ends in SetupFromPoint, which turns a mesh point and
 * normal into position, velocity, spin, colour and size. All draws come from the one mesh
 * generator, so reordering them changes the particles a seed gives. The vertex cursor lives on
 * between bursts.
 */
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/MeshFilter.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/MessageHandlers.h"
#include "Runtime/Objects/PPtr.h"
#include "Runtime/Scene/GameObject.h"
#include "Runtime/Scene/Transform.h"
#include "Runtime/Serialization/MathSerializeTraits.h"
#include "Runtime/Serialization/PPtrRemapTransfer.h"
#include "Runtime/Serialization/StreamReadTransfer.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"
#include "Runtime/Serialization/TypeTreeReadTransfer.h"
#include "Runtime/Settings/CallbackLists.h"
#include "Runtime/Utilities/Format.h"

#include <cstring>
#include <type_traits>

namespace
{
void ReseedMeshEmitterRandom() { GetMeshEmitterRandom().Seed(kMeshEmitterRandomSeed); }

const bool s_MeshEmitterFunctions = SetEngineClassFunctions(kTypeRecordMeshParticleEmitter, ProduceEngineObject<MeshParticleEmitter>,
    sizeof(MeshParticleEmitter), MeshParticleEmitter::InitializeClass, nullptr, MeshParticleEmitter::CleanupClass);

// The cast relies on this handler being registered for the mesh emitter's type record in
// InitializeClass.
void HandleMeshFilterChanged(Object* receiver, int, MessageData*)
{
    static_cast<MeshParticleEmitter*>(receiver)->SyncMeshFromMeshFilter();
}

// Unit length, or zero for a zero vector.
Vector3f NormalizeUnlessZero(const Vector3f& v)
{
    const float lengthSquared = Dot(v, v);
    return lengthSquared == 0.0f ? Vector3f(0, 0, 0) : v / std::sqrt(lengthSquared);
}

// Looks at the window of three indices that ends at k, so k must be at least 2. Strips repeat
// indices to join separate runs, and such a window has no area: in 0, 0, 1, 2 the window at k = 2
// is degenerate and the one at k = 3 is not. Only indices are compared, not positions.
bool IsDegenerate(const uint16_t* indices, uint32_t k)
{
    const uint16_t a = indices[k - 2], b = indices[k - 1], c = indices[k];
    return a == b || b == c || a == c;
}

// Redraws of the strip window before the first usable window from the start is taken.
constexpr int kMaxStripRedraws = 32;
} // namespace

Vector3f StridedVertexView::Get(uint32_t i) const
{
    // The cast to size_t comes before the multiplication so that a large index times the stride
    // cannot wrap at 32 bits. The copy through memcpy puts no alignment demand on the vertex data.
    if (data == nullptr || i >= count)
        return Vector3f(0, 0, 0);
    Vector3f v;
    std::memcpy(&v, data + size_t(i) * stride, sizeof(v));
    return v;
}

MeshParticleEmitter::MeshParticleEmitter(MemLabel label)
    : ParticleEmitter(label)
    , interpolateTriangles(false)
    , systematic(false)
    , minNormalVelocity(0.0f)
    , maxNormalVelocity(0.0f)
    , mesh(0)
    , vertexCursor(0)
{
}

const TypeRecord* MeshParticleEmitter::GetTypeRecord() { return &kTypeRecordMeshParticleEmitter; }

void MeshParticleEmitter::InitializeClass()
{
    // The check keeps a second initialisation from registering the reseed callback twice.
    FixedCallbackList<>& loaded = GetEngineEventCallbacks().didLoadScene;
    if (!loaded.IsRegistered(ReseedMeshEmitterRandom))
        loaded.Register(ReseedMeshEmitterRandom);
    if (MessageHandlers* table = GetMessageHandlers())
        table->RegisterMessageHandler(&kTypeRecordMeshParticleEmitter, kMeshFilterChanged, HandleMeshFilterChanged, nullptr);
}

void MeshParticleEmitter::CleanupClass()
{
    GetEngineEventCallbacks().didLoadScene.Unregister(ReseedMeshEmitterRandom);
}

// The mesh reference and the vertex cursor are not touched here.
void MeshParticleEmitter::Reset()
{
    ParticleEmitter::Reset();
    interpolateTriangles = false;
    systematic = false;
    minNormalVelocity = maxNormalVelocity = 0.0f;
}

// The order and names of these calls define the stored layout. The two bools are followed by an
// alignment step, so that the floats start on an aligned offset. The vertex cursor is running
// state and is not stored.
template<typename TransferFunction>
void MeshParticleEmitter::Transfer(TransferFunction& transfer)
{
    ParticleEmitter::Transfer(transfer);
    transfer.Transfer(interpolateTriangles, "m_InterpolateTriangles");
    transfer.Transfer(systematic, "m_Systematic", kAlignBytesFlag);
    transfer.Align();
    transfer.Transfer(minNormalVelocity, "m_MinNormalVelocity");
    transfer.Transfer(maxNormalVelocity, "m_MaxNormalVelocity");
    PPtr<Mesh> reference(mesh);
    transfer.Transfer(reference, "m_Mesh");
    // The mesh id travels through a temporary PPtr, so it must be copied back when the transfer
    // may have changed it. For the remap transfer that is only known at run time, hence the
    // separate question.
    bool storeReference = TransferFunction::IsReading();
    if constexpr (std::is_same_v<TransferFunction, PPtrRemapTransfer>)
        storeReference = transfer.IsReadingReferences();
    if (storeReference)
        mesh = reference.GetInstanceID();
}

// The template's body is in this source file, so each transfer type that is used needs its
// instantiation here.
template void MeshParticleEmitter::Transfer(StreamWriteTransfer& transfer);
template void MeshParticleEmitter::Transfer(StreamReadTransfer& transfer);
template void MeshParticleEmitter::Transfer(PPtrRemapTransfer& transfer);
template void MeshParticleEmitter::Transfer(TypeTreeBuildTransfer& transfer);
template void MeshParticleEmitter::Transfer(TypeTreeReadTransfer& transfer);

IMPLEMENT_OBJECT_SERIALIZE(MeshParticleEmitter)

void MeshParticleEmitter::SyncMeshFromMeshFilter()
{
    // Without a game object or a mesh filter the present mesh stays. A filter whose shared mesh is
    // 0 clears it, and later bursts then come from the origin.
    GameObject* gameObject = GetGameObjectPtr();
    Component* filter = gameObject != nullptr ? gameObject->GetComponentOfType(&kTypeRecordMeshFilter) : nullptr;
    if (filter == nullptr)
        return;
    const int32_t shared = static_cast<MeshFilter*>(filter)->GetSharedMesh();
    if (shared != mesh)
        mesh = shared;
}

// Expects the energy to be set already. The mesh point is added to the position StartPosition
// leaves, so that call must come first. The later helpers add to the velocity set here, so it has
// to be assigned before them.
void MeshParticleEmitter::SetupFromPoint(const Vector3f& point, const Vector3f& normal, LegacyParticle& particle, const Frame& frame)
{
    LegacyRandom& random = GetMeshEmitterRandom();
    const Vector3f q = frame.scale.MultiplyVector3(point);
    const Vector3f m = frame.normalsView.IsPresent() ? NormalizeUnlessZero(frame.normals.MultiplyVector3(normal)) : Vector3f(0, 0, 0);
    LegacyEmitterShared::StartPosition(*this, random, particle, frame.velocity, frame.deltaTime);
    particle.position += frame.rotation.MultiplyVector3(q);
    // The draw runs from the maximum down to the minimum: with a range of 2 to 6, r = 0.25 gives 2
    // * 0.25 + 6 * 0.75 = 5. It is taken even when there are no normals and m is zero, so the
    // sequence of draws does not depend on the mesh having normals.
    const float r = random.NextFloat();
    const float speed = minNormalVelocity * r + maxNormalVelocity * (1.0f - r);
    particle.velocity = frame.velocity + m * speed;
    LegacyEmitterShared::AddRandomVelocity(*this, random, frame.rotation, particle.velocity);
    LegacyEmitterShared::RotationAndSpin(*this, random, particle);
    LegacyEmitterShared::ColorAndSize(*this, random, particle);
}

void MeshParticleEmitter::SetupFromOrigin(LegacyParticle& particle, const Frame& frame)
{
    // The frame is shared by the whole burst, so the normals are dropped on a copy. With no normal
    // the velocity starts as the frame's velocity alone.
    Frame origin = frame;
    origin.normalsView = StridedVertexView();
    SetupFromPoint(Vector3f(0, 0, 0), Vector3f(0, 0, 0), particle, origin);
}

void MeshParticleEmitter::SetupParticleFromVertex(uint32_t vertex, LegacyParticle& particle, const Frame& frame)
{
    InitParticleEnergy(GetMeshEmitterRandom(), particle, frame.deltaTime);
    SetupFromPoint(frame.positions.Get(vertex), frame.normalsView.Get(vertex), particle, frame);
}

namespace
{
// Draws an evenly spread point in the triangle. Two draws cover a square, and the half beyond a +
// b = 1 is folded back: 0.8 and 0.6 become 0.2 and 0.4, which leaves c = 0.4. The blended normal
// is not of unit length; SetupFromPoint normalises it after applying the normals' matrix.
void Barycentric(LegacyRandom& random, const MeshParticleEmitter::Frame& frame, uint32_t i0, uint32_t i1, uint32_t i2, Vector3f& point, Vector3f& normal)
{
    float a = random.NextFloat();
    float b = random.NextFloat();
    if (a + b > 1.0f)
    {
        a = 1.0f - a;
        b = 1.0f - b;
    }
    const float c = 1.0f - a - b;
    point = frame.positions.Get(i0) * a + frame.positions.Get(i1) * b + frame.positions.Get(i2) * c;
    normal = frame.normalsView.Get(i0) * a + frame.normalsView.Get(i1) * b + frame.normalsView.Get(i2) * c;
}
} // namespace

void MeshParticleEmitter::SetupParticleFromTriangles(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t triangleCount)
{
    LegacyRandom& random = GetMeshEmitterRandom();
    InitParticleEnergy(random, particle, frame.deltaTime);
    // No whole triangle: a modulo of 0 would trap, and there is nothing to read.
    if (triangleCount == 0)
    {
        SetupFromPoint(Vector3f(0, 0, 0), Vector3f(0, 0, 0), particle, frame);
        return;
    }
    // A draw of 17 with 5 triangles picks triangle 2, whose corners are indices 6, 7 and 8.
    const uint32_t triangle = random.Next() % triangleCount;
    Vector3f point, normal;
    Barycentric(random, frame, indices[3 * triangle], indices[3 * triangle + 1], indices[3 * triangle + 2], point, normal);
    SetupFromPoint(point, normal, particle, frame);
}

void MeshParticleEmitter::SetupParticleFromStrip(LegacyParticle& particle, const Frame& frame, const uint16_t* indices, uint32_t indexCount)
{
    LegacyRandom& random = GetMeshEmitterRandom();
    InitParticleEnergy(random, particle, frame.deltaTime);
    // One pass finds whether any window can be used; a strip shorter than one window, or with
    // only degenerate windows, emits from the origin instead of searching for ever.
    uint32_t firstUsable = 0;
    // Zero can stand for "none found" because the first window ends at index 2.
    for (uint32_t k = 2; k < indexCount && firstUsable == 0; ++k)
        if (!IsDegenerate(indices, k))
            firstUsable = k;
    if (firstUsable == 0)
    {
        SetupFromPoint(Vector3f(0, 0, 0), Vector3f(0, 0, 0), particle, frame);
        return;
    }
    // A usable window implies at least three indices, so the subtraction cannot wrap and the
    // modulus is not zero. Eight indices give six windows, with k from 2 to 7.
    uint32_t k = random.Next() % (indexCount - 2) + 2;
    // A degenerate window slides forward to the next one, and running off the end costs a redraw.
    // Once the redraws are used up, k becomes the first usable window, which ends the loop for
    // certain.
    for (int redraws = 0; IsDegenerate(indices, k);)
    {
        if (k + 1 < indexCount)
            ++k;
        else if (++redraws <= kMaxStripRedraws)
            k = random.Next() % (indexCount - 2) + 2;
        else
            k = firstUsable;
    }
    Vector3f point, normal;
    Barycentric(random, frame, indices[k - 2], indices[k - 1], indices[k], point, normal);
    SetupFromPoint(point, normal, particle, frame);
}

void MeshParticleEmitter::SetupFromSource(LegacyParticleArray& particles, uint32_t first, Frame& frame, const uint16_t* indices, uint32_t indexCount, int32_t topology)
{
    // Systematic emission takes precedence over triangle interpolation when both are set. Both
    // vertex routes range over the whole mesh's vertices, including those the first sub-mesh does
    // not use.
    const uint32_t vertexCount = frame.positions.count;
    if (systematic)
    {
        if (vertexCount == 0)
            return;
        // The cursor is kept from an earlier burst, and the mesh may have been replaced by a
        // smaller one since then.
        if (vertexCursor < 0 || uint32_t(vertexCursor) >= vertexCount)
            vertexCursor = 0;
        for (size_t i = first; i < particles.size(); ++i)
        {
            SetupParticleFromVertex(uint32_t(vertexCursor), particles[i], frame);
            if (uint32_t(++vertexCursor) >= vertexCount)
                vertexCursor = 0;
            GrowLegacyParticleBounds(m_Info.bounds, particles[i].position);
        }
        return;
    }
    if (interpolateTriangles)
    {
        if (topology != kPrimitiveTriangles && topology != kPrimitiveTriangleStrip)
            return;
        for (size_t i = first; i < particles.size(); ++i)
        {
            // The division drops a trailing partial triangle: two indices give a count of 0, which
            // the callee emits from the origin.
            if (topology == kPrimitiveTriangles)
                SetupParticleFromTriangles(particles[i], frame, indices, indexCount / 3);
            else
                SetupParticleFromStrip(particles[i], frame, indices, indexCount);
            GrowLegacyParticleBounds(m_Info.bounds, particles[i].position);
        }
        return;
    }
    if (vertexCount == 0)
        return;
    for (size_t i = first; i < particles.size(); ++i)
    {
        // Here the vertex is drawn before the energy, while the triangle routes draw the energy
        // first.
        const uint32_t vertex = GetMeshEmitterRandom().Next() % vertexCount;
        SetupParticleFromVertex(vertex, particles[i], frame);
        GrowLegacyParticleBounds(m_Info.bounds, particles[i].position);
    }
}

// Only the records from first to the end are new; those before it are left alone.
void MeshParticleEmitter::SetupParticles(LegacyParticleArray& particles, const Vector3f& velocity, const Matrix3x3f& rotation, uint32_t first)
{
    Frame frame;
    frame.velocity = velocity;
    frame.rotation = rotation;
    frame.deltaTime = GetLegacyFrameDeltaTime();
    GameObject* gameObject = GetGameObjectPtr();
    Transform* transform = gameObject != nullptr ? gameObject->GetTransform() : nullptr;
    if (transform != nullptr)
        frame.scale = transform->GetWorldRotationAndScale();
    else
        frame.scale.SetIdentity();
    // Normals need the inverse transpose of the combined matrix. Under uneven scale the matrix
    // itself would tilt them off the perpendicular to the surface.
    frame.normals = rotation;
    frame.normals *= frame.scale;
    frame.normals.InvertTranspose();

    // The stored id may resolve to nothing or to an object of another type, so the type is checked
    // before the cast.
    Object* object = mesh != 0 ? FindOrLoadPPtrTarget(mesh) : nullptr;
    const Mesh* source = object != nullptr && object->Is<Mesh>() ? static_cast<const Mesh*>(object) : nullptr;
    // The order matters: the sub-mesh count is tested before sub-mesh 0 is read.
    bool usable = source != nullptr && source->GetSubMeshCount() > 0 && source->GetVertexCount() > 0
        && source->GetSharedData().subMeshes[0].indexCount > 0;
    if (usable && source->GetIndexFormat() != kMeshIndexFormat16)
    {
        ReportLogEntry(Format(kMeshEmitter32BitIndicesFormat, source->GetName()).c_str(), 0, __FILE__, __LINE__, kLogModeWarning, GetInstanceID());
        usable = false;
    }
    const Mesh::StridedChannel positions = usable ? source->GetChannelView(kShaderChannelVertex, kVertexFormatFloat, 3) : Mesh::StridedChannel{nullptr, 0};
    // Positions not stored as three floats: emitted from the origin, as for an unusable mesh.
    if (!usable || positions.data == nullptr)
    {
        // The burst keeps its full number of particles, each with its energy drawn as usual; only
        // the mesh point and the normal are missing.
        for (size_t i = first; i < particles.size(); ++i)
        {
            InitParticleEnergy(GetMeshEmitterRandom(), particles[i], frame.deltaTime);
            SetupFromOrigin(particles[i], frame);
            GrowLegacyParticleBounds(m_Info.bounds, particles[i].position);
        }
        return;
    }
    const uint32_t vertexCount = source->GetVertexCount();
    frame.positions = StridedVertexView{positions.data, positions.stride, vertexCount};
    const Mesh::StridedChannel normals = source->GetChannelView(kShaderChannelNormal, kVertexFormatFloat, 3);
    // Normals are optional. Without them particles still start on the surface but get no push
    // along it.
    frame.normalsView = normals.data != nullptr ? StridedVertexView{normals.data, normals.stride, vertexCount} : StridedVertexView();
    const SubMesh& subMesh = source->GetSharedData().subMeshes[0];
    // Reading 16-bit indices relies on the format check above. If there is no index data the count
    // is passed as 0, so nothing is read through the null pointer, and the vertex routes still
    // work.
    const uint16_t* indices = reinterpret_cast<const uint16_t*>(source->GetSubMeshIndexData(0));
    SetupFromSource(particles, first, frame, indices, indices != nullptr ? subMesh.indexCount : 0, subMesh.topology);
}
