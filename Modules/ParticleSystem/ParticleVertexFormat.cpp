// The renderer's vertex format (computed once per change of its stream list) and the mesh list of
// mesh particles (every pass, under the vertex limit).
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/GfxDevice/GraphicsCaps.h"
#include "Runtime/Logging/LogAssert.h"
#include "Runtime/Meshes/Mesh.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/InstanceIDMap.h"
#include "Runtime/Utilities/Format.h"

#include <xxhash.h>

#include <cstring>

namespace
{
// Decides what vertex data a particle renderer emits and which source meshes its mesh particles
// draw. ComputeVertexFormat turns the stream list into strides, noise flags and a registry format,
// then stores a hash that makes later calls return early until it is reset to 0.
// BuildParticleMeshList gathers the cached meshes, retains their shared data and has
// WalkParticleMeshes total the vertices and indices of the particles that fit under the limit.
// Both look meshes up by instance ID, so an ID that no longer resolves to a mesh reads as no mesh.
constexpr uint32_t kStreamListHashSeed = 0x8F37154Bu;

Mesh* CachedMesh(int32_t instanceID)
{
    if (instanceID == 0)
        return nullptr;
    Object* object = FindObjectByInstanceID(instanceID);
    return object != nullptr && object->IsDerivedFrom(&kTypeRecordMesh) ? static_cast<Mesh*>(object) : nullptr;
}
} // namespace

// The limit is exclusive: the walk keeps its total strictly below it, so with 16-bit indices at
// most 65534 vertices are taken.
uint32_t GetMeshParticleVertexLimit()
{
    return GetGraphicsCaps().has32BitIndexBuffer ? 0xFFFFFFFFu : 65535u;
}

// Splits [0, 1] into meshCount equal bands and returns the band that holds the draw. The draw
// depends on the seed alone, so a particle keeps its mesh as long as the mesh count stays the
// same. Bands include both ends and the lower one wins: with four meshes a draw of 0.25 gives mesh
// 0 and 0.6 gives mesh 2.
uint32_t ChooseParticleMesh(uint32_t randomSeed, uint32_t meshCount)
{
    const float w = Random01(randomSeed - 1135456673u);
    const float step = meshCount != 0 ? 1.0f / float(meshCount) : 0.0f;
    for (uint32_t j = 0; j < meshCount; ++j)
        if (float(j) * step <= w && w <= float(j + 1) * step)
            return j;
    // Only reachable without meshes.
    return meshCount;
}

// Takes particles in index order and stops at the first whose mesh does not fit, even if a later,
// smaller one would. The totals and takenParticles describe only the particles before the stop.
uint32_t WalkParticleMeshes(ParticleMeshList& list, const uint32_t* vertexCounts, const uint32_t* randomSeeds, uint32_t particleCount, uint32_t limit)
{
    uint32_t vertices = 0, indices = 0, taken = 0, overflow = 0;
    for (uint32_t p = 0; p < particleCount; ++p)
    {
        const uint32_t mesh = list.meshCount == 1 ? 0u : ChooseParticleMesh(randomSeeds[p], list.meshCount);
        if (mesh >= list.meshCount)
            continue;
        // The total is below the limit on every pass, so the subtraction cannot wrap. With limit
        // 65535 and 65000 vertices taken, a mesh of 534 still fits and one of 535 ends the walk.
        const uint32_t v = vertexCounts[mesh];
        // As V + v < limit, without the sum wrapping.
        if (v >= limit - vertices)
        {
            overflow = vertices;
            break;
        }
        vertices += v;
        indices += list.entries[mesh].indexCount;
        taken = p + 1;
    }
    list.totalVertexCount = vertices;
    list.totalIndexCount = indices;
    list.takenParticles = taken;
    return overflow;
}

