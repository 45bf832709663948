// Rendering a camera into a cubemap on the recording device: the face views, the faces the mask
// chooses, the camera's settings while the faces render and after, the culling filter handed to a
// custom pipeline, and the targets refused.
#include "Runtime/Camera/Render/CameraCubemapRender.h"

#include "Runtime/Camera/Render/CameraCubemapTestSupport.h"
#include "Runtime/GfxDevice/TempBufferManager.h"
#include "Runtime/Graphics/ScriptableRenderPipeline.h"
#include "Runtime/Logging/LogTestCapture.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
    // The rows of each face's world-to-camera rotation, in face order +X, -X, +Y, -Y, +Z, -Z.
    const float kFaceRows[6][3][3] = {
        {{0, 0, -1}, {0, -1, 0}, {-1, 0, 0}},
        {{0, 0, 1}, {0, -1, 0}, {1, 0, 0}},
        {{1, 0, 0}, {0, 0, 1}, {0, -1, 0}},
        {{1, 0, 0}, {0, 0, -1}, {0, 1, 0}},
        {{1, 0, 0}, {0, -1, 0}, {0, 0, -1}},
        {{-1, 0, 0}, {0, -1, 0}, {0, 0, 1}},
    };
    // The direction each face looks in, which is its third row in kFaceRows negated, because a
    // camera looks down its own -z.
    const Vector3f kFaceAxes[6] = {Vector3f(1, 0, 0), Vector3f(-1, 0, 0), Vector3f(0, 1, 0), Vector3f(0, -1, 0), Vector3f(0, 0, 1),
        Vector3f(0, 0, -1)};

    // Empty on purpose: it only gives these tests their suite name, while the camera, the
    // recording device and the list of rendered faces are inherited.
    class CameraCubemapRenderTest : public CameraCubemapTestBase
    {
    };
}

TEST(CubemapFaceViews, RowsFollowTheFaceTableAndLookAlongTheFaceAxis)
{
    // Three components of different size and mixed sign, so a swapped axis or a lost minus changes
    // the expected offsets.
    const Vector3f position(2.0f, -3.0f, 5.0f);
    for (int32_t face = 0; face < 6; ++face)
    {
        const Matrix4x4f view = GetCubemapFaceWorldToCamera(face, position);
        for (int row = 0; row < 3; ++row)
        {
            const Vector3f rowVector(kFaceRows[face][row][0], kFaceRows[face][row][1], kFaceRows[face][row][2]);
            // Exact comparison is fine for the rotation, whose entries are just 0, 1 and -1.
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(rowVector[column], view.Get(row, column)) << "face " << face << " row " << row;
            // The last column is the rotated -position: for face +Y the second row (0, 0, 1) gives
            // -5.
            EXPECT_FLOAT_EQ(-Dot(rowVector, position), view.Get(row, 3)) << "face " << face << " row " << row;
        }
        // A point one unit along the face's axis lies straight ahead, on the camera's -z.
        const Vector3f ahead = view.MultiplyPoint3(position + kFaceAxes[face]);
        EXPECT_NEAR(0.0f, ahead.x, 1e-6f) << face;
        EXPECT_NEAR(0.0f, ahead.y, 1e-6f) << face;
        // For face +X the point is (3, -3, 5); the third row (-1, 0, 0) with offset 2 gives -3 + 2
        // = -1.
        EXPECT_NEAR(-1.0f, ahead.z, 1e-6f) << face;
    }
}

