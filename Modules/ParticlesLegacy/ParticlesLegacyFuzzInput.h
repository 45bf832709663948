// Test support: the input form of the legacy particles' stored-form fuzzer and its seeds. Byte 0:
// bit 0 the type-tree read (a tree blob follows), bit 1 big-endian data, bits 2-4 the class
// (0 ellipsoid emitter, 1 animator, 2 mesh emitter, 3 renderer, 4 world collider); the rest is the data. After the read the object is run for a
// few frames and written back; a broken invariant aborts.
#pragma once

#include "Modules/ParticlesLegacy/EllipsoidParticleEmitter.h"
#include "Modules/ParticlesLegacy/MeshParticleEmitter.h"
#include "Modules/ParticlesLegacy/ParticleAnimator.h"
#include "Modules/ParticlesLegacy/ParticleRenderer.h"
#include "Modules/ParticlesLegacy/WorldParticleCollider.h"
#include "Runtime/Memory/Allocation.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"
#include "Runtime/Serialization/StreamWriteTransfer.h"
#include "Runtime/Serialization/TypeTreeBuildTransfer.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// One corpus entry: the test uses the name as the file name, and the bytes are the whole fuzzer
// input, leading flag byte included.
struct ParticlesLegacyFuzzSeed
{
    std::string name;
    std::vector<uint8_t> bytes;
};

// Kinds 0 to 4 are in use. The kind field has three bits and can hold 5, 6 and 7 too, which the
// reader refuses before it makes an object.
inline constexpr int kParticlesLegacyFuzzClasses = 5;

// Kind 1 has no test of its own: it takes the last return, as would any value outside the range.
// The caller owns the object and frees it with KAVRI_DELETE under the same memory label.
inline Object* MakeParticlesLegacyFuzzObject(int kind)
{
    if (kind == 0)
        return KAVRI_NEW(EllipsoidParticleEmitter, kMemBaseObject)(kMemBaseObject);
    if (kind == 2)
        return KAVRI_NEW(MeshParticleEmitter, kMemBaseObject)(kMemBaseObject);
    if (kind == 3)
        return KAVRI_NEW(ParticleRenderer, kMemBaseObject)(kMemBaseObject);
    if (kind == 4)
        return KAVRI_NEW(WorldParticleCollider, kMemBaseObject)(kMemBaseObject);
    return KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
}