// Works in two passes: the first settles the list of kinds, the second assigns them to channels.
// Position, normal, tangent and colour have channels of their own and add to vertexStride; the
// other kinds add to recordStride and are packed into texture coordinate channels, four components
// at a time.
void ParticleSystemRenderer::ComputeVertexFormat()
{
    ParticleRenderSettings& s = m_Settings;
    if (s.streamListHash != 0)
        return;
    s.vertexStride = 0;
    s.recordStride = 0;
    s.uvStreamCount = 0;
    // The hash at the end covers the whole array, so bytes after the end value must be zero for
    // equal lists to hash equally.
    std::memset(s.activeStreams, 0, sizeof(s.activeStreams));
    Mesh* firstMesh = CachedMesh(m_CachedMeshes[0]);
    if (s.m_UseCustomVertexStreams)
    {
        for (int i = 0; i < kParticleStreamKindCount; ++i)
        {
            s.activeStreams[i] = s.m_VertexStreams[i];
            if (s.m_VertexStreams[i] == kParticleStreamListEnd)
                break;
        }
        // Ends a list that uses all 45 entries and so has no end value of its own.
        s.activeStreams[kParticleStreamKindCount] = kParticleStreamListEnd;
    }
    else if (s.m_RenderMode == kParticleRenderModeMesh && firstMesh != nullptr)
    {
        const VertexData& vertices = firstMesh->GetSharedData().vertexData;
        // The highest set present decides the count: a mesh with only texture coordinates 3 still
        // lists four UV kinds.
        const int uvSets = vertices.HasChannel(kShaderChannelTexCoord3) ? 4
            : vertices.HasChannel(kShaderChannelTexCoord2) ? 3
            : vertices.HasChannel(kShaderChannelTexCoord1) ? 2
            : vertices.HasChannel(kShaderChannelTexCoord0) ? 1 : 0;
        int n = 0;
        s.activeStreams[n++] = kParticleStreamPosition;
        if (vertices.HasChannel(kShaderChannelNormal))
            s.activeStreams[n++] = kParticleStreamNormal;
        s.activeStreams[n++] = kParticleStreamColor;
        for (int k = 0; k < uvSets; ++k)
            s.activeStreams[n++] = uint8_t(kParticleStreamUV0 + k);
        if (vertices.HasChannel(kShaderChannelTangent))
            s.activeStreams[n++] = kParticleStreamTangent;
        s.activeStreams[n] = kParticleStreamListEnd;
        // Texture coordinates 1 carry the mesh kernels' two extra floats.
        if (uvSets >= 2)
            s.vertexStride = 8;
    }
    else
        std::memcpy(s.activeStreams, "\x00\x01\x03\x04\x2d", 5);

    s.usesNoiseSum = false;
    s.usesNoiseImpulse = false;
    VertexChannelFormats formats = {};
    uint32_t mask = 0;
    uint32_t group = 0, emitted = 0;
    auto declare = [&](int channel, uint8_t format, uint8_t dimension) {
        mask |= 1u << channel;
        formats.channels[channel].format = format;
        formats.channels[channel].dimension = dimension;
    };
    // Moves to the next texture coordinate channel for each group; from the fifth group on, the
    // fourth channel is declared again.
    auto emit = [&](uint32_t dimension) {
        const int channel = kShaderChannelTexCoord0 + int(emitted < 4 ? emitted : 3);
        declare(channel, kVertexFormatFloat, uint8_t(dimension));
        ++emitted;
    };
    for (int i = 0; i < kParticleStreamKindCount; ++i)
    {
        const uint32_t kind = s.activeStreams[i];
        if (kind == kParticleStreamListEnd)
            break;
        if (kind > kParticleStreamListEnd)
        {
            ErrorString(Format("Unexpected Particle System vertex stream (%d)", int(kind)).c_str());
            continue;
        }
        switch (kind)
        {
            case kParticleStreamPosition: declare(kShaderChannelVertex, kVertexFormatFloat, 3); s.vertexStride += 12; continue;
            case kParticleStreamNormal: declare(kShaderChannelNormal, kVertexFormatFloat, 3); s.vertexStride += 12; continue;
            case kParticleStreamTangent: declare(kShaderChannelTangent, kVertexFormatFloat, 4); s.vertexStride += 16; continue;
            case kParticleStreamColor: declare(kShaderChannelColor, kVertexFormatColor, 4); s.vertexStride += 4; continue;
            default: break;
        }
        // A custom list packs UVs tightly as two components. The built-in lists count four, so
        // that each UV set closes a group and gets its own channel.
        if (kind <= kParticleStreamUV3)
        {
            s.recordStride += 8;
            s.uvStreamCount += 1;
            group += s.m_UseCustomVertexStreams ? 2 : 4;
        }
        else
        {
            s.recordStride += uint16_t(ParticleStreamBytes(kind));
            group += ParticleStreamComponents(kind);
            if (kind >= kParticleStreamNoiseSumX && kind <= kParticleStreamNoiseSumXYZ)
                s.usesNoiseSum = true;
            if (kind >= kParticleStreamNoiseImpulseX && kind <= kParticleStreamNoiseImpulseXYZ)
                s.usesNoiseImpulse = true;
        }
        // A custom list of UV0, frame blend and centre counts 2, 3, then 6: one channel of four is
        // emitted here and the remaining two components become a second channel after the loop.
        // Its record is 8 + 4 + 12 = 24 bytes.
        while (group >= 4)
        {
            emit(!s.m_UseCustomVertexStreams && emitted != 1 ? 2u : 4u);
            group -= 4;
        }
    }
    if (group > 0)
        emit(group);
    // Up to here vertexStride holds only what lies outside the record. Position and colour with a
    // 24-byte record make 12 + 4 + 24 = 40.
    s.vertexStride = uint16_t(s.vertexStride + s.recordStride);

    VertexChannelLayout layout = {};
    BuildPackedVertexLayout(mask, formats, layout);
    VertexFormatRegistry* registry = GetVertexFormatRegistry();
    m_DrawState.vertexFormat = registry != nullptr ? registry->FindOrCreateFormat(layout) : nullptr;
    s.streamListHash = XXH32(s.activeStreams, sizeof(s.activeStreams), kStreamListHashSeed);
    // A hash of 0 would read as "not computed".
    if (s.streamListHash == 0)
        s.streamListHash = 1;
}

