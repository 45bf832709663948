// A camera over real render textures and the recording device, through the installed target and
// surface services: its texture created and bound with the viewport over its pixel rect, an
// intermediate texture drawn whole, the back buffers again without a texture; a released texture
// is made again by its cameras, a destroyed one sends them back to the screen, a destroyed
// surface drops the buffers a script set, and a destroyed camera frees its texture's surfaces.
#include "Runtime/Camera/CameraRegistry.h"
#include "Runtime/Camera/CameraTestSupport.h"
#include "Runtime/Graphics/Lighting/CameraStack.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Textures/RenderTextureTestSupport.h"

#include <string>
#include <vector>

namespace
{
    class CameraTargetServicesTest : public RenderTextureDeviceTest
    {
    protected:
        Camera* MakeCamera() { return MakeTestCamera(m_Objects); }
        SceneObjects m_Objects;
    };

    void ExpectViewport(const RectInt& expected, const RectInt& actual)
    {
        EXPECT_EQ(expected.x, actual.x);
        EXPECT_EQ(expected.y, actual.y);
        EXPECT_EQ(expected.width, actual.width);
        EXPECT_EQ(expected.height, actual.height);
    }
}

TEST_F(CameraTargetServicesTest, ATargetTextureIsCreatedBoundAndCoveredByThePixelRect)
{
    RenderTexture* texture = NewTexture(64, 32);
    Camera* camera = MakeCamera();
    camera->SetNormalizedViewportRect(Rectf(0.5f, 0, 0.5f, 1));
    camera->SetTargetTexture(texture->GetInstanceID());
    ASSERT_TRUE(texture->IsCreated());
    EXPECT_EQ(texture->GetColorSurface(), camera->GetTargetColorSurface(0));
    EXPECT_EQ(texture->GetDepthSurface(), camera->GetTargetDepthSurface());
    EXPECT_FLOAT_EQ(1.0f, camera->GetAspect());

    camera->ApplyViewport();
    EXPECT_EQ(texture->GetColorSurface(), m_Device.GetActiveColorSurface(0).object);
    EXPECT_EQ(texture->GetDepthSurface(), m_Device.GetActiveDepthSurface().object);
    EXPECT_EQ(texture, RenderTexture::GetActive(0));
    ExpectViewport(RectInt(32, 0, 32, 32), m_Device.GetViewport());

    // An intermediate texture the camera renders into is created when bound and drawn whole.
    RenderTexture* intermediate = NewTexture(16, 8);
    camera->SetCurrentTargetID(intermediate->GetInstanceID());
    camera->ApplyViewport();
    EXPECT_TRUE(intermediate->IsCreated());
    EXPECT_EQ(intermediate->GetColorSurface(), m_Device.GetActiveColorSurface(0).object);
    ExpectViewport(RectInt(0, 0, 16, 8), m_Device.GetViewport());

    camera->SetTargetTexture(0);
    EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, camera->GetTargetColorSurface(0));
    EXPECT_TRUE(camera->ActivateTargetBuffers());
    EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, m_Device.GetActiveColorSurface(0).object);
    EXPECT_EQ(m_Device.GetBackBufferDepthSurface().object, m_Device.GetActiveDepthSurface().object);
}

TEST_F(CameraTargetServicesTest, ReleasingOrDestroyingReachesTheCamerasAndTheirTexture)
{
    RenderTexture* texture = NewTexture(64, 32);
    Camera* enabled = MakeCamera();
    Camera* disabled = MakeCamera();
    disabled->SetEnabled(false);
    enabled->SetTargetTexture(texture->GetInstanceID());
    disabled->SetTargetTexture(texture->GetInstanceID());
    {
        // A release keeps the cameras on their texture: they forget its old surfaces quietly and
        // make it again when they draw.
        LogTestCapture capture;
        texture->Release();
        EXPECT_TRUE(capture.listened.empty());
        for (Camera* camera : {enabled, disabled})
        {
            EXPECT_EQ(texture->GetInstanceID(), camera->GetTargetTextureID());
            EXPECT_EQ(nullptr, camera->GetTargetColorSurface(0));
            EXPECT_EQ(nullptr, camera->GetTargetDepthSurface());
        }
        enabled->ApplyViewport();
        EXPECT_TRUE(texture->IsCreated());
        EXPECT_EQ(texture->GetColorSurface(), m_Device.GetActiveColorSurface(0).object);
        RenderTexture::SetActive(nullptr, 0, -1, 0, 0);
    }

    // Destroying a camera frees its texture's surfaces quietly; the texture is made again on use.
    ASSERT_TRUE(texture->IsCreated());
    {
        LogTestCapture capture;
        enabled->CleanupBeforeDestroy();
        EXPECT_FALSE(texture->IsCreated());
        EXPECT_TRUE(capture.listened.empty());
    }
    disabled->ApplyViewport();
    EXPECT_TRUE(texture->IsCreated());
    RenderTexture::SetActive(nullptr, 0, -1, 0, 0);

    // Destroying the texture sends its cameras back to the screen; only an enabled one reports.
    Camera* third = MakeCamera();
    third->SetTargetTexture(texture->GetInstanceID());
    m_Textures.clear();
    LogTestCapture capture;
    DeleteObject(texture);
    EXPECT_EQ((std::vector<std::string>{"Releasing render texture that is set as Camera.targetTexture!"}), capture.ListenedTexts());
    EXPECT_EQ(third->GetInstanceID(), capture.listened[0].instanceID);
    for (Camera* camera : {disabled, third})
    {
        EXPECT_EQ(0, camera->GetTargetTextureID());
        EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, camera->GetTargetColorSurface(0));
    }
}