inline void RunParticlesLegacyFuzzInput(const uint8_t* data, size_t size)
{
    // The flag byte must exist before it is read below.
    if (size < 1)
        return;
    const bool typeTree = (data[0] & 1) != 0;
    const bool bigEndian = (data[0] & 2) != 0;
    // For example 0x0D is binary 01101: bit 0 asks for a type tree, bit 1 is clear, and 0x0D >> 2
    // is 3, the renderer.
    const int kind = (data[0] >> 2) & 7;
    if (kind >= kParticlesLegacyFuzzClasses)
        return;
    const uint8_t* cursor = data + 1;
    const uint8_t* end = data + size;
    TypeTree tree(kMemTypeTree);
    // The tree blob comes before the object's data, so the cursor must stand behind it when the
    // rest is copied below.
    if (typeTree && !tree.ReadBlob(cursor, end, bigEndian))
        return;
    // The plain stream read below takes no swap option, so big-endian data is accepted only with a
    // tree. The refusals all come before an object is made, so they have nothing to free.
    if (cursor == end || (!typeTree && bigEndian))
        return;
    const std::vector<uint8_t> bytes(cursor, end);
    Object* object = MakeParticlesLegacyFuzzObject(kind);
    if (typeTree)
        ReadWithTypeTree(*object, tree, bytes, bigEndian ? kSwapEndianOption : 0u);
    else
        ReadWithStreamTransfer(*object, bytes);

    if (kind == 3)
    {
        // Any stored tiles: the table matches them or is empty, and quads read only its entries.
        ParticleRenderer* renderer = static_cast<ParticleRenderer*>(object);
        renderer->CheckConsistency();
        // One factor is widened first, so the product is taken in 64 bits: 65536 by 65536 gives
        // 4294967296 and does not wrap.
        const int64_t tiles = int64_t(renderer->GetUVAnimationXTile()) * renderer->GetUVAnimationYTile();
        // Tables beyond a few thousand frames are sound too, only slow to build for a fuzzer.
        if (tiles < 4096)
        {
            renderer->UpdateUVFrames();
            // An empty table is accepted for every tile setting; a filled one must have exactly
            // one entry per tile, so 4 by 2 tiles need 8.
            if (renderer->GetUVFrameCount() != 0 && renderer->GetUVFrameCount() != tiles)
                abort();
            LegacyParticle particles[3] = {};
            for (int i = 0; i < 3; ++i)
            {
                particles[i].size = 1.0f;
                particles[i].startEnergy = 1.0f;
                // Energies of 0, 0.3 and 0.6 against a start energy of 1 put the three particles
                // at different ages, the first with none left.
                particles[i].energy = 0.3f * float(i);
                particles[i].velocity = Vector3f(float(i), 1.0f, 0.0f);
            }
            LegacyParticleRenderData d{};
            d.localToWorld = Matrix4x4f::identity;
            d.worldToCamera = Matrix4x4f::identity;
            d.cameraRotation = Quaternionf(0, 0, 0, 1);
            d.maxSizeConstant = 1.0f;
            d.lengthScale = renderer->m_LengthScale;
            d.velocityScale = renderer->m_VelocityScale;
            // The stored mode goes in as it was read, so the geometry code also meets values
            // outside the known modes.
            d.renderMode = renderer->m_StretchParticles;
            d.particleCount = 3;
            d.particles = particles;
            d.uvFrameCount = renderer->GetUVFrameCount();
            const float frames = float(renderer->GetUVFrameCount()) * renderer->GetUVAnimationCycles();
            // The range is tested before the cast, because converting a float that does not fit an
            // int32_t is undefined. NaN fails both compares and gives 0. A table of 8 frames with
            // 3 cycles gives 24.
            d.uvAnimationFrames = frames >= 0.0f && frames < 1e6f ? int32_t(frames) : 0;
            // Four vertices for each of the three particles.
            LegacyParticleVertex vertices[12];
            ParticleRenderer::GenerateParticleGeometry(vertices, d, particles, renderer->GetUVFrames());
        }
    }
    else if (kind == 4)
    {
    }
    else if (kind != 1)
    {
        // Any stored settings: the array stays within its limit through timed and scripted bursts.
        ParticleEmitter* emitter = static_cast<ParticleEmitter*>(object);
        // A short step, a long one and a zero one run on the same emitter, so each starts from the
        // particles the one before left.
        for (float dt : {0.02f, 0.5f, 0.0f})
        {
            emitter->TimedEmit(dt);
            if (emitter->GetParticles().size() > kMaxLegacyParticles)
                abort();
        }
        // Inputs shorter than 64 bytes ask for a negative count: 10 bytes request -54 particles,
        // 100 bytes request 36.
        emitter->EmitFromScript(int32_t(size) - 64);
        if (emitter->GetParticles().size() > kMaxLegacyParticles)
            abort();
    }
    else
    {
        ParticleAnimator* animator = static_cast<ParticleAnimator*>(object);
        // The negated form also catches NaN, for which both compares are false. Nothing has
        // touched the damping since the read, so the read itself must have brought it into 0 to 1.
        if (!(animator->damping >= 0.0f && animator->damping <= 1.0f))
            abort();
        LegacyParticleArray particles = MakeLegacyParticleArray();
        LegacyParticle p{};
        p.energy = 1.0f;
        // A start energy of zero is the edge case here: a share of life worked out from it would
        // divide by zero.
        p.startEnergy = 0.0f;
        particles.resize_initialized(4, p);
        LegacyParticleInfo info;
        for (float dt : {0.1f, 0.7f})
            animator->AnimateParticles(particles, info, dt);
        // Animating may remove particles but must not add to the four it was given.
        if (particles.size() > 4)
            abort();
    }
    // What the object writes after its run must survive a read and a second write unchanged.
    // Comparing bytes rather than fields lets a stored NaN count as equal to itself.
    Object* again = MakeParticlesLegacyFuzzObject(kind);
    ReadWithStreamTransfer(*again, WriteWithStreamTransfer(*object));
    if (WriteWithStreamTransfer(*again) != WriteWithStreamTransfer(*object))
        abort();
    KAVRI_DELETE(again, kMemBaseObject);
    KAVRI_DELETE(object, kMemBaseObject);
}