TEST_F(CameraCubemapRenderTest, RefusedTargetsReportAndChangeNothing)
{
    // Each target breaks a single requirement, so the case shows which check refused it. The
    // compressed one is readable and therefore gets as far as the format check; the last one is
    // acceptable, leaving the device capability as the only reason.
    RenderTexture* flat = NewRenderTexture(32, kTexDim2D);
    Cubemap* unreadable = NewCubemap(32, TextureFormat::kRGBA32, false);
    Cubemap* compressed = NewCubemap(32, TextureFormat::kDXT1, true);
    Cubemap* readable = NewCubemap(32, TextureFormat::kRGBA32, true);
    struct Case
    {
        const char* name;
        Texture* target;
        bool canRenderCubemaps;
        // Null when the refusal is silent, as it is for a device that cannot render cubemaps.
        const char* message;
    };
    const Case cases[] = {
        {"no target", nullptr, true, kCubemapTargetInvalidMessage},
        {"a 2D render texture", flat, true, kCubemapRenderTextureNotCubeMessage},
        {"a Cubemap not readable", unreadable, true, kCubemapNotReadableMessage},
        {"a compressed Cubemap", compressed, true, kCubemapFormatMessage},
        {"a device without cube rendering", readable, false, nullptr},
    };
    const float fieldOfView = camera->GetFieldOfView();
    for (const Case& c : cases)
    {
        // Set anew for each case, together with emptied logs, so no case depends on the one before
        // it.
        cubeDevice.EditCaps().hasRenderToCubemap = c.canRenderCubemaps;
        CameraRenderLog().clear();
        cubeDevice.calls.clear();
        LogTestCapture log;
        EXPECT_FALSE(camera->RenderToCubemap(c.target, kCubemapAllFaces, nullptr, nullptr, 1)) << c.name;
        const std::vector<std::string> texts = log.ListenedTexts();
        // The whole list is compared, so a second message would fail the case as well.
        if (c.message != nullptr)
            EXPECT_EQ(std::vector<std::string>{c.message}, texts) << c.name;
        else
            EXPECT_TRUE(texts.empty()) << c.name;
        EXPECT_TRUE(CameraRenderLog().empty()) << c.name;
        // The call switches culling over before the first face, even with an empty mask, so its
        // absence shows that the refusal came earlier.
        EXPECT_EQ(0, CountOf(cubeDevice.calls, "SetInvertCulling(1)")) << c.name;
        ExpectCameraAsBefore(fieldOfView, kRenderingPathUseGraphicsSettings, 0, c.name);
    }
    // Nothing clears the list between cases, so one check at the end covers all five.
    EXPECT_TRUE(faces.empty());
}

TEST_F(CameraCubemapRenderTest, TheMaskChoosesTheFacesAndTheCameraComesBackUnchanged)
{
    Cubemap* cube = NewCubemap(32, TextureFormat::kRGBA32, true);
    // A device with legacy deferred lighting, so that the camera's path is really that one.
    static const CameraGraphicsQueries s_AllPaths = {[]() { return int32_t(kRenderingPathForward); }, [](int32_t) { return true; }};
    SetCameraGraphicsQueries(&s_AllPaths);
    camera->SetRenderingPath(kRenderingPathDeferredLighting);
    const float fieldOfView = camera->GetFieldOfView();
    const Vector3f position = camera->GetPosition();
    struct Case
    {
        uint32_t mask;
        std::vector<int32_t> faces;
    };
    // 0x9 is 1 + 8, bits 0 and 3, and 0x20 is bit 5 alone. An empty mask draws nothing yet still
    // succeeds.
    const Case cases[] = {{0, {}}, {kCubemapAllFaces, {0, 1, 2, 3, 4, 5}}, {0x9, {0, 3}}, {0x20, {5}}};
    for (const Case& c : cases)
    {
        faces.clear();
        cubeDevice.calls.clear();
        const std::string name = "mask " + std::to_string(c.mask);
        EXPECT_TRUE(camera->RenderToCubemap(cube, c.mask, nullptr, nullptr, 1)) << name;
        // An assertion that stops the test, because the loop below indexes c.faces with positions
        // from the recorded list.
        ASSERT_EQ(c.faces.size(), faces.size()) << name;
        for (size_t i = 0; i < faces.size(); ++i)
        {
            const FaceState& face = faces[i];
            EXPECT_FLOAT_EQ(90.0f, face.fieldOfView) << name;
            EXPECT_FLOAT_EQ(1.0f, face.aspect) << name;
            // The aspect has to be set explicitly while a face renders, not derived.
            EXPECT_FALSE(face.implicitAspect) << name;
            EXPECT_EQ(kRenderingPathForward, face.renderingPath) << name << ": legacy deferred faces render forward";
            // A face renders into the temporary texture, whereas the check after the call expects
            // the target to be 0 again.
            EXPECT_NE(0, face.targetTexture) << name;
            EXPECT_TRUE(face.invertCulling) << name;
            // Looked up through the case's list, since the recorded index is not the face number:
            // with mask 0x9 the second record is face 3.
            const Matrix4x4f expected = GetCubemapFaceWorldToCamera(c.faces[i], position);
            for (int k = 0; k < 16; ++k)
                EXPECT_FLOAT_EQ(expected[k], face.worldToCamera[k]) << name << " face " << c.faces[i];
        }
        // Each face is read back from the 32 x 32 face texture.
        EXPECT_EQ(int(c.faces.size()), CountOf(cubeDevice.calls, "ReadPixels(0, 0, 32, 32)")) << name;
        // The faces saw forward rendering, so finding deferred lighting here shows that the path
        // was put back.
        ExpectCameraAsBefore(fieldOfView, kRenderingPathDeferredLighting, 0, name.c_str());
    }
    // Undone at the end so that the permissive queries do not carry over into later tests.
    SetCameraGraphicsQueries(nullptr);
    EXPECT_EQ(1, cube->GetColorSpace());
    EXPECT_EQ(0, GetTempBufferManager().GetInUseCount()) << "the face texture went back to the pool";
}

