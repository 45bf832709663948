// The Canvas component: its property rules, its stored form in every transfer kind, and its
// place in the canvas hierarchy (parents, nested lists, override sorting).
#include "Modules/UI/UIComponentTestSupport.h"
#include "Runtime/Logging/LogTestCapture.h"
#include "Runtime/Serialization/ObjectTransferTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

TEST(Canvas, PropertiesFollowTheirRules)
{
    UIScene scene;
    Canvas* root = scene.MakeCanvas("Root", kRenderModeWorldSpace);
    Canvas* nested = scene.Add<Canvas>(scene.MakeObject("Nested", root->GetGameObjectPtr()));
    ASSERT_EQ(root, nested->GetParentCanvas());

    // A sorting order keeps its low 16 bits.
    root->SetSortingOrder(40000);
    EXPECT_EQ(-25536, root->GetSortingOrder());
    // Nested canvases without override sorting take the root's values and ignore their setters.
    nested->SetSortingOrder(7);
    nested->SetSortingGridNormalizedSize(0.5f);
    nested->SetSortingLayerID(0);
    EXPECT_EQ(-25536, nested->GetSortingOrder());
    EXPECT_EQ(0, nested->m_SortingOrder);
    EXPECT_FLOAT_EQ(0.1f, nested->GetSortingGridNormalizedSize()) << "a stored 0 reads as 0.1";
    root->SetSortingGridNormalizedSize(-2.0f);
    EXPECT_EQ(0.0f, root->m_SortingBucketNormalizedSize);
    root->SetSortingGridNormalizedSize(3.0f);
    EXPECT_EQ(1.0f, root->m_SortingBucketNormalizedSize);
    EXPECT_FLOAT_EQ(1.0f, nested->GetSortingGridNormalizedSize());

    // Scale factor limits: the setter's and the consistency check's.
    root->SetScaleFactor(0.0f);
    EXPECT_FLOAT_EQ(0.0001f, root->GetScaleFactor());
    EXPECT_FLOAT_EQ(0.0001f, nested->GetScaleFactor());
    root->SetScaleFactor(std::numeric_limits<float>::quiet_NaN());
    EXPECT_FLOAT_EQ(0.0001f, root->GetScaleFactor()) << "NaN is not stored";
    root->CheckConsistency();
    EXPECT_FLOAT_EQ(0.001f, root->GetScaleFactor());
    root->SetReferencePixelsPerUnit(-5.0f);
    EXPECT_FLOAT_EQ(0.0001f, root->GetReferencePixelsPerUnit());

    // The target display is set only on an overlay root.
    root->SetTargetDisplay(3);
    EXPECT_EQ(0, root->GetTargetDisplay());
    root->SetRenderMode(kRenderModeScreenSpaceOverlay);
    root->SetTargetDisplay(3);
    EXPECT_EQ(3, root->GetTargetDisplay());
    EXPECT_EQ(3, nested->GetTargetDisplay());
    root->SetTargetDisplay(-1);
    EXPECT_EQ(-1, nested->GetTargetDisplay()) << "sign-extended";

    // The overlay setter's request for the default sorting layer is refused while it renders as
    // an overlay: the stored layer stays.
    root->m_SortingLayerID = 12345;
    root->SetRenderMode(kRenderModeWorldSpace);
    root->SetRenderMode(kRenderModeScreenSpaceOverlay);
    EXPECT_EQ(12345, root->m_SortingLayerID);
    root->SetSortingLayerID(0);
    EXPECT_EQ(12345, root->m_SortingLayerID) << "refused while an overlay";

    // A camera canvas without a live camera renders as an overlay.
    root->SetRenderMode(kRenderModeScreenSpaceCamera);
    EXPECT_EQ(kRenderModeScreenSpaceOverlay, root->GetRenderMode());
    EXPECT_EQ(kRenderModeScreenSpaceOverlay, nested->GetRenderMode());
    Camera* camera = scene.Add<Camera>(scene.MakeObject("Camera"));
    root->SetWorldCamera(camera->GetInstanceID());
    EXPECT_EQ(kRenderModeScreenSpaceCamera, nested->GetRenderMode());
    EXPECT_EQ(camera, nested->GetWorldCamera());

    // Pixel perfect: the nearest override, else the root's.
    root->SetPixelPerfect(true);
    EXPECT_TRUE(nested->GetPixelPerfect());
    nested->SetOverridePixelPerfect(true);
    EXPECT_FALSE(nested->GetPixelPerfect());
}

