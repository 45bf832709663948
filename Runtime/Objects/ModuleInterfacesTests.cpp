// Every module interface pointer is null until its module installs it and null again after.
#include "Runtime/Objects/ModuleInterfaces.h"

#include <gtest/gtest.h>

namespace
{
    // One row of the table that lets a single loop test interfaces of unrelated types. Type
    // erasure through void* makes the rows uniform, and the lambdas capture nothing, so they
    // convert to plain function pointers.
    struct InterfacePointerCase
    {
        const char* name;
        void* (*get)();
        // Casts the void* back to the interface type before storing it. The getter casts the other
        // way, so the same address comes back without the pointer being dereferenced.
        void (*set)(void*);
    };

    // Row order does not matter, since the test compares each row with all the others. Each row
    // must name a different pointer: two rows sharing one would fail, because installing through
    // the first would show up in the second's getter.
    const InterfacePointerCase kCases[] = {
        {"PhysicsModule", [] { return static_cast<void*>(GetPhysicsModule()); }, [](void* p) { SetPhysicsModule(static_cast<PhysicsModuleInterface*>(p)); }},
        {"PhysicsRaycastModule", [] { return static_cast<void*>(GetPhysicsRaycastModule()); }, [](void* p) { SetPhysicsRaycastModule(static_cast<IRaycast*>(p)); }},
        {"Physics2DModule", [] { return static_cast<void*>(GetPhysics2DModule()); }, [](void* p) { SetPhysics2DModule(static_cast<Physics2DModuleInterface*>(p)); }},
        {"VehiclesModule", [] { return static_cast<void*>(GetVehiclesModule()); }, [](void* p) { SetVehiclesModule(static_cast<VehiclesModuleInterface*>(p)); }},
        {"ClothModule", [] { return static_cast<void*>(GetClothModule()); }, [](void* p) { SetClothModule(static_cast<ClothModuleInterface*>(p)); }},
        {"TerrainModule", [] { return static_cast<void*>(GetTerrainModule()); }, [](void* p) { SetTerrainModule(static_cast<TerrainModuleInterface*>(p)); }},
        {"TerrainPhysicsModule", [] { return static_cast<void*>(GetTerrainPhysicsModule()); }, [](void* p) { SetTerrainPhysicsModule(static_cast<TerrainPhysicsModuleInterface*>(p)); }},
        {"AnimationModule", [] { return static_cast<void*>(GetAnimationModule()); }, [](void* p) { SetAnimationModule(static_cast<IAnimationModule*>(p)); }},
        {"AnimationStateSyncModule", [] { return static_cast<void*>(GetAnimationStateSyncModule()); }, [](void* p) { SetAnimationStateSyncModule(static_cast<AnimationStateSyncModuleInterface*>(p)); }},
        {"AudioModule", [] { return static_cast<void*>(GetAudioModule()); }, [](void* p) { SetAudioModule(static_cast<AudioModuleInterface*>(p)); }},
        {"VideoModule", [] { return static_cast<void*>(GetVideoModule()); }, [](void* p) { SetVideoModule(static_cast<VideoModuleInterface*>(p)); }},
        {"ParticleSystemModule", [] { return static_cast<void*>(GetParticleSystemModule()); }, [](void* p) { SetParticleSystemModule(static_cast<ParticleSystemModuleInterface*>(p)); }},
        {"TextRenderingModule", [] { return static_cast<void*>(GetTextRenderingModule()); }, [](void* p) { SetTextRenderingModule(static_cast<TextRenderingModuleInterface*>(p)); }},
        {"IMGUIModule", [] { return static_cast<void*>(GetIMGUIModule()); }, [](void* p) { SetIMGUIModule(static_cast<IMGUIModuleInterface*>(p)); }},
        {"UIModule", [] { return static_cast<void*>(GetUIModule()); }, [](void* p) { SetUIModule(static_cast<UIModuleInterface*>(p)); }},
        {"OcclusionCullingModule", [] { return static_cast<void*>(GetOcclusionCullingModule()); }, [](void* p) { SetOcclusionCullingModule(static_cast<OcclusionCullingModuleInterface*>(p)); }},
        {"RealtimeGIModule", [] { return static_cast<void*>(GetRealtimeGIModule()); }, [](void* p) { SetRealtimeGIModule(static_cast<RealtimeGIModuleInterface*>(p)); }},
        {"VRDevice", [] { return static_cast<void*>(GetVRDevice()); }, [](void* p) { SetVRDevice(static_cast<VRDeviceInterface*>(p)); }},
        {"ClusterInputModule", [] { return static_cast<void*>(GetClusterInputModule()); }, [](void* p) { SetClusterInputModule(static_cast<ClusterInputModuleInterface*>(p)); }},
        {"ScreenCaptureModule", [] { return static_cast<void*>(GetScreenCaptureModule()); }, [](void* p) { SetScreenCaptureModule(static_cast<ScreenCaptureModuleInterface*>(p)); }},
        {"KNETModule", [] { return static_cast<void*>(GetKNETModule()); }, [](void* p) { SetKNETModule(static_cast<KNETModuleInterface*>(p)); }},
        {"UninstalledModuleInterface", [] { return static_cast<void*>(GetUninstalledModuleInterface()); }, [](void* p) { SetUninstalledModuleInterface(static_cast<UninstalledModuleInterfaceInterface*>(p)); }},
    };
}

// Expects a process in which no module is installed, and leaves it that way. With 22 rows the
// inner loop makes 22 * 21 = 462 checks. The EXPECT macros do not stop the test, so one bad
// pointer is reported and the remaining rows still run.
TEST(ModuleInterfaces, EachPointerIsNullUntilInstalledAndAfterCleanup)
{
    // A row added or removed must change this number too, which keeps the table from shrinking
    // unnoticed.
    EXPECT_EQ(22u, sizeof(kCases) / sizeof(kCases[0]));
    // Only the address of this int is used. It is no real interface object, so nothing may call
    // through a pointer while it is installed.
    int marker = 0;
    for (const InterfacePointerCase& entry : kCases)
    {
        // Adds the row's name to failures inside this scope; without it they would all point at
        // the same few lines.
        SCOPED_TRACE(entry.name);
        EXPECT_EQ(nullptr, entry.get());
        entry.set(&marker);
        EXPECT_EQ(&marker, entry.get());
        // The other pointers are untouched by this one's setter.
        for (const InterfacePointerCase& other : kCases)
        {
            // Rows are told apart by address, which works because both loops bind references into
            // kCases. Copies would have their own addresses, and the row would then be compared
            // with itself.
            if (&other != &entry)
            {
                EXPECT_EQ(nullptr, other.get()) << other.name;
            }
        }
        // Must happen before the next row, whose inner loop expects this pointer to be null, and
        // before marker goes out of scope.
        entry.set(nullptr);
        EXPECT_EQ(nullptr, entry.get());
    }
}