TEST_F(CameraCubemapRenderTest, LargerFacesAreDownsampledBeforeTheyAreRead)
{
    Cubemap* cube = NewCubemap(16, TextureFormat::kRGBA32, true);
    LogTestCapture log;
    // Faces of 16 * 2 = 32 are rendered for +X and -X, and the reads below cover 16 x 16, the size
    // of the downsampled texture.
    EXPECT_TRUE(camera->RenderToCubemap(cube, 0x3, nullptr, nullptr, 2));
    EXPECT_EQ(2u, faces.size());
    EXPECT_EQ(2, CountOf(cubeDevice.calls, "ReadPixels(0, 0, 16, 16)"));
    // Covers both the shared face texture and the smaller one taken for each face.
    EXPECT_EQ(0, GetTempBufferManager().GetInUseCount());
}

TEST_F(CameraCubemapRenderTest, ACubeRenderTextureGetsEachFaceOnItsCubeFace)
{
    RenderTexture* cube = NewRenderTexture(32, kTexDimCube);
    ASSERT_TRUE(cube->Create());
    LogTestCapture log;
    // Emptied after Create, so that only calls made by the capture are counted.
    cubeDevice.calls.clear();
    // 0x6 is bits 1 and 2, so -X and +Y are drawn and four faces are left out.
    EXPECT_TRUE(camera->RenderToCubemap(cube, 0x6, nullptr, nullptr, 1));
    EXPECT_EQ(2u, faces.size());
    // The target is bound at mip 0 of face 1, then of face 2.
    EXPECT_EQ(1, CountOf(cubeDevice.calls, "SetRenderTargetsNative(1, 0, 1, 0)"));
    EXPECT_EQ(1, CountOf(cubeDevice.calls, "SetRenderTargetsNative(1, 0, 2, 0)"));
    // A cube render texture is filled by blits, with no read back to the CPU.
    EXPECT_EQ(0, CountOf(cubeDevice.calls, "ReadPixels(0, 0, 32, 32)"));
    ExpectCameraAsBefore(camera->GetFieldOfView(), kRenderingPathUseGraphicsSettings, 0, "cube render texture");
    // Faces left out keep their colour; depth is always dropped.
    EXPECT_FALSE(cubeDevice.WasDiscarded(cube->GetColorSurface()));
    EXPECT_TRUE(cubeDevice.WasDiscarded(cube->GetDepthSurface()));
    // Cleared so that the next check can only be met by the second capture.
    cubeDevice.discarded.clear();
    EXPECT_TRUE(camera->RenderToCubemap(cube, kCubemapAllFaces, nullptr, nullptr, 1));
    EXPECT_TRUE(cubeDevice.WasDiscarded(cube->GetColorSurface())) << "every face redrawn";
}