bool ParticleSystemRenderer::BuildParticleMeshList(ParticleMeshList& out, const ParticleSystemParticles& particles) const
{
    std::memset(&out, 0, sizeof(out));
    Mesh* meshes[kParticleMaxMeshes] = {};
    // Stops at the first slot without a usable mesh, so the accepted meshes are contiguous from 0
    // and later slots are ignored.
    for (uint32_t i = 0; i < kParticleMaxMeshes; ++i)
    {
        Mesh* mesh = CachedMesh(m_CachedMeshes[i]);
        if (mesh == nullptr || mesh->GetSharedData().vertexData.GetDataPtr() == nullptr)
            break;
        meshes[i] = mesh;
        out.meshCount = i + 1;
    }
    const bool wide = GetGraphicsCaps().has32BitIndexBuffer;
    const uint32_t particleCount = uint32_t(particles.GetParticleCount());
    uint32_t vertexCounts[kParticleMaxMeshes] = {};
    for (uint32_t i = 0; i < out.meshCount; ++i)
    {
        // The reference taken here outlives the call, also when the result is false, and indexData
        // points into the data it holds.
        SharedMeshData* data = meshes[i]->RetainSharedData();
        ParticleMeshEntry& entry = out.entries[i];
        entry.mesh = data;
        entry.sourceIndexFormat = data->indexFormat == kMeshIndexFormat16 ? 0u : 1u;
        entry.indexCount = uint32_t(data->indexBuffer.size() / (entry.sourceIndexFormat == 1 ? 4u : 2u));
        entry.indexData = data->indexBuffer.data();
        vertexCounts[i] = data->vertexData.GetVertexCount();
        // One mesh with 32-bit indices makes the whole output 32-bit. Otherwise the test assumes
        // every particle uses this mesh: 100 vertices stay 16-bit for 655 particles (65500) and
        // switch at 656 (65600). The 64-bit product cannot wrap.
        if (out.outputIndexFormat == 0)
        {
            out.outputIndexFormat = entry.sourceIndexFormat;
            if (wide && uint64_t(vertexCounts[i]) * particleCount > 65535u)
                out.outputIndexFormat = 1;
        }
    }
    const uint32_t limit = GetMeshParticleVertexLimit();
    const uint32_t overflow = out.meshCount != 0 ? WalkParticleMeshes(out, vertexCounts, particles.randomSeed.data(), particleCount, limit) : 0u;
    if (overflow != 0)
    {
        // An estimate for the message: the average mesh size times the particle count. Meshes of
        // 100 and 300 vertices with 1000 particles report 200000. The lower bound of limit + 1
        // keeps the number above the limit it is said to exceed.
        size_t need = 0;
        for (uint32_t i = 0; i < out.meshCount; ++i)
            need += vertexCounts[i];
        need = need * particleCount / out.meshCount;
        const size_t reported = need > size_t(limit) + 1 ? need : size_t(limit) + 1;
        WarningString(Format("Mesh particle system has too many vertices - some particles will be ignored (%zu exceeds limit of %d)", reported,
            int(limit)).c_str());
    }
    // Fails when the output needs 32-bit indices and the device has none.
    return !(out.outputIndexFormat == 1 && !wide);
}
