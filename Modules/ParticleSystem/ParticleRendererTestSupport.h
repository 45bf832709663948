// Test support for the particle renderer's stored form: its own fields read and written under a
// root of their own, through a renderer made as the object model makes one.
#pragma once

#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Runtime/Objects/EngineClassRecords.h"
#include "Runtime/Objects/BaseObject.h"

struct ParticleRendererSettingsHolder
{
    ParticleRendererSettingsHolder()
        : renderer(static_cast<ParticleSystemRenderer*>(
              ProduceObject(&kTypeRecordParticleSystemRenderer, &kTypeRecordParticleSystemRenderer, 0, kMemBaseObject, kCreateObjectDefault)))
    {
    }
    ~ParticleRendererSettingsHolder() { DeleteObject(renderer); }
    ParticleRendererSettingsHolder(const ParticleRendererSettingsHolder&) = delete;
    ParticleRendererSettingsHolder& operator=(const ParticleRendererSettingsHolder&) = delete;

    static const char* GetTypeString() { return "ParticleSystemRenderer"; }
    template<class TransferFunction>
    void Transfer(TransferFunction& transfer)
    {
        renderer->TransferSettings(transfer);
    }

    ParticleSystemRenderer* renderer;
};