TEST_F(CameraCubemapRenderTest, ACustomPipelineGetsTheCullingFilterWithItsData)
{
    // Static because the lambdas below become plain function pointers, which cannot capture
    // locals.
    static uintptr_t s_Words[2];
    static int s_Renders;
    // Statics outlive the test body, so the count is reset for a repeated run in the same process.
    s_Renders = 0;
    CameraRenderProvider provider = CameraRenderTestSkybox();
    provider.hasCustomPipeline = []() { return true; };
    provider.renderWithPipeline = [](Camera&, uintptr_t word1, uintptr_t word2) {
        s_Words[0] = word1, s_Words[1] = word2;
        ++s_Renders;
    };
    SetCameraRenderProvider(&provider);
    CustomCullingFunction filter = [](const SceneRendererEntry*, const AABB*, VisibleList& list, void*) { list.count = 0; };
    int data = 0;
    Cubemap* cube = NewCubemap(8, TextureFormat::kRGBA32, true);
    EXPECT_TRUE(camera->RenderToCubemap(cube, kCubemapAllFaces, filter, &data, 1));
    // The pipeline is entered once per face, not once for the whole cubemap.
    EXPECT_EQ(6, s_Renders);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(filter), s_Words[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&data), s_Words[1]);
    // The provider is a local passed by address, so the standard one goes back before it leaves
    // scope.
    SetCameraRenderProvider(&CameraRenderTestSkybox());
}

TEST_F(CameraCubemapRenderTest, WithoutARenderStepOfItsOwnTheCameraRendersThroughTheScriptablePipeline)
{
    static uintptr_t s_Words[2];
    static size_t s_Cameras;
    static int s_Renders;
    s_Renders = 0;
    CameraRenderProvider provider = CameraRenderTestSkybox();
    // Only the question whether a pipeline exists is answered here; no render step is set, which
    // sends the camera on to the scriptable pipeline's functions.
    provider.hasCustomPipeline = []() { return true; };
    SetCameraRenderProvider(&provider);
    ScriptableRenderPipelineFunctions pipeline = {};
    pipeline.renderWithPipeline = [](const dynamic_array<Camera*>& cameras, ScriptableRenderCallback callback, void* userData) {
        s_Cameras = cameras.size();
        s_Words[0] = reinterpret_cast<uintptr_t>(callback), s_Words[1] = reinterpret_cast<uintptr_t>(userData);
        ++s_Renders;
    };
    SetScriptableRenderPipelineFunctions(&pipeline);
    CustomCullingFunction filter = [](const SceneRendererEntry*, const AABB*, VisibleList& list, void*) { list.count = 0; };
    int data = 0;
    Cubemap* cube = NewCubemap(8, TextureFormat::kRGBA32, true);
    // One face, +Y, so exactly one render is expected.
    EXPECT_TRUE(camera->RenderToCubemap(cube, 1u << 2, filter, &data, 1));
    // Both registrations point at locals, so they are withdrawn before the results are checked.
    SetScriptableRenderPipelineFunctions(nullptr);
    SetCameraRenderProvider(&CameraRenderTestSkybox());
    EXPECT_EQ(1, s_Renders);
    EXPECT_EQ(1u, s_Cameras) << "the camera alone";
    // The filter and its data arrive as the callback and its user data, unchanged on this route
    // too.
    EXPECT_EQ(reinterpret_cast<uintptr_t>(filter), s_Words[0]);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(&data), s_Words[1]);
}
