// Test support: billboard cards drawn for real on each device (64 x 64): instances batched by asset,
// built by the device's geometry jobs into its dynamic chunk and drawn with the billboard vertex
// stage and a fragment stage that writes red with the atlas coordinate in green and blue. The
// derived fixture gives the program, the target and the read-back (rows bottom up).
#pragma once

#include "Runtime/Effects/BillboardAsset.h"
#include "Runtime/Effects/BillboardCameraParams.h"
#include "Runtime/Effects/BillboardDrawing.h"
#include "Runtime/GfxDevice/GfxDevice.h"
#include "Runtime/Meshes/VertexFormat.h"
#include "Runtime/Scene/SceneTestObjects.h"
#include "Runtime/Shaders/ShaderKeywords.h"

#include <gtest/gtest.h>

#include <vector>

namespace billboard_drawing
{
// World positions are clip positions; the view's card plane is the camera turned round, whose
// tangent is +x.
inline Matrix4x4f FacingCamera()
{
    Matrix4x4f camera = Matrix4x4f::identity;
    camera.Get(2, 2) = -1.0f;
    return camera;
}

inline const uint8_t* Pixel(const std::vector<uint8_t>& pixels, int x, int y)
{
    return &pixels[size_t((y * 64 + x) * 4)];
}
inline bool Covered(const std::vector<uint8_t>& pixels, int x, int y)
{
    return Pixel(pixels, x, y)[0] > 128;
}

// The pixel rectangle [x0, x1) x [y0, y1) the cards cover, or all -1 when none.
struct PixelBox
{
    int x0 = -1, y0 = -1, x1 = -1, y1 = -1;
    bool operator==(const PixelBox& o) const { return x0 == o.x0 && y0 == o.y0 && x1 == o.x1 && y1 == o.y1; }
};
inline PixelBox CoveredBox(const std::vector<uint8_t>& pixels, int fromX, int toX, int fromY, int toY)
{
    PixelBox box;
    for (int y = fromY; y < toY; ++y)
        for (int x = fromX; x < toX; ++x)
            if (Covered(pixels, x, y))
            {
                box.x0 = box.x0 < 0 ? x : std::min(box.x0, x);
                box.y0 = box.y0 < 0 ? y : std::min(box.y0, y);
                box.x1 = std::max(box.x1, x + 1);
                box.y1 = std::max(box.y1, y + 1);
            }
    return box;
}

template <class DeviceTest>
class BillboardDrawingOn : public DeviceTest
{
protected:
    using DeviceTest::device;

    // The target bound and cleared to black, the camera matrices the identity (SetIdentityCamera)
    // and the billboard program set with the sheet.
    virtual void BeginFrame(const PropertySheet& sheet) = 0;
    virtual std::vector<uint8_t> ReadBack() = 0;

    // A card of the unit square's outline, one unit wide and high with its bottom half a unit
    // below the origin: centred on its instance.
    void SetIdentityCamera()
    {
        device->SetProjectionMatrix(Matrix4x4f::identity);
        device->SetViewMatrix(Matrix4x4f::identity);
    }

    // The shared vertex formats, which the billboard format joins.
    void SetUpBillboards()
    {
        if (GetBillboardVertexFormat() == nullptr)
            StaticVertexFormat::InitializeAll();
        ASSERT_NE(nullptr, GetBillboardVertexFormat());
    }

    BillboardAsset* MakeCard(const std::vector<Vector4f>& images)
    {
        BillboardAsset* asset = objects.Make<BillboardAsset>();
        const Vector2f vertices[4] = {Vector2f(0, 0), Vector2f(1, 0), Vector2f(1, 1), Vector2f(0, 1)};
        const uint16_t indices[6] = {0, 1, 2, 0, 2, 3};
        asset->SetVertices(vertices, 4);
        asset->SetIndices(indices, 6);
        asset->SetWidth(1.0f);
        asset->SetHeight(1.0f);
        asset->SetBottom(-0.5f);
        asset->SetImageTexCoords(images.data(), images.size());
        return asset;
    }

