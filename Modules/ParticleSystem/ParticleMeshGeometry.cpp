// Mesh particles: one transformed copy of the chosen mesh per particle, its indices rebased, in
// draw order. Only the particles the mesh list took are written, so the builder never writes more
// than the list sized; the per-vertex loop is specialised by the channels present.
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemModules.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Meshes/Mesh.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{
// A read cursor over one vertex channel. The writer moves data on by stride after each vertex, so
// a stride of 0 stays on one fallback value.
struct MeshSource
{
    const uint8_t* data;
    uint32_t stride;
};

// Where a channel's values start and how they repeat; stride 0 reads one value for every vertex.
MeshSource SourceOf(const VertexData& vertices, int channel, const void* fallback)
{
    const ChannelInfo& info = vertices.GetChannel(channel);
    // The fallback must hold as many bytes as the writer reads for that channel, because it is
    // read through the same pointer as real vertex data.
    if (vertices.GetDataPtr() == nullptr || info.dimension == 0)
        return MeshSource{static_cast<const uint8_t*>(fallback), 0};
    const StreamInfo& stream = vertices.GetStream(info.stream);
    return MeshSource{vertices.GetDataPtr() + stream.offset + info.offset, stream.stride};
}

// All that varies between particles for the vertex writer, filled afresh by
// BuildMeshParticleGeometry for each particle it writes. Matrices are column-major.
struct MeshParticleFrame
{
    float m[16];     // mesh space to world, size and scale included
    float r[9];      // the rotation alone (columns)
    // Added to each mesh position before m is applied, so it turns and scales with the mesh.
    float pivot[3];
    // Texture-sheet remapping: the channels it applies to (bit k for set k), 0 for none.
    uint32_t sheetChannels;
    // The whole part is the current frame and the fraction is the blend towards the next: 2.75 is
    // frame 2, three quarters of the way to frame 3.
    float framePosition;
    uint32_t tilesX;
    float reciprocalTiles[2];
    // Sprite mode: the texture sheet's records (rectangle first), one per frame; null for a grid.
    const SpriteFrameRecord* sprites;
    // Must be at least 1 when sprites is set, since the clamp in RemapToTile subtracts 1 from it.
    // The builder sets sprites only when there are records.
    uint32_t spriteCount;
};

// Set k's coordinates moved into the frame's tile: set 0 shows the current frame, later sets the
// next one; rows count from the top of the texture.
inline void RemapToTile(const MeshParticleFrame& frame, uint32_t k, float uv[2])
{
    // At frame position 2.75 set 0 reads frame 2 and sets 1 to 3 read frame 3.
    uint32_t f = uint32_t(frame.framePosition) + (k >= 1 ? 1u : 0u);
    if (frame.sprites != nullptr)
    {
        // The sprite's rectangle; past the last (the next frame of the last, or a frame value
        // rounding to 1) the last.
        f = f < frame.spriteCount - 1 ? f : frame.spriteCount - 1;
        const SpriteFrameRecord& sprite = frame.sprites[f];
        // Takes 0..1 to the rectangle: with uMin 0.25 and uMax 0.5, a u of 0.5 becomes 0.375.
        uv[0] = sprite.uMin + (sprite.uMax - sprite.uMin) * uv[0];
        uv[1] = sprite.vMin + (sprite.vMax - sprite.vMin) * uv[1];
        return;
    }
    // A tile count of 0 is read as 1 to keep the division below defined.
    const uint32_t tx = frame.tilesX != 0 ? frame.tilesX : 1u;
    // Frames run along a row first: frame 5 with 4 tiles across is row 1, column 1.
    const uint32_t row = f / tx, column = f - row * tx;
    uv[0] = float(column) * frame.reciprocalTiles[0] + uv[0] * frame.reciprocalTiles[0];
    // Texture v grows upwards while rows count down. With four rows, row 1 starts at 0.75 - 0.25 =
    // 0.5, so v covers 0.5 to 0.75.
    uv[1] = (1.0f - frame.reciprocalTiles[1]) - float(row) * frame.reciprocalTiles[1] + uv[1] * frame.reciprocalTiles[1];
}

// The out array must not overlap p, because p is read again after the first component is written.
inline void TransformPoint(const float* m, const float* p, float* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = m[k] * p[0] + m[4 + k] * p[1] + m[8 + k] * p[2] + m[12 + k];
}

inline void Rotate(const float* r, const float* v, float* out)
{
    for (int k = 0; k < 3; ++k)
        out[k] = r[k] * v[0] + r[3 + k] * v[1] + r[6 + k] * v[2];
}

// The two above straight into the vertex, one float at a time: a 12-byte copy of three separate
// float stores would stall on store forwarding at every vertex.
inline void StoreTransformed(uint8_t* out, const float* m, float x, float y, float z)
{
    for (int k = 0; k < 3; ++k)
    {
        const float value = m[k] * x + m[4 + k] * y + m[8 + k] * z + m[12 + k];
        std::memcpy(out + 4 * k, &value, 4);
    }
}

// Has no translation and takes the matrix without size, so normals and tangents turn with the
// particle but are not stretched by its scale.
inline void StoreRotated(uint8_t* out, const float* r, float x, float y, float z)
{
    for (int k = 0; k < 3; ++k)
    {
        const float value = r[k] * x + r[3 + k] * y + r[6 + k] * z;
        std::memcpy(out + 4 * k, &value, 4);
    }
}

// The streams are raw bytes at arbitrary offsets; copying avoids any demand on alignment or type
// aliasing.
inline float LoadFloat(const uint8_t* p)
{
    float value;
    std::memcpy(&value, p, 4);
    return value;
}

// Per-particle slots of the custom stream record: where particle p's copy of kind k sits.
inline uint8_t* SlotOf(const StreamSlotTable& slots, uint32_t kind, size_t offset)
{
    // A stream that is not in use has no slot and gives null, which callers test before writing.
    return slots.slots[kind] != nullptr ? reinterpret_cast<uint8_t*>(slots.slots[kind]) + offset : nullptr;
}

// Writes one particle's copy of the mesh and returns the end of it, where the next particle
// starts. Each vertex is position, normal, colour, then texture coordinates or the custom record,
// then tangent. Without custom streams, a vertex with normal, colour, two sets and tangent takes
// 12 + 12 + 4 + 8 + 16 + 16 = 68 bytes, set 1 being 16 bytes wide.
template<bool kNormal, bool kColor, bool kTangent>
uint8_t* WriteMeshVertices(uint8_t* out, const SharedMeshData& mesh, uint32_t color, const MeshParticleFrame& frame, bool custom, uint32_t uvCount,
    const StreamSlotTable& slots, uint8_t* record, size_t slotOffset, uint32_t recordStride)
{
    // Four floats, because the tangent read is the widest at 16 bytes.
    static const float kZero[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    // White leaves the particle's colour unchanged in the product below.
    static const uint8_t kWhite[4] = {255, 255, 255, 255};
    const VertexData& vertices = mesh.vertexData;
    MeshSource position = SourceOf(vertices, kShaderChannelVertex, kZero);
    MeshSource normal = SourceOf(vertices, kShaderChannelNormal, kZero);
    MeshSource colour = SourceOf(vertices, kShaderChannelColor, kWhite);
    MeshSource tangent = SourceOf(vertices, kShaderChannelTangent, kZero);
    MeshSource uv[4];
    for (uint32_t k = 0; k < 4; ++k)
    {
        // Sets are resolved upwards, so a gap of several sets passes the same source along: with
        // only set 0 present, sets 1 to 3 all read set 0. A missing set 0 reads zeros.
        uv[k] = SourceOf(vertices, kShaderChannelTexCoord0 + int(k), kZero);
        // A missing set repeats the nearest set below it.
        if (!vertices.HasChannel(kShaderChannelTexCoord0 + int(k)) && k > 0)
            uv[k] = uv[k - 1];
    }
    // These stay null without custom streams; with them, each points into this particle's record.
    uint8_t* uvSlots[4] = {};
    uint8_t* cornerSlot = nullptr;
    if (custom)
    {
        for (uint32_t k = 0; k < 4; ++k)
            uvSlots[k] = SlotOf(slots, kParticleStreamUV0 + k, slotOffset);
        cornerSlot = SlotOf(slots, kParticleStreamCornerIndex, slotOffset);
    }
    uint8_t particleColor[4];
    std::memcpy(particleColor, &color, 4);
    // The same count the builder checked against the space left, so the loop needs no bounds test
    // of its own.
    const uint32_t count = vertices.GetVertexCount();
    for (uint32_t j = 0; j < count; ++j)
    {
        StoreTransformed(out, frame.m, LoadFloat(position.data) + frame.pivot[0], LoadFloat(position.data + 4) + frame.pivot[1],
            LoadFloat(position.data + 8) + frame.pivot[2]);
        out += 12;
        // Decided at compile time, so the loop carries no run-time test for the normal, colour or
        // tangent.
        if constexpr (kNormal)
        {
            StoreRotated(out, frame.r, LoadFloat(normal.data), LoadFloat(normal.data + 4), LoadFloat(normal.data + 8));
            out += 12;
        }
        if constexpr (kColor)
        {
            uint8_t c[4];
            // Adding 1 makes 255 an exact identity: 256 * p >> 8 is p. A mesh value of 127 with a
            // particle value of 200 gives 128 * 200 >> 8 = 100.
            for (int k = 0; k < 4; ++k)
                c[k] = uint8_t(((uint32_t(colour.data[k]) + 1u) * particleColor[k]) >> 8);
            std::memcpy(out, c, 4);
            out += 4;
        }
        if (!custom)
        {
            // The cap of 4 matches the size of the uv array, whatever count the settings give.
            for (uint32_t k = 0; k < uvCount && k < 4; ++k)
            {
                float coordinates[2];
                std::memcpy(coordinates, uv[k].data, 8);
                const bool remapped = (frame.sheetChannels & (1u << k)) != 0;
                if (remapped)
                    RemapToTile(frame, k, coordinates);
                std::memcpy(out, coordinates, 8);
                out += 8;
                // Set 1 carries two more floats: the blend and the frame position when remapped, else 0.
                if (k == 1)
                {
                    // At frame position 2.75 this writes 0.75 and 2.75.
                    const float extra[2] = {remapped ? frame.framePosition - std::trunc(frame.framePosition) : 0.0f, remapped ? frame.framePosition : 0.0f};
                    std::memcpy(out, extra, 8);
                    out += 8;
                }
            }
        }
        else if (record != nullptr)
        {
            // The particle has one record for all its vertices. Only the coordinates and corner
            // index change per vertex, so they are patched in place before the record is copied
            // out; copying first would give each vertex the values of the one before.
            for (uint32_t k = 0; k < uvCount && k < 4; ++k)
                if (uvSlots[k] != nullptr)
                {
                    float coordinates[2];
                    std::memcpy(coordinates, uv[k].data, 8);
                    if ((frame.sheetChannels & (1u << k)) != 0)
                        RemapToTile(frame, k, coordinates);
                    std::memcpy(uvSlots[k], coordinates, 8);
                }
            if (cornerSlot != nullptr)
            {
                // The vertex's index within the mesh, starting again at 0 for each particle.
                const float corner = float(j);
                std::memcpy(cornerSlot, &corner, 4);
            }
            std::memcpy(out, record, recordStride);
            out += recordStride;
        }
        if constexpr (kTangent)
        {
            StoreRotated(out, frame.r, LoadFloat(tangent.data), LoadFloat(tangent.data + 4), LoadFloat(tangent.data + 8));
            // The fourth float is not part of the direction, so it is copied without being
            // rotated.
            std::memcpy(out + 12, tangent.data + 12, 4);
            out += 16;
        }
        // Cursors for channels that fell back have stride 0 and stay put.
        position.data += position.stride;
        normal.data += normal.stride;
        colour.data += colour.stride;
        tangent.data += tangent.stride;
        // Sets that share a source still have a cursor each, so each must be advanced.
        for (auto& set : uv)
            set.data += set.stride;
    }
    return out;
}

// Must match the signature of WriteMeshVertices, or the table below will not build.
typedef uint8_t* (*MeshVertexWriter)(uint8_t*, const SharedMeshData&, uint32_t, const MeshParticleFrame&, bool, uint32_t, const StreamSlotTable&,
    uint8_t*, size_t, uint32_t);

// [normal][colour][tangent]
const MeshVertexWriter kMeshWriters[2][2][2] = {
    {{WriteMeshVertices<false, false, false>, WriteMeshVertices<false, false, true>}, {WriteMeshVertices<false, true, false>, WriteMeshVertices<false, true, true>}},
    {{WriteMeshVertices<true, false, false>, WriteMeshVertices<true, false, true>}, {WriteMeshVertices<true, true, false>, WriteMeshVertices<true, true, true>}},
};

// Columns of a rotation about a unit axis.
void AxisAngle(const float* axis, float angle, float* r)
{
    // The angle is in radians. A quarter turn about z gives first column (0, 1, 0), so x turns
    // towards y.
    const float c = std::cos(angle), s = std::sin(angle), t = 1.0f - c;
    const float x = axis[0], y = axis[1], z = axis[2];
    const float m[9] = {t * x * x + c, t * x * y + s * z, t * x * z - s * y, t * x * y - s * z, t * y * y + c, t * y * z + s * x,
        t * x * z + s * y, t * y * z - s * x, t * z * z + c};
    std::memcpy(r, m, sizeof(m));
}

// a * b, 3x3 column-major.
void Multiply3(const float* a, const float* b, float* out)
{
    // The out array must not be a or b, since both are read until the last element is written.
    for (int c = 0; c < 3; ++c)
        for (int k = 0; k < 3; ++k)
            out[c * 3 + k] = a[k] * b[c * 3] + a[3 + k] * b[c * 3 + 1] + a[6 + k] * b[c * 3 + 2];
}

// A vector of length 1e-5 or less has no usable direction and becomes the fallback; a length that
// is not a number fails the same test and does too.
void Normalize(float* v, const float* fallback)
{
    const float l = std::sqrt(v[0] * v[0] + v[1] * v[1] + v[2] * v[2]);
    for (int k = 0; k < 3; ++k)
        v[k] = l > 1e-5f ? v[k] / l : fallback[k];
}

// The out array must be separate from both inputs, which are read again after the first store.
void CrossInto(const float* a, const float* b, float* out)
{
    out[0] = a[1] * b[2] - a[2] * b[1];
    out[1] = a[2] * b[0] - a[0] * b[2];
    out[2] = a[0] * b[1] - a[1] * b[0];
}

// Copies a mesh's indices with base added, so they point at this particle's own vertices: index 5
// with 24 vertices already written becomes 29. The output width is the template argument and is
// independent of the source width.
template<typename Index>
void CopyIndices(Index* out, const ParticleMeshEntry& entry, uint32_t base)
{
    const uint32_t n = entry.indexCount;
    for (uint32_t t = 0; t + 2 < n; t += 3)
        for (uint32_t k = 0; k < 3; ++k)
        {
            // Format 1 means 32-bit source indices; other values are read as 16-bit.
            const uint32_t i = entry.sourceIndexFormat == 1 ? static_cast<const uint32_t*>(entry.indexData)[t + k]
                                                             : static_cast<const uint16_t*>(entry.indexData)[t + k];
            out[t + k] = Index(i + base);
        }
    // A count not a multiple of 3 leaves no slot unwritten.
    for (uint32_t t = n - n % 3; t < n; ++t)
        out[t] = 0;
}
} // namespace

// Fills both buffers for the particles the list took. Per-particle stream records are prepared
// first, then each particle gets its orientation, size and sheet frame, and the chosen writer and
// CopyIndices append its mesh. The buffers must hold the list's total vertex and index counts.
void BuildMeshParticleGeometry(uint8_t* vertices, void* indices, const ParticleRenderData& data, const ParticleRenderSettings& settings,
    const ParticleSystemModules& modules, const ParticleSystemParticles& particles, const ParticleGeometryScratch& scratch,
    const ParticleMeshList& list)
{
    const size_t count = particles.GetParticleCount();
    // Rounds up to a multiple of four: 5 particles reserve 8 records.
    const size_t padded = (count + 3) & ~size_t(3);
    const bool custom = settings.m_UseCustomVertexStreams;
    // Without custom streams a stride of 1 keeps the byte count above zero, so a null block below
    // means only no particles or a failed allocation.
    const uint32_t stride = custom ? settings.recordStride : 1u;
    alignas(16) uint8_t stackRecords[1984];
    uint8_t* records = nullptr;
    const size_t recordBytes = size_t(stride) * padded;
    if (recordBytes != 0)
        records = recordBytes + 15 <= sizeof(stackRecords) ? stackRecords
                                                           : static_cast<uint8_t*>(KavriMalloc(recordBytes, 16, kMemTempAlloc, kAllocateOptionNone, __FILE__, __LINE__));
    // Neither output buffer has been touched at this point.
    if (records == nullptr)
        return;
    StreamSlotTable slots = {};
    // Runs without custom streams too, with a count of 0, because the choice of writer below reads
    // the slot table.
    WriteParticleStreamRecords(settings.activeStreams, records, stride, particles.uses3DRotation, data.frameCount, particles, custom ? count : 0,
        scratch.frameValues, slots);
    // The index order must follow the table's: normal, colour, tangent.
    const MeshVertexWriter writer = kMeshWriters[slots.Listed(kParticleStreamNormal)][slots.Listed(kParticleStreamColor)][slots.Listed(kParticleStreamTangent)];

    // The base orientation of the view, world and local alignments.
    float base[9] = {1, 0, 0, 0, 1, 0, 0, 0, 1};
    // World keeps the identity. Facing and velocity do as well, but replace it per particle in the
    // loop.
    const int32_t alignment = settings.m_RenderAlignment;
    if (alignment == kParticleAlignLocal)
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                base[c * 3 + k] = data.localAlignment.m_Data[c * 4 + k];
    else if (alignment != kParticleAlignWorld && alignment != kParticleAlignFacing && alignment != kParticleAlignVelocity)
    {
        // The camera's axes negated, then turned half a turn about z: x and y keep their sense, z faces the camera.
        for (int c = 0; c < 3; ++c)
            for (int k = 0; k < 3; ++k)
                base[c * 3 + k] = -data.cameraToWorld.m_Data[c * 4 + k];
        for (int k = 0; k < 3; ++k)
        {
            // The second negation restores x and y, leaving only z reversed.
            base[k] = -base[k];
            base[3 + k] = -base[3 + k];
        }
    }
    const float* camera = data.cameraToWorld.m_Data;
    // Column-major: elements 12 to 14 are the translation and 4 to 6 the up axis.
    const float cameraPosition[3] = {camera[12], camera[13], camera[14]};
    const float cameraUp[3] = {camera[4], camera[5], camera[6]};
    const bool negate = modules.shape.GetEnabled() && modules.shape.alignToDirection;
    const auto& sizes = particles.usesSize ? particles.size : particles.startSize;
    const bool wide = list.outputIndexFormat == 1;
    // Sprite mode maps into the records the main thread prepared; without any, nothing is mapped.
    const bool spriteMode = modules.uv.mode == 1;
    const dynamic_array<SpriteFrameRecord>& spriteRecords = modules.uv.GetSpriteFrameRecords();
    // Requiring a sprite record here is what keeps the sprite count above zero whenever sprites is
    // set.
    const bool sheet = ((data.tileWord >> 24) & kSheetFlagFrameValues) != 0 && scratch.frameValues != nullptr && (!spriteMode || !spriteRecords.empty());
    // Held as bytes because the index width is known only at run time.
    uint8_t* indexOut = static_cast<uint8_t*>(indices);
    // The running vertex total is also the base index for the next particle's mesh.
    uint32_t total = 0, indexTotal = 0;
    static const float kUp[3] = {0.0f, 1.0f, 0.0f};
    static const float kForward[3] = {0.0f, 0.0f, 1.0f};
    static const float kRight[3] = {1.0f, 0.0f, 0.0f};
    for (size_t i = 0; i < count; ++i)
    {
        // Sorting changes only the visiting order; the particle arrays, colours, frame values and
        // records are all indexed by p.
        const uint32_t p = scratch.sortList != nullptr ? scratch.sortList[i].index : uint32_t(i);
        // Only the particles the list sized: the same particles in any draw order.
        if (p >= list.takenParticles)
            continue;
        // With several meshes the choice hangs on the particle's seed, not on its place in the
        // draw order, so sorting does not change it.
        const uint32_t meshIndex = list.meshCount == 1 ? 0u : ChooseParticleMesh(particles.randomSeed[p], list.meshCount);
        const ParticleMeshEntry& entry = list.entries[meshIndex < list.meshCount ? meshIndex : 0];
        const uint32_t meshVertices = entry.mesh->vertexData.GetVertexCount();
        // Subtracting from the list's totals cannot wrap, because each pass adds only what this
        // test allowed. The break still reaches the release of the records below.
        if (meshVertices > list.totalVertexCount - total || entry.indexCount > list.totalIndexCount - indexTotal)
            break;
        const float position[3] = {particles.position[0][p], particles.position[1][p], particles.position[2][p]};
        float world[3];
        TransformPoint(data.simulationToWorld.m_Data, position, world);
        // One size serves all three axes unless 3D sizes are in use.
        float s[3] = {sizes[0][p], sizes[0][p], sizes[0][p]};
        if (particles.uses3DSize)
        {
            s[1] = sizes[1][p];
            s[2] = sizes[2][p];
        }
        // An expired particle still writes its full share of vertices and indices, but zero size
        // collapses the mesh to a point, so nothing of it shows.
        if (particles.agePercent[p] >= 100.0f)
            s[0] = s[1] = s[2] = 0.0f;
        MeshParticleFrame frame;
        frame.sheetChannels = sheet ? (data.tileWord >> 24) & kSheetFlagChannelMask : 0u;
        frame.sprites = sheet && spriteMode ? spriteRecords.data() : nullptr;
        frame.spriteCount = uint32_t(spriteRecords.size());
        // A frame value of 0.25 on an 8-frame sheet is frame position 2.
        frame.framePosition = sheet ? scratch.frameValues[p] * data.frameCount : 0.0f;
        // The tile word packs the tiles across in its low 12 bits and the sheet flags in its top
        // 8.
        frame.tilesX = data.tileWord & 0xFFFu;
        frame.reciprocalTiles[0] = data.reciprocalTiles[0];
        frame.reciprocalTiles[1] = data.reciprocalTiles[1];
        frame.pivot[0] = settings.m_Pivot.x * s[0];
        // The setting's y and z change places and z changes sign: a pivot of (1, 2, 3) at size 1
        // becomes (1, -3, 2).
        frame.pivot[1] = -settings.m_Pivot.z * s[1];
        frame.pivot[2] = settings.m_Pivot.y * s[2];
        float b[9];
        // A copy, so that one particle's facing or velocity axes do not carry over to the next.
        std::memcpy(b, base, sizeof(b));
        if (alignment == kParticleAlignFacing || alignment == kParticleAlignVelocity)
        {
            float d[3];
            if (alignment == kParticleAlignFacing)
                for (int k = 0; k < 3; ++k)
                    d[k] = world[k] - cameraPosition[k];
            else
            {
                const float v[3] = {particles.velocity[0][p] + particles.animatedVelocity[0][p], particles.velocity[1][p] + particles.animatedVelocity[1][p],
                    particles.velocity[2][p] + particles.animatedVelocity[2][p]};
                float turned[3];
                // Velocity is a direction, so the matrix's translation is left out.
                for (int k = 0; k < 3; ++k)
                    turned[k] = data.simulationToWorld.m_Data[k] * v[0] + data.simulationToWorld.m_Data[4 + k] * v[1] + data.simulationToWorld.m_Data[8 + k] * v[2];
                std::memcpy(d, turned, sizeof(d));
            }
            // A particle at the camera, or one with no velocity, has no direction and takes
            // forward.
            Normalize(d, kForward);
            float c[3];
            // Up crossed with the direction gives the x axis: (0, 1, 0) and (0, 0, 1) give (1, 0,
            // 0). If the two are parallel the product vanishes and right is used instead.
            CrossInto(alignment == kParticleAlignFacing ? cameraUp : kUp, d, c);
            Normalize(c, kRight);
            float dc[3];
            // Both inputs are unit length and, away from the fallback, perpendicular, so this
            // needs no normalizing.
            CrossInto(d, c, dc);
            const float columns[9] = {c[0], c[1], c[2], dc[0], dc[1], dc[2], d[0], d[1], d[2]};
            std::memcpy(b, columns, sizeof(b));
        }
        float rotation[9];
        if (particles.uses3DRotation)
        {
            const float sign = negate ? -1.0f : 1.0f;
            float rx[9], ry[9], rz[9], yx[9];
            AxisAngle(kRight, sign * particles.rotation[0][p], rx);
            AxisAngle(kUp, sign * particles.rotation[1][p], ry);
            AxisAngle(kForward, sign * particles.rotation[2][p], rz);
            // About z first, then x, then y.
            Multiply3(ry, rx, yx);
            Multiply3(yx, rz, rotation);
        }
        else
        {
            // A single angle, held in the third rotation array, turns the mesh about its own y
            // axis unless the particle has an axis.
            float axis[3] = {0.0f, 1.0f, 0.0f};
            if (particles.usesAxisOfRotation)
            {
                axis[0] = particles.axisOfRotation[0][p];
                axis[1] = particles.axisOfRotation[1][p];
                axis[2] = particles.axisOfRotation[2][p];
            }
            Normalize(axis, kUp);
            AxisAngle(axis, particles.rotation[2][p], rotation);
        }
        // The particle's rotation acts first, in mesh space, and the alignment then turns the
        // result.
        Multiply3(b, rotation, frame.r);
        for (int c = 0; c < 3; ++c)
        {
            // Scaling whole columns stretches the mesh along its own axes before it is turned. The
            // unscaled matrix is kept for normals and tangents.
            const float scale = s[c] * (&data.systemScale.x)[c];
            for (int k = 0; k < 3; ++k)
                frame.m[c * 4 + k] = frame.r[c * 3 + k] * scale;
            frame.m[c * 4 + 3] = 0.0f;
        }
        frame.m[12] = world[0];
        frame.m[13] = world[1];
        frame.m[14] = world[2];
        frame.m[15] = 1.0f;

        // Records lie in particle order, not draw order, hence p and not i.
        const size_t slotOffset = size_t(p) * stride;
        // These values must be in the record before the writer runs, since it copies the record
        // into each vertex.
        if (custom)
        {
            const float v[3] = {particles.velocity[0][p] + particles.animatedVelocity[0][p], particles.velocity[1][p] + particles.animatedVelocity[1][p],
                particles.velocity[2][p] + particles.animatedVelocity[2][p]};
            const float modifier = particles.usesSpeedModifier ? particles.speedModifier[p] : 1.0f;
            const float scaled[3] = {v[0] * modifier, v[1] * modifier, v[2] * modifier};
            float turned[3];
            Rotate(frame.r, scaled, turned);
            if (uint8_t* slot = SlotOf(slots, kParticleStreamVelocity, slotOffset))
                std::memcpy(slot, turned, 12);
            if (uint8_t* slot = SlotOf(slots, kParticleStreamSpeed, slotOffset))
            {
                const float speed = std::sqrt(turned[0] * turned[0] + turned[1] * turned[1] + turned[2] * turned[2]);
                std::memcpy(slot, &speed, 4);
            }
            // The particle's position in world space, without the pivot.
            if (uint8_t* slot = SlotOf(slots, kParticleStreamCenter, slotOffset))
                std::memcpy(slot, world, 12);
        }
        // Keeps the bytes in memory order; the writer copies them back out as four channels.
        const uint32_t color = std::bit_cast<uint32_t>(scratch.colors[p]);
        vertices = writer(vertices, *entry.mesh, color, frame, custom, settings.uvStreamCount, slots, custom ? records + slotOffset : nullptr, slotOffset,
            custom ? settings.recordStride : 0u);
        // Must come before total grows, as the base is the number of vertices written ahead of
        // this mesh.
        if (wide)
            CopyIndices(reinterpret_cast<uint32_t*>(indexOut), entry, total);
        else
            CopyIndices(reinterpret_cast<uint16_t*>(indexOut), entry, total);
        indexOut += size_t(entry.indexCount) * (wide ? 4u : 2u);
        total += meshVertices;
        indexTotal += entry.indexCount;
    }
    // Only a block from the allocator is released; small record sets live on the stack.
    if (records != stackRecords)
        KavriFree(records, kMemTempAlloc);
}
