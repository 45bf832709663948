// Two rooms drawn through the camera's own cull on the OpenGL core device (llvmpipe): baked data
// from our writer holds a near cell with the camera and a cube, and a far cell with a second
// cube, joined by one portal; the scene's occlusion settings bind both cubes and an
// OcclusionPortal. Closing the portal hides the far cube in the read-back; opening it shows it.
#include "Modules/OcclusionCulling/PortalOcclusionCulling.h"

#include "Runtime/Camera/Occlusion/OcclusionCullingData.h"
#include "Runtime/Camera/Occlusion/OcclusionCullingSettings.h"
#include "Runtime/Camera/Occlusion/OcclusionPortal.h"
#include "Runtime/Objects/ManagerTable.h"
#include "Runtime/Objects/ModuleInterfaces.h"
#include "Runtime/RenderLoops/Forward/ForwardSceneGLTestSupport.h"
#include "Tools/DataWriter/PortalOcclusionData.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

using namespace forward_scene;

namespace
{
    // The camera stands at z = -5 looking along +z.
    const Vector3f kNearCubeAt(-1.2f, 0, -2), kFarCubeAt(1.2f, 0, 3);
    const GUID kSceneGUID(7, 1, 2, 9);

    PortalBakeBox BoxAround(const Vector3f& centre, float half)
    {
        return {{centre.x - half, centre.y - half, centre.z - half}, {centre.x + half, centre.y + half, centre.z + half}};
    }

    class PortalOcclusionSceneGL : public ForwardSceneGL
    {
    protected:
        void SetUp() override
        {
            m_Saved = GetOcclusionCullingModule();
            SetOcclusionCullingModule(&m_Module);
            // The renderer table's binding to the active scene's data (the module stays ours).
            InstallOcclusionCullingModule();
            ForwardSceneGL::SetUp();
        }
        void TearDown() override
        {
            SetManagerByIndex(kManagerOcclusionCullingSettings, nullptr);
            m_Table.table.InvalidateStaticData(false);
            ForwardSceneGL::TearDown();
            UninstallOcclusionCullingModule();
            SetOcclusionCullingModule(m_Saved);
        }

        // Both cubes, the portal and the data; the renderers are static renderers 0 and 1, so the
        // portal's gate is 2.
        OcclusionPortal* BuildRooms()
        {
            GameObject* nearCube = AddCube(kNearCubeAt, 0.0f, MakeMaterial(ColorRGBAf(0.2f, 0.9f, 0.2f, 1)));
            GameObject* farCube = AddCube(kFarCubeAt, 0.0f, MakeMaterial(ColorRGBAf(0.9f, 0.2f, 0.9f, 1)));
            AddLight();

            PortalBakeScene rooms;
            rooms.cells = {{{-10, -10, -10}, {10, 10, 0}}, {{-10, -10, 0}, {10, 10, 10}}};
            rooms.portals = {{{{-5, -5, -0.1f}, {5, 5, 0.1f}}, 0, 1, 2}};
            rooms.objects = {{BoxAround(kNearCubeAt, 0.5f), 0, {0}}, {BoxAround(kFarCubeAt, 0.5f), 1, {1}}};
            const std::vector<uint8_t> bytes = WritePortalOcclusionData(rooms);
            OcclusionCullingData* data = objects->Make<OcclusionCullingData>();
            data->SetPVSData(bytes.data(), bytes.size());
            EXPECT_NE(nullptr, data->GetBakedData());
            OcclusionScene slice;
            slice.indexRenderers = 0, slice.sizeRenderers = 2, slice.indexPortals = 0, slice.sizePortals = 1, slice.scene = kSceneGUID;
            data->GetScenes().push_back(slice);

            GameObject* holder = objects->MakeGameObject("Portal");
            OcclusionPortal* portal = objects->Make<OcclusionPortal>();
            holder->AddComponentInternal(portal);
            portal->OnLoaded();

            OcclusionCullingSettings* settings = objects->Make<OcclusionCullingSettings>();
            settings->SetSceneGUID(kSceneGUID);
            settings->SetOcclusionCullingData(data->GetInstanceID());
            // AddCube gives each cube a transform, a mesh filter and then its renderer.
            for (GameObject* cube : {nearCube, farCube})
                settings->GetStaticRenderers().push_back(PPtr<Renderer>(cube->GetComponentAtIndex(2)->GetInstanceID()));
            settings->GetPortals().push_back(PPtr<OcclusionPortal>(portal->GetInstanceID()));
            SetManagerByIndex(kManagerOcclusionCullingSettings, settings);
            m_Table.table.InvalidateStaticData(true);
            return portal;
        }

        PortalOcclusionCullingModule m_Module;
        OcclusionCullingModuleInterface* m_Saved = nullptr;
    };
}

TEST_F(PortalOcclusionSceneGL, AClosedPortalHidesTheFarRoomsCubeUntilItOpens)
{
    if (device == nullptr)
        GTEST_SKIP() << "no OpenGL core device";
    OcclusionPortal* portal = BuildRooms();
    ASSERT_FALSE(HasFatalFailure());
    struct Step
    {
        const char* name;
        bool open;
        uint32_t nodes;
    };
    const Step steps[] = {{"open", true, 2}, {"closed", false, 1}, {"open again", true, 2}};
    // A cube's colour is far from the background's; the background itself may round by one.
    auto showsACube = [&](const Vector3f& at) {
        const std::vector<int> pixel = At(at);
        int difference = 0;
        for (size_t c = 0; c < pixel.size(); ++c)
            difference = std::max(difference, std::abs(pixel[c] - kBackgroundBytes[c]));
        return difference > 40;
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE(step.name);
        portal->SetOpen(step.open);
        EXPECT_EQ(step.nodes, CullAndRender());
        EXPECT_TRUE(showsACube(kNearCubeAt + Vector3f(0, 0, -0.5f)));
        EXPECT_EQ(step.open, showsACube(kFarCubeAt + Vector3f(0, 0, -0.5f)));
        if (!step.open)
            ExpectNear(kBackgroundBytes, At(kFarCubeAt + Vector3f(0, 0, -0.5f)), "where the far cube would be");
    }
}