    // The instances drawn for a view with the given yaw; the pixels read back.
    std::vector<uint8_t> Draw(BillboardAsset& asset, const std::vector<BillboardInstance>& instances)
    {
        ShaderKeywordSet keywords;
        SetupBillboardCameraParams(keywords, device->GetBuiltinParamValues(), false, FacingCamera(), Vector3f(0, 0, -5));
        PropertySheet sheet(kMemTempAlloc);
        SetBillboardAssetProperties(sheet, asset.GetData());
        BeginFrame(sheet);
        // Cards are seen from either side, as billboard materials draw them.
        GfxRasterState raster = {};
        raster.cullMode = 0;
        device->SetRasterState(device->CreateRasterState(raster));
        DrawBillboardInstances(instances.data(), instances.size(), kBillboardVertexChannels);
        return ReadBack();
    }

    static BillboardInstance Instance(BillboardAsset& asset, float x, float y, float scaleX, float scaleY, float yaw = 0.0f)
    {
        return BillboardInstance{const_cast<BillboardData*>(&asset.GetData()), Vector3f(x, y, 0.0f), scaleX, scaleY, yaw, 0.0f};
    }

    // 32 pixels a unit: the full card at (-0.5, 0) covers columns 0..31 and rows 16..47; the half
    // by quarter card at (0.5, 0.25) columns 40..55 and rows 36..43; the flat card at (0.5, -0.5)
    // nothing. The atlas coordinate runs left to right and bottom to top.
    void CheckTwoCardsAndAFlatOne()
    {
        BillboardAsset* asset = MakeCard({});
        const std::vector<BillboardInstance> instances = {Instance(*asset, -0.5f, 0.0f, 1.0f, 1.0f), Instance(*asset, 0.5f, -0.5f, 1.0f, 0.0f),
            Instance(*asset, 0.5f, 0.25f, 0.5f, 0.25f)};
        const std::vector<uint8_t> pixels = Draw(*asset, instances);
        EXPECT_EQ((PixelBox{0, 16, 32, 48}), CoveredBox(pixels, 0, 32, 0, 64)) << "the full card";
        EXPECT_EQ((PixelBox{40, 36, 56, 44}), CoveredBox(pixels, 32, 64, 24, 64)) << "the small card";
        EXPECT_EQ(PixelBox{}, CoveredBox(pixels, 32, 64, 0, 24)) << "the flat card is not drawn";
        // The atlas coordinate at a pixel's centre: 255 (k + 0.5) / 32 at column or row k of the card.
        for (int k : {2, 29})
        {
            EXPECT_NEAR(255.0 * (k + 0.5) / 32.0, Pixel(pixels, k, 32)[1], 2.0) << "column " << k;
            EXPECT_NEAR(255.0 * (k + 0.5) / 32.0, Pixel(pixels, 16, 16 + k)[2], 2.0) << "row " << k;
        }
        EXPECT_EQ(1, asset->GetData().GetRefCount()) << "the jobs dropped their references";
    }

    // Four images round the card, a quarter turn each: the view's yaw (three quarter turns for the
    // camera turned round) seen from instance yaws 0 and a quarter turn picks images 3 and 2.
    void CheckTheImageFacingTheView()
    {
        std::vector<Vector4f> images;
        for (int i = 0; i < 4; ++i)
            images.push_back(Vector4f(0.25f * float(i), 0.0f, 0.25f, 1.0f));
        BillboardAsset* asset = MakeCard(images);
        const float quarter = 1.57079632679f;
        const std::vector<BillboardInstance> instances = {Instance(*asset, -0.5f, 0.0f, 1.0f, 1.0f, 0.0f),
            Instance(*asset, 0.5f, 0.0f, 1.0f, 1.0f, quarter)};
        Vector3f tangent, normal;
        float yaw = 0.0f;
        CalculateBillboardCameraParams(FacingCamera(), tangent, normal, yaw);
        ASSERT_NEAR(3.0f * quarter, yaw, 1e-5f);
        const std::vector<uint8_t> pixels = Draw(*asset, instances);
        // The middle of each card is the middle of its image: green 255 * (0.25 i + 0.125).
        EXPECT_NEAR(255 * 0.875, Pixel(pixels, 16, 32)[1], 6) << "image 3";
        EXPECT_NEAR(255 * 0.625, Pixel(pixels, 48, 32)[1], 6) << "image 2";
    }

    SceneObjects objects;
};
} // namespace billboard_drawing
