// Lights: real-time lights that follow a share of the particles. The module copies its template
// light's shared record once per chosen particle, drives the copies every update (position, colour,
// range, intensity) and hands them to each camera's light culling. The records are bare
// reference-counted light data: the module holds one reference on every record in its two lists,
// each camera that gathers a record one more until its visible-light list drops it.
#pragma once

#include "Modules/ParticleSystem/MinMaxCurve.h"
#include "Modules/ParticleSystem/ParticleSystemModule.h"
#include "Runtime/Math/Random.h"
#include "Runtime/Memory/MemoryLabels.h"
#include "Runtime/Objects/PPtr.h"

#include <atomic>
#include <cstdint>

class LightComponent;
class Matrix4x4f;
class ParticleSystem;
class ParticleSystemParticles;
class SharedLightData;
struct ExtraVisibleLightsEvent;

// A list of light records threaded through their own links. Records enter at the end and leave
// from anywhere; the owner knows which list a record is in.
class ParticleLightList
{
public:
    ParticleLightList() = default;
    ParticleLightList(const ParticleLightList&) = delete;
    ParticleLightList& operator=(const ParticleLightList&) = delete;

    bool IsEmpty() const { return m_First == nullptr; }
    SharedLightData* GetFirst() const { return m_First; }
    static SharedLightData* GetNext(const SharedLightData& light);
    void PushBack(SharedLightData& light);
    void Remove(SharedLightData& light);
    int32_t GetCount() const { return m_Count; }

private:
    SharedLightData* m_First = nullptr;
    SharedLightData* m_Last = nullptr;
    int32_t m_Count = 0;
};

class LightsModule : public ParticleSystemModule
{
public:
    explicit LightsModule(MemLabel label);
    ~LightsModule() override;
    LightsModule(const LightsModule&) = delete;
    LightsModule& operator=(const LightsModule&) = delete;
    static const char* GetTypeString() { return "LightsModule"; }

    // Off, every setting at its default; the template reference and every record released. The
    // template reference and the choice stream stay.
    void Reset();

    template<class TransferFunction>
    void Transfer(TransferFunction& transfer);
    // The stored form's limits, run by every transfer kind and by the binding.
    void ApplyLimits();

    // On the main thread before the update is scheduled: takes a reference on the template light's
    // current record (after its pending move); a new template drops every record made from the old.
    void ResolveTemplateLight();
    // Records no camera holds (count 1) move from the active list to the end of the free list.
    void RecycleUnusedLights();
    void ReleaseBothLightLists();
    // The template reference, then every record of both lists.
    void ReleaseAllLights();

    // The choice stream from the system's seed; the even choice's carry cleared.
    void InitRandom(uint32_t seed);
    // The light bits of particles first .. count - 1 for n new particles from first.
    void SelectParticles(ParticleSystemParticles& particles, size_t first, size_t n);
    // After the particles' update: one record per chosen particle, placed, tinted and sized.
    void Update(ParticleSystem& system, ParticleSystemParticles& particles);
    // One camera's extra lights of one type: at most maxLights records of the active list that
    // light something and are in its view, each with a reference the camera's list drops.
    void GatherVisibleLights(ExtraVisibleLightsEvent& event);

    const ParticleLightList& GetActiveLights() const { return m_ActiveLights; }
    const ParticleLightList& GetFreeLights() const { return m_FreeLights; }
    const SharedLightData* GetTemplateLightData() const { return m_TemplateLightData; }
    int32_t GetTemplateLightID() const { return m_TemplateLightID; }

    PPtr<LightComponent> light;
    float ratio;
    bool randomDistribution;
    bool useParticleColor;
    bool sizeAffectsRange;
    bool alphaAffectsIntensity;
    MinMaxCurve rangeCurve;
    MinMaxCurve intensityCurve;
    int32_t maxLights;
    RandomState lightRandom;
    float ratioAccumulator;

private:
    static void ReleaseRecord(SharedLightData& record);
    void ReleaseLightList(ParticleLightList& list);
    void ReleaseTemplate();
    SharedLightData* AcquireRecord();
    void UpdateLights(ParticleSystem& system, ParticleSystemParticles& particles, const Matrix4x4f& simulation, bool oriented);

    ParticleLightList m_ActiveLights;
    ParticleLightList m_FreeLights;
    SharedLightData* m_TemplateLightData;
    int32_t m_TemplateLightID;
    // Cameras gathering from this module right now; recycling must not run meanwhile.
    std::atomic<int32_t> m_Gathering;
};

// Engine event list 57's work: every active system with lights hands its records to the camera.
void GatherParticleSystemLights(ExtraVisibleLightsEvent& event);