TEST_F(CameraTargetServicesTest, ADestroyedSurfaceDropsTheBuffersAScriptSet)
{
    RenderTexture* texture = NewTexture(32, 32);
    RenderTexture* other = NewTexture(32, 32);
    ASSERT_TRUE(texture->Create() && other->Create());
    Camera* enabled = MakeCamera();
    Camera* disabled = MakeCamera();
    Camera* elsewhere = MakeCamera();
    disabled->SetEnabled(false);
    const CameraRenderBuffer colour[1] = {{texture->GetInstanceID(), texture->GetColorSurface()}};
    const CameraRenderBuffer depth = {texture->GetInstanceID(), texture->GetDepthSurface()};
    const CameraRenderBuffer otherColour[1] = {{other->GetInstanceID(), other->GetColorSurface()}};
    const CameraRenderBuffer otherDepth = {other->GetInstanceID(), other->GetDepthSurface()};
    ASSERT_TRUE(enabled->SetTargetBuffersFromScript(1, colour, depth));
    ASSERT_TRUE(disabled->SetTargetBuffersFromScript(1, colour, depth));
    ASSERT_TRUE(elsewhere->SetTargetBuffersFromScript(1, otherColour, otherDepth));

    LogTestCapture capture;
    texture->Release();
    // One report per enabled camera, at the first of the texture's surfaces it held.
    EXPECT_EQ((std::vector<std::string>{"Releasing render texture whose render buffer is set as Camera's target buffer with "
                                        "Camera.SetTargetBuffers!"}),
        capture.ListenedTexts());
    EXPECT_EQ(enabled->GetInstanceID(), capture.listened[0].instanceID);
    for (Camera* camera : {enabled, disabled})
    {
        EXPECT_FALSE(camera->HasExplicitBuffers());
        EXPECT_EQ(m_Device.GetBackBufferColorSurface().object, camera->GetTargetColorSurface(0));
        EXPECT_EQ(m_Device.GetBackBufferDepthSurface().object, camera->GetTargetDepthSurface());
    }
    EXPECT_TRUE(elsewhere->HasExplicitBuffers());
    EXPECT_EQ(other->GetColorSurface(), elsewhere->GetTargetColorSurface(0));
}

TEST_F(CameraTargetServicesTest, TheStackBeingRenderedForgetsADestroyedTargetTexture)
{
    RenderTexture* texture = NewTexture(32, 32);
    RenderTexture* kept = NewTexture(32, 32);
    CameraStackRenderingState state = {};
    CameraRegistry& registry = GetCameraRegistry();
    CameraStackRenderingState* saved = registry.GetCurrentStackState();
    registry.SetCurrentStackState(&state);
    state.target.targetTexture = kept;
    m_Textures.erase(m_Textures.begin());
    DeleteObject(texture);
    EXPECT_EQ(kept, state.target.targetTexture);
    m_Textures.clear();
    DeleteObject(kept);
    EXPECT_EQ(nullptr, state.target.targetTexture);
    registry.SetCurrentStackState(saved);
}

TEST_F(CameraTargetServicesTest, TheTargetTextureResolvesAndOnlyAnHDRCurrentTargetCountsAsHDR)
{
    RenderTexture* plain = NewTexture(16, 16);
    RenderTexture* half = NewTexture(16, 16);
    half->SetColorFormat(2);
    Camera* camera = MakeCamera();
    EXPECT_EQ(nullptr, camera->GetTargetTexture());
    EXPECT_FALSE(camera->IsCurrentTargetHDR());

    camera->SetTargetTexture(plain->GetInstanceID());
    EXPECT_EQ(plain, camera->GetTargetTexture());
    // The HDR test asks the current target, not the target texture.
    camera->SetCurrentTargetID(half->GetInstanceID());
    EXPECT_TRUE(camera->IsCurrentTargetHDR());
    camera->SetCurrentTargetID(plain->GetInstanceID());
    EXPECT_FALSE(camera->IsCurrentTargetHDR());
    // An id that names something other than a render texture resolves to nothing.
    camera->SetCurrentTargetID(camera->GetInstanceID());
    EXPECT_FALSE(camera->IsCurrentTargetHDR());
    camera->SetTargetTextureID(camera->GetInstanceID());
    EXPECT_EQ(nullptr, camera->GetTargetTexture());
    camera->SetTargetTextureID(0);
    camera->SetCurrentTargetID(0);
    camera->SetTargetTexture(0);
}