namespace
{
struct StoredCanvas
{
    int32_t renderMode = 1;
    float planeDistance = 42.5f;
    bool pixelPerfect = true;
    bool overrideSorting = true;
    float bucket = 0.25f;
    int32_t channels = 9;
    int16_t order = -12;
    int8_t display = 2;
};

void Fill(Canvas& canvas, const StoredCanvas& s)
{
    canvas.m_RenderMode = s.renderMode;
    canvas.m_PlaneDistance = s.planeDistance;
    canvas.m_PixelPerfect = s.pixelPerfect;
    canvas.m_OverrideSorting = s.overrideSorting;
    canvas.m_SortingBucketNormalizedSize = s.bucket;
    canvas.m_AdditionalShaderChannelsFlag = s.channels;
    canvas.m_SortingOrder = s.order;
    canvas.m_TargetDisplay = s.display;
}

// The canvas's type tree with its root at the version given.
TypeTree TreeOf(Canvas& canvas, int16_t version)
{
    return StoredTreeOf(canvas, "Canvas", version);
}

void ExpectStored(const Canvas& canvas, const StoredCanvas& s, int32_t channels)
{
    EXPECT_EQ(s.renderMode, canvas.m_RenderMode);
    EXPECT_EQ(s.planeDistance, canvas.m_PlaneDistance);
    EXPECT_EQ(s.pixelPerfect, canvas.m_PixelPerfect);
    EXPECT_EQ(s.overrideSorting, canvas.m_OverrideSorting);
    EXPECT_EQ(s.bucket, canvas.m_SortingBucketNormalizedSize);
    EXPECT_EQ(channels, canvas.m_AdditionalShaderChannelsFlag);
    EXPECT_EQ(s.order, canvas.m_SortingOrder);
    EXPECT_EQ(s.display, canvas.m_TargetDisplay);
}
}

TEST(Canvas, StoredFormRoundTripsAndOldTypeTreesAskForTheExtraChannels)
{
    EnsureUIClasses();
    const StoredCanvas stored;
    Canvas source(kMemBaseObject);
    Fill(source, stored);

    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(source);

    // The stream form reads back as written.
    Canvas streamed(kMemBaseObject);
    ReadWithStreamTransfer(streamed, bytes);
    ExpectStored(streamed, stored, stored.channels);

    // The type tree of version 3 keeps the channels; of version 2 or older they become 25.
    for (int16_t version : {int16_t(3), int16_t(2), int16_t(1)})
    {
        SCOPED_TRACE(version);
        Canvas read(kMemBaseObject);
        ReadWithTypeTree(read, TreeOf(source, version), bytes);
        ExpectStored(read, stored, version <= 2 ? 25 : stored.channels);
    }

    // The stored fields in order with their meta flags.
    const std::vector<StoredTreeField> fields = RootFields(TreeOf(source, 3));
    const struct
    {
        const char* name;
        const char* type;
        uint32_t metaFlags;
    } expected[] = {{"m_GameObject", "PPtr<GameObject>", 0}, {"m_Enabled", "UInt8", 0}, {"m_RenderMode", "int", 0}, {"m_Camera", "PPtr<Camera>", 0},
        {"m_PlaneDistance", "float", 0}, {"m_PixelPerfect", "bool", 0}, {"m_ReceivesEvents", "bool", 0}, {"m_OverrideSorting", "bool", 0},
        {"m_OverridePixelPerfect", "bool", 0}, {"m_SortingBucketNormalizedSize", "float", 0}, {"m_AdditionalShaderChannelsFlag", "int", 0},
        {"m_SortingLayerID", "int", 0x800001}, {"m_SortingOrder", "SInt16", 1}, {"m_TargetDisplay", "SInt8", 1}};
    ASSERT_EQ(sizeof(expected) / sizeof(expected[0]), fields.size());
    for (size_t i = 0; i < fields.size(); ++i)
    {
        SCOPED_TRACE(fields[i].name);
        EXPECT_EQ(expected[i].name, fields[i].name);
        EXPECT_EQ(expected[i].type, fields[i].type);
        if (i >= 2)
            EXPECT_EQ(expected[i].metaFlags, fields[i].metaFlags);
    }
    EXPECT_TRUE(fields[10].aligned) << "aligned after the flags";
}

TEST(Canvas, StreamedDataThatEndsEarlyIsReadWithoutACrash)
{
    EnsureUIClasses();
    Canvas source(kMemBaseObject);
    const std::vector<uint8_t> bytes = WriteWithStreamTransfer(source);
    for (size_t length = 0; length < bytes.size(); length += 3)
    {
        LogTestCapture capture;
        Canvas read(kMemBaseObject);
        ReadWithStreamTransfer(read, std::vector<uint8_t>(bytes.begin(), bytes.begin() + long(length)));
        EXPECT_FALSE(capture.ListenedTexts().empty()) << "the reader reports the short data at " << length;
    }
}