// Makes three forms of each of the five classes and one extra animator, 16 seeds in all, which is
// the number the seed test expects.
inline std::vector<ParticlesLegacyFuzzSeed> MakeParticlesLegacyFuzzSeeds()
{
    std::vector<ParticlesLegacyFuzzSeed> seeds;
    EllipsoidParticleEmitter* emitter = KAVRI_NEW(EllipsoidParticleEmitter, kMemBaseObject)(kMemBaseObject);
    emitter->maxEmission = 200.0f;
    emitter->ellipsoid = Vector3f(1, 2, 3);
    emitter->oneShot = true;
    ParticleAnimator* animator = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    animator->damping = 0.5f;
    animator->force = Vector3f(0, -9.8f, 0);
    animator->SetAutodestruct(true);
    MeshParticleEmitter* meshEmitter = KAVRI_NEW(MeshParticleEmitter, kMemBaseObject)(kMemBaseObject);
    meshEmitter->interpolateTriangles = true;
    meshEmitter->maxNormalVelocity = 2.0f;
    meshEmitter->mesh = 12345;
    ParticleRenderer* renderer = KAVRI_NEW(ParticleRenderer, kMemBaseObject)(kMemBaseObject);
    renderer->m_StretchParticles = 3;
    renderer->SetUVAnimationXTile(4);
    renderer->SetUVAnimationYTile(2);
    renderer->SetUVAnimationCycles(3.0f);
    WorldParticleCollider* collider = KAVRI_NEW(WorldParticleCollider, kMemBaseObject)(kMemBaseObject);
    collider->m_BounceFactor = 0.8f;
    collider->m_CollidesWith.m_Bits = 0x5u;
    collider->m_SendCollisionMessage = true;
    // The kind numbers must match those of MakeParticlesLegacyFuzzObject, or a seed would be read
    // into an object of another class.
    const struct
    {
        const char* name;
        Object* object;
        uint8_t kind;
    } objects[] = {{"ellipsoid", emitter, 0}, {"animator", animator, 1}, {"mesh", meshEmitter, 2}, {"renderer", renderer, 3}, {"collider", collider, 4}};
    for (const auto& entry : objects)
    {
        TypeTree tree(kMemTypeTree);
        GenerateTypeTree(*entry.object, tree, 0);
        // Builds an input in the order the reader takes it apart: flag byte, optional tree blob,
        // data. The big-endian collider seed starts with 3 | (4 << 2) = 19, from which the reader
        // gets both flags and kind 4.
        auto add = [&](const std::string& suffix, uint8_t flags, bool withTree, const std::vector<uint8_t>& body) {
            ParticlesLegacyFuzzSeed seed{std::string(entry.name) + suffix, {uint8_t(flags | (entry.kind << 2))}};
            if (withTree)
            {
                dynamic_array<uint8_t> blob(kMemTempAlloc);
                // The reader has a single byte-order bit for tree and data, so the blob follows
                // the same flag as the body.
                tree.WriteBlob(blob, (flags & 2) != 0);
                seed.bytes.insert(seed.bytes.end(), blob.begin(), blob.end());
            }
            seed.bytes.insert(seed.bytes.end(), body.begin(), body.end());
            seeds.push_back(seed);
        };
        // The flags, the tree argument and the write option must agree in each call: bit 0 goes
        // with a tree, bit 1 with kSwapEndianOption.
        add("-stream", 0, false, WriteWithStreamTransfer(*entry.object));
        add("-typetree", 1, true, WriteWithStreamTransfer(*entry.object));
        add("-typetree-be", 3, true, WriteWithStreamTransfer(*entry.object, kSwapEndianOption));
    }
    // Stored damping that no range compare catches.
    ParticleAnimator* broken = KAVRI_NEW(ParticleAnimator, kMemBaseObject)(kMemBaseObject);
    broken->damping = std::nanf("");
    std::vector<uint8_t> bytes = WriteWithStreamTransfer(*broken);
    // The flag byte is 4: kind 1, no tree, no byte swap.
    bytes.insert(bytes.begin(), uint8_t(1 << 2));
    seeds.push_back(ParticlesLegacyFuzzSeed{"animator-nan-damping", bytes});
    // The seeds hold copies of the written bytes, so the objects can go before the seeds are
    // returned.
    KAVRI_DELETE(broken, kMemBaseObject);
    KAVRI_DELETE(emitter, kMemBaseObject);
    KAVRI_DELETE(animator, kMemBaseObject);
    KAVRI_DELETE(meshEmitter, kMemBaseObject);
    KAVRI_DELETE(renderer, kMemBaseObject);
    KAVRI_DELETE(collider, kMemBaseObject);
    return seeds;
}
