// The particle system renderer's own stored fields (after the renderer base's), current and older
// versions, described field by field independently of the engine's class and written through the
// engine's stream writer and type-tree builder: fixtures of the reader's tests and the seeds of its
// fuzzer. Versions 1 and 2 stored the stream groups as "m_VertexStreamMask"; version 4 added
// "m_MaskInteraction".
#pragma once

#include "Tools/DataWriter/ParticleStoredForms.h"

#include <cstdint>
#include <string>
#include <vector>

struct StoredMeshReference
{
    int32_t fileID = 0;
    int64_t pathID = 0;

    static const char* GetTypeString() { return "PPtr<Mesh>"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        transfer.Transfer(fileID, "m_FileID");
        transfer.Transfer(pathID, "m_PathID");
    }
};

struct StoredParticleRendererSettings
{
    int version = 4;
    uint16_t renderMode = 0;
    uint16_t sortMode = 0;
    float minParticleSize = 0.0f;
    float maxParticleSize = 0.5f;
    float cameraVelocityScale = 0.0f;
    float velocityScale = 0.0f;
    float lengthScale = 2.0f;
    float sortingFudge = 0.0f;
    float normalDirection = 1.0f;
    int32_t renderAlignment = 0;
    float pivot[3] = {0.0f, 0.0f, 0.0f};
    bool useCustomVertexStreams = false;
    std::vector<uint8_t> vertexStreams = {0, 1, 3, 4};
    int32_t vertexStreamMask = 27;
    StoredMeshReference meshes[4];
    int32_t maskInteraction = 0;

    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
};

ParticleStoredForm MakeParticleStoredForm(StoredParticleRendererSettings& stored, bool bigEndian);

// Seeds of the renderer's fuzzer: byte 0 bit 2 the type-tree read (the tree's blob follows), bit 3
// big-endian data; then the data. Truncated seeds end 6 bytes early.
std::vector<ParticleStoredFormSeed> MakeParticleRendererSeeds();
