// Test support for particle drawing: particles made from script records, a system with its
// renderer on one game object, a camera at the origin, a recording device installed for a test,
// the draw path run and waited for, and vertex positions read from chunk bytes.
#pragma once

#include "Modules/ParticleSystem/ManagedParticle.h"
#include "Modules/ParticleSystem/ParticleDrawPath.h"
#include "Modules/ParticleSystem/ParticleSystemParticles.h"
#include "Modules/ParticleSystem/ParticleSystemRenderer.h"
#include "Modules/ParticleSystem/ParticleSystemTestSupport.h"
#include "Runtime/GfxDevice/GfxDeviceRegistry.h"
#include "Runtime/GfxDevice/RecordingGfxDeviceTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace particle_drawing
{
using ParticleTest::World;

inline ManagedParticle Spark(const Vector3f& position, float size, ColorRGBA32 color = ColorRGBA32(255, 255, 255, 255), uint32_t seed = 1)
{
    ManagedParticle p = {};
    p.position = position;
    p.startSize = Vector3f(size, size, size);
    p.color = color;
    p.randomSeed = seed;
    p.startLifetime = 4.0f;
    p.remainingLifetime = 3.0f;
    return p;
}

// A system with a renderer on one game object, holding exactly the given particles.
struct DrawnSystem
{
    DrawnSystem(World& world, const char* name, const std::vector<ManagedParticle>& particles)
    {
        GameObject* object = world.MakeObject(name);
        system = world.AddSystem(object);
        renderer = world.objects.Make<ParticleSystemRenderer>();
        object->AddComponentInternal(renderer);
        system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        if (!particles.empty())
            system->SetParticles(particles.data(), int(particles.size()));
    }
    ParticleSystem* system;
    ParticleSystemRenderer* renderer;
};

// A camera at the origin looking along +z: camera space is the world with z turned round.
inline ParticleCullingCamera CameraAtOrigin(bool orthographic = false, float farClip = 100.0f, float width = 200.0f)
{
    ParticleCullingCamera camera;
    camera.orthographic = orthographic;
    camera.farClip = farClip;
    camera.farClipViewWidth = width;
    camera.worldToCamera = Matrix4x4f::identity;
    camera.worldToCamera.Get(2, 2) = -1.0f;
    camera.velocity = Vector3f(0.0f, 0.0f, 0.0f);
    return camera;
}

// A recording device installed for one test; its chunk memory is real.
struct InstalledDevice
{
    InstalledDevice()
    {
        SetGfxDevice(&device);
    }
    ~InstalledDevice()
    {
        ParticleSystem::WaitForPendingGeometryJobs();
        SetGfxDevice(nullptr);
    }
    RecordingDynamicGeometryBuffer& Buffer() { return device.GetRecordingGeometryBuffer(); }
    RecordingGfxDevice device;
};

inline void Schedule(std::vector<ParticleSystemRenderer*> renderers, const ParticleCullingCamera& camera = CameraAtOrigin())
{
    ScheduleParticleGeometryJobs(renderers.data(), int32_t(renderers.size()), camera, camera.worldToCamera);
    ParticleSystem::WaitForPendingGeometryJobs();
}

// Iterations of a system of 200 particles, not owned by the world, configured, handed to the draw
// path on 4 workers and deleted while its jobs may still read its particles: whoever is last frees
// them, exactly once (the sanitizer builds see a second free or a late read).
template<class Configure>
void DestroyWhileJobsRun(int iterations, Configure configure)
{
    for (int iteration = 0; iteration < iterations; ++iteration)
    {
        InstalledDevice installed;
        World world(4);
        std::vector<ManagedParticle> sparks;
        for (int i = 0; i < 200; ++i)
            sparks.push_back(Spark(Vector3f(float(i % 10), float(i / 10), 10), 0.5f, ColorRGBA32(255, 255, 255, 255), uint32_t(i + 1)));
        GameObject* object = world.MakeObject("destroyed");
        ParticleSystem* system = static_cast<ParticleSystem*>(
            ProduceObject(ParticleSystem::GetTypeRecord(), ParticleSystem::GetTypeRecord(), 0, kMemBaseObject, kCreateObjectDefault));
        object->AddComponentInternal(system);
        ParticleSystemRenderer* renderer = world.objects.Make<ParticleSystemRenderer>();
        object->AddComponentInternal(renderer);
        system->GetMainState().moveWithTransform = kParticleSimulationSpaceWorld;
        system->SetParticles(sparks.data(), int(sparks.size()));
        configure(*system, iteration);
        ParticleSystemParticles& particles = system->GetParticles();
        const ParticleCullingCamera camera = CameraAtOrigin();
        ParticleSystemRenderer* renderers[1] = {renderer};
        ScheduleParticleGeometryJobs(renderers, 1, camera, camera.worldToCamera);
        EXPECT_GE(particles.GetReferenceCount(), 1);
        object->RemoveComponentAtIndex(object->GetComponentIndex(system));
        DeleteObject(system);
        ParticleSystem::WaitForPendingGeometryJobs();
    }
}
} // namespace particle_drawing
